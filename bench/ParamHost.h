// The host as an effect sees it during a benchmark's render.
#pragma once

#include "Common/Frame.h"
#include "Effects/EffectInterfaces.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace rbbench {

// The parameters, and for a clip setting the clip's frames (handed out
// without a copy, so that only the effect's own work is timed).
class ParamHost : public IVideoHost {
public:
    explicit ParamHost(std::vector<EffectParam> values, std::vector<CFrame*> clip = {})
        : m_values(std::move(values)), m_clip(std::move(clip))
    {
    }
    HRESULT QueryInterface(_GUID const&, void** out) override
    {
        if (out)
            *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    void GetParam(unsigned index, EffectParam* out, ParamType type) override
    {
        if (index < m_values.size())
            *out = m_values[index];
        out->Type = type;
    }
    void SetParam(unsigned, EffectParam*, bool) override {}
    void* GetFrame(RenderInfo* info, FrameParams* frame) override
    {
        if (info->nFrame < 0 || info->nFrame >= static_cast<int>(m_clip.size()))
            return nullptr;
        *frame = m_clip[static_cast<std::size_t>(info->nFrame)]->GetFrameParams();
        return frame;
    }
    void ReleaseFrame(void*, FrameParams*) override {}
    void OnCustomUIEvent(UICallbackParams*) override {}
    HostInfo GetHostInfo() override
    {
        HostInfo info{};
        info.dwCaps = m_clip.empty() ? 0u : 1u;
        return info;
    }

private:
    std::vector<EffectParam> m_values;
    std::vector<CFrame*> m_clip;
};

}  // namespace rbbench
