/*
 * Carries out the work common to effects that are described by an EffectDescription: reading and
 * checking parameters, answering the host's enumeration calls, copying and testing frames, and
 * running GL renders. RenderGLShared ties much of it together: it reads the parameters, builds
 * shaders and scratch textures, calls the effect's passes and copies their scratch output to the
 * destination. GetGPUCapsShared probes the extensions and trial-builds shaders, leaving its
 * findings in the object's own flags. Interfaces obtained through QueryInterface sit in small
 * guard objects that release them on every return path.
 */
#include "Effects/EffectBase.h"

#include "Common/OpenGLHelpers/GPUCaps.h"
#include "Processors/Copy.h"
#include "Processors/Layout.h"
#include "Services/EngineServices.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

// ---------------------------------------------------------------------------
// Parameters

bool EffectParams::Read(IVideoHost* host, EffectDescription const& d)
{
    // A false return can come partway through, with earlier values already stored, so the caller
    // must drop the whole set, as RenderGLShared does.
    if (!host || d.nParams > kMaxEffectParams)
        return false;
    for (unsigned n = 0; n < d.nParams; ++n) {
        // The read order changes only the sequence of host calls: with {2, 0, 1} parameter 2 is
        // fetched first, yet it is still stored at index 2.
        const unsigned i = d.pReadOrder ? d.pReadOrder[n] : n;
        if (i >= d.nParams)
            return false;
        EffectParamDesc const& desc = d.pParams[i];
        EffectParam value{};
        // Loaded before the host is asked, since the result of GetParam is not checked: a value
        // the host leaves untouched remains the default.
        std::memcpy(value.bytes, &desc.defaultValue, sizeof(value.bytes));
        value.Type = desc.type;
        host->GetParam(i, &value, desc.type);
        switch (desc.type) {
        case ParamTypeFloat:
            // Must come before the clamp, where max(0, NaN) would give 0 and so replace the
            // default without notice.
            if (std::isnan(value.fValue))
                value.fValue = desc.defaultValue.f[0];
            value.fValue = std::min(1.0f, std::max(0.0f, value.fValue));
            break;
        case ParamTypePoint:
            // Each coordinate falls back on its own, and finite ones are not clamped.
            for (int c = 0; c < 2; ++c)
                if (!std::isfinite(value.fPoint[c]))
                    value.fPoint[c] = desc.defaultValue.f[c];
            break;
        case ParamTypeChoice:
            // A bad choice fails the whole read instead of being clamped. With four items 0 to 3
            // pass; an item count of 0 turns the upper check off.
            if (value.nChoice < 0 || (desc.nItems > 0 && value.nChoice >= desc.nItems))
                return false;
            break;
        case ParamTypeBool:
            // Only the first byte decides, and it becomes exactly 0 or 1.
            value.bytes[0] = value.bytes[0] != 0 ? 1 : 0;
            break;
        default:
            break;
        }
        m_values[i] = value;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Tables

namespace EffectCommon {

RenderInfo DefaultRenderInfo()
{
    RenderInfo info{};
    info.nSize = static_cast<int32_t>(sizeof(RenderInfo));
    info.dwFlags = 0;
    info.dPixelAspect = 1.0;
    // Above the 0 to 2 that IsSingleField accepts, so the defaults describe a full frame even if
    // the field flag were set.
    info.nField = 3;
    info.dReserved = 1.0;
    return info;
}

void WriteParamName(EffectParamSetup* setup, char const* name)
{
    std::memset(setup->szName, 0, kParamNameLength);
    // Longer names are cut; the last byte stays zero from the memset and ends the string.
    std::strncpy(setup->szName, name, kParamNameLength - 1);
}

void WriteChoiceItems(EffectParamSetup* setup, int32_t nItems, char const* const* items)
{
    // The stored count is the clamped one, so a reader of setup does not run past the items
    // written here.
    const int n = std::min<int>(std::max<int>(nItems, 0), kMaxChoiceItems);
    setup->nItems = n;
    for (int i = 0; i < n; ++i) {
        std::memset(setup->szItems[i], 0, kChoiceItemLength);
        std::strncpy(setup->szItems[i], items[i], kChoiceItemLength - 1);
    }
}

bool EnumParam(EffectDescription const& d, unsigned index, EffectParamSetup* setup)
{
    if (index >= d.nParams || !setup)
        return false;
    EffectParamDesc const& p = d.pParams[index];
    std::memcpy(setup->Param.bytes, &p.defaultValue, sizeof(setup->Param.bytes));
    setup->Param.Type = p.type;
    if (p.type == ParamTypeFloat) {
        setup->fMin = p.fMin;
        setup->fMax = p.fMax;
        // kNoFlag leaves whatever the caller had in the field.
        if (p.nFlag != EffectParamDesc::kNoFlag)
            setup->nFlag = p.nFlag;
    } else if (p.type == ParamTypeChoice) {
        WriteChoiceItems(setup, p.nItems, p.szItems);
    }
    WriteParamName(setup, p.szName);
    setup->nX = p.nX;
    setup->nY = p.nY;
    setup->nWidth = p.nWidth;
    setup->nHeight = p.nHeight;
    setup->bControlFlag = true;
    return true;
}

char const* EnumPreset(EffectDescription const& d, unsigned preset)
{
    return preset < d.nPresets ? d.szPresetNames[preset] : nullptr;
}

bool EnumPresetData(EffectDescription const& d, unsigned preset, unsigned param, EffectParam* out)
{
    if (preset >= d.nPresets || !out || param >= d.nParams)
        return false;
    // The table holds one run of nParams values per preset: with 5 parameters, preset 2, parameter
    // 3 is entry 13. Only the bytes are written; the caller's Type stays as it was.
    std::memcpy(out->bytes, &d.pPresetData[static_cast<std::size_t>(preset) * d.nParams + param],
                sizeof(out->bytes));
    return true;
}

char const* EnumToolTip(EffectDescription const& d, unsigned index)
{
    return index < d.nParams ? d.szToolTips[index] : nullptr;
}

// ---------------------------------------------------------------------------
// Services

namespace {

// One interface of the services object, released when done.
template <class I>
class ServicesPart {
public:
    explicit ServicesPart(_GUID const& id)
    {
        IEngineServices* services = GetLibEngineServices();
        if (!services)
            return;
        void* out = nullptr;
        if (services->QueryInterface(id, &out) == S_OK)
            m_p = static_cast<I*>(out);
        // Dropped whether or not the query worked; m_p holds its own reference from QueryInterface
        // and outlives this one.
        services->Release();
    }
    ~ServicesPart()
    {
        if (m_p)
            m_p->Release();
    }
    // A copy would release the same reference twice.
    ServicesPart(ServicesPart const&) = delete;
    ServicesPart& operator=(ServicesPart const&) = delete;
    I* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    I* m_p = nullptr;
};

}  // namespace

void UpdateUsageStatistics(char const* name, FrameParams* frame)
{
    ServicesPart<IEngineStatistics> statistics(IID_EngineStatistics);
    if (statistics)
        statistics->UpdateUsageStatistics(name, frame);
}

bool ForceUseCPU()
{
    ServicesPart<IEngineServicesGPU> gpu(IID_EngineServicesGPU);
    // Without the GPU service the answer is false, meaning the CPU is not forced.
    return gpu ? gpu->ForceUseCPU() : false;
}

// ---------------------------------------------------------------------------
// Frames

bool FramesMatch(CFrame const* src, CFrame const* dst)
{
    // One-byte frames do not match even each other, so the CFrame form of CopySource refuses them.
    const Processors::LayoutClass layout = Processors::CommonLayout({src, dst});
    return layout == Processors::LayoutClass::Byte4 || layout == Processors::LayoutClass::Float4;
}

bool CopySource(FrameParams const* src, FrameParams const* dst)
{
    if (!src || !dst || !src->data || !dst->data)
        return false;
    // Both address and stride must agree; the same address with another stride is not treated as
    // in place.
    if (src->data == dst->data && src->stride == dst->stride)
        return true;  // rendering in place: the source is already there
    CFrame from, to;
    from.Init(src);
    to.Init(dst);
    return Processors::CCopy().Process(&from, &to);
}

bool CopySource(CFrame* src, CFrame* dst)
{
    if (!src || !dst || !src->m_pBuffer || !dst->m_pBuffer)
        return false;
    if (src->m_pBuffer == dst->m_pBuffer && src->m_nByteSpan == dst->m_nByteSpan)
        return true;
    if (!FramesMatch(src, dst))
        return false;
    const int w = std::min(src->m_nWidth, dst->m_nWidth), h = std::min(src->m_nHeight, dst->m_nHeight);
    // Atomic because bands may run on different threads. A failing band clears it and nothing sets
    // it again, so one failure is enough.
    std::atomic<bool> copied{true};
    const bool ran = ForBands(h, w, [&](int begin, int end) {
        CFrame from, to;
        // Each band copies through its own pair of views: rows 40 to 60 become 20-row frames
        // starting at row 40, both cut to the common width.
        if (!from.Init(src, 0, begin, w, end - begin, src->m_bFlipped)
            || !to.Init(dst, 0, begin, w, end - begin, dst->m_bFlipped) || !Processors::CCopy().Process(&from, &to))
            copied = false;
    });
    // Covers both a ForBands run that failed as a whole and a band whose copy failed.
    return ran && copied.load();
}

bool IsSingleField(RenderInfo const& info)
{
    // Both conditions count: the flag together with nField 3 still means a full frame.
    return (info.dwFlags & kRenderFlagFieldRendering) != 0 && info.nField <= 2;
}

void ClampFloats(CFrame* frame, int width, int height)
{
    if (!frame || Processors::Layout(frame) != Processors::LayoutClass::Float4)
        return;
    // The requested area is cut to the frame, and a negative size becomes 0, which leaves no work.
    width = std::min(std::max(width, 0), frame->m_nWidth);
    height = std::min(std::max(height, 0), frame->m_nHeight);
    ForRows(height, width, [&](int y) {
        float* row = Processors::Row<float>(frame, y);
        // Covers all four floats of a pixel, alpha included. NaN fails both comparisons and is
        // written back unchanged.
        for (int i = 0; i < 4 * width; ++i)
            row[i] = row[i] < 0.0f ? 0.0f : row[i] > 1.0f ? 1.0f : row[i];
    });
}

bool FramesApart(CFrame const* a, CFrame const* b)
{
    // False here means "not known to be apart", so a missing frame is answered like an overlap.
    if (!a || !b || !a->m_pBuffer || !b->m_pBuffer)
        return false;
    auto span = [](CFrame const* f) {
        const auto begin = reinterpret_cast<std::uintptr_t>(f->m_pBuffer);
        const auto rows = static_cast<std::uintptr_t>(std::max(f->m_nHeight, 1) - 1);
        // The last row counts only its pixels, not its padding: 10 rows with span 64, width 12 and
        // depth 4 cover 9 * 64 + 48 = 624 bytes.
        return std::make_pair(begin, begin + rows * static_cast<std::uintptr_t>(f->m_nByteSpan)
                                         + static_cast<std::uintptr_t>(std::max(f->m_nWidth, 0))
                                               * static_cast<std::uintptr_t>(std::max(f->m_nDepth, 0)));
    };
    const auto sa = span(a), sb = span(b);
    // The ends are exclusive, so frames that merely touch count as apart.
    return sa.second <= sb.first || sb.second <= sa.first;
}

// Both frames must be non-null, because their formats are read before the copy is called.
bool RestoreSourceAlpha(CFrame* src, CFrame* dst)
{
    // From and to where each frame's own layout keeps alpha.
    return Processors::CCopyPlane().Process(src, dst, Processors::AlphaIndex(src->m_pfPixelFormat),
                                            Processors::AlphaIndex(dst->m_pfPixelFormat));
}

}  // namespace EffectCommon

// ---------------------------------------------------------------------------
// GL

namespace {

// The GL services of a host, released when done.
class HostGL {
public:
    // A null host and one without the GL interface both leave the guard empty, which callers test
    // through operator bool.
    explicit HostGL(IVideoHost* host)
    {
        void* out = nullptr;
        if (host && host->QueryInterface(IID_VideoHostGL, &out) == S_OK)
            m_p = static_cast<IVideoHostGL*>(out);
    }
    ~HostGL()
    {
        if (m_p)
            m_p->Release();
    }
    HostGL(HostGL const&) = delete;
    HostGL& operator=(HostGL const&) = delete;
    explicit operator bool() const { return m_p != nullptr; }

private:
    IVideoHostGL* m_p = nullptr;
};

}  // namespace

bool GPUEffectBase::GetGPUCapsShared(EffectDescription const& d, IVideoHost* host, GPUCaps* caps, unsigned size)
{
    // A record smaller than ours cannot take the answer.
    if (!caps || size < sizeof(GPUCaps))
        return false;
    HostGL gl(host);
    if (!gl)
        return false;
    // Reported in its own field; it does not lower bSupported.
    const bool forced = EffectCommon::ForceUseCPU();

    bool supported = true;
    struct Extension {
        char const* name;
        // A pointer to member lets one table pair each extension name with the flag that records
        // it.
        bool GLGuard::*flag;
    };
    static constexpr Extension kRequired[] = {
        {"GL_ARB_shader_objects", &GLGuard::m_bShaderObjects},
        {"GL_EXT_framebuffer_object", &GLGuard::m_bFramebufferObject},
        {"GL_ARB_multitexture", &GLGuard::m_bMultitexture},
    };
    static constexpr Extension kBlend[] = {
        {"GL_EXT_blend_color", &GLGuard::m_bBlendColor},
        {"GL_EXT_blend_minmax", &GLGuard::m_bBlendMinmax},
        {"GL_EXT_blend_func_separate", &GLGuard::m_bBlendFuncSeparate},
        {"GL_EXT_blend_equation_separate", &GLGuard::m_bBlendEquationSeparate},
    };
    GLGuard& guard = *this;
    // Stops at the first missing extension, so the flags after it keep their earlier values.
    for (Extension const& e : kRequired) {
        guard.*e.flag = IsExtensionSupported(e.name);
        if (!(guard.*e.flag)) {
            supported = false;
            break;
        }
    }
    if (supported) {
        // Unlike the loop above, this one goes on after a miss, so each blend flag is recorded
        // even when support is already lost.
        for (Extension const& e : kBlend) {
            guard.*e.flag = IsExtensionSupported(e.name);
            supported = supported && guard.*e.flag;
        }
    }

    // None of the optional features queried here lowers the verdict; only the trial shaders at the
    // end of the block still can.
    if (supported) {
        m_bFramebufferBlit = IsExtensionSupported("GL_EXT_framebuffer_blit");
        m_bFramebufferMultisample = IsExtensionSupported("GL_EXT_framebuffer_multisample");
        m_bOcclusionQuery = IsExtensionSupported("GL_ARB_occlusion_query");
        m_pfnGetQueryObjecti64vEXT = GetProcAddress("glGetQueryObjecti64vEXT");
        // The extension name alone is not enough: the entry point must be found too. Instanced
        // drawing below follows the same rule.
        m_bTimerQuery = m_pfnGetQueryObjecti64vEXT && IsExtensionSupported("GL_EXT_timer_query");
        m_bPixelBufferObject = IsExtensionSupported("GL_ARB_pixel_buffer_object");
        m_bVertexBufferObject = IsExtensionSupported("GL_ARB_vertex_buffer_object");
        m_bVertexProgram = IsExtensionSupported("GL_ARB_vertex_program");
        m_bATIMeminfo = IsExtensionSupported("GL_ATI_meminfo");
        m_bNVXGPUMemoryInfo = IsExtensionSupported("GL_NVX_gpu_memory_info");
        m_pfnDrawArraysInstancedARB = GetProcAddress("glDrawArraysInstancedARB");
        m_pfnDrawElementsInstancedARB = GetProcAddress("glDrawElementsInstancedARB");
        m_bDrawInstanced = m_pfnDrawArraysInstancedARB && m_pfnDrawElementsInstancedARB
                           && IsExtensionSupported("GL_ARB_draw_instanced");
        m_bGeometryShader4 = IsExtensionSupported("GL_EXT_geometry_shader4");
        m_bReserved = false;
        m_bHalfFloatVertex = IsExtensionSupported("GL_ARB_half_float_vertex");

        // A trial build: each program is freed whether or not it was created, and the first
        // failure ends the loop.
        for (unsigned i = 0; i < d.nCapsShaders && supported; ++i) {
            GLShaderProgram program(true);
            supported = CreateShader(*d.pCapsShaders[i].pVertex, *d.pCapsShaders[i].pFragment, program);
            FreeShader(program);
        }
    }

    caps->nReserved = 0;
    caps->bSupported = supported ? 1 : 0;
    caps->bForcedCPU = forced ? 1 : 0;
    // True says that the record was filled in, not that the GPU is supported; callers must look at
    // bSupported.
    return true;
}

// Frees what the passes left behind, so m_helper must outlive this object.
GPUEffectBase::Textures::~Textures()
{
    for (TextureParams& t : m_textures)
        if (t.pTexture)
            m_helper.FreeTexture(t);
}

TextureParams* GPUEffectBase::Textures::Make(int width, int height, PixelFormat format)
{
    // Takes the first empty slot and returns at once, with null if creation fails; null also
    // results when no slot is empty.
    for (TextureParams& t : m_textures)
        if (!t.pTexture)
            return m_helper.CreateTexture(t, width, height, format, nullptr, 0) && t.pTexture ? &t : nullptr;
    return nullptr;
}

void GPUEffectBase::Textures::Free(TextureParams* texture)
{
    if (!texture)
        return;
    // The entry is reset afterwards, which makes the slot available to Make again and keeps the
    // destructor from freeing the texture twice.
    if (texture->pTexture)
        m_helper.FreeTexture(*texture);
    *texture = TextureParams();
}

bool GPUEffectBase::RenderGLShared(EffectDescription const& d, IVideoHost* host, TextureParams* src,
                                   TextureParams* src2, TextureParams* dst, RenderInfo* info, PassesProc passes,
                                   void* effect)
{
    // src2 is not checked here and may reach the passes as null.
    if (!host || !src || !dst || !src->pTexture || !dst->pTexture || d.nShaders > kMaxEffectPrograms
        || d.nTextures > kMaxEffectTextures)
        return false;
    const RenderInfo defaults = EffectCommon::DefaultRenderInfo();
    EffectParams params;
    // Done before any shader or texture is created, so a rejected parameter leaves nothing to
    // undo.
    if (!params.Read(host, d))
        return false;

    // The optional wrapper constructs only the programs the description asks for; list entries
    // beyond nShaders stay null.
    std::optional<GLShaderProgram> programs[kMaxEffectPrograms];
    GLShaderProgram* programList[kMaxEffectPrograms] = {};
    for (unsigned i = 0; i < d.nShaders; ++i) {
        programs[i].emplace(true);
        programList[i] = &*programs[i];
        if (!CreateShader(*d.pShaders[i].pVertex, *d.pShaders[i].pFragment, *programs[i]))
            return false;
    }
    Textures textures(*this);
    // Every scratch texture takes the source's size and format. If one cannot be made, those
    // before it are freed by the Textures destructor.
    for (unsigned i = 0; i < d.nTextures; ++i)
        if (!textures.Make(src->nImageWidth, src->nImageHeight, src->pfFormat))
            return false;

    SetGLStates();
    // A 10 x 10 projection centred on 0: glOrtho(-5, 5, -5, 5, 2, 12).
    TuneViewMatrixes(10.0f, 10.0f);

    EffectGLArgs args{host, src, src2, dst, params, info ? *info : defaults, programList, textures.data()};
    // The passes must leave args.output pointing at one of the scratch textures; that is how the
    // result is found afterwards.
    bool result = passes(effect, args);
    TextureParams* output = args.output;
    // Compares against the slots filled above, so an output that is dst itself, or null, makes the
    // render return false.
    const bool outputIsScratch = output >= textures.data() && output < textures.data() + d.nTextures;
    if (result && outputIsScratch)
        DebugMarkOutput(dst->bFlipped);
    // Comes before the failure return so that the render target is reset on both outcomes, while
    // the scratch textures still exist.
    SetRenderTarget(nullptr, false, false, false);
    if (!result || !outputIsScratch)
        return false;
    // The copy flips when the source and the destination lie in different
    // row orders.
    output->bFlipped = src->bFlipped;
    return CopyWithConvert(output, dst);
}

void GPUEffectBase::SetSwapChannelsSrc(GLShaderProgram& program, TextureParams const& input)
{
    // The shader must declare this uniform under exactly this name; 1 stands for ARGB order.
    program.SetInt1("SwapChannelsSrc", IsARGBOrder(input) ? 1 : 0);
}

void GPUEffectBase::SetSwapChannelsSrc(GLShaderProgram& program, TextureParams const& input0,
                                       TextureParams const& input1)
{
    // Two separate uniforms, because the inputs may differ in channel order.
    program.SetInt1("SwapChannelsSrc0", IsARGBOrder(input0) ? 1 : 0);
    program.SetInt1("SwapChannelsSrc1", IsARGBOrder(input1) ? 1 : 0);
}
