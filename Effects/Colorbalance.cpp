#include "Effects/Colorbalance.h"

#include "Effects/EffectShaders.h"
#include "Platform/ipp/ippi_simd.h"
#include "Processors/Layout.h"
#include "Processors/VideoSample.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

char const* const s_szPresetNames[] = {"Reset to None", "Cool", "Indoors", "Outdoors", "Sepia", "Vibrant", "Warm"};

constexpr EffectValue C(uint32_t colour) { return EffectValue::Color(colour); }
constexpr EffectValue F(float v) { return EffectValue::Float(v); }

// Sample, Correction, Saturation, Brightness, Film Gamma.
constexpr EffectValue s_llPresetData[] = {
    C(0xFFFFFF), F(0.0f),   F(0.5001f), F(0.5001f), F(0.0001f),
    C(0x56A0C9), F(1.0f),   F(0.3851f), F(0.5001f), F(0.7151f),
    C(0xA3CFFD), F(1.0f),   F(0.59f),   F(0.5f),    F(0.505f),
    C(0xFED5BD), F(1.0f),   F(0.59f),   F(0.5f),    F(0.505f),
    C(0xE2761D), F(1.0f),   F(0.135f),  F(0.495f),  F(1.0f),
    C(0xFED5BD), F(0.245f), F(0.575f),  F(0.425f),  F(1.0f),
    C(0xCB5454), F(1.0f),   F(0.5151f), F(0.5001f), F(0.4851f),
};

char const* const s_szToolTips[] = {
    "Use to locate white value",
    "Sets strength of color correction",
    "Adjusts color strength",
    "Adjusts brightness of image",
    "Recreates the brightness behavior of film",
};

constexpr EffectParamDesc s_Params[] = {
    ColorParam("Sample", 0xFF8080, 0, 0),
    FloatParam("Correction", 0.1f, 0.0f, 100.0f, 66, 0),
    FloatParam("Saturation", 0.5f, -100.0f, 100.0f, 132, 0),
    FloatParam("Brightness", 0.5f, -100.0f, 100.0f, 0, 90),
    FloatParam("Film Gamma", 0.5f, 0.0f, 100.0f, 66, 90),
};

const EffectShaderPair s_Shaders[] = {{&ssVertexDefault, &ssFragmentColorBalance}};

const EffectDescription s_Description = DescribeEffect<CColorbalance::kParamCount>(
    "Color Mender", 0x3C1, s_Params, s_szPresetNames, s_llPresetData, s_szToolTips, s_Shaders, 1);

constexpr float kPi = 3.1415927f;
constexpr float kFloatFloor = 0.00001f;

// The film S-curve of weight k.
inline float SCurve(float v, float k)
{
    return ((std::sin((v - 0.5f) * kPi) + 1.0f) * 0.5f) * k + v * (1.0f - k);
}

inline float Clamp01(float v) { return Processors::Clamp01(v); }

// Brightness exponent x = 2b - 1: gain m = 1.5^x and gamma 0.5^x.
struct Brightness {
    explicit Brightness(float b)
        : gain(static_cast<float>(std::pow(1.5, 2.0 * b - 1.0))),
          gamma(static_cast<float>(std::pow(0.5, 2.0 * b - 1.0)))
    {
    }
    float gain;
    float gamma;
};

struct SampleChannels {
    explicit SampleChannels(unsigned colour)
        : red(static_cast<float>(colour & 0xFF)),
          green(static_cast<float>((colour >> 8) & 0xFF)),
          blue(static_cast<float>((colour >> 16) & 0xFF)),
          grey((red + green + blue) / 3.0f)
    {
    }
    float red, green, blue, grey;
};

// The 8-bit gain of one channel, in 1/256: u * 256 / (max(1, c') / m), a zero
// channel counting as 1, rounded half up.
inline int Gain8u(float c, float grey, float correction, float m)
{
    const float floored = std::max(c, 1.0f);
    const float corrected = (floored - grey) * correction + grey;
    float gain = grey * 256.0f / (std::max(1.0f, corrected) / m);
    gain = gain < 0.0f ? 0.5f : gain + 0.5f;
    return static_cast<int>(gain);
}

