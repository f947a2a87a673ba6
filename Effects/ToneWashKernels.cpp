/*
 * Applies saturation, tint and the gamma and film curve to each pixel in one pass over the rows.
 * Process8u and ProcessFloat return false before a row is written when the processor or the
 * settings do not suit the vector code, which leaves the frame to the caller. Otherwise they
 * choose the pixel layout from the source's format and pass the rows to a worker. The worker runs
 * a vector kernel over the front of each row and plain code over the pixels left at its end. For
 * floats, the settings and the fitted curve are built once per call and only read by the rows.
 */
#include "Effects/ToneWashKernels.h"

#include "Effects/ColourKernels.h"
#include "Effects/EffectBase.h"
#include "Effects/FloatPixels256.h"
#include "Effects/FloatPixels512.h"
#include "Effects/Tint.h"
#include "Effects/UnitCurve.h"
#include "Processors/Layout.h"
#include "Processors/VideoSample.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

// Sums and products round one at a time, as in the plain steps.
#pragma GCC push_options
#pragma GCC optimize("fp-contract=off")

namespace ToneWashKernels {

float Gamma(float b) { return static_cast<float>(std::pow(0.5, 2.0 * b - 1.0)); }

float Film(float v, float k, float gamma)
{
    const float e = std::pow(v, gamma);
    const float angle = static_cast<float>(static_cast<double>(e) * M_PI - M_PI / 2.0);
    return (std::sin(angle) + 1.0f) * 0.5f * k + e * (1.0f - k);
}

namespace {

// One pixel of the plain steps.
template <class Pixel>
void Plain8u(Pixel const& p, Pixel& o, int w, int wColour, unsigned char const (&tables)[3][256])
{
    // The weights add up to 255, not 256, so white has a luma of 65025 >> 8 = 254.
    const int luma = (p.red * 76 + p.green * 149 + p.blue * 30) >> 8;
    const int samples[3] = {p.red, p.green, p.blue};
    unsigned char out[3];
    // The shift divides by 128: with w = 0 and wColour = 128 a sample of 200 gives 25600 >> 7 =
    // 200. The sum can leave the byte range, so it is clamped before it indexes a table.
    for (int c = 0; c < 3; ++c)
        out[c] = tables[c][CTint::Clamp_S32_to_U8((samples[c] * wColour + w * luma) >> 7)];
    o.red = out[0];
    o.green = out[1];
    o.blue = out[2];
    o.alpha = p.alpha;
}

// e weighs the luma and f the colour sample; they add up to 0.5, which the later doubling turns
// into 1. The tints are in the order red, green, blue, whatever the pixel's layout.
struct FloatSettings {
    float e, f, k, gamma;
    float tints[3];
};

// The luma passed in already carries the weight e. The clamp has to come before the tint, whose
// curve is meant for values in [0, 1].
inline float PlainSample(float c, float luma, int channel, FloatSettings const& s)
{
    const float saturated = CTint::Clamp32f((s.f * c + luma) * 2.0f);
    return Film(CTint::TintValue(s.tints[channel], saturated), s.k, s.gamma);
}

template <class Pixel>
void PlainFloat(Pixel const& p, Pixel& o, FloatSettings const& s)
{
    const float luma = (p.red * 0.298f + p.green * 0.586f + p.blue * 0.113f) * s.e;
    // All three results are ready before the first store, so p and o may be the same pixel.
    const float red = PlainSample(p.red, luma, 0, s), green = PlainSample(p.green, luma, 1, s);
    const float blue = PlainSample(p.blue, luma, 2, s);
    o.red = red;
    o.green = green;
    o.blue = blue;
    o.alpha = p.alpha;
}

#if RB_HAVE_SSE2

// Lets these helpers use AVX2 and FMA without building the whole file for them. They can only be
// inlined into functions with a matching target, and those may run only after the processor check
// in ProcessFloat.
#define RB_INLINE_AVX2_FMA __attribute__((target("avx2,fma"), always_inline)) inline

// The tint of one colour sample as registers: a lift v (1 - t/2) + t/2 for
// an amount t >= 0, otherwise the stretch (v - c) / (1 - c) from the cut
// c = -t/2, with the constants of the sixteen-lane Tinted below.
struct Tint8 {
    bool lift;
    __m256 a, b;  // lift: 1 - t/2, t/2; stretch: c, 1 - c

