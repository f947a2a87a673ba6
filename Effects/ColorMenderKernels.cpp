#include "Effects/ColorMenderKernels.h"

#include "Effects/FloatPixels256.h"
#include "Effects/FloatPixels512.h"
#include "Platform/ipp/ippi_simd.h"
#include "Processors/VideoSample.h"

#include <cstddef>
#include <cstdint>

namespace ColorMenderKernels {

void FitCurve(UnitCurve& curve, float k, float gamma)
{
    const double pi = kPi;
    curve.Fit([&](double t) {
        const double s = ((std::sin((t - 0.5) * pi) + 1.0) * 0.5) * k + t * (1.0 - k);
        return std::min(1.0, std::max(0.0, std::pow(std::min(1.0, std::max(0.0, s)), static_cast<double>(gamma))));
    });
    curve.SetEnds(Curve(0.0f, k, gamma), Curve(1.0f, k, gamma));
}

#if RB_HAVE_SSE2

namespace {

#define RB_TARGET_AVX2_FMA __attribute__((target("avx2,fma")))
// Helpers of the row kernels, inlined whatever their size: the row loops
// keep everything in registers.
#define RB_INLINE_AVX2_FMA __attribute__((target("avx2,fma"), always_inline)) inline
#define RB_TARGET_AVX512 __attribute__((target("avx512f,avx512bw")))
#define RB_INLINE_AVX512 __attribute__((target("avx512f,avx512bw"), always_inline)) inline

// No multiply-add is formed from a separate multiply and add below: the
// float worker then rounds its luma, t and film curve as the plain loop does
// (only the explicit polynomial steps use fused multiply-adds).
#pragma GCC push_options
#pragma GCC optimize("fp-contract=off")

// The vectorised curves hold the float worker's result to a few units of
// 1e-7 for gamma exponents in this range (from brightness 0 to 1 the
// exponent runs from 0.62 to 1.62); elsewhere the plain loop runs.
bool FloatLanesFit(float gamma) { return gamma >= 0.25f && gamma <= 4.0f; }

// sin(x) for x in [-pi/2, pi/2] as cos(pi/2 - |x|) with the sign of x (the
// even Taylor polynomial to d^12, truncation error below 7e-9). Near -1 and
// 1 the result is then one rounding of 1 - d^2/2 + ..., as a correctly
// rounded sine is: (sin + 1) is the plain loop's there, which matters where
// the film curve is near 0 and a gamma power below 1 magnifies its steps.
RB_INLINE_AVX2_FMA __m256 SinHalfTurn(__m256 x)
{
    const __m256 sign = _mm256_set1_ps(-0.0f);
    // pi/2 in two parts: 1.57079637f is above it by 4.37113883e-8.
    const __m256 d = _mm256_add_ps(_mm256_sub_ps(_mm256_set1_ps(1.57079637f), _mm256_andnot_ps(sign, x)),
                                   _mm256_set1_ps(-4.37113883e-8f));
    const __m256 d2 = _mm256_mul_ps(d, d);
    __m256 p = _mm256_set1_ps(2.08767570e-9f);
    p = _mm256_fmadd_ps(p, d2, _mm256_set1_ps(-2.75573192e-7f));
    p = _mm256_fmadd_ps(p, d2, _mm256_set1_ps(2.48015873e-5f));
    p = _mm256_fmadd_ps(p, d2, _mm256_set1_ps(-1.38888889e-3f));
    p = _mm256_fmadd_ps(p, d2, _mm256_set1_ps(4.16666667e-2f));
    p = _mm256_fmadd_ps(p, d2, _mm256_set1_ps(-0.5f));
    const __m256 cosine = _mm256_fmadd_ps(p, d2, _mm256_set1_ps(1.0f));
    return _mm256_xor_ps(cosine, _mm256_and_ps(sign, x));
}

// v^gamma for v in [0, 1] as 2^(gamma log2 v): the logarithm from the
// exponent and a polynomial for ln of the mantissa in [sqrt(1/2), sqrt(2)),
// the power of two from a polynomial on [-1/2, 1/2] and an exponent. Both
// polynomials are accurate to about 1e-7 relative. v below the smallest
// normal float gives 0 (its power is below 1e-9 for gamma >= 0.25), as do
// results below 2^-125.
RB_INLINE_AVX2_FMA __m256 PowUnit(__m256 v, __m256 gamma)
{
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 tiny = _mm256_cmp_ps(v, _mm256_set1_ps(1.17549435e-38f), _CMP_LT_OQ);
    const __m256i bits = _mm256_castps_si256(v);
    __m256 e = _mm256_cvtepi32_ps(_mm256_sub_epi32(_mm256_srli_epi32(bits, 23), _mm256_set1_epi32(127)));
    const __m256i mantissa = _mm256_and_si256(bits, _mm256_set1_epi32(0x7FFFFF));
    __m256 m = _mm256_castsi256_ps(_mm256_or_si256(mantissa, _mm256_set1_epi32(0x3F800000)));  // in [1, 2)
    const __m256 big = _mm256_cmp_ps(m, _mm256_set1_ps(1.41421356f), _CMP_GT_OQ);
    m = _mm256_blendv_ps(m, _mm256_mul_ps(m, _mm256_set1_ps(0.5f)), big);
    e = _mm256_add_ps(e, _mm256_and_ps(big, one));
    const __m256 f = _mm256_sub_ps(m, one);
    const __m256 f2 = _mm256_mul_ps(f, f);
    __m256 p = _mm256_set1_ps(7.0376836292e-2f);
    p = _mm256_fmadd_ps(p, f, _mm256_set1_ps(-1.1514610310e-1f));
    p = _mm256_fmadd_ps(p, f, _mm256_set1_ps(1.1676998740e-1f));
    p = _mm256_fmadd_ps(p, f, _mm256_set1_ps(-1.2420140846e-1f));
    p = _mm256_fmadd_ps(p, f, _mm256_set1_ps(1.4249322787e-1f));
    p = _mm256_fmadd_ps(p, f, _mm256_set1_ps(-1.6668057665e-1f));
    p = _mm256_fmadd_ps(p, f, _mm256_set1_ps(2.0000714765e-1f));
    p = _mm256_fmadd_ps(p, f, _mm256_set1_ps(-2.4999993993e-1f));
    p = _mm256_fmadd_ps(p, f, _mm256_set1_ps(3.3333331174e-1f));
    const __m256 lnMantissa =
        _mm256_add_ps(f, _mm256_fmadd_ps(_mm256_mul_ps(p, f), f2, _mm256_mul_ps(_mm256_set1_ps(-0.5f), f2)));
    __m256 y = _mm256_mul_ps(gamma, _mm256_fmadd_ps(lnMantissa, _mm256_set1_ps(1.44269504f), e));
    y = _mm256_max_ps(y, _mm256_set1_ps(-125.0f));
    const __m256 n = _mm256_round_ps(y, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m256 r = _mm256_sub_ps(y, n);
    __m256 q = _mm256_set1_ps(1.535336188319500e-4f);
    q = _mm256_fmadd_ps(q, r, _mm256_set1_ps(1.339887440266574e-3f));
    q = _mm256_fmadd_ps(q, r, _mm256_set1_ps(9.618437357674640e-3f));
    q = _mm256_fmadd_ps(q, r, _mm256_set1_ps(5.550332471162809e-2f));
    q = _mm256_fmadd_ps(q, r, _mm256_set1_ps(2.402264791363012e-1f));
    q = _mm256_fmadd_ps(q, r, _mm256_set1_ps(6.931472028550421e-1f));
    q = _mm256_fmadd_ps(q, r, one);
    const __m256i scaled = _mm256_add_epi32(_mm256_castps_si256(q), _mm256_slli_epi32(_mm256_cvtps_epi32(n), 23));
    return _mm256_andnot_ps(tiny, _mm256_castsi256_ps(scaled));
}

// NaN becomes 0 (maxps returns its second operand when the first is NaN),
// then the value is held to [0, 1], as Clamp01 does.
RB_INLINE_AVX2_FMA __m256 Clamp01x8(__m256 v)
{
    return _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
}

// The float worker's constants in registers.
struct MenderFloatRegs {
    __m256 f, film, keep, gamma;
};

// One colour channel of eight pixels: t from the sample c, its gain and the
// pixels' weighted luma h, then the film curve and the gamma power. Film
// Gamma 0 leaves t as it is and a gamma exponent of 1 leaves v, both exactly
// as in the plain loop; both are common (the defaults give exponent 1), so
// the kernel comes without those curves too (Curve, Power false).
template <bool Curve, bool Power>
RB_INLINE_AVX2_FMA __m256 MenderFloatChannel(__m256 c, __m256 gain, __m256 h, MenderFloatRegs const& k)
{
    const __m256 one = _mm256_set1_ps(1.0f), half = _mm256_set1_ps(0.5f);
    // min(1, g c): minps returns its second operand for a NaN, as std::min(1, NaN) gives 1.
    const __m256 gained = _mm256_min_ps(_mm256_mul_ps(gain, c), one);
    const __m256 t = Clamp01x8(_mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(gained, k.f), h), _mm256_set1_ps(2.0f)));
    __m256 v = t;
    if (Curve) {
        const __m256 wave =
            _mm256_mul_ps(_mm256_add_ps(SinHalfTurn(_mm256_mul_ps(_mm256_sub_ps(t, half), _mm256_set1_ps(kPi))), one), half);
        v = Clamp01x8(_mm256_add_ps(_mm256_mul_ps(wave, k.film), _mm256_mul_ps(t, k.keep)));
    }
    return Power ? Clamp01x8(PowUnit(v, k.gamma)) : v;
}

// The float worker for the leading pixels of a row, eight at a time, one
// register per sample so that no curve is spent on alpha; returns the number
// of pixels done.
template <class Pixel, bool Curve, bool Power>
RB_TARGET_AVX2_FMA int MenderFloatRowAvx2(const float* s, float* d, int count, FloatLanes const& lanes)
{
    constexpr int R = static_cast<int>(offsetof(Pixel, red) / sizeof(float));
    constexpr int G = static_cast<int>(offsetof(Pixel, green) / sizeof(float));
    constexpr int B = static_cast<int>(offsetof(Pixel, blue) / sizeof(float));
    constexpr int A = static_cast<int>(offsetof(Pixel, alpha) / sizeof(float));
    MenderFloatRegs k;
    k.f = _mm256_set1_ps(lanes.f);
    k.film = _mm256_set1_ps(lanes.k);
    k.keep = _mm256_set1_ps(1.0f - lanes.k);
    k.gamma = _mm256_set1_ps(lanes.gamma);
    const __m256 gainR = _mm256_set1_ps(lanes.gain[R]), gainG = _mm256_set1_ps(lanes.gain[G]);
    const __m256 gainB = _mm256_set1_ps(lanes.gain[B]);
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        __m256 v[4];
        FloatPixels256::Load(s + 4 * x, v);
        const __m256 h = FloatPixels256::WeightedLuma(v[R], v[G], v[B], lanes.e);
        v[R] = MenderFloatChannel<Curve, Power>(v[R], gainR, h, k);
        v[G] = MenderFloatChannel<Curve, Power>(v[G], gainG, h, k);
        v[B] = MenderFloatChannel<Curve, Power>(v[B], gainB, h, k);
        v[A] = Clamp01x8(v[A]);
        FloatPixels256::Store(d + 4 * x, v);
    }
    return x;
}