// The float gain of one channel, channels over 255 and floored at 0.00001.
inline float GainFloat(float c, float grey, float correction, float m)
{
    const float floored = std::max(c / 255.0f, kFloatFloor);
    const float corrected = (floored - grey) * correction + grey;
    const float gain = grey / (std::max(corrected, kFloatFloor) / std::max(m, kFloatFloor));
    return gain < 0.0f ? 0.0f : gain;
}

struct FloatGains {
    FloatGains(unsigned colour, float correction, float m)
    {
        const SampleChannels sample(colour);
        const float grey = sample.grey / 255.0f;
        red = GainFloat(sample.red, grey, correction, m);
        green = GainFloat(sample.green, grey, correction, m);
        blue = GainFloat(sample.blue, grey, correction, m);
    }
    float red, green, blue;
};

// ---------------------------------------------------------------------------
// Vectorised workers. Each does the rows' leading pixels in blocks and leaves
// the rest to the plain loop, which stays the reference (forcing the plain
// kernels runs it alone).

#if RB_HAVE_SSE2

using ipp_standin::Load256;
using ipp_standin::Store256;

#define RB_TARGET_AVX2_FMA __attribute__((target("avx2,fma")))
// Helpers of the row kernels, inlined whatever their size: the row loops
// keep everything in registers.
#define RB_INLINE_AVX2_FMA __attribute__((target("avx2,fma"), always_inline)) inline
#define RB_TARGET_AVX512_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// Byte position of each sample in a pixel.
template <class Pixel>
struct Layout8u {
    static constexpr int blue = static_cast<int>(offsetof(Pixel, blue));
    static constexpr int green = static_cast<int>(offsetof(Pixel, green));
    static constexpr int red = static_cast<int>(offsetof(Pixel, red));
    static constexpr int alpha = static_cast<int>(offsetof(Pixel, alpha));
};

// The 8-bit worker's constants as 16-bit lanes of two pixels in memory order
// (one 128-bit lane after a byte-to-word unpack).
struct Mender8uLanes {
    std::uint16_t gain[8];     // channel gains in 1/256, held to 65535; 0 on alpha
    std::int16_t luma[8];      // 76 on red, 149 on green, 30 on blue, 0 on alpha
    std::int16_t weights[8];   // (w', w) pairs: the gained value's weight, then the luma's
};

// The integer formula stays exact in these lanes when the saturation weight
// w lies in [-128, 127] (w' = 127 - w then fits the word multiply-add) and the
// gains are not negative. A gain above 65535 acts as 65535: either way any
// non-zero sample gains at least 255 and is limited to 255.
bool Mender8uLanesFit(int gainRed, int gainGreen, int gainBlue, int w)
{
    return w >= -128 && w <= 127 && gainRed >= 0 && gainGreen >= 0 && gainBlue >= 0;
}

template <class Pixel>
Mender8uLanes MakeMender8uLanes(int gainRed, int gainGreen, int gainBlue, int w, int wColour)
{
    using L = Layout8u<Pixel>;
    Mender8uLanes k{};
    for (int p = 0; p < 2; ++p) {
        k.gain[4 * p + L::red] = static_cast<std::uint16_t>(std::min(gainRed, 65535));
        k.gain[4 * p + L::green] = static_cast<std::uint16_t>(std::min(gainGreen, 65535));
        k.gain[4 * p + L::blue] = static_cast<std::uint16_t>(std::min(gainBlue, 65535));
        k.luma[4 * p + L::red] = 76;
        k.luma[4 * p + L::green] = 149;
        k.luma[4 * p + L::blue] = 30;
    }
    for (int i = 0; i < 4; ++i) {
        k.weights[2 * i] = static_cast<std::int16_t>(wColour);
        k.weights[2 * i + 1] = static_cast<std::int16_t>(w);
    }
    return k;
}

RB_TARGET_AVX2 inline __m256i Lanes256(const void* eightWords)
{
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(static_cast<const __m128i*>(eightWords)));
}

