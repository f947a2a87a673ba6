/*
 * Produces reference results straight from the linked engine, to set against what the plug-in
 * gives. A call takes a handle on the one shared library object, creates the effect by index and
 * feeds it parameter values through a test host. CPU renders work on the pictures in memory; GPU
 * renders upload the source to a texture, draw, and read the target back. A missing library or
 * effect shows up as false or an empty description, not as a crash.
 */
#include "MCHostLib/tests/support/EngineReference.h"

#include "Common/OpenGLHelpers/tests/support/GLTestHost.h"
#include "Effects/Basics.h"
#include "Effects/tests/EngineLoader.h"
#include "Effects/tests/TestEffectLibrary.h"
#include "MCHostLib/tests/support/Instances.h"
#include "MCHostLib/tests/support/Pictures.h"

#include <cstring>

// The engine's code is linked into the test: its own library object and
// services, apart from the bundle the plug-in loaded (whose services keep
// only the last library object made in them).

namespace mchosttest {

namespace {

// The engine is asked for its library once per process. Every handle given out gets its own
// AddRef, so the static pointer stays valid after the handles are gone.
enginetest::Ref<IEffectLibrary> Library()
{
    static IEffectLibrary* const library = GetEffectsLibrary();
    if (library)
        library->AddRef();
    return enginetest::Ref<IEffectLibrary>(library);
}

}  // namespace

namespace {

// The same frame settings serve CPU and GPU renders, so their results are comparable. The 25 fps
// equals the rate that Instance gives its clips.
RenderInfo Info()
{
    RenderInfo info{};
    info.nSize = sizeof(info);
    info.dwFlags = kRenderFlagsHost | kRenderFlagPixelAspect;
    info.dPixelAspect = 1.0;
    info.dFrameRate = 25.0;
    info.nField = 3;
    info.dReserved = 1.0;
    return info;
}

// The position in the vector is the parameter index, so a value left out shifts all later ones.
void SetValues(gltest::GLTestHost& host, std::vector<EffectParam> const& values)
{
    for (std::size_t i = 0; i < values.size(); ++i)
        host.SetParamValue(static_cast<unsigned>(i), values[i]);
}

}  // namespace

// Members are destroyed in reverse order: the host, then the effect, then the library that made
// it. Keep the library first.
struct EngineRenderer::State {
    enginetest::Ref<IEffectLibrary> library = Library();
    enginetest::Ref<IVideoEffect> effect;
    gltest::GLTestHost host;
};

EngineRenderer::EngineRenderer(unsigned index, std::vector<EffectParam> const& values)
    : m_state(std::make_unique<State>())
{
    // Without a library the effect stays empty, and Render then returns false.
    if (m_state->library)
        m_state->effect = enginetest::Ref<IVideoEffect>(m_state->library->CreateEffect(index));
    // Withholding GL from the effect keeps this render on the CPU.
    m_state->host.SetOfferGL(false);
    SetValues(m_state->host, values);
}

EngineRenderer::~EngineRenderer() = default;

bool EngineRenderer::Render(avxhost::Picture& src, avxhost::Picture& dst)
{
    if (!m_state->effect)
        return false;
    FrameParams s = Frame(src), d = Frame(dst);
    RenderInfo info = Info();
    return m_state->effect->Render(&m_state->host, &s, nullptr, &d, &info);
}

bool EngineRender(unsigned index, std::vector<EffectParam> const& values, avxhost::Picture& src,
                  avxhost::Picture& dst)
{
    return EngineRenderer(index, values).Render(src, dst);
}

bool EngineRenderGPU(unsigned index, std::vector<EffectParam> const& values, avxhost::Picture& src,
                     avxhost::Picture& dst)
{
    enginetest::Ref<IEffectLibrary> library = Library();
    enginetest::Ref<IVideoEffect> effect(library ? library->CreateEffect(index) : nullptr);
    enginetest::Ref<IVideoGPUEffect> gpu = enginetest::Query<IVideoGPUEffect>(effect.get(), IID_VideoGPUEffect);
    // An effect that exists but has no GPU interface ends here too, so false does not mean that
    // the index is unknown.
    if (!gpu)
        return false;
    gltest::GLTestHost host;
    SetValues(host, values);
    if (!host.Begin())
        return false;
    TextureParams s = host.MakeTexture(src.width, src.height, PixelFormatBGRA8, src.pixels.data(), src.rowBytes);
    // The target is created without pixels; its content comes from the render alone.
    TextureParams d = host.MakeTexture(dst.width, dst.height, PixelFormatBGRA8, nullptr);
    RenderInfo info = Info();
    // Pixels are read back only after a successful render, so on a refusal dst keeps what it held.
    bool const ok = gpu->RenderGPU(kRenderTypeDefault, &host, host.Context(), &s, nullptr, &d, &info) &&
                    host.Read(d, dst.pixels.data(), dst.rowBytes);
    // Both textures are freed before End, while the session they were made in is still open.
    host.FreeTexture(s);
    host.FreeTexture(d);
    host.End();
    return ok;
}

// Must stay in step with WarmColorMenderForEngine: a value changed here needs its converted
// counterpart there, or the two renders no longer compare.
void SetWarmColorMender(avxhost::EffectInstance& effect)
{
    Set(effect, L"Sample", {0.8, 0.4, 0.3});
    Set(effect, L"Correction", {75.0});
    Set(effect, L"Saturation", {20.0});
    Set(effect, L"Brightness", {-10.0});
    Set(effect, L"Film Gamma", {30.0});
}

std::vector<EffectParam> WarmColorMenderForEngine()
{
    // Colour bytes rounded from 0..1, floats normalised into their ranges.
    unsigned const sample = 204u | (102u << 8) | (77u << 16);
    // Sample 0.8, 0.4, 0.3 times 255 gives 204, 102 and 76.5, rounded to 77, with the first
    // component in the lowest byte. Correction 75 becomes 0.75, saturation 20 becomes 120 / 200 =
    // 0.6, brightness -10 becomes 90 / 200 = 0.45 and film gamma 30 becomes 0.3.
    return {testlib::Color(sample), testlib::Float(0.75f), testlib::Float(static_cast<float>((20.0 + 100.0) / 200.0)),
            testlib::Float(static_cast<float>((-10.0 + 100.0) / 200.0)), testlib::Float(0.3f)};
}

// Creates the effect just to see whether that works, then drops it on return.
bool EngineHasEffect(unsigned index)
{
    enginetest::Ref<IEffectLibrary> library = Library();
    enginetest::Ref<IVideoEffect> effect(library ? library->CreateEffect(index) : nullptr);
    return static_cast<bool>(effect);
}

}  // namespace mchosttest

