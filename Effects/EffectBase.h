// The machinery every effect of the library shares: reference counting and
// the interface answers, the parameter, preset and tool-tip tables, the frame
// of a CPU render (allocator, parameter reads, frame views, the copy fallback,
// the statistics tail) and of a GL render (programs, scratch textures, view
// set-up, the copy into the destination), and the shared GPU capability test.
//
// An effect is a small class over EffectBase<Effect> (CPUEffectBase<Effect>
// for an effect without a GPU path) with:
//   static EffectDescription const& Description();     // names, tables, shaders
//   bool ProcessCPU(EffectCPUArgs& args);              // its own arithmetic
//   bool ProcessGL(EffectGLArgs& args);                // its passes (GPU effects)
#pragma once

#include "Common/Frame.h"
#include "Common/FramePool.h"
#include "Common/OpenGLHelpers/GPUEffectHelper.h"
#include "Common/OpenGLHelpers/GLShaderProgram.h"
#include "Effects/BaseEffectHelper.h"
#include "Effects/EffectInterfaces.h"
#include "Platform/ipp/ippi_parallel.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

// ---------------------------------------------------------------------------
// Description tables

constexpr unsigned kMaxEffectParams = 16;
constexpr unsigned kMaxEffectPrograms = 8;
constexpr unsigned kMaxEffectTextures = 8;

// The 8 value bytes of one parameter, as a default or a preset entry: a float
// or an int in the first 4 bytes, or the two floats of a point. Both halves
// are always written so the 8 bytes are fully defined.
union EffectValue {
    float f[2];
    uint32_t u[2];
    int32_t i[2];

    static constexpr EffectValue Float(float v) { EffectValue e{}; e.f[0] = v; e.f[1] = 0.0f; return e; }
    static constexpr EffectValue Point(float x, float y) { EffectValue e{}; e.f[0] = x; e.f[1] = y; return e; }
    static constexpr EffectValue Color(uint32_t c) { EffectValue e{}; e.u[0] = c; e.u[1] = 0; return e; }
    static constexpr EffectValue Choice(int32_t c) { EffectValue e{}; e.i[0] = c; e.i[1] = 0; return e; }
    static constexpr EffectValue Bool(bool b) { EffectValue e{}; e.u[0] = b ? 1u : 0u; e.u[1] = 0; return e; }
};
static_assert(sizeof(EffectValue) == 8, "a preset entry is 8 bytes");

// One parameter's setup. EnumParam writes only the fields of its type.
struct EffectParamDesc {
    char const* szName;
    ParamType type;
    EffectValue defaultValue;
    float fMin;                   // float parameters: display range
    float fMax;
    int32_t nFlag;                // float parameters; kNoFlag leaves the field alone
    int32_t nItems;               // choice parameters
    char const* const* szItems;
    int32_t nX, nY, nWidth, nHeight;

    static constexpr int32_t kNoFlag = INT32_MIN;
};

constexpr EffectParamDesc FloatParam(char const* name, float def, float lo, float hi, int x, int y, int w = 198,
                                     int h = 30, int32_t flag = 1)
{
    return EffectParamDesc{name, ParamTypeFloat, EffectValue::Float(def), lo, hi, flag, 0, nullptr, x, y, w, h};
}
constexpr EffectParamDesc ColorParam(char const* name, uint32_t def, int x, int y, int w = 198, int h = 30)
{
    return EffectParamDesc{name, ParamTypeColor, EffectValue::Color(def), 0, 0, 0, 0, nullptr, x, y, w, h};
}
constexpr EffectParamDesc PointParam(char const* name, float px, float py, int x, int y, int w = 198, int h = 30)
{
    return EffectParamDesc{name, ParamTypePoint, EffectValue::Point(px, py), 0, 0, 0, 0, nullptr, x, y, w, h};
}
constexpr EffectParamDesc BoolParam(char const* name, bool def, int x, int y, int w = 198, int h = 30)
{
    return EffectParamDesc{name, ParamTypeBool, EffectValue::Bool(def), 0, 0, 0, 0, nullptr, x, y, w, h};
}
constexpr EffectParamDesc ChoiceParam(char const* name, int32_t def, int32_t nItems, char const* const* items, int x,
                                      int y, int w = 180, int h = 20)
{
    return EffectParamDesc{name, ParamTypeChoice, EffectValue::Choice(def), 0, 0, 0, nItems, items, x, y, w, h};
}

