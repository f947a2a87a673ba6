/*
 * Serves the engine during a render and decides where that render runs. Render first checks the
 * process-wide choice in m_RenderType against the engine's current setting, settles it if it is
 * undecided, and then calls the effect directly or goes through RenderGPU, which moves the frames
 * into textures and the result back to memory. While the effect runs it calls back into this
 * object, reading parameters through GetParamValue and borrowing other frames through GetFrame and
 * ReleaseFrameHandle. The host's contexts are plain pointers that must stay valid for as long as
 * such calls can come.
 */
#include "MCHostLib/MCVideoHost.h"

#include "MCHostLib/AVXGetFrame.h"
#include "MCHostLib/EffectInfo.h"
#include "MCHostLib/EngineRef.h"
#include "MCHostLib/LibLink.h"
#include "MCHostLib/MCAssert.h"
#include "MCHostLib/ParamHelper.h"
#include "Platform/avx2/ACFPtr.h"
#include "Platform/gl/GLRoom.h"
#include "Platform/gl/IResourceManagerGL.h"
#include "Services/IEngineServices.h"

#include <new>

// Shared by all hosts in the process: one render's decision holds for the following ones until
// CheckRenderType resets it.
std::atomic<int> GlobalRenderLock::m_RenderType{GlobalRenderLock::kUndecided};
// Recursive, so a thread that is inside a GPU render can take it again without deadlock.
std::recursive_mutex GlobalRenderLock::m_FieldLock;

namespace {

// A texture of the GL manager, freed at the end of the scope (also one
// whose creation failed).
class TextureGuard {
public:
    explicit TextureGuard(IResourceManagerGL* manager) : m_manager(manager) {}
    ~TextureGuard()
    {
        if (m_used)
            m_manager->FreeTexture(m_texture);
    }
    TextureGuard(TextureGuard const&) = delete;
    TextureGuard& operator=(TextureGuard const&) = delete;

    bool Create(IGLContext* context, FrameParams const& frame, bool withData)
    {
        // Set before the call, so the destructor frees the record whether or not creation
        // succeeds.
        m_used = true;
        m_texture = m_manager->CreateTexture(context, nullptr, frame.width, frame.height, frame.format,
                                             withData ? frame.data : nullptr, frame.stride, frame.flipped, nullptr);
        return m_texture.pTexture != nullptr;
    }
    // The pointer refers to the guard's own member and is valid only while the guard lives.
    TextureParams* get() { return &m_texture; }

private:
    IResourceManagerGL* m_manager;
    TextureParams m_texture;
    bool m_used = false;
};

}  // namespace

// The contexts are stored without adding a reference, and the destructor only clears the pointers,
// so the caller must keep them alive longer than this object.
CMCVideoHost::CMCVideoHost(acfUID const& effectId, IAVXEffectContext* effectContext, IAVXFrameContext* frameContext,
                           IAVXRenderContext* renderContext, _avx2Field field, _avx2FieldMode fieldMode,
                           char* hostName)
    : m_idEffect(effectId), m_pEffectContext(effectContext), m_pFrameContext(frameContext),
      m_pRenderContext(renderContext), m_Field(field), m_FieldMode(fieldMode), m_szHostName(hostName)
{
    acfUID const& idEffect = effectId;
    IAVXEffectContext* pEffectContext = effectContext;
    IAVXFrameContext* pFrameContext = frameContext;
    IAVXRenderContext* pRenderContext = renderContext;
    MC_ASSERT(idEffect != acfUID_NULL);
    MC_ASSERT(pEffectContext);
    MC_ASSERT(pFrameContext);
    MC_ASSERT(pRenderContext);
}

CMCVideoHost::CMCVideoHost(acfUID const& effectId, char* hostName)
    : m_idEffect(effectId), m_pEffectContext(nullptr), m_pFrameContext(nullptr), m_pRenderContext(nullptr),
      m_Field(kAVXField_Both), m_FieldMode(kAVXFieldMode_Progressive), m_szHostName(hostName)
{
    MC_ASSERT(effectId != acfUID_NULL);
}