    RB_INLINE_AVX2_FMA void Make(float tint)
    {
        // The sign is tested once here instead of for each pixel. A tint of 0 counts as a lift
        // with a = 1 and b = 0, which leaves the value as it is.
        lift = tint >= 0.0f;
        const float cut = -tint / 2.0f;
        a = _mm256_set1_ps(lift ? 1.0f - tint / 2.0f : cut);
        b = _mm256_set1_ps(lift ? tint / 2.0f : 1.0f - cut);
    }

    // Saturation and tint of one colour sample of eight pixels: the
    // operations of Tinted.
    RB_INLINE_AVX2_FMA __m256 Apply(__m256 c, __m256 luma, __m256 f) const
    {
        const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
        // Multiply and add stay separate, since a fused multiply-add would round once and part
        // from the plain steps.
        __m256 v = _mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(f, c), luma), _mm256_set1_ps(2.0f));
        // With the value second, maxps and minps pass a NaN on, as Clamp32f.
        v = _mm256_min_ps(one, _mm256_max_ps(zero, v));
        if (lift)
            return _mm256_add_ps(_mm256_mul_ps(a, v), b);
        const __m256 stretched = _mm256_div_ps(_mm256_sub_ps(v, a), b);
        // Below the cut 0; a NaN compares false and stays NaN.
        return _mm256_blendv_ps(stretched, zero, _mm256_cmp_ps(v, a, _CMP_LT_OQ));
    }
};

// The sixteen-pixel kernel below for processors without AVX-512, as two
// groups of eight: it leaves the same pixels of a row to the plain steps,
// so both give the same bits.
template <class Pixel>
__attribute__((target("avx2,fma"))) int FloatRowAvx2(const float* s, float* d, int count, FloatSettings const& k,
                                                    UnitCurve const& curve)
{
    // The positions of the colours within a pixel, counted in floats, let one body serve both
    // channel orders. The fourth register, alpha, goes from Load to Store untouched.
    constexpr int R = static_cast<int>(offsetof(Pixel, red) / sizeof(float));
    constexpr int G = static_cast<int>(offsetof(Pixel, green) / sizeof(float));
    constexpr int B = static_cast<int>(offsetof(Pixel, blue) / sizeof(float));
    constexpr int channels[3] = {R, G, B};
    Tint8 tints[3];
    for (int c = 0; c < 3; ++c)
        tints[c].Make(k.tints[c]);
    const __m256 f = _mm256_set1_ps(k.f);
    auto exact = [&](float v) { return Film(v, k.k, k.gamma); };
    int x = 0;
    // The step is sixteen although a register holds eight: of 40 pixels 32 are done here and 8 are
    // left, just as with AVX-512.
    for (; x + 16 <= count; x += 16)
        for (int half = 0; half < 16; half += 8) {
            __m256 v[4];
            FloatPixels256::Load(s + 4 * (x + half), v);
            // Taken before the loop below overwrites the colour registers, as all three channels
            // need the luma of the source pixel.
            const __m256 luma = FloatPixels256::WeightedLuma(v[R], v[G], v[B], k.e);
#pragma GCC unroll 3
            for (int c = 0; c < 3; ++c)
                v[channels[c]] = curve.Evaluate8(tints[c].Apply(v[channels[c]], luma, f), exact);
            FloatPixels256::Store(d + 4 * (x + half), v);
        }
    // The number of pixels done, where the caller's plain loop takes over.
    return x;
}

// GCC 12's own AVX-512 headers trip its uninitialised-value warning
// (_mm512_undefined_* placeholders).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#define RB_INLINE_AVX512 __attribute__((target("avx512f,avx512bw"), always_inline)) inline