// One program: the vertex and fragment records handed whole to the host.
struct EffectShaderPair {
    GPUHelper::ShaderStruct const* pVertex;
    GPUHelper::ShaderStruct const* pFragment;
};

struct EffectDescription {
    char const* szName;
    uint32_t dwCaps;
    EffectParamDesc const* pParams;
    unsigned nParams;
    char const* const* szPresetNames;  // s_szPresetNames
    unsigned nPresets;
    EffectValue const* pPresetData;    // s_llPresetData, preset-major: (p, i) at p * nParams + i
    char const* const* szToolTips;     // s_szToolTips, one per parameter
    EffectShaderPair const* pShaders;  // built by every GL render, in order
    unsigned nShaders;
    unsigned nTextures;                // scratch textures of a GL render
    EffectShaderPair const* pCapsShaders;  // built once by the capability test
    unsigned nCapsShaders;
    unsigned const* pReadOrder;        // the order of the parameter reads; null: by index
};

// An effect's description from its tables, whose sizes are checked against
// one another and against the effect's parameter count when it is built:
//     const EffectDescription s_Description = DescribeEffect<CMyEffect::kParamCount>(
//         "Name", 0x3C1, s_Params, s_szPresetNames, s_llPresetData, s_szToolTips, s_Shaders, 1);
template <unsigned ParamCount, unsigned NParams, unsigned NPresets, unsigned NValues, unsigned NTips, unsigned NShaders>
constexpr EffectDescription DescribeEffect(char const* name, uint32_t caps, EffectParamDesc const (&params)[NParams],
                                           char const* const (&presetNames)[NPresets],
                                           EffectValue const (&presetData)[NValues],
                                           char const* const (&toolTips)[NTips],
                                           EffectShaderPair const (&shaders)[NShaders], unsigned textures)
{
    static_assert(NParams == ParamCount, "one setup per parameter");
    static_assert(NParams <= kMaxEffectParams, "parameters fit one render's values");
    static_assert(NValues == NPresets * NParams, "one entry per preset value");
    static_assert(NTips == NParams, "one tool tip per parameter");
    static_assert(NShaders <= kMaxEffectPrograms, "programs fit one render");
    return EffectDescription{name,     caps,     params,   NParams,  presetNames, NPresets, presetData,
                             toolTips, shaders,  NShaders, textures, shaders,     NShaders, nullptr};
}

// A description without a GPU path.
template <unsigned ParamCount, unsigned NParams, unsigned NPresets, unsigned NValues, unsigned NTips>
constexpr EffectDescription DescribeEffect(char const* name, uint32_t caps, EffectParamDesc const (&params)[NParams],
                                           char const* const (&presetNames)[NPresets],
                                           EffectValue const (&presetData)[NValues],
                                           char const* const (&toolTips)[NTips])
{
    static_assert(NParams == ParamCount, "one setup per parameter");
    static_assert(NParams <= kMaxEffectParams, "parameters fit one render's values");
    static_assert(NValues == NPresets * NParams, "one entry per preset value");
    static_assert(NTips == NParams, "one tool tip per parameter");
    return EffectDescription{name,     caps,    params, NParams, presetNames, NPresets, presetData,
                             toolTips, nullptr, 0,      0,       nullptr,     0,        nullptr};
}

// The capability test builds only these pairs (by default every program of
// a GL render).
template <unsigned N>
constexpr EffectDescription WithCapsShaders(EffectDescription d, EffectShaderPair const (&pairs)[N])
{
    d.pCapsShaders = pairs;
    d.nCapsShaders = N;
    return d;
}

// The parameters are read in this order (by default by index).
template <unsigned N>
constexpr EffectDescription WithReadOrder(EffectDescription d, unsigned const (&order)[N])
{
    d.pReadOrder = order;
    return d;
}

// ---------------------------------------------------------------------------
// Parameter values of one render

class EffectParams {
public:
    float Float(unsigned i) const { return m_values[i].fValue; }
    float PointX(unsigned i) const { return m_values[i].fPoint[0]; }
    float PointY(unsigned i) const { return m_values[i].fPoint[1]; }
    uint32_t Color(unsigned i) const { return m_values[i].dwColor; }
    int32_t Choice(unsigned i) const { return m_values[i].nChoice; }
    bool Bool(unsigned i) const { return m_values[i].bytes[0] != 0; }
    EffectParam const& Raw(unsigned i) const { return m_values[i]; }