CMCVideoHost::~CMCVideoHost()
{
    m_pEffectContext = nullptr;
    m_pFrameContext = nullptr;
    m_pRenderContext = nullptr;
    // Only a use taken by HoldResourceManagerGL is given back; a manager set in another way is
    // left alone. The pointer is cleared first, so nothing can reach the manager through this
    // object after the release.
    if (m_bHoldsGLManager) {
        m_pResourceManager = nullptr;
        EffectsLink.ReleaseResourceManagerGL();
    }
}

void CMCVideoHost::HoldResourceManagerGL()
{
    // A repeated call takes no second use, which keeps the single release in the destructor
    // balanced.
    if (m_bHoldsGLManager)
        return;
    SetResourceManager(EffectsLink.GetResourceManagerGL());
    m_bHoldsGLManager = true;
}

HRESULT CMCVideoHost::Create(acfUID const& effectId, IAVXEffectContext* effectContext,
                             IAVXFrameContext* frameContext, IAVXRenderContext* renderContext, _avx2Field field,
                             _avx2FieldMode fieldMode, _GUID const& iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // Static, because the object keeps only the pointer and can outlive this call.
    static char s_hostName[] = "Avid Media Composer";
    auto* host = new (std::nothrow)
        CMCVideoHost(effectId, effectContext, frameContext, renderContext, field, fieldMode, s_hostName);
    if (!host)
        return static_cast<HRESULT>(ACF_E_OUTOFMEMORY);
    // The count is 1 after construction and 2 after a successful query, so Release leaves the
    // caller's single reference. If the interface is refused, Release brings the count to 0 and
    // deletes the object, with *out still null.
    HRESULT const result = host->QueryInterface(iid, out);
    host->Release();
    return result;
}

