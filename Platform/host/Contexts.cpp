/*
 * Hands a plug-in the clip's parameters, inputs and measures, and the frame and time being
 * rendered, through COM-style interfaces. The object lookups clear the caller's pointer, check the
 * request and then pass on a reference through QueryInterface, while the plain values go out
 * through Give. Sources must be set with SetInput before GetInput can find them.
 */
#include "Platform/host/Contexts.h"

#include "Platform/host/Faults.h"

namespace avxhost {

EffectContext::EffectContext(std::shared_ptr<ParameterStore> parameters,
                             std::shared_ptr<ParameterEnvironment> environment, std::shared_ptr<RequestLog> requests)
    : HostObject("EffectContext"), m_parameters(std::move(parameters)), m_environment(std::move(environment)),
      m_requests(std::move(requests))
{
}

void EffectContext::SetInput(unsigned index, FrameSource source)
{
    // Inputs may be set in any order: setting index 2 first makes three slots, and GetInput
    // refuses 0 and 1 while they stay empty.
    if (index >= m_sources.size())
        m_sources.resize(index + 1);
    m_sources[index] = std::move(source);
}

ACFRESULT EffectContext::GetParameter(acfUID const& id, acfIID const& iid, void** out)
{
    AVXHOST_FAULT_OBJECT("IAVXEffectContext::GetParameter", out);
    if (!out)
        return ACF_E_POINTER;
    *out = nullptr;
    Ref<Parameter> parameter = m_parameters->Find(id);
    if (!parameter)
        return ACF_E_INVALIDARG;
    return parameter->QueryInterface(iid, out);
}

ACFRESULT EffectContext::GetInput(acfUInt32 index, acfUID const& inputType, acfIID const& iid, void** out)
{
    AVXHOST_FAULT_OBJECT("IAVXEffectContext::GetInput", out);
    if (!out)
        return ACF_E_POINTER;
    *out = nullptr;
    // The clip's count, which GetNumInputs reports, is separate from the sources set. With two
    // inputs in the clip and only source 0 set, index 1 is counted yet refused here.
    if (index >= m_clip.inputs || inputType != AVXInputTypeID_Image || index >= m_sources.size() ||
        !m_sources[index])
        return ACF_E_INVALIDARG;
    ImageInput* input = new ImageInput(index, m_sources[index], m_requests);
    ACFRESULT const result = input->QueryInterface(iid, out);
    // Drops the creator's own reference. After a successful query the caller's reference keeps the
    // input alive; after a failed one this frees it.
    input->Release();
    return result;
}

ACFRESULT EffectContext::GetNumInputs(acfUInt32* count)
{
    return Give("IAVXEffectContext::GetNumInputs", count, m_clip.inputs);
}

ACFRESULT EffectContext::GetLengthInFrames(acfUInt32* length)
{
    return Give("IAVXEffectContext::GetLengthInFrames", length, m_clip.length);
}

ACFRESULT EffectContext::GetSequenceHeight(acfUInt32* height)
{
    // A sequence height of 0 means none was given, so the picture height stands in.
    unsigned const reported = m_clip.sequenceHeight ? m_clip.sequenceHeight : m_pictureHeight.load();
    return Give("IAVXEffectContext::GetSequenceHeight", height, reported);
}

ACFRESULT EffectContext::GetFrameRate(double* fps)
{
    return Give("IAVXEffectContext::GetFrameRate", fps, m_clip.frameRate);
}

void* EffectContext::Answer(acfIID const& iid)
{
    // The cast comes before the conversion to void*, so the pointer is the interface's own address
    // within the object.
    return iid == IID_IAVXEffectContext ? static_cast<IAVXEffectContext*>(this) : nullptr;
}

ACFRESULT FrameContext::GetFrameIndex(acfSInt32* index)
{
    return Give("IAVXFrameContext::GetFrameIndex", index, m_index);
}

void* FrameContext::Answer(acfIID const& iid)
{
    return iid == IID_IAVXFrameContext ? static_cast<IAVXFrameContext*>(this) : nullptr;
}

ACFRESULT RenderContext::GetCurrentTime(double* time)
{
    return Give("IAVXRenderContext::GetCurrentTime", time, m_time);
}

ACFRESULT RenderContext::GetField(_avx2Field* field)
{
    return Give("IAVXRenderContext::GetField", field, m_field);
}

void* RenderContext::Answer(acfIID const& iid)
{
    // Other ids, IID_IAVXFrameContext among them, get null here.
    return iid == IID_IAVXRenderContext ? static_cast<IAVXRenderContext*>(this) : nullptr;
}

void* Layout::Answer(acfIID const& iid) { return iid == IID_IAVXLayout ? static_cast<IAVXLayout*>(this) : nullptr; }

}  // namespace avxhost