    // Reads every parameter with its own type, in the description's order. A float that is
    // not a number becomes its default and every float is held to 0..1, as a
    // preset file or a host may hand over anything; false for a choice beyond
    // the parameter's items, which no arithmetic can use. May throw whatever
    // the host's GetParam throws.
    bool Read(IVideoHost* host, EffectDescription const& description);

private:
    EffectParam m_values[kMaxEffectParams] = {};
};

// What a CPU render hands the effect: the frames as views (the source's
// layout has been checked against the destination's), the parameters, the
// render info (never null) and the render's allocator.
struct EffectCPUArgs {
    IVideoHost* host;
    MemoryAllocator* allocator;
    CFrame* src;
    CFrame* dst;
    EffectParams const& params;
    RenderInfo const& info;
};

// What a GL render hands the effect. Programs hold the description's shader
// pairs, built; textures are scratch textures of the source's image size and
// pixel format. ProcessGL draws its passes and sets `output` to the scratch
// texture that holds the result (never the destination).
struct EffectGLArgs {
    IVideoHost* host;
    TextureParams* src;
    TextureParams* src2;
    TextureParams* dst;
    EffectParams const& params;
    RenderInfo const& info;
    GLShaderProgram** programs;  // one per shader pair of the description
    TextureParams* textures;     // the description's count of scratch textures
    TextureParams* output = nullptr;
};

// ---------------------------------------------------------------------------
// Shared operations (EffectBase.cpp)

namespace EffectCommon {

// A render info for a host that passed none: no pixel aspect, both fields.
RenderInfo DefaultRenderInfo();

bool EnumParam(EffectDescription const& d, unsigned index, EffectParamSetup* setup);
// A setup's name, and a choice's items (at most kMaxChoiceItems), each cut to
// its field and zero-filled.
void WriteParamName(EffectParamSetup* setup, char const* name);
void WriteChoiceItems(EffectParamSetup* setup, int32_t nItems, char const* const* items);
char const* EnumPreset(EffectDescription const& d, unsigned preset);
bool EnumPresetData(EffectDescription const& d, unsigned preset, unsigned param, EffectParam* out);
char const* EnumToolTip(EffectDescription const& d, unsigned index);

// The layout-A statistics tail: the services' IEngineStatistics records the
// effect as used.
void UpdateUsageStatistics(char const* name, FrameParams* frame);
// IEngineServicesGPU::ForceUseCPU, false when the services do not answer.
bool ForceUseCPU();

// Whether the frames can be processed as one layout: each one of the four
// layouts effects render (formats 0, 1, 3, 4) with sound geometry, both of
// the same class (8-bit or float).
bool FramesMatch(CFrame const* src, CFrame const* dst);

// The CPU fallback: the destination receives a copy of the source.
bool CopySource(FrameParams const* src, FrameParams const* dst);
// The same for frame views of one layout, in row bands; a frame rendered in
// place already holds the source.
bool CopySource(CFrame* src, CFrame* dst);

// The source's alpha into the destination's alpha over their common size
// (channel 0 of the alpha-first layouts, 3 of the others, each frame by its
// own layout): the last step of the effects whose processing leaves the
// alpha of an intermediate result.
bool RestoreSourceAlpha(CFrame* src, CFrame* dst);

// Whether the pixels of two frames share no byte of memory.
bool FramesApart(CFrame const* a, CFrame const* b);

// Field rendering of one field (flag 0x20 with field 1 or 2): the frame
// holds every other line, so horizontal sizes double.
bool IsSingleField(RenderInfo const& info);

// Every sample of the top-left width x height pixels of a float frame of
// four channels held to [0, 1] (a NaN stays); other frames are left alone.
void ClampFloats(CFrame* frame, int width, int height);

// Rows 0..height-1 of a per-pixel kernel in bands on the image pool:
// body(y) computes row y from its own source row alone, so the result is the
// same for any thread count. False when the pool could not run the bands.
template <class Body>
bool ForRows(int height, int width, Body&& body)
{
    return ipp_standin::ParallelBands(height, ipp_standin::BandGrain(static_cast<long long>(width) * 4),
                                      [&](int begin, int end) {
                                          for (int y = begin; y < end; ++y)
                                              body(y);
                                      });
}

// The same over bands of rows: body(begin, end) computes rows begin..end-1
// from their own inputs alone.
template <class Body>
bool ForBands(int height, int width, Body&& body)
{
    return ipp_standin::ParallelBands(height, ipp_standin::BandGrain(static_cast<long long>(width) * 4),
                                      [&](int begin, int end) { body(begin, end); });
}

// Copies the source into the destination unless dismissed: every way out of a
// CPU render that did not finish, a throw from the host included, leaves the
// source in the destination.
class SourceFallback {
public:
    SourceFallback(FrameParams const* src, FrameParams const* dst) : m_src(src), m_dst(dst) {}
    ~SourceFallback()
    {
        if (m_src)
            CopySource(m_src, m_dst);
    }
    SourceFallback(SourceFallback const&) = delete;
    SourceFallback& operator=(SourceFallback const&) = delete;
    void Dismiss() { m_src = nullptr; }

private:
    FrameParams const* m_src;
    FrameParams const* m_dst;
};

}  // namespace EffectCommon

