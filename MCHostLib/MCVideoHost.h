// The host side of one engine render: the IVideoHost through which the
// effect reads its parameters and fetches other frames, and the process-wide
// choice between the CPU and the GPU with the GPU path over the GL manager.
#pragma once

#include "MCHostLib/GlobalRenderLock.h"
#include "MCHostLib/VideoHostGL.h"
#include "Platform/avx2/AVX2.h"

class CMCVideoHost : public GlobalRenderLock, public VideoHostGL {
public:
    CMCVideoHost(acfUID const& effectId, IAVXEffectContext* effectContext, IAVXFrameContext* frameContext,
                 IAVXRenderContext* renderContext, _avx2Field field, _avx2FieldMode fieldMode, char* hostName);
    // A host that only describes itself, for the engine's information
    // window, which keeps it beyond the host call: it holds no contexts, so
    // its parameter reads and frame requests fail.
    CMCVideoHost(acfUID const& effectId, char* hostName);
    ~CMCVideoHost() override;

    // Takes one use of the GL manager (EffectsLink) and reaches it through
    // this host, for as long as the host lives: the engine's GPU report on a
    // host it keeps. The use is given back when the host goes.
    void HoldResourceManagerGL();

    // A heap object for the engine (the preset saver's parameter reads);
    // answers QueryInterface(iid, out) and drops the creation reference.
    static HRESULT Create(acfUID const& effectId, IAVXEffectContext* effectContext, IAVXFrameContext* frameContext,
                          IAVXRenderContext* renderContext, _avx2Field field, _avx2FieldMode fieldMode,
                          _GUID const& iid, void** out);

    // IUnknown: IID_VideoHost, IID_VideoHostGL, IID_VideoHostGL2 and
    // IID_IUnknown; no allocator is offered.
    HRESULT QueryInterface(_GUID const& iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;
    ULONG RefCount() const { return m_refcount; }

    // IVideoHost. The engine's interface has no results for these; the
    // results of the forms below tell the plug-in's own callers.
    void GetParam(unsigned index, EffectParam* value, ParamType type) override { GetParamValue(index, value, type); }
    void SetParam(unsigned, EffectParam*, bool) override {}
    void* GetFrame(RenderInfo* info, FrameParams* frame) override;
    void ReleaseFrame(void* handle, FrameParams* frame) override { ReleaseFrameHandle(handle, frame); }
    void OnCustomUIEvent(UICallbackParams*) override {}
    HostInfo GetHostInfo() override;

    // The value of parameter `index` at the render time, converted for the
    // engine; false for an unknown parameter or type. A failing host call is
    // thrown as its status.
    bool GetParamValue(unsigned index, EffectParam* value, ParamType type);
    // False for a handle it cannot have given or a frame without data.
    bool ReleaseFrameHandle(void* handle, FrameParams* frame);

    void SetForegroundLayerNum(unsigned layer) { m_nForegroundLayer = layer; }
    // The CPU or GPU render; src2 is null for single-input effects.
    bool Render(IVideoEffect* effect, FrameParams* src, FrameParams* src2, FrameParams* dst, RenderInfo* info);

private:
    ULONG m_refcount = 1;  // one object serves one host call on one thread
    acfUID m_idEffect;
    IAVXEffectContext* m_pEffectContext;
    IAVXFrameContext* m_pFrameContext;
    IAVXRenderContext* m_pRenderContext;
    _avx2Field m_Field;
    _avx2FieldMode m_FieldMode;
    unsigned m_nForegroundLayer = 0;
    char* m_szHostName;
    bool m_bHoldsGLManager = false;

    void CheckRenderType();
    bool RenderGPU(IVideoGPUEffect* effect, FrameParams* src, FrameParams* src2, FrameParams* dst,
                   RenderInfo* info);
};