// Saturation and tint of one colour sample of sixteen pixels.
RB_INLINE_AVX512 __m512 Tinted(__m512 c, __m512 luma, float tint, FloatSettings const& s)
{
    const __m512 zero = _mm512_setzero_ps(), one = _mm512_set1_ps(1.0f);
    __m512 v = _mm512_mul_ps(_mm512_add_ps(_mm512_mul_ps(_mm512_set1_ps(s.f), c), luma), _mm512_set1_ps(2.0f));
    // With the value second, maxps and minps pass a NaN on, as Clamp32f.
    v = _mm512_min_ps(one, _mm512_max_ps(zero, v));
    // A tint of 0.5 gives 0.75 v + 0.25, so black rises to 0.25 and white stays 1.
    if (tint >= 0.0f)
        return _mm512_add_ps(_mm512_mul_ps(_mm512_set1_ps(1.0f - tint / 2.0f), v), _mm512_set1_ps(tint / 2.0f));
    // A tint of -0.5 cuts at 0.25: 0.5 becomes 0.25 / 0.75 = 0.333, 1 stays 1, and what lies below
    // 0.25 becomes 0.
    const float cut = -tint / 2.0f;
    const __m512 stretched = _mm512_div_ps(_mm512_sub_ps(v, _mm512_set1_ps(cut)), _mm512_set1_ps(1.0f - cut));
    // Below the cut 0; a NaN compares false and stays NaN.
    return _mm512_mask_blend_ps(_mm512_cmp_ps_mask(v, _mm512_set1_ps(cut), _CMP_LT_OQ), stretched, zero);
}

template <class Pixel>
__attribute__((target("avx512f,avx512bw"))) int FloatRowAvx512(const float* s, float* d, int count,
                                                               FloatSettings const& k, UnitCurve const& curve)
{
    constexpr int R = static_cast<int>(offsetof(Pixel, red) / sizeof(float));
    constexpr int G = static_cast<int>(offsetof(Pixel, green) / sizeof(float));
    constexpr int B = static_cast<int>(offsetof(Pixel, blue) / sizeof(float));
    const int channels[3] = {R, G, B};
    // Computes the lanes the fit does not cover, such as values between 0 and 2^-16, with the
    // formula of the plain steps.
    auto exact = [&](float v) { return Film(v, k.k, k.gamma); };
    int x = 0;
    for (; x + 16 <= count; x += 16) {
        __m512 v[4];
        FloatPixels512::Load(s + 4 * x, v);
        const __m512 luma = FloatPixels512::WeightedLuma(v[R], v[G], v[B], k.e);
        for (int c = 0; c < 3; ++c)
            v[channels[c]] = curve.Evaluate16(Tinted(v[channels[c]], luma, k.tints[c], k), exact);
        FloatPixels512::Store(d + 4 * x, v);
    }
    return x;
}

#pragma GCC diagnostic pop

#endif  // RB_HAVE_SSE2

template <class Pixel>
bool Rows8u(CFrame* src, CFrame* dst, int w, int wColour, unsigned char const (&tables)[3][256])
{
    // Make can refuse the weights; this is settled before any row is written, so false still means
    // an untouched dst.
    ColourKernels::Saturation8u lanes;
    if (!lanes.Make(offsetof(Pixel, alpha), offsetof(Pixel, red), offsetof(Pixel, green), offsetof(Pixel, blue), 256,
                    256, 256, w, wColour))
        return false;
    // Indexed by byte position within the pixel, which equals the member offset because each
    // channel is one byte. Alpha's entry stays null.
    unsigned char const* byPosition[4] = {};
    byPosition[offsetof(Pixel, red)] = tables[0];
    byPosition[offsetof(Pixel, green)] = tables[1];
    byPosition[offsetof(Pixel, blue)] = tables[2];
    const Processors::CommonSize size = Processors::GetCommonSize({src, dst});
    return EffectCommon::ForRows(size.height, size.width, [&](int y) {
        Pixel const* s = Processors::Row<Pixel>(src, y);
        Pixel* d = Processors::Row<Pixel>(dst, y);
        auto* bytes = reinterpret_cast<std::uint8_t*>(d);
        int x = ColourKernels::SaturateRow8u(reinterpret_cast<const std::uint8_t*>(s), bytes, size.width, lanes);
        // The tables are applied in place to the saturated bytes, and only to the first x pixels:
        // Plain8u does its own look-up for the rest, which would otherwise pass through the tables
        // twice.
        ColourKernels::LookUp8u(bytes, x, byPosition);
        for (; x < size.width; ++x)
            Plain8u(s[x], d[x], w, wColour, tables);
    });
}