// ---------------------------------------------------------------------------
// The GL half shared by the GPU effects. It adds no virtual operation, so the
// effects keep GPUEffectHelper's slot order.

class GPUEffectBase : public GPUEffectHelper {
protected:
    typedef bool (*PassesProc)(void* effect, EffectGLArgs& args);

    // The capability test: extensions, optional features and the programs of
    // the description's capability list built once; run inside GetGPUCaps
    // with the helper bound to the host.
    bool GetGPUCapsShared(EffectDescription const& d, IVideoHost* host, GPUCaps* caps, unsigned size);

    // The GL render frame around an effect's passes: parameters, programs,
    // scratch textures, view set-up, the passes, the copy into the
    // destination; everything made is freed on every way out.
    bool RenderGLShared(EffectDescription const& d, IVideoHost* host, TextureParams* src, TextureParams* src2,
                        TextureParams* dst, RenderInfo* info, PassesProc passes, void* effect);

public:
    // One pass: `program` draws `input` into `target`. "SwapChannelsSrc" is
    // set from the input's channel order; the effect sets its own uniforms in
    // `uniforms` between the bind and the quad.
    template <class F>
    bool DrawPass(GLShaderProgram& program, TextureParams const& target, TextureParams const& input, F&& uniforms)
    {
        if (!SetRenderTarget(&target, false, false, false))
            return false;
        BindShader(program);
        SetSwapChannelsSrc(program, input);
        uniforms(program);
        return BuildQuad(input, false, nullptr);
    }

    // A pass of two inputs on units 0 and 1, with "SwapChannelsSrc0" and
    // "SwapChannelsSrc1" set from their channel orders.
    template <class F>
    bool DrawPass(GLShaderProgram& program, TextureParams const& target, TextureParams const& input0,
                  TextureParams const& input1, F&& uniforms)
    {
        if (!SetRenderTarget(&target, false, false, false))
            return false;
        BindShader(program);
        SetSwapChannelsSrc(program, input0, input1);
        uniforms(program);
        return BuildQuad(input0, input1, false, nullptr);
    }

    // Textures of one render, returned to the host on every way out: the
    // description's scratch textures, and those an effect makes of other
    // sizes.
    class Textures {
    public:
        explicit Textures(GPUHelper& helper) : m_helper(helper) {}
        ~Textures();
        Textures(Textures const&) = delete;
        Textures& operator=(Textures const&) = delete;
        // A texture of that size and format in the first free slot, or null.
        TextureParams* Make(int width, int height, PixelFormat format);
        // Returns one texture early; its slot becomes free.
        void Free(TextureParams* texture);
        TextureParams* data() { return m_textures; }

    private:
        GPUHelper& m_helper;
        TextureParams m_textures[kMaxEffectTextures];
    };

private:
    static void SetSwapChannelsSrc(GLShaderProgram& program, TextureParams const& input);
    static void SetSwapChannelsSrc(GLShaderProgram& program, TextureParams const& input0,
                                   TextureParams const& input1);
};

// ---------------------------------------------------------------------------
// The effect object: reference counting, the interface answers, the tables
// and the CPU render frame. `Main` is GPUEffectBase for the GPU effects (see
// EffectBase) or IVideoEffect for an effect that renders on the CPU only.
// Layout A (the default): Main, IParamToolTip, then the reference count; the
// object itself is the IVideoEffect. Leading bases (CBaseEffectHelper for
// layout B) come first, and CreateEffect then hands out the Main part.

template <class Derived, class Main, class... Leading>
class EffectObject : public Leading..., public Main, public IParamToolTip {
    static constexpr bool kGPU = std::is_base_of<IVideoGPUEffect, Main>::value;

public:
    // A user of the engine's frame pool for its whole life: the pool keeps
    // its buffers warm while effects live.
    EffectObject() { FramePool::EngineUserArrives(); }
    EffectObject(EffectObject const&) = delete;
    EffectObject& operator=(EffectObject const&) = delete;

