#include "Effects/Blur.h"

#include "Effects/BlurPasses.h"
#include "Effects/BlurRows.h"
#include "Effects/PixelRatioHelper.h"
#include "Processors/Blur.h"
#include "Processors/Layout.h"
#include "Processors/Mix.h"

#include <type_traits>

namespace {

char const* const s_szPresetNames[] = {"Blurred Vision", "Dream", "Fog", "Reset to None", "Soften"};

constexpr EffectValue F(float v) { return EffectValue::Float(v); }

// Blur, Mix.
constexpr EffectValue s_llPresetData[] = {
    F(0.755f), F(1.0f),
    F(0.5f),   F(0.645f),
    F(1.0f),   F(0.82f),
    F(0.0f),   F(0.0f),
    F(0.44f),  F(0.335f),
};

char const* const s_szToolTips[] = {
    "Controls width of blur",
    "Sets blend of blurred image and original",
};

constexpr EffectParamDesc s_Params[] = {
    FloatParam("Blur", 0.755f, 0.0f, 100.0f, 0, 0),
    FloatParam("Mix", 1.0f, 0.0f, 100.0f, 66, 0),
};

const EffectDescription s_Description =
    DescribeEffect<CBlur::kParamCount>("Gentle Haze", 0x3C1, s_Params, s_szPresetNames, s_llPresetData, s_szToolTips,
                                       BlurPasses::kShaders, BlurPasses::kTextureCount);

// The blur's share of the frame's height at Blur 1.
constexpr float kSizeScale = 0.3f;

}  // namespace

EffectDescription const& CBlur::Description() { return s_Description; }

bool CBlur::ProcessCPU(EffectCPUArgs& a)
{
    const float aspect = (a.info.dwFlags & kRenderFlagPixelAspect) ? static_cast<float>(a.info.dPixelAspect) : 1.0f;
    const float mix = a.params.Float(kMix);
    const float vertical = static_cast<float>(a.src->m_nHeight) * a.params.Float(kBlur) * kSizeScale;
    float horizontal = aspect * vertical;
    // One field holds every other row: half the rows for the same picture.
    if (a.info.nField != 3)
        horizontal *= 2.0f;
    // Each row mixed and given the source's alpha while it is in cache; the
    // frame by frame steps below give the same bytes.
    const bool rows = Processors::DispatchPixelType(a.src->m_pfPixelFormat, [&](auto* type) {
        using Pixel = std::remove_pointer_t<decltype(type)>;
        if constexpr (std::is_class<Pixel>::value) {
            using Sample = decltype(Pixel::alpha);
            return EffectCommon::BlurRowsInto<Pixel>(
                a.src, a.dst, horizontal, vertical, [&](const Pixel* s, const Pixel* b, Pixel* d, int width) {
                    auto samples = [](auto* p) { return reinterpret_cast<decltype(&p->alpha)>(p); };
                    if constexpr (std::is_same<Sample, float>::value)
                        Processors::CMix::Row(samples(s), samples(b), samples(d), 4 * width, 1.0f - mix, mix, false);
                    else
                        Processors::CMix::Row(samples(s), samples(b), samples(d), 4 * width, 1.0f - mix, mix);
                    for (int x = 0; x < width; ++x)
                        d[x].alpha = s[x].alpha;
                });
        } else {
            return false;
        }
    });
    if (rows)
        return true;
    // A blur that cannot run leaves nothing to mix: the source is copied.
    if (!Processors::CBlur().Process(a.src, a.dst, horizontal, vertical, a.allocator, true))
        return false;
    Processors::CMix().Process(a.src, a.dst, a.dst, 1.0f - mix, mix);
    EffectCommon::RestoreSourceAlpha(a.src, a.dst);
    return true;
}

bool CBlur::ProcessGL(EffectGLArgs& a)
{
    const AspectHelper aspect(&a.info, false);
    const float mix = a.params.Float(kMix);
    // The GPU sizes follow the texture's height, not the image's.
    const float vertical = static_cast<float>(a.src->nTextureHeight) * a.params.Float(kBlur) * kSizeScale;
    float horizontal = vertical * aspect.m_fAspect;
    if (a.info.nField != 3)
        horizontal *= 4.0f;
    return BlurPasses::Draw(*this, a, vertical, horizontal, 1.0f - mix, mix);
}