namespace mchosttest {

EngineDescription DescribeEngineEffect(unsigned index)
{
    EngineDescription out;
    enginetest::Ref<IEffectLibrary> library = Library();
    enginetest::Ref<IVideoEffect> effect(library ? library->CreateEffect(index) : nullptr);
    if (!effect)
        return out;
    out.name = effect->GetName() ? effect->GetName() : "";
    // The engine gives no count: parameters are read until EnumParam refuses an index, and presets
    // until a null name comes back.
    for (unsigned i = 0;; ++i) {
        EffectParamSetup setup;
        std::memset(&setup, 0, sizeof(setup));
        if (!effect->EnumParam(i, &setup))
            break;
        out.params.push_back(setup);
    }
    for (unsigned n = 0; char const* preset = effect->EnumPreset(n); ++n)
        out.presets.push_back(preset);
    return out;
}

bool EnginePresetValue(unsigned index, unsigned preset, unsigned param, EffectParam* out)
{
    enginetest::Ref<IEffectLibrary> library = Library();
    enginetest::Ref<IVideoEffect> effect(library ? library->CreateEffect(index) : nullptr);
    // EnumPreset serves as an existence check before any data is asked for. If the effect or
    // preset is missing, out is not written.
    return effect && effect->EnumPreset(preset) && effect->EnumPresetData(preset, param, out);
}

std::vector<acfUID> TableParameterIds(unsigned effect)
{
    std::vector<acfUID> ids;
    // The table ends at the entry whose nEffect is -1. An effect without entries gives an empty
    // list.
    for (ParamDescription const* p = g_apdParams; p->nEffect != -1; ++p)
        if (p->nEffect == static_cast<int>(effect))
            ids.push_back(p->uidParam);
    return ids;
}

}  // namespace mchosttest