    // The interface the library hands out.
    IVideoEffect* AsVideoEffect() { return static_cast<Main*>(this); }

    HRESULT QueryInterface(_GUID const& id, void** out) override
    {
        // A null out-pointer cannot receive an answer.
        if (!out)
            return E_FAIL;
        if (IsEqualGUID(id, IID_IUnknown) || IsEqualGUID(id, IID_VideoEffect)
            || (kGPU && IsEqualGUID(id, IID_VideoGPUEffect))) {
            *out = AsVideoEffect();
        } else if (IsEqualGUID(id, IID_ParamToolTip)) {
            *out = static_cast<IParamToolTip*>(this);
        } else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++m_nRefCount); }
    ULONG Release() override
    {
        const int32_t left = --m_nRefCount;
        if (left == 0)
            delete this;
        return static_cast<ULONG>(left);
    }

    char const* GetName() override { return Derived::Description().szName; }
    uint32_t GetCaps() override { return Derived::Description().dwCaps; }
    bool EnumParam(unsigned index, EffectParamSetup* setup) override
    {
        return EffectCommon::EnumParam(Derived::Description(), index, setup);
    }
    char const* EnumPreset(unsigned index) override { return EffectCommon::EnumPreset(Derived::Description(), index); }
    bool EnumPresetData(unsigned preset, unsigned param, EffectParam* out) override
    {
        return EffectCommon::EnumPresetData(Derived::Description(), preset, param, out);
    }
    char const* EnumToolTip(unsigned index) override { return EffectCommon::EnumToolTip(Derived::Description(), index); }

    bool Render(IVideoHost* host, FrameParams* src, FrameParams* src2, FrameParams* dst, RenderInfo* info) override
    {
        if (!src || !dst || !src->data || !dst->data)
            return false;
        bool result = false;
        {
            EffectCommon::SourceFallback fallback(src, dst);
            if (host) {
                const RenderInfo defaults = EffectCommon::DefaultRenderInfo();
                MemoryAllocator allocator(host);
                EffectParams params;
                if (params.Read(host, Derived::Description())) {
                    CFrame srcFrame, dstFrame;
                    srcFrame.Init(src);
                    dstFrame.Init(dst);
                    if (EffectCommon::FramesMatch(&srcFrame, &dstFrame)) {
                        EffectCPUArgs args{host, &allocator, &srcFrame, &dstFrame, params, info ? *info : defaults};
                        result = static_cast<Derived*>(this)->ProcessCPU(args);
                    }
                }
            }
            if (result)
                fallback.Dismiss();
        }
        StatisticsTail(dst);
        return result;
    }

protected:
    // After the effect's own members, whose frames are back in the pool by now.
    ~EffectObject() override { FramePool::EngineUserLeaves(); }

    void StatisticsTail(FrameParams* frame)
    {
        if constexpr (std::is_base_of<CBaseEffectHelper, Derived>::value)
            this->AddUsageStatistics(GetName(), frame);
        else
            EffectCommon::UpdateUsageStatistics(GetName(), frame);
    }

private:
    std::atomic<int32_t> m_nRefCount{1};
};

// A GPU effect: the object above over GPUEffectHelper, with the shared
// capability test and GL render frame around the effect's passes.
template <class Derived, class... Leading>
class EffectBase : public EffectObject<Derived, GPUEffectBase, Leading...> {
public:
    bool GetGPUCapsGL(IVideoHost* host, GPUCaps* caps, unsigned size) override
    {
        return this->GetGPUCapsShared(Derived::Description(), host, caps, size);
    }

    bool RenderGL(IVideoHost* host, TextureParams* src, TextureParams* src2, TextureParams* dst,
                  RenderInfo* info) override
    {
        const bool result =
            this->RenderGLShared(Derived::Description(), host, src, src2, dst, info, &Passes, this);
        this->StatisticsTail(nullptr);
        return result;
    }

protected:
    ~EffectBase() override = default;

private:
    static bool Passes(void* self, EffectGLArgs& args)
    {
        return static_cast<Derived*>(static_cast<EffectBase*>(self))->ProcessGL(args);
    }
};

// An effect without a GPU path: IVideoEffect, IParamToolTip, then the count.
template <class Derived>
using CPUEffectBase = EffectObject<Derived, IVideoEffect>;