HRESULT CMCVideoHost::QueryInterface(_GUID const& iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // The four identifiers share one pointer, so a caller that compares IUnknown pointers sees a
    // single object.
    if (IsEqualGUID(iid, IID_VideoHost) || IsEqualGUID(iid, IID_VideoHostGL) || IsEqualGUID(iid, IID_VideoHostGL2) ||
        IsEqualGUID(iid, IID_IUnknown)) {
        *out = static_cast<IVideoHostGL2*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG CMCVideoHost::AddRef() { return ++m_refcount; }

ULONG CMCVideoHost::Release()
{
    MC_ASSERT(m_refcount > 0);
    // The count is unsigned; decrementing it at zero would wrap to a huge value.
    if (m_refcount == 0)
        return 0;
    ULONG const n = --m_refcount;
    if (n == 0)
        delete this;
    return n;
}

HostInfo CMCVideoHost::GetHostInfo()
{
    HostInfo info{};
    info.pHostName = m_szHostName;
    info.pHelpFile = const_cast<char*>(g_pdPluginMacInfo.pszHelpUrl);
    info.dwCaps = kHostCapsOtherFrames;
    info.dwInstanceID = 0;
    return info;
}

// Turns the engine's index into the effect's parameter identifier, asks the host for that
// parameter and reads it at the render time. The index must therefore follow the parameter order
// of CMCEffectInfo.
bool CMCVideoHost::GetParamValue(unsigned index, EffectParam* value, ParamType type)
{
    MC_ASSERT(m_idEffect != acfUID_NULL);
    MC_ASSERT(m_pEffectContext);
    MC_ASSERT(m_pFrameContext);
    MC_ASSERT(m_pRenderContext);
    if (!value)
        return false;
    // The type is filled in before anything can fail. A group carries no value, so it succeeds
    // even on a host without contexts.
    value->Type = type;
    if (type == ParamTypeGroup)
        return true;
    if (!m_pEffectContext || !m_pRenderContext)
        return false;

    CMCEffectInfo const eiEffect(m_idEffect);
    MC_ASSERT(eiEffect.IsValid());
    unsigned const dwIndex = index;
    acfUID const id = eiEffect.GetParameterId(static_cast<int>(dwIndex));
    MC_ASSERT(eiEffect.GetParameterId(dwIndex) != acfUID_NULL);
    ACFPtr<IAVXParameter> parameter;
    acfcheckM(m_pEffectContext->GetParameter(id, IID_IAVXParameter, parameter.ReceiveVoid()));
    if (!parameter)
        return false;

    // Reading at the render context's time gives an animated parameter its value for the frame
    // being rendered.
    double time = 0.0;
    acfcheckM(m_pRenderContext->GetCurrentTime(&time));
    switch (type) {
    // The engine receives the position within the host's range, not the raw value: 50 in a range
    // of -100 to 100 becomes 0.75. The limits come from the parameter's definition, so they need
    // no copy here.
    case ParamTypeFloat: {
        double v = 0.0, minimum = 0.0, maximum = 0.0;
        acfcheckM(parameter->GetValueAtTime(time, ACFTypeID_Double, &v, sizeof(v)));
        ACFPtr<IAVXParameterDefinition> definition;
        acfcheckObj(parameter->GetDefinition(definition.Receive()), definition);
        acfcheckM(definition->GetAttribute(ACFATTR_ParamDefinition_Minimum, ACFTypeID_Double, sizeof(minimum), &minimum));
        acfcheckM(definition->GetAttribute(ACFATTR_ParamDefinition_Maximum, ACFTypeID_Double, sizeof(maximum), &maximum));
        value->fValue = static_cast<float>(MCParamHelper::Normalize(v, minimum, maximum));
        return true;
    }
    case ParamTypeBool: {
        _acfBool b = 0;
        acfcheckM(parameter->GetValueAtTime(time, ACFTypeID_Boolean, &b, sizeof(b)));
        value->bValue = MCParamHelper::GetFlag(b);
        return true;
    }
    // The three components are packed into one integer with red in the low byte, so pure red
    // arrives as 0x0000FF.
    case ParamTypeColor: {
        _avx2RGB rgb{};
        acfcheckM(parameter->GetValueAtTime(time, ACFTypeID_ColorRGB, &rgb, sizeof(rgb)));
        value->dwColor = MCParamHelper::GetRgb(rgb);
        return true;
    }
    // The host measures points from the centre and the engine from a corner: (0, 0) becomes (0.5,
    // 0.5).
    case ParamTypePoint: {
        _avx2Point2D p{};
        acfcheckM(parameter->GetValueAtTime(time, ACFTypeID_Point2D, &p, sizeof(p)));
        MCParamHelper::GetPos(value->fPoint[0], value->fPoint[1], p);
        return true;
    }
    case ParamTypeChoice: {
        acfSInt32 choice = 0;
        acfcheckM(parameter->GetValueAtTime(time, ACFTypeID_SInt32, &choice, sizeof(choice)));
        value->nChoice = choice;
        return true;
    }
    default:
        MC_ASSERT(false && "Unsupported parameter type");
        return false;
    }
}

// The returned handle is the CAVXGetFrame object itself, and the engine owns it until it passes it
// to ReleaseFrame.
void* CMCVideoHost::GetFrame(RenderInfo* info, FrameParams* frame)
{
    if (!info || !frame)
        return nullptr;
    MC_ASSERT(m_idEffect != acfUID_NULL);
    MC_ASSERT(m_pEffectContext);
    MC_ASSERT(m_pFrameContext);
    MC_ASSERT(m_pRenderContext);
    if (!m_pEffectContext || !m_pRenderContext)
        return nullptr;
    auto* fetch = new (std::nothrow)
        CAVXGetFrame(info->nFrame, m_pEffectContext, m_pRenderContext, m_FieldMode, m_nForegroundLayer);
    if (!fetch)
        return nullptr;
    // A failed fetch is deleted at once, so a null result leaves the engine nothing to release.
    if (!fetch->FillFrame(frame)) {
        delete fetch;
        return nullptr;
    }
    return fetch;
}

bool CMCVideoHost::ReleaseFrameHandle(void* handle, FrameParams* frame)
{
    // The handle is cast straight back and deleted, so it must come from GetFrame. A successful
    // release resets the frame record, and its null data pointer makes a second release with the
    // same record stop here.
    if (!handle || handle == reinterpret_cast<void*>(static_cast<uintptr_t>(0xFFFFFFFFu)) || !frame || !frame->data)
        return false;
    delete static_cast<CAVXGetFrame*>(handle);
    *frame = FrameParams{};
    return true;
}

// Drops the stored choice when it disagrees with the engine's CPU setting. It goes back to
// undecided, not straight to the wanted value, because the GPU also needs the effect's support,
// which Render asks for. A stored kCPU is thus also dropped whenever the engine does not force the
// CPU, and the next effect is asked again.
void CMCVideoHost::CheckRenderType()
{
    int const type = m_RenderType.load();
    if (type == kUndecided)
        return;
    IEffectLibrary* library = EffectsLink.GetLink();
    if (!library)
        return;
    EngineRef<IEngineServices> const services(library->GetEngineServices());
    EngineRef<IEngineServicesGPU> const gpu = QueryEngine<IEngineServicesGPU>(services.get(), IID_EngineServicesGPU);
    if (!gpu)
        return;
    int const wanted = gpu->ForceUseCPU() ? kCPU : kGPU;
    if (type != wanted)
        m_RenderType.store(kUndecided);
}

bool CMCVideoHost::Render(IVideoEffect* effect, FrameParams* src, FrameParams* src2, FrameParams* dst,
                          RenderInfo* info)
{
    if (!effect)
        return false;
    // Must come before the load below, or this render would still follow an outdated choice.
    CheckRenderType();
    int type = m_RenderType.load();
    // Without a GL manager the effect renders on the CPU and the shared choice stays as it is, so
    // this host does not decide for others.
    if (!m_pResourceManager || type == kCPU)
        return effect->Render(this, src, src2, dst, info);

    EngineRef<IVideoGPUEffect> gpu;
    if (type == kUndecided) {
        // The lock covers only the decision and is released at the end of this block; RenderGPU
        // takes it again.
        std::lock_guard<std::recursive_mutex> lock(m_FieldLock);
        bool forced = false;
        IVideoGPUEffect* supportedEffect = nullptr;
        bool const supported = IsSupportedGL(effect, &supportedEffect, &forced);
        gpu = EngineRef<IVideoGPUEffect>(supportedEffect);
        // An effect that supports the GPU still goes to the CPU when forced is set.
        type = supported && !forced ? kGPU : kCPU;
        m_RenderType.store(type);
    } else {
        // The choice was made earlier, perhaps for another effect. If this one has no GPU
        // interface, the reference is null and the effect falls back to the CPU below without
        // changing the shared choice.
        gpu = QueryEngine<IVideoGPUEffect>(effect, IID_VideoGPUEffect);
    }
    if (type != kGPU || !gpu.get()) {
        // A capability query refused for room leaves no shortfall to the
        // CPU render.
        ClearRoomShortfall();
        return effect->Render(this, src, src2, dst, info);
    }
    return RenderGPU(gpu.get(), src, src2, dst, info);
}

bool CMCVideoHost::RenderGPU(IVideoGPUEffect* effect, FrameParams* src, FrameParams* src2, FrameParams* dst,
                             RenderInfo* info)
{
    // Both frames are dereferenced below; only src2 may be null.
    if (!src || !dst)
        return false;
    // Guards release the lock, the context and the textures whatever
    // unwinds the render: a parameter read inside the engine may throw a
    // host status through it.
    std::lock_guard<std::recursive_mutex> lock(m_FieldLock);
    GLSessionGuard session(*this, GLSessionInfo(), GLSessionInfo());
    IGLContext* context = session.Context();
    if (!context)
        return false;
    // Cleared before the first texture request, so a shortfall noted afterwards belongs to this
    // render.
    ClearRoomShortfall();
    // Destroyed in reverse: second source, destination, source.
    TextureGuard source(m_pResourceManager), destination(m_pResourceManager), second(m_pResourceManager);
    // Room is asked for first; when it is refused, the && skips the creation and the guard has
    // nothing to free.
    auto make = [&](TextureGuard& texture, FrameParams const& frame, bool withData) {
        return RoomForGL(glroom::TextureBytes(frame.width, frame.height, frame.format)) &&
               texture.Create(context, frame, withData);
    };
    // Each make call stands to the left of &&, so the later textures are still attempted after one
    // has failed. The destination gets no pixel data because the effect is about to fill it.
    bool ready = make(source, *src, true);
    ready = make(destination, *dst, false) && ready;
    if (src2)
        ready = make(second, *src2, true) && ready;
    if (!ready)
        return false;
    bool const result = effect->RenderGPU(kRenderTypeDefault, this, context, source.get(),
                                          src2 ? second.get() : nullptr, destination.get(), info);
    // Copies the rendered texture into the caller's buffer. This has to happen before the guards
    // free the texture and end the session, and it runs even when the effect reported failure.
    m_pResourceManager->DumpTexture(context, *destination.get(), dst->width, dst->height, dst->stride, dst->data);
    return result;
}
