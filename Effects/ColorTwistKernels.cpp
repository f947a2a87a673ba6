/*
 * Applies a 3x4 colour twist to byte or float frames with AVX2 or AVX-512, in either channel
 * order. Twist checks the processor and picks a pixel type from the source format; Rows then walks
 * the common area, giving each row to the vector kernels and the leftover pixels to PlainPixel.
 * Each kernel returns how many leading pixels it finished, and the next one carries on from there.
 * Vector and plain code must round, clamp and treat NaN alike, or the last pixels of a row would
 * differ visibly from the rest.
 */
#include "Effects/ColorTwistKernels.h"

#include "Effects/EffectBase.h"
#include "Platform/ipp/ippi_simd.h"
#include "Processors/Layout.h"
#include "Processors/VideoSample.h"

#include <cstddef>
#include <cstdint>

// No multiply-add is formed: every sum rounds as the plain primitive's does.
#pragma GCC push_options
#pragma GCC optimize("fp-contract=off")

namespace ColorTwistKernels {

namespace {

// The plain formula of one pixel, for the row ends.
inline float Sum(float const (&t)[4], float b, float g, float r) { return t[0] * b + t[1] * g + t[2] * r + t[3]; }

// Rounds halves up and saturates: 127.5 gives 128, 300 gives 255.
inline unsigned char ToByte(float v)
{
    // Written as a negated comparison so that NaN also lands here and gives 0. Both range tests
    // come before the cast, since converting an out-of-range float to an integer is undefined.
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    return static_cast<unsigned char>(static_cast<int>(v + 0.5f));
}

// NaN fails both comparisons and is returned unchanged, unlike in ToByte.
inline float Clamp(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

// Handles both sample sizes: a four-byte pixel is rounded to bytes, a larger one is clamped as
// floats. Alpha is copied without clamping.
template <class Pixel>
void PlainPixel(Pixel const& s, Pixel& d, float const (&t)[3][4])
{
    // The inputs are read before d is written, so s and d may be the same pixel.
    const float b = s.blue, g = s.green, r = s.red;
    Pixel o;
    if constexpr (sizeof(Pixel) == 4) {
        o.blue = ToByte(Sum(t[0], b, g, r));
        o.green = ToByte(Sum(t[1], b, g, r));
        o.red = ToByte(Sum(t[2], b, g, r));
    } else {
        o.blue = Clamp(Sum(t[0], b, g, r));
        o.green = Clamp(Sum(t[1], b, g, r));
        o.red = Clamp(Sum(t[2], b, g, r));
    }
    o.alpha = s.alpha;
    d = o;
}

#if RB_HAVE_SSE2

#define RB_TARGET_AVX2_ONLY __attribute__((target("avx2")))

// Sample positions of a pixel type, in samples.
template <class Pixel>
struct Positions {
    // Bytes per sample: 1 for a four-byte pixel, 4 for a sixteen-byte one. Dividing a member's
    // offset by it gives the sample's index, so offset 8 in a float pixel is index 2.
    static constexpr int kSize = static_cast<int>(sizeof(Pixel) / 4);
    static constexpr int blue = static_cast<int>(offsetof(Pixel, blue)) / kSize;
    static constexpr int green = static_cast<int>(offsetof(Pixel, green)) / kSize;
    static constexpr int red = static_cast<int>(offsetof(Pixel, red)) / kSize;
    static constexpr int alpha = static_cast<int>(offsetof(Pixel, alpha)) / kSize;
};

// Eight byte pixels at a time, one pixel per 32-bit lane: each sample shifted
// down and converted, the three sums, then rounded and shifted back.
template <class Pixel>
RB_TARGET_AVX2_ONLY int TwistRow8u(const std::uint8_t* s, std::uint8_t* d, int count, float const (&t)[3][4])
{
    using P = Positions<Pixel>;
    const __m256i low = _mm256_set1_epi32(0xFF);
    const __m256 zero = _mm256_setzero_ps(), top = _mm256_set1_ps(255.0f), half = _mm256_set1_ps(0.5f);
    // Selects the alpha byte within a little-endian lane: index 3 gives 0xFF000000, index 0 gives
    // 0x000000FF.
    const __m256i alphaBits = _mm256_set1_epi32(static_cast<int>(0xFFu << (8 * P::alpha)));
    constexpr int shifts[3] = {8 * P::blue, 8 * P::green, 8 * P::red};
    __m256 m[3][4];
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k)
            m[i][k] = _mm256_set1_ps(t[i][k]);
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * x));
        const __m256 b = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(px, shifts[0]), low));
        const __m256 g = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(px, shifts[1]), low));
        const __m256 r = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(px, shifts[2]), low));
        // Starts with the source's alpha alone; the colour bytes are still zero and are merged in
        // by OR below.
        __m256i out = _mm256_and_si256(px, alphaBits);
        for (int i = 0; i < 3; ++i) {
            // Adds the terms in the same order as Sum. Float addition is not associative, so
            // another grouping could round to a different byte.
            __m256 v = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(m[i][0], b), _mm256_mul_ps(m[i][1], g)),
                                                   _mm256_mul_ps(m[i][2], r)),
                                     m[i][3]);
            // maxps answers its second operand for a NaN: 0, as the plain rule.
            v = _mm256_min_ps(_mm256_max_ps(v, zero), top);
            // Truncating after adding a half matches ToByte: 254.7 becomes 255.2, then 255. As v
            // is at most 255, the result fits in eight bits and cannot spill into the neighbouring
            // sample when shifted.
            const __m256i byte = _mm256_cvttps_epi32(_mm256_add_ps(v, half));
            out = _mm256_or_si256(out, _mm256_sllv_epi32(byte, _mm256_set1_epi32(shifts[i])));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + 4 * x), out);
    }
    return x;
}