// t for the samples of four pixels held as words (one unpack half): v = the
// gained sample limited to 255, L = the pixel's luma, t = (L w + v w') >> 7 as
// words (packed with signed saturation; the caller's unsigned pack then
// limits t to 0..255).
RB_TARGET_AVX2 inline __m256i Mender8uHalf(__m256i px, __m256i gain, __m256i luma, __m256i weights, __m256i lumaByte,
                                           __m256i limit)
{
    // c * g spans up to 24 bits: (c g) >> 8 = high word << 8 + low word >> 8.
    const __m256i productLo = _mm256_mullo_epi16(px, gain), productHi = _mm256_mulhi_epu16(px, gain);
    const __m256i v = _mm256_min_epu16(_mm256_add_epi16(_mm256_srli_epi16(productLo, 8), _mm256_slli_epi16(productHi, 8)), limit);
    // 76 R + 149 G + 30 B in both dwords of the pixel; it stays below 65536,
    // so its second byte is the luma (the sum >> 8), spread over the pixel's words.
    const __m256i pairs = _mm256_madd_epi16(px, luma);
    const __m256i sum = _mm256_add_epi32(pairs, _mm256_shuffle_epi32(pairs, _MM_SHUFFLE(2, 3, 0, 1)));
    const __m256i l = _mm256_shuffle_epi8(sum, lumaByte);
    const __m256i t0 = _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(v, l), weights), 7);
    const __m256i t1 = _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(v, l), weights), 7);
    return _mm256_packs_epi32(t0, t1);
}

// Writes t (0..255) for every colour sample of the leading pixels, 8 at a
// time, with the source's alpha; the contrast-and-gamma table is applied
// afterwards. Returns the number of pixels done.
template <int AlphaIndex>
RB_TARGET_AVX2 int Mender8uRowAvx2(const std::uint8_t* s, std::uint8_t* d, int count, Mender8uLanes const& k)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i gain = Lanes256(k.gain), luma = Lanes256(k.luma), weights = Lanes256(k.weights);
    const __m256i limit = _mm256_set1_epi16(255);
    constexpr char z = static_cast<char>(0x80);
    const __m256i lumaByte = _mm256_broadcastsi128_si256(_mm_setr_epi8(1, z, 1, z, 1, z, 1, z, 9, z, 9, z, 9, z, 9, z));
    const __m256i alphaBytes = _mm256_set1_epi32(static_cast<int>(0xFFu << (8 * AlphaIndex)));
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m256i v = Load256(s + 4 * x);
        const __m256i lo = Mender8uHalf(_mm256_unpacklo_epi8(v, zero), gain, luma, weights, lumaByte, limit);
        const __m256i hi = Mender8uHalf(_mm256_unpackhi_epi8(v, zero), gain, luma, weights, lumaByte, limit);
        Store256(d + 4 * x, _mm256_blendv_epi8(_mm256_packus_epi16(lo, hi), v, alphaBytes));
    }
    return x;
}

// table[] over the colour samples of `count` pixels in place, 16 at a time:
// two two-register byte permutes cover entries 0-127 and 128-255, and each
// byte's top bit picks between them.
template <int AlphaIndex>
RB_TARGET_AVX512_VBMI int LookUpColoursVbmi(std::uint8_t* d, int count, unsigned char const* table)
{
    const __m512i t0 = _mm512_loadu_si512(table), t1 = _mm512_loadu_si512(table + 64);
    const __m512i t2 = _mm512_loadu_si512(table + 128), t3 = _mm512_loadu_si512(table + 192);
    const __mmask64 colours = ~(0x1111111111111111ull << AlphaIndex);
    int x = 0;
    for (; x + 16 <= count; x += 16) {
        const __m512i v = _mm512_loadu_si512(d + 4 * x);
        const __m512i low = _mm512_permutex2var_epi8(t0, v, t1), high = _mm512_permutex2var_epi8(t2, v, t3);
        const __m512i looked = _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), low, high);
        _mm512_storeu_si512(d + 4 * x, _mm512_mask_blend_epi8(colours, v, looked));
    }
    return x;
}