template <class Pixel>
bool RowsFloat(CFrame* src, CFrame* dst, FloatSettings const& settings, UnitCurve const& curve)
{
    const Processors::CommonSize size = Processors::GetCommonSize({src, dst});
    return EffectCommon::ForRows(size.height, size.width, [&](int y) {
        Pixel const* s = Processors::Row<Pixel>(src, y);
        Pixel* d = Processors::Row<Pixel>(dst, y);
        int x = 0;
#if RB_HAVE_SSE2
        const float* from = reinterpret_cast<const float*>(s);
        float* to = reinterpret_cast<float*>(d);
        // ProcessFloat has already made sure of AVX2 with FMA, so that kernel can serve as the
        // fallback. In a build without SSE2, x stays 0 and the loop below does the whole row.
        x = ipp_standin::HasAvx512bw() ? FloatRowAvx512<Pixel>(from, to, size.width, settings, curve)
                                       : FloatRowAvx2<Pixel>(from, to, size.width, settings, curve);
#endif
        for (; x < size.width; ++x)
            PlainFloat(s[x], d[x], settings);
    });
}

}  // namespace

bool Process8u(CFrame* src, CFrame* dst, int w, int wColour, unsigned char const (&tables)[3][256])
{
    if (!ipp_standin::UseSimd() || !ipp_standin::HasAvx2())
        return false;
    // Only the source's format is looked at, and any format but ARGB8 is taken as BGRA8; dst is
    // written in the same layout and so must share it.
    return src->m_pfPixelFormat == PixelFormatARGB8 ? Rows8u<VideoSampleSwapped>(src, dst, w, wColour, tables)
                                                   : Rows8u<VideoSample>(src, dst, w, wColour, tables);
}

bool ProcessFloat(CFrame* src, CFrame* dst, float s, float const (&tints)[3], float k, float gamma)
{
    // Outside exponents of 1/8 to 2 the fit would lose its accuracy. Brightness from 0 to 1 gives
    // 2 to 0.5, well within.
    if (!ipp_standin::UseSimd() || !ipp_standin::HasAvx2Fma() || !UnitCurve::Fits(gamma))
        return false;
    FloatSettings settings{};
    // For s = -1, e is 0.5 and f is 0, so the doubled sum is the luma alone, a grey. For s = 0 it
    // is the sample itself, and for s = 1 it is 2 c - luma.
    settings.e = -s * 0.5f;
    settings.f = 0.5f - settings.e;
    settings.k = k;
    settings.gamma = gamma;
    for (int c = 0; c < 3; ++c)
        settings.tints[c] = tints[c];
    UnitCurve curve;
    const double pi = M_PI;
    // The formula of Film in double precision; a change to one must be made in the other, or the
    // vector pixels and the row ends will differ.
    curve.Fit([&](double v) {
        const double e = std::pow(v, static_cast<double>(gamma));
        return (std::sin(e * pi - pi / 2.0) + 1.0) * 0.5 * k + e * (1.0 - k);
    });
    // Must follow Fit, which sets both ends itself from the double formula.
    curve.SetEnds(Film(0.0f, k, gamma), Film(1.0f, k, gamma));
    return src->m_pfPixelFormat == PixelFormatARGB32F ? RowsFloat<VideoSampleSwappedFloat>(src, dst, settings, curve)
                                                     : RowsFloat<VideoSampleFloat>(src, dst, settings, curve);
}

}  // namespace ToneWashKernels

#pragma GCC pop_options