// The curve from its fitted table: the sixteen-pixel kernel below for
// processors without AVX-512, as two groups of eight with its operations, so
// that it leaves the same pixels of a row to the plain loop and both give
// the same bits.
template <class Pixel>
RB_TARGET_AVX2_FMA int CurveRowAvx2(const float* s, float* d, int count, FloatLanes const& lanes)
{
    constexpr int R = static_cast<int>(offsetof(Pixel, red) / sizeof(float));
    constexpr int G = static_cast<int>(offsetof(Pixel, green) / sizeof(float));
    constexpr int B = static_cast<int>(offsetof(Pixel, blue) / sizeof(float));
    constexpr int A = static_cast<int>(offsetof(Pixel, alpha) / sizeof(float));
    const __m256 f = _mm256_set1_ps(lanes.f), one = _mm256_set1_ps(1.0f);
    const __m256 two = _mm256_set1_ps(2.0f);
    const __m256 gains[3] = {_mm256_set1_ps(lanes.gain[R]), _mm256_set1_ps(lanes.gain[G]), _mm256_set1_ps(lanes.gain[B])};
    const int channels[3] = {R, G, B};
    auto exact = [&](float t) { return Curve(t, lanes.k, lanes.gamma); };
    int x = 0;
    for (; x + 16 <= count; x += 16)
        for (int half = 0; half < 16; half += 8) {
            __m256 v[4];
            FloatPixels256::Load(s + 4 * (x + half), v);
            const __m256 h = FloatPixels256::WeightedLuma(v[R], v[G], v[B], lanes.e);
#pragma GCC unroll 3
            for (int c = 0; c < 3; ++c) {
                // minps answers its second operand for a NaN: min(1, NaN) is 1, as std::min gives.
                const __m256 gained = _mm256_min_ps(_mm256_mul_ps(gains[c], v[channels[c]]), one);
                const __m256 t = Clamp01x8(_mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(gained, f), h), two));
                v[channels[c]] = lanes.curve->Evaluate8(t, exact);
            }
            v[A] = Clamp01x8(v[A]);
            FloatPixels256::Store(d + 4 * (x + half), v);
        }
    return x;
}