template <int AlphaIndex>
void LookUpColours(std::uint8_t* d, int count, unsigned char const* table)
{
    int x = ipp_standin::HasAvx512Vbmi() ? LookUpColoursVbmi<AlphaIndex>(d, count, table) : 0;
    for (d += 4 * x; x < count; ++x, d += 4)
        for (int c = 0; c < 4; ++c)
            if (c != AlphaIndex)
                d[c] = table[d[c]];
}

// No multiply-add is formed from a separate multiply and add below: the
// float worker then rounds its luma, t and film curve as the plain loop does
// (only the explicit polynomial steps use fused multiply-adds).
#pragma GCC push_options
#pragma GCC optimize("fp-contract=off")

// The float worker's constants as lanes of one pixel in memory order.
struct MenderFloatLanes {
    float gain[4];  // 0 on alpha
    float e, f, k, gamma;
};

// The vectorised curves hold the float worker's result to a few units of
// 1e-7 for gamma exponents in this range (from brightness 0 to 1 the
// exponent runs from 0.62 to 1.62); elsewhere the plain loop runs.
bool MenderFloatLanesFit(float gamma) { return gamma >= 0.25f && gamma <= 4.0f; }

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
    __m256 e, f, film, keep, gamma;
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

// The four samples of the pixels in r0..r3 (two pixels each) to four
// registers of one sample each, and back (the same shuffle undoes itself).
// Within each 128-bit lane this is a 4x4 transpose; register i then holds
// sample i of pixels 0, 2, 4, 6 in its low lane and of 1, 3, 5, 7 in its high one.
RB_INLINE_AVX2_FMA void Transpose4(__m256& r0, __m256& r1, __m256& r2, __m256& r3)
{
    const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpackhi_ps(r0, r1);
    const __m256 t2 = _mm256_unpacklo_ps(r2, r3), t3 = _mm256_unpackhi_ps(r2, r3);
    r0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    r1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    r2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    r3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
}

// The float worker for the leading pixels of a row, eight at a time, one
// register per sample so that no curve is spent on alpha; returns the number
// of pixels done.
template <class Pixel, bool Curve, bool Power>
RB_TARGET_AVX2_FMA int MenderFloatRowAvx2(const float* s, float* d, int count, MenderFloatLanes const& lanes)
{
    constexpr int R = static_cast<int>(offsetof(Pixel, red) / sizeof(float));
    constexpr int G = static_cast<int>(offsetof(Pixel, green) / sizeof(float));
    constexpr int B = static_cast<int>(offsetof(Pixel, blue) / sizeof(float));
    constexpr int A = static_cast<int>(offsetof(Pixel, alpha) / sizeof(float));
    MenderFloatRegs k;
    k.e = _mm256_set1_ps(lanes.e);
    k.f = _mm256_set1_ps(lanes.f);
    k.film = _mm256_set1_ps(lanes.k);
    k.keep = _mm256_set1_ps(1.0f - lanes.k);
    k.gamma = _mm256_set1_ps(lanes.gamma);
    const __m256 gainR = _mm256_set1_ps(lanes.gain[R]), gainG = _mm256_set1_ps(lanes.gain[G]);
    const __m256 gainB = _mm256_set1_ps(lanes.gain[B]);
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        __m256 v[4] = {_mm256_loadu_ps(s + 4 * x), _mm256_loadu_ps(s + 4 * x + 8), _mm256_loadu_ps(s + 4 * x + 16),
                       _mm256_loadu_ps(s + 4 * x + 24)};
        Transpose4(v[0], v[1], v[2], v[3]);
        const __m256 h = _mm256_mul_ps(
            _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(v[R], _mm256_set1_ps(0.298f)), _mm256_mul_ps(v[G], _mm256_set1_ps(0.586f))),
                          _mm256_mul_ps(v[B], _mm256_set1_ps(0.113f))),
            k.e);
        v[R] = MenderFloatChannel<Curve, Power>(v[R], gainR, h, k);
        v[G] = MenderFloatChannel<Curve, Power>(v[G], gainG, h, k);
        v[B] = MenderFloatChannel<Curve, Power>(v[B], gainB, h, k);
        v[A] = Clamp01x8(v[A]);
        Transpose4(v[0], v[1], v[2], v[3]);
        _mm256_storeu_ps(d + 4 * x, v[0]);
        _mm256_storeu_ps(d + 4 * x + 8, v[1]);
        _mm256_storeu_ps(d + 4 * x + 16, v[2]);
        _mm256_storeu_ps(d + 4 * x + 24, v[3]);
    }
    return x;
}