// GCC 12's own AVX-512 headers trip its uninitialised-value warning
// (_mm512_undefined_* placeholders).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

// The same sixteen pixels at a time.
template <class Pixel>
__attribute__((target("avx512f"))) int TwistRow8uAvx512(const std::uint8_t* s, std::uint8_t* d, int count,
                                                        float const (&t)[3][4])
{
    using P = Positions<Pixel>;
    const __m512i low = _mm512_set1_epi32(0xFF);
    const __m512 zero = _mm512_setzero_ps(), top = _mm512_set1_ps(255.0f), half = _mm512_set1_ps(0.5f);
    const __m512i alphaBits = _mm512_set1_epi32(static_cast<int>(0xFFu << (8 * P::alpha)));
    constexpr unsigned shifts[3] = {8 * P::blue, 8 * P::green, 8 * P::red};
    __m512 m[3][4];
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k)
            m[i][k] = _mm512_set1_ps(t[i][k]);
    int x = 0;
    // Stops when fewer than sixteen pixels are left, so nothing is read or written past the row.
    for (; x + 16 <= count; x += 16) {
        const __m512i px = _mm512_loadu_si512(s + 4 * x);
        const __m512 b = _mm512_cvtepi32_ps(_mm512_and_si512(_mm512_srli_epi32(px, shifts[0]), low));
        const __m512 g = _mm512_cvtepi32_ps(_mm512_and_si512(_mm512_srli_epi32(px, shifts[1]), low));
        const __m512 r = _mm512_cvtepi32_ps(_mm512_and_si512(_mm512_srli_epi32(px, shifts[2]), low));
        __m512i out = _mm512_and_si512(px, alphaBits);
        for (int i = 0; i < 3; ++i) {
            __m512 v = _mm512_add_ps(_mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(m[i][0], b), _mm512_mul_ps(m[i][1], g)),
                                                   _mm512_mul_ps(m[i][2], r)),
                                     m[i][3]);
            // The operand order matters: with v first, a NaN takes the bound in second place and
            // becomes 0.
            v = _mm512_min_ps(_mm512_max_ps(v, zero), top);
            const __m512i byte = _mm512_cvttps_epi32(_mm512_add_ps(v, half));
            out = _mm512_or_si512(out, _mm512_sllv_epi32(byte, _mm512_set1_epi32(static_cast<int>(shifts[i]))));
        }
        _mm512_storeu_si512(d + 4 * x, out);
    }
    return x;
}

#pragma GCC diagnostic pop