// ---- AVX-512: sixteen pixels, the curve from its fitted table ------------

// GCC 12's own AVX-512 headers trip its uninitialised-value warning
// (_mm512_undefined_* placeholders).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

// NaN becomes 0, then the value is held to [0, 1], as Clamp01 does.
RB_INLINE_AVX512 __m512 Clamp01x16(__m512 v)
{
    return _mm512_min_ps(_mm512_max_ps(v, _mm512_setzero_ps()), _mm512_set1_ps(1.0f));
}

template <class Pixel>
RB_TARGET_AVX512 int CurveRowAvx512(const float* s, float* d, int count, FloatLanes const& lanes)
{
    constexpr int R = static_cast<int>(offsetof(Pixel, red) / sizeof(float));
    constexpr int G = static_cast<int>(offsetof(Pixel, green) / sizeof(float));
    constexpr int B = static_cast<int>(offsetof(Pixel, blue) / sizeof(float));
    constexpr int A = static_cast<int>(offsetof(Pixel, alpha) / sizeof(float));
    const __m512 f = _mm512_set1_ps(lanes.f), one = _mm512_set1_ps(1.0f);
    const __m512 two = _mm512_set1_ps(2.0f);
    const __m512 gains[3] = {_mm512_set1_ps(lanes.gain[R]), _mm512_set1_ps(lanes.gain[G]), _mm512_set1_ps(lanes.gain[B])};
    const int channels[3] = {R, G, B};
    auto exact = [&](float t) { return Curve(t, lanes.k, lanes.gamma); };
    int x = 0;
    for (; x + 16 <= count; x += 16) {
        __m512 v[4];
        FloatPixels512::Load(s + 4 * x, v);
        const __m512 h = FloatPixels512::WeightedLuma(v[R], v[G], v[B], lanes.e);
        for (int c = 0; c < 3; ++c) {
            // minps answers its second operand for a NaN: min(1, NaN) is 1, as std::min gives.
            const __m512 gained = _mm512_min_ps(_mm512_mul_ps(gains[c], v[channels[c]]), one);
            const __m512 t = Clamp01x16(_mm512_mul_ps(_mm512_add_ps(_mm512_mul_ps(gained, f), h), two));
            v[channels[c]] = lanes.curve->Evaluate16(t, exact);
        }
        v[A] = Clamp01x16(v[A]);
        FloatPixels512::Store(d + 4 * x, v);
    }
    return x;
}

