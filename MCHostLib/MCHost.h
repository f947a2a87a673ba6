// The effect object the host creates for every use of an effect: the AVX2
// effect protocol, and the render that turns the host's contexts into the
// engine's records, prepares the title matte, renders through the video
// host adapter and composites over the layer below.
#pragma once

#include "Platform/avx2/AVX2.h"
#include "Platform/avx2/CACFUnknown.h"

class IResourceManagerGL;

// The constructor and destructor are private, so outside code can neither place this object on the
// stack nor delete it; instances come from Create, which receives the effect identifier and the
// host together.
class CMCHost : public IAVXEffect, public IAVXTimeNeighborhood, public CACFUnknown {
public:
    // Class-level operations behind the plug-in's exports.
    static ACFRESULT RegisterPlugin(IACFUnknown* host, IACFPluginDefinition** out);
    // The index runs over two blocks of equal size: first one component for each effect, then one
    // parameter-update component for each effect in the same order.
    static ACFRESULT RegisterComponent(IACFUnknown* host, acfUInt32 index, IACFComponentDefinition** out);
    static ACFRESULT GetClassFactory(IACFUnknown* host, acfUID const& classId, acfIID const& iid, void** out);

    static ACFRESULT Create(acfUID const& effectId, IACFUnknown* host, IACFUnknown* outer, acfIID const& iid,
                            void** out);
    ACFRESULT InitializeInstance(IACFUnknown* host, acfUID const& effectId);
    ACFRESULT InternalQueryInterface(acfIID const& iid, void** out) override;

    ACF_DELEGATE_UNKNOWN

    // IAVXEffect
    ACFRESULT GetEffectAttribute(acfUID const& attribute, IACFValue* value, IAVXEffectContext* context,
                                 void* reserved1, void* reserved2, IAVXFrameContext* frame,
                                 void* reserved3) override;
    ACFRESULT InitializeEffect(IAVXEffectContext* context) override;
    // The begin and end steps only report success. BeginEffect leaves its void** unwritten, so
    // Render cannot count on user data having been prepared there.
    ACFRESULT BeginEffect(IAVXEffectContext*, void**) override { return ACF_OK; }
    ACFRESULT BeginFrameRange(IAVXEffectContext*, void*) override { return ACF_OK; }
    ACFRESULT BeginFrame(IAVXEffectContext*, void*, IAVXFrameContext*) override { return ACF_OK; }
    ACFRESULT Render(IAVXEffectContext* context, void* userData, void* reserved, IAVXFrameContext* frame,
                     void* reserved2, IAVXRenderContext* render, IAVXOutput* output) override;
    ACFRESULT EndFrame(IAVXEffectContext*, void*, IAVXFrameContext*) override { return ACF_OK; }
    ACFRESULT EndFrameRange(IAVXEffectContext*, void*) override { return ACF_OK; }
    ACFRESULT EndEffect(IAVXEffectContext*, void*) override { return ACF_OK; }
    // The frame offset is ignored: the answer is the same for each offset and depends only on
    // m_bNeedsTimeAccess, which starts as false.
    _acfBool NeedsAlternateFrame(acfSInt32) override { return m_bNeedsTimeAccess ? kACFTrue : kACFFalse; }
    // Neither out pointer is written, so a caller must check the status before it reads a range.
    // The same holds for GetOutputFrameRange.
    ACFRESULT GetInputFrameRange(IAVXEffectContext*, acfSInt32, acfSInt32*, acfSInt32*) override
    {
        return ACF_E_NOTIMPL;
    }
    ACFRESULT GetOutputFrameRange(IAVXEffectContext*, acfSInt32*, acfSInt32*) override { return ACF_E_NOTIMPL; }

private:
    explicit CMCHost(IACFUnknown* outer);
    ~CMCHost() override;

    ACFRESULT DoRender(IAVXEffectContext* context, IAVXFrameContext* frame, IAVXRenderContext* render,
                       IAVXOutput* output);

    // A plain pointer rather than an ACFPtr: destroying the member releases nothing, so any
    // reference taken on it must be given back explicitly.
    IACFUnknown* m_pHost = nullptr;
    acfUID m_idEffect = acfUID_NULL;
    bool m_bNeedsTimeAccess = false;
    bool m_bIsTransition = false;
    bool m_bUsesAlpha = false;
    // The type is only forward declared here; code that calls through the pointer must include its
    // full header.
    IResourceManagerGL* m_pResourceManagerGL = nullptr;
};