template <class Pixel>
int MenderFloatRow(const float* s, float* d, int count, MenderFloatLanes const& lanes)
{
    const bool curve = lanes.k != 0.0f, power = lanes.gamma != 1.0f;
    if (curve)
        return power ? MenderFloatRowAvx2<Pixel, true, true>(s, d, count, lanes)
                     : MenderFloatRowAvx2<Pixel, true, false>(s, d, count, lanes);
    return power ? MenderFloatRowAvx2<Pixel, false, true>(s, d, count, lanes)
                 : MenderFloatRowAvx2<Pixel, false, false>(s, d, count, lanes);
}

#pragma GCC pop_options

#endif  // RB_HAVE_SSE2

}  // namespace

// ---------------------------------------------------------------------------

CColorbalance::CColorbalance() : m_fFilmGamma(0.0f)
{
    for (int i = 0; i < 256; ++i)
        m_Contrast[i] = static_cast<unsigned char>(i);
}

EffectDescription const& CColorbalance::Description() { return s_Description; }

bool CColorbalance::ProcessCPU(EffectCPUArgs& a)
{
    EffectParams const& p = a.params;
    const unsigned colour = p.Color(kSample);
    const float correction = p.Float(kCorrection);
    const float saturation = 2.0f * p.Float(kSaturation) - 1.0f;
    const float brightness = 0.5f + (p.Float(kBrightness) - 0.5f) * 0.7f;
    const float filmGamma = p.Float(kFilmGamma);
    switch (a.src->m_pfPixelFormat) {
    case PixelFormatBGRA8:
        return Process8u<VideoSample>(a.src, a.dst, colour, filmGamma, correction, brightness, saturation);
    case PixelFormatARGB8:
        return Process8u<VideoSampleSwapped>(a.src, a.dst, colour, filmGamma, correction, brightness, saturation);
    case PixelFormatBGRA32F:
    case PixelFormatARGB32F:
        return ProcessFloatChannels(a.src, a.dst, colour, filmGamma, correction, brightness, saturation);
    default:
        return false;
    }
}