#pragma GCC diagnostic pop

template <class Pixel>
int Row(const float* s, float* d, int count, FloatLanes const& lanes)
{
    if (lanes.curve && FitsCurve(lanes.gamma))
        return ipp_standin::HasAvx512bw() ? CurveRowAvx512<Pixel>(s, d, count, lanes)
                                          : CurveRowAvx2<Pixel>(s, d, count, lanes);
    if (!ipp_standin::HasAvx2Fma() || !FloatLanesFit(lanes.gamma))
        return 0;
    const bool curve = lanes.k != 0.0f, power = lanes.gamma != 1.0f;
    if (curve)
        return power ? MenderFloatRowAvx2<Pixel, true, true>(s, d, count, lanes)
                     : MenderFloatRowAvx2<Pixel, true, false>(s, d, count, lanes);
    return power ? MenderFloatRowAvx2<Pixel, false, true>(s, d, count, lanes)
                 : MenderFloatRowAvx2<Pixel, false, false>(s, d, count, lanes);
}

#pragma GCC pop_options

}  // namespace

bool FitsCurve(float gamma) { return ipp_standin::UseSimd() && ipp_standin::HasAvx2Fma() && UnitCurve::Fits(gamma); }

int FloatRow(bool alphaFirst, const float* s, float* d, int count, FloatLanes const& lanes)
{
    if (!ipp_standin::UseSimd())
        return 0;
    return alphaFirst ? Row<VideoSampleSwappedFloat>(s, d, count, lanes) : Row<VideoSampleFloat>(s, d, count, lanes);
}

#else

bool FitsCurve(float) { return false; }
int FloatRow(bool, const float*, float*, int, FloatLanes const&) { return 0; }

#endif  // RB_HAVE_SSE2

}  // namespace ColorMenderKernels