// Two float pixels at a time in their own order: each colour sample spread
// over its pixel's lanes, times the twist's columns laid out by output lane.
template <class Pixel>
RB_TARGET_AVX2_ONLY int TwistRowFloat(const float* s, float* d, int count, float const (&t)[3][4])
{
    using P = Positions<Pixel>;
    const int out[4] = {P::blue, P::green, P::red, P::alpha};
    // Starts at zero so that the alpha lane, which the loop below does not fill, has defined
    // coefficients.
    float column[4][4] = {};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k)
            column[k][out[i]] = t[i][k];
    __m256 c[4];
    // The four values are repeated because each 128-bit half of the register holds one pixel.
    for (int k = 0; k < 4; ++k)
        c[k] = _mm256_setr_ps(column[k][0], column[k][1], column[k][2], column[k][3], column[k][0], column[k][1],
                              column[k][2], column[k][3]);
    // Multiplying by 0x55 repeats a two-bit index in all four selector fields: index 2 gives 0xAA,
    // which copies lane 2 over the whole pixel.
    constexpr int spreadB = P::blue * 0x55, spreadG = P::green * 0x55, spreadR = P::red * 0x55;
    // One bit for alpha in each of the two pixels: index 3 gives 0x88, index 0 gives 0x11.
    constexpr int alphaLanes = (1 << P::alpha) | (1 << (P::alpha + 4));
    const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f);
    int x = 0;
    for (; x + 2 <= count; x += 2) {
        const __m256 v = _mm256_loadu_ps(s + 4 * x);
        const __m256 b = _mm256_permute_ps(v, spreadB), g = _mm256_permute_ps(v, spreadG), r = _mm256_permute_ps(v, spreadR);
        __m256 sum = _mm256_add_ps(
            _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(c[0], b), _mm256_mul_ps(c[1], g)), _mm256_mul_ps(c[2], r)), c[3]);
        // With the value second, maxps and minps pass a NaN on, as the plain clamp.
        sum = _mm256_min_ps(one, _mm256_max_ps(zero, sum));
        // Takes the alpha lanes from the source, so they skip both the twist and the clamp, as in
        // PlainPixel.
        _mm256_storeu_ps(d + 4 * x, _mm256_blend_ps(sum, v, alphaLanes));
    }
    return x;
}

#endif  // RB_HAVE_SSE2

template <class Pixel>
bool Rows(CFrame* src, CFrame* dst, float const (&t)[3][4])
{
    // Frames of different sizes are processed over their common area; the rest of a larger
    // destination is not written here.
    const Processors::CommonSize size = Processors::GetCommonSize({src, dst});
    return EffectCommon::ForRows(size.height, size.width, [&](int y) {
        Pixel const* s = Processors::Row<Pixel>(src, y);
        Pixel* d = Processors::Row<Pixel>(dst, y);
        int x = 0;
#if RB_HAVE_SSE2
        if constexpr (sizeof(Pixel) == 4) {
            auto* from = reinterpret_cast<const std::uint8_t*>(s);
            auto* to = reinterpret_cast<std::uint8_t*>(d);
            // The kernel needs only AVX-512F, which any processor with AVX-512BW also has.
            if (ipp_standin::HasAvx512bw())
                x = TwistRow8uAvx512<Pixel>(from, to, size.width, t);
            // Continues where the wider kernel stopped, or from 0 if it did not run. A row of 29
            // pixels splits into 16, then 8, then 5 for the plain loop.
            x += TwistRow8u<Pixel>(from + 4 * x, to + 4 * x, size.width - x, t);
        }
        else
            x = TwistRowFloat<Pixel>(reinterpret_cast<const float*>(s), reinterpret_cast<float*>(d), size.width, t);
#endif
        for (; x < size.width; ++x)
            PlainPixel(s[x], d[x], t);
    });
}

}  // namespace

bool Twist(CFrame* src, CFrame* dst, float const (&twist)[3][4])
{
    // Declines before anything is written, which leaves the caller free to take its plain path.
    if (!ipp_standin::UseSimd() || !ipp_standin::HasAvx2())
        return false;
    // The pixel type carries the channel order, so the same twist, counted from blue, serves all
    // four formats.
    switch (src->m_pfPixelFormat) {
    case PixelFormatBGRA8:
        return Rows<VideoSample>(src, dst, twist);
    case PixelFormatARGB8:
        return Rows<VideoSampleSwapped>(src, dst, twist);
    case PixelFormatBGRA32F:
        return Rows<VideoSampleFloat>(src, dst, twist);
    case PixelFormatARGB32F:
        return Rows<VideoSampleSwappedFloat>(src, dst, twist);
    default:
        return false;
    }
}

}  // namespace ColorTwistKernels

#pragma GCC pop_options