template <class Pixel>
bool CColorbalance::Process8u(CFrame* src, CFrame* dst, unsigned colour, float filmGamma, float correction,
                              float brightness, float saturation)
{
    if (filmGamma != m_fFilmGamma)
        SetContrast(filmGamma);
    const int width = std::min(src->m_nWidth, dst->m_nWidth);
    const int height = std::min(src->m_nHeight, dst->m_nHeight);
    if (width < 1 || height < 1)
        return true;

    const Brightness bright(brightness);
    const SampleChannels sample(colour);
    const int gainRed = Gain8u(sample.red, sample.grey, correction, bright.gain);
    const int gainGreen = Gain8u(sample.green, sample.grey, correction, bright.gain);
    const int gainBlue = Gain8u(sample.blue, sample.grey, correction, bright.gain);
    const short w = static_cast<short>(static_cast<int>(-saturation * 127.0f));
    const int wColour = 127 - w;

    // Per channel: the gained value v, its weighted share and the luma share.
    int vRed[256], vGreen[256], vBlue[256];
    int lumaRed[256], lumaGreen[256], lumaBlue[256];
    unsigned char out[256];
    for (int i = 0; i < 256; ++i) {
        vRed[i] = std::min(255, (i * gainRed) >> 8) * wColour;
        vGreen[i] = std::min(255, (i * gainGreen) >> 8) * wColour;
        vBlue[i] = std::min(255, (i * gainBlue) >> 8) * wColour;
        lumaRed[i] = i * 76;
        lumaGreen[i] = i * 149;
        lumaBlue[i] = i * 30;
        const double gamma = std::pow(static_cast<double>(m_Contrast[i]) * 0.003921569,
                                      static_cast<double>(bright.gamma));
        out[i] = static_cast<unsigned char>(std::min(255, static_cast<int>(gamma * 255.0 + 0.5)));
    }
    // Contrast first, then gamma: out[t] = G[contrast[t]].
#if RB_HAVE_SSE2
    constexpr int alphaIndex = static_cast<int>(offsetof(Pixel, alpha));
    const bool vectorised = ipp_standin::UseSimd() && ipp_standin::HasAvx2() && Mender8uLanesFit(gainRed, gainGreen, gainBlue, w);
    const Mender8uLanes lanes = MakeMender8uLanes<Pixel>(gainRed, gainGreen, gainBlue, w, wColour);
#endif
    return EffectCommon::ForRows(height, width, [&](int y) {
        Pixel const* s = Processors::Row<Pixel>(src, y);
        Pixel* d = Processors::Row<Pixel>(dst, y);
        int x = 0;
#if RB_HAVE_SSE2
        if (vectorised) {
            auto* bytes = reinterpret_cast<std::uint8_t*>(d);
            x = Mender8uRowAvx2<alphaIndex>(reinterpret_cast<const std::uint8_t*>(s), bytes, width, lanes);
            LookUpColours<alphaIndex>(bytes, x, out);
        }
#endif
        for (; x < width; ++x) {
            const Pixel px = s[x];
            const int luma = ((lumaRed[px.red] + lumaGreen[px.green] + lumaBlue[px.blue]) >> 8) * w;
            // An arithmetic shift: with saturation above 0 the luma share is
            // negative.
            const int r = (luma + vRed[px.red]) >> 7;
            const int g = (luma + vGreen[px.green]) >> 7;
            const int b = (luma + vBlue[px.blue]) >> 7;
            Pixel o;
            o.red = out[std::min(255, std::max(0, r))];
            o.green = out[std::min(255, std::max(0, g))];
            o.blue = out[std::min(255, std::max(0, b))];
            o.alpha = px.alpha;
            d[x] = o;
        }
    });
}

template bool CColorbalance::Process8u<VideoSample>(CFrame*, CFrame*, unsigned, float, float, float, float);
template bool CColorbalance::Process8u<VideoSampleSwapped>(CFrame*, CFrame*, unsigned, float, float, float, float);

namespace {

template <class Pixel>
bool ProcessFloatRows(CFrame* src, CFrame* dst, int width, int height, FloatGains const& gains, float e, float f,
                      float k, float gamma)
{
#if RB_HAVE_SSE2
    const bool vectorised = ipp_standin::UseSimd() && ipp_standin::HasAvx2Fma() && MenderFloatLanesFit(gamma);
    MenderFloatLanes lanes{};
    lanes.gain[offsetof(Pixel, red) / sizeof(float)] = gains.red;
    lanes.gain[offsetof(Pixel, green) / sizeof(float)] = gains.green;
    lanes.gain[offsetof(Pixel, blue) / sizeof(float)] = gains.blue;
    lanes.e = e;
    lanes.f = f;
    lanes.k = k;
    lanes.gamma = gamma;
#endif
    return EffectCommon::ForRows(height, width, [&](int y) {
        Pixel const* s = Processors::Row<Pixel>(src, y);
        Pixel* d = Processors::Row<Pixel>(dst, y);
        int x = 0;
#if RB_HAVE_SSE2
        if (vectorised)
            x = MenderFloatRow<Pixel>(reinterpret_cast<const float*>(s), reinterpret_cast<float*>(d), width, lanes);
#endif
        for (; x < width; ++x) {
            const Pixel px = s[x];
            const float h = (px.red * 0.298f + px.green * 0.586f + px.blue * 0.113f) * e;
            auto channel = [&](float c, float gain) {
                const float t = Clamp01((std::min(1.0f, gain * c) * f + h) * 2.0f);
                const float v = Clamp01(SCurve(t, k));
                return Clamp01(std::pow(v, gamma));
            };
            Pixel o;
            o.red = channel(px.red, gains.red);
            o.green = channel(px.green, gains.green);
            o.blue = channel(px.blue, gains.blue);
            o.alpha = Clamp01(px.alpha);
            d[x] = o;
        }
    });
}

}  // namespace

