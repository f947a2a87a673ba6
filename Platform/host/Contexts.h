// The contexts the editor hands the plug-in: the effect context (parameters,
// inputs, clip length, frame rate, sequence height), the frame and render
// contexts of one call, and the opaque layout of update calls.
#pragma once

#include "Platform/host/Images.h"
#include "Platform/host/Parameters.h"

namespace avxhost {

struct ClipSettings {
    unsigned inputs = 3;
    unsigned length = 1;         // frames
    double frameRate = 25.0;
    unsigned sequenceHeight = 0;  // 0: the height of the pictures
};

class EffectContext final : public HostObject<IAVXEffectContext> {
public:
    EffectContext(std::shared_ptr<ParameterStore> parameters, std::shared_ptr<ParameterEnvironment> environment,
                  std::shared_ptr<RequestLog> requests);

    // Not thread-safe against renders in flight: set before rendering.
    void SetClip(ClipSettings const& clip) { m_clip = clip; }
    ClipSettings const& Clip() const { return m_clip; }
    void SetInput(unsigned index, FrameSource source);
    void SetCurrentTime(double time) { m_environment->currentTime.store(time); }

    // An unknown parameter fails; a parameter answers IID_IAVXParameter and,
    // when animatable, IID_IAVXAnimateableParameter.
    ACFRESULT GetParameter(acfUID const& id, acfIID const& iid, void** out) override;
    // An index beyond the inputs, or an input without pictures, fails.
    ACFRESULT GetInput(acfUInt32 index, acfUID const& inputType, acfIID const& iid, void** out) override;
    ACFRESULT GetNumInputs(acfUInt32* count) override;
    ACFRESULT GetLengthInFrames(acfUInt32* length) override;
    ACFRESULT GetSequenceHeight(acfUInt32* height) override;
    ACFRESULT GetFrameRate(double* fps) override;

    // The height reported when the clip gives none.
    void SetPictureHeight(unsigned height) { m_pictureHeight.store(height); }

protected:
    void* Answer(acfIID const& iid) override;

private:
    std::shared_ptr<ParameterStore> m_parameters;
    std::shared_ptr<ParameterEnvironment> m_environment;
    std::shared_ptr<RequestLog> m_requests;
    ClipSettings m_clip;
    std::vector<FrameSource> m_sources;
    std::atomic<unsigned> m_pictureHeight{0};
};

class FrameContext final : public HostObject<IAVXFrameContext> {
public:
    explicit FrameContext(acfSInt32 index) : HostObject("FrameContext"), m_index(index) {}
    ACFRESULT GetFrameIndex(acfSInt32* index) override;

protected:
    void* Answer(acfIID const& iid) override;

private:
    acfSInt32 m_index;
};

class RenderContext final : public HostObject<IAVXRenderContext> {
public:
    RenderContext(double time, _avx2Field field) : HostObject("RenderContext"), m_time(time), m_field(field) {}
    ACFRESULT GetCurrentTime(double* time) override;
    ACFRESULT GetField(_avx2Field* field) override;

protected:
    void* Answer(acfIID const& iid) override;

private:
    double m_time;
    _avx2Field m_field;
};

class Layout final : public HostObject<IAVXLayout> {
public:
    Layout() : HostObject("Layout") {}

protected:
    void* Answer(acfIID const& iid) override;
};

}  // namespace avxhost
