// A minimal GPU effect over GPUEffectHelper for tests of the effect frame:
// its RenderGL copies src into dst, or fails, or throws an integer status
// as a host call would; it also changes the blend state on the way.
#pragma once

#include "Common/OpenGLHelpers/GPUEffectHelper.h"

#include <atomic>

namespace gltest {

class FakeGPUEffect : public GPUEffectHelper {
public:
    enum class Behaviour { Copy, Fail, Throw };

    Behaviour behaviour = Behaviour::Copy;
    // What the effect saw while bound.
    IGLContext* contextSeen = nullptr;
    IVideoHostGL* hostSeen = nullptr;
    bool occlusionFlagSeen = false;

    HRESULT QueryInterface(_GUID const& id, void** out) override
    {
        if (IsEqualGUID(id, IID_IUnknown) || IsEqualGUID(id, IID_VideoEffect) || IsEqualGUID(id, IID_VideoGPUEffect)) {
            *out = static_cast<IVideoGPUEffect*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override { return --m_refs; }  // lives on the stack

    char const* GetName() override { return "Fake Effect"; }
    uint32_t GetCaps() override { return 0; }
    bool EnumParam(unsigned, EffectParamSetup*) override { return false; }
    bool Render(IVideoHost*, FrameParams*, FrameParams*, FrameParams*, RenderInfo*) override { return false; }
    char const* EnumPreset(unsigned) override { return nullptr; }
    bool EnumPresetData(unsigned, unsigned, EffectParam*) override { return false; }

    bool GetGPUCapsGL(IVideoHost*, GPUCaps* caps, unsigned) override
    {
        Observe();
        caps->nReserved = 0;
        caps->bSupported = 1;
        caps->bForcedCPU = 0;
        return true;
    }

    bool RenderGL(IVideoHost*, TextureParams* src, TextureParams*, TextureParams* dst, RenderInfo*) override
    {
        Observe();
        GetBlender().Enable(GLBlender::Subtract, GLBlender::Max);
        GetBlender().BlendFuncSeparate(GLBlender::One, GLBlender::One, GLBlender::Zero, GLBlender::Zero);
        if (GetContext())
            GetContext()->BlendColor(0.9f, 0.9f, 0.9f, 0.9f);
        if (behaviour == Behaviour::Throw)
            throw 7;
        if (behaviour == Behaviour::Fail)
            return false;
        TuneViewNew(10, 10);
        return CopyWithConvert(src, dst);
    }

private:
    void Observe()
    {
        contextSeen = GetContext();
        hostSeen = GetHost();
        occlusionFlagSeen = GetGLGuard().m_bOcclusionQuery;
    }

    std::atomic<ULONG> m_refs{1};
};

}  // namespace gltest