bool CColorbalance::ProcessFloatChannels(CFrame* src, CFrame* dst, unsigned colour, float filmGamma,
                                         float correction, float brightness, float saturation)
{
    const int width = std::min(src->m_nWidth, dst->m_nWidth);
    const int height = std::min(src->m_nHeight, dst->m_nHeight);
    if (width < 1 || height < 1)
        return true;
    const Brightness bright(brightness);
    const FloatGains gains(colour, correction, bright.gain);
    const float e = -saturation * 0.498f;
    const float f = 0.498f - e;
    if (src->m_pfPixelFormat == PixelFormatARGB32F)
        return ProcessFloatRows<VideoSampleSwappedFloat>(src, dst, width, height, gains, e, f, filmGamma,
                                                         bright.gamma);
    return ProcessFloatRows<VideoSampleFloat>(src, dst, width, height, gains, e, f, filmGamma, bright.gamma);
}

void CColorbalance::SetContrast(float filmGamma)
{
    if (filmGamma == m_fFilmGamma)
        return;
    for (int i = 0; i < 256; ++i) {
        const float v = SCurve(static_cast<float>(i) / 255.0f, filmGamma) * 255.0f + 0.5f;
        m_Contrast[i] = static_cast<unsigned char>(static_cast<int>(Processors::ClampFinite(v, 0.0f, 255.0f)));
    }
    m_fFilmGamma = filmGamma;
}

void CColorbalance::createGammaTable(float filmGamma, float brightness, unsigned char* table)
{
    const float exponent = static_cast<float>(std::pow(0.5, 2.0 * brightness - 1.0));
    for (int i = 0; i < 256; ++i) {
        const float e = static_cast<float>(std::pow(i * 0.003921569, static_cast<double>(exponent)));
        const float v = SCurve(e, filmGamma) * 255.0f + 0.5f;
        table[i] = static_cast<unsigned char>(static_cast<int>(Processors::ClampFinite(v, 0.0f, 255.0f)));
    }
}

float CColorbalance::GetContrast(float filmGamma, float v)
{
    if (v > 1.0f && filmGamma > 1.0f)
        return 0.0f;
    return Clamp01(SCurve(v, filmGamma));
}

float CColorbalance::GetGammaFloat(float v, float filmGamma, float brightness)
{
    const float exponent = static_cast<float>(std::pow(0.5, 2.0 * brightness - 1.0));
    return Clamp01(SCurve(std::pow(v, exponent), filmGamma));
}

bool CColorbalance::ProcessGL(EffectGLArgs& a)
{
    EffectParams const& p = a.params;
    const float saturation = 2.0f * p.Float(kSaturation) - 1.0f;
    const float brightness = 0.5f + (p.Float(kBrightness) - 0.5f) * 0.7f;
    const Brightness bright(brightness);
    const FloatGains gains(p.Color(kSample), p.Float(kCorrection), bright.gain);
    const float grayScale = -saturation * 0.498f;
    TextureParams& target = a.textures[0];
    const bool drawn = DrawPass(*a.programs[0], target, *a.src, [&](GLShaderProgram& program) {
        program.SetFloat1("fGrayScale", grayScale);
        program.SetFloat1("fColorScale", 0.498f - grayScale);
        program.SetFloat1("fBrightnessInput", brightness);
        program.SetFloat1("fContrast", p.Float(kFilmGamma));
        program.SetFloat3("fColor", gains.red, gains.green, gains.blue);
    });
    a.output = &target;
    return drawn;
}
