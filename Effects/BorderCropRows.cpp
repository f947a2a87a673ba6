/*
 * Writes rows of feathered output pixels for four pixel layouts, bytes and floats, with alpha as
 * sample 0 or 3. Transparent, Overlay and, for floats, Opaque first run an AVX2 loop when Vector()
 * allows, which reports how far it came, and then pass the remaining pixels to the plain twin.
 * Both forms must therefore agree on every pixel, including rounding, negative zeros and NaNs, or
 * a seam would show where one takes over. The functions keep no state between calls, so separate
 * rows can be computed on separate threads as long as their output and scratch buffers are
 * separate.
 */
#include "Effects/BorderCropRows.h"

#include "Platform/ipp/ippi_simd.h"
#include "Processors/Layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace BorderCropRows {

namespace {

template <class Pixel>
constexpr bool kFloats = std::is_same<decltype(Pixel::alpha), float>::value;

// Position of alpha among a pixel's four samples. The vector loops turn it into a byte shift or a
// lane mask, so a further layout with alpha first has to be added to this test.
template <class Pixel>
constexpr int AlphaOf()
{
    return std::is_same<Pixel, VideoSampleSwapped>::value || std::is_same<Pixel, VideoSampleSwappedFloat>::value ? 0 : 3;
}

// The largest magnitude Opaque counts as ordinary: sums of a few weighted
// samples of it stay far from float's overflow.
constexpr float kOrdinary = 1.2676506e30f;  // 2^100

// Comparisons with a NaN are false, so a NaN is not ordinary, and neither is an infinity.
inline bool Ordinary(float v) { return std::fabs(v) <= kOrdinary; }

#if RB_HAVE_SSE2

using ipp_standin::Load256;
using ipp_standin::Store256;

// Whether the AVX2 forms run here.
inline bool Vector() { return ipp_standin::UseSimd() && ipp_standin::HasAvx2(); }

// Returns the number of pixels written, a multiple of 8: for a count of 21 it returns 16 and the
// caller finishes the last five.
template <int A>
RB_TARGET_AVX2 int Transparent8uAvx2(const std::uint8_t* colour, bool spread, const std::uint8_t* alphaSource,
                                     const std::uint8_t* mask, std::uint8_t* d, int count)
{
    // Selects the alpha byte of each pixel: 0xFF000000 for A = 3, 0x000000FF for A = 0.
    const __m256i alphaBytes = _mm256_set1_epi32(static_cast<int>(0xFFu << (8 * A)));
    const __m256i low = _mm256_set1_epi32(0xFF);
    std::uint32_t one = 0;
    std::memcpy(&one, colour, sizeof one);
    const __m256i spreadColour = _mm256_set1_epi32(static_cast<int>(one));
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        // A spread colour is read from one pixel only, so loading at colour + 4 * x would run past
        // what the caller promises. The alpha source and the mask still advance.
        const __m256i c = spread ? spreadColour : Load256(colour + 4 * x);
        const __m256i s = Load256(alphaSource + 4 * x);
        // Brings alpha down to the low byte of each 32-bit lane, where the widened mask sample
        // also lies, so that one 16-bit multiply pairs them.
        const __m256i a = A == 3 ? _mm256_srli_epi32(s, 24) : _mm256_and_si256(s, low);
        const __m256i m = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(mask + x)));
        // m a fits the low 16 bits of each pixel's 32; the high ones stay 0.
        __m256i q = ipp_standin::Div255Avx2(_mm256_mullo_epi16(a, m));
        // The quotient sits in the low byte, which is already alpha's place when A is 0.
        if (A == 3)
            q = _mm256_slli_epi32(q, 24);
        Store256(d + 4 * x, _mm256_or_si256(_mm256_andnot_si256(alphaBytes, c), q));
    }
    return x;
}

// Streaming stores need 32-byte addresses: pixels of 16 bytes on rows of
// 16-byte addresses need at most one pixel of the plain loop first.
inline bool CanStream(const float* d, bool stream) { return stream && reinterpret_cast<std::uintptr_t>(d) % 16 == 0; }
// Expects the flag CanStream returned: the address is then 0 or 16 past a 32-byte boundary, and
// one 16-byte pixel closes the gap. Without streaming nothing is peeled.
inline int Peel(const float* d, bool stream) { return stream && reinterpret_cast<std::uintptr_t>(d) % 32 != 0 ? 1 : 0; }

// Two pixels' mask samples, each in its pixel's four lanes.
RB_TARGET_AVX2 inline __m256 SpreadPair(const float* m)
{
    // Loads exactly eight bytes, so the last pair of a row reads nothing beyond the mask. The
    // widened register's upper half is undefined, but the permute takes only elements 0 and 1.
    const __m128 pair = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(m)));
    return _mm256_permutevar8x32_ps(_mm256_castps128_ps256(pair), _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1));
}

template <int A>
RB_TARGET_AVX2 int TransparentFloatAvx2(const float* colour, bool spread, const float* alphaSource, const float* mask,
                                        float* d, int count, bool stream)
{
    // One bit for each float of two pixels: 0x88 picks elements 3 and 7, 0x11 picks elements 0 and
    // 4, the two alphas.
    constexpr int lanes = A == 3 ? 0x88 : 0x11;
    // Built from the same expression as in the plain loop, so both multiply by the identical float
    // however kInv255 is rounded.
    const __m256 one = _mm256_set1_ps(1.0f), opaque = _mm256_set1_ps(255u * Processors::kInv255);
    const __m256 black = _mm256_set1_ps(0u * Processors::kInv255);
    const __m256 spreadColour = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(colour));
    int x = 0;
    for (; x + 2 <= count; x += 2) {
        const __m256 c = spread ? spreadColour : _mm256_loadu_ps(colour + 4 * x);
        const __m256 m = SpreadPair(mask + x);
        const __m256 k = _mm256_mul_ps(_mm256_sub_ps(one, m), opaque);
        // The product with black looks redundant but has to stay: adding +0 turns a negative zero
        // into +0, and an infinite k times zero gives a NaN, just as in the plain loop.
        const __m256 a = _mm256_add_ps(_mm256_mul_ps(m, _mm256_loadu_ps(alphaSource + 4 * x)), _mm256_mul_ps(k, black));
        ipp_standin::StoreFloats(d + 4 * x, _mm256_blend_ps(c, a, lanes), stream);
    }
    // Streaming stores are weakly ordered. The fence makes them visible before later stores, such
    // as one that tells another thread these rows are done.
    if (stream)
        _mm_sfence();
    return x;
}

// Sets *ordinary on each call, to true when count is below 2 and no pair is examined. The odd last
// pixel is left for the caller to copy and check.
template <int A>
RB_TARGET_AVX2 int OpaqueFloatAvx2(const float* src, float* d, int count, bool stream, bool* ordinary)
{
    constexpr int lanes = A == 3 ? 0x88 : 0x11;
    const __m256 one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps(), limit = _mm256_set1_ps(kOrdinary);
    // Clears the sign bit, which gives the absolute value without disturbing a NaN.
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    __m256 outside = _mm256_setzero_ps();
    int x = 0;
    for (; x + 2 <= count; x += 2) {
        const __m256 v = _mm256_loadu_ps(src + 4 * x);
        // Not at most the limit: larger, or a NaN.
        outside = _mm256_or_ps(outside, _mm256_cmp_ps(_mm256_and_ps(v, magnitude), limit, _CMP_NLE_UQ));
        // Multiplying by one and adding +0 changes a negative zero to +0. The alpha lanes are then
        // taken from v itself, so a negative zero in alpha survives.
        const __m256 c = _mm256_add_ps(_mm256_mul_ps(v, one), zero);
        ipp_standin::StoreFloats(d + 4 * x, _mm256_blend_ps(c, v, lanes), stream);
    }
    if (stream)
        _mm_sfence();
    *ordinary = _mm256_movemask_ps(outside) == 0;
    return x;
}

template <class T>
T Clamped(T v, T lo, T hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

// Returns the column it stopped at, not a count, with fewer than four columns left before x1.
// Columns are absolute: r, mask, under, s and d all point at column 0 of their rows.
template <int A>
RB_TARGET_AVX2 int Overlay8uAvx2(const std::uint8_t* r, int left, int right, const std::uint8_t* mask,
                                 const std::uint8_t* under, const std::uint8_t* s, std::uint8_t* d, int x0, int x1)
{
    // Repeats each of four mask bytes over the four bytes of its pixel.
    const __m128i spread = _mm_setr_epi8(0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3);
    const __m128i alphaBytes = _mm_set1_epi32(static_cast<int>(0xFFu << (8 * A)));
    const __m256i full = _mm256_set1_epi16(255);
    const auto pixel = [&](int x) {
        std::int32_t v = 0;
        std::memcpy(&v, r + 4 * Clamped(x, left, right), sizeof v);
        return v;
    };
    int x = x0;
    for (; x + 4 <= x1; x += 4) {
        // A block wholly inside the image is loaded at once; one that crosses an edge is gathered
        // pixel by pixel. With left = 2 and a wide image, the block at x = 0 takes columns 2, 2, 2
        // and 3.
        const __m128i e = x >= left && x + 3 <= right ? ipp_standin::Load(r + 4 * x)
                                                      : _mm_setr_epi32(pixel(x), pixel(x + 1), pixel(x + 2), pixel(x + 3));
        std::int32_t m4 = 0;
        std::memcpy(&m4, mask + x, sizeof m4);
        const __m256i m = _mm256_cvtepu8_epi16(_mm_shuffle_epi8(_mm_cvtsi32_si128(m4), spread));
        // Over an opaque pixel k = (255 - a) 255 / 255 = 255 - a; the sum is
        // at most 255 * 255.
        const __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(m, _mm256_cvtepu8_epi16(e)),
                                             _mm256_mullo_epi16(_mm256_sub_epi16(full, m),
                                                                _mm256_cvtepu8_epi16(ipp_standin::Load(under + 4 * x))));
        // With mask 128, picture 200 and crop 100 the sum is 25600 + 12700 = 38300, which gives
        // 150.
        const __m256i c = ipp_standin::Div255Avx2(sum);
        // The halves are packed as two 128-bit registers because the 256-bit pack works within
        // each half and would mix up the pixel order.
        const __m128i packed = _mm_packus_epi16(_mm256_castsi256_si128(c), _mm256_extracti128_si256(c, 1));
        ipp_standin::Store(d + 4 * x, _mm_blendv_epi8(packed, ipp_standin::Load(s + 4 * x), alphaBytes));
    }
    return x;
}

// Returns the column it stopped at: either fewer than two columns remain, or the pair there has a
// lane where both terms are NaN. The caller tells the cases apart by comparing with x1.
template <int A>
RB_TARGET_AVX2 int OverlayFloatAvx2(const float* r, int left, int right, const float* mask, const float* under,
                                    const float* s, float* d, int x0, int x1)
{
    // The alpha lanes are left out of the NaN test because the source's alpha overwrites them
    // anyway.
    constexpr int lanes = A == 3 ? 0x88 : 0x11, colours = 0xFF & ~lanes;
    const __m256 one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps();
    const __m256 opaque = _mm256_set1_ps(255u * Processors::kInv255);
    int x = x0;
    for (; x + 2 <= x1; x += 2) {
        const __m256 e = x >= left && x + 1 <= right
                             ? _mm256_loadu_ps(r + 4 * x)
                             : _mm256_set_m128(_mm_loadu_ps(r + 4 * Clamped(x + 1, left, right)),
                                               _mm_loadu_ps(r + 4 * Clamped(x, left, right)));
        // The scaled crop held to [0, 1] (v < 0 ? 0 : v > 1 ? 1 : v, a NaN
        // kept), then the blend's own operations.
        __m256 u = _mm256_loadu_ps(under + 4 * x);
        // The ordered comparison is false for a NaN and for a negative zero, so both pass through
        // as they do in HeldToOne.
        u = _mm256_blendv_ps(u, zero, _mm256_cmp_ps(u, zero, _CMP_LT_OQ));
        u = _mm256_blendv_ps(u, one, _mm256_cmp_ps(u, one, _CMP_GT_OQ));
        const __m256 a1 = SpreadPair(mask + x);
        const __m256 k = _mm256_mul_ps(_mm256_sub_ps(one, a1), opaque);
        const __m256 over = _mm256_mul_ps(a1, e), beneath = _mm256_mul_ps(k, u);
        // Which NaN a sum of two passes on is the compiler's choice of
        // operand order: such pairs are the plain twin's.
        const __m256 twoNaNs =
            _mm256_and_ps(_mm256_cmp_ps(over, over, _CMP_UNORD_Q), _mm256_cmp_ps(beneath, beneath, _CMP_UNORD_Q));
        // Leaves before the store, so nothing of this pair has been written and the plain twin can
        // compute it from the start.
        if (_mm256_movemask_ps(twoNaNs) & colours)
            return x;
        const __m256 c = _mm256_add_ps(over, beneath);
        _mm256_storeu_ps(d + 4 * x, _mm256_blend_ps(c, _mm256_loadu_ps(s + 4 * x), lanes));
    }
    return x;
}

#endif

// A NaN fails both comparisons and is returned unchanged; -0.5 becomes 0 and 1.5 becomes 1.
inline float HeldToOne(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

// Over an opaque pixel: k = 255 (255 - a) / 255 = 255 - a, and (1 - a) 1.
template <class Pixel>
void OverOpaque(Pixel const& over, Pixel const& under, unsigned char a, Pixel& out)
{
    // The weights a and k add up to 255, so the sum cannot exceed 65025 and the quotient fits a
    // byte. Alpha in out is left for the caller to set.
    const unsigned k = 255u - a;
    out.red = static_cast<unsigned char>((a * over.red + k * under.red) / 255u);
    out.green = static_cast<unsigned char>((a * over.green + k * under.green) / 255u);
    out.blue = static_cast<unsigned char>((a * over.blue + k * under.blue) / 255u);
}

template <class Pixel>
void OverOpaque(Pixel const& over, Pixel const& under, float a, Pixel& out)
{
    // The scaled crop held to [0, 1] and made opaque (255 / 255).
    const float k = (1.0f - a) * (255u * Processors::kInv255);
    out.red = a * over.red + k * HeldToOne(under.red);
    out.green = a * over.green + k * HeldToOne(under.green);
    out.blue = a * over.blue + k * HeldToOne(under.blue);
}

}  // namespace

// Changes e and, where SIMD is in use, under, so both must be scratch memory. Both are indexed by
// absolute column and must reach x1, even when only a middle stretch is asked for.
template <class Pixel, class S>
void OverlayPlain(const Pixel* r, int left, int right, const S* mask, Pixel* under, const Pixel* s, Pixel* e,
                  Pixel* d, int x0, int x1)
{
    constexpr int kAlpha = AlphaOf<Pixel>();
    for (int x = x0; x < x1; ++x)
        e[x] = r[x < left ? left : x > right ? right : x];
    int x = x0;
#if RB_HAVE_SSE2
    if (ipp_standin::UseSimd()) {
        // The mask as the Extend picture's alpha, the scaled crop (a scratch
        // frame of the caller's) held to [0, 1] and made opaque.
        for (int i = x0; i < x1; ++i) {
            e[i].alpha = mask[i];
            if constexpr (kFloats<Pixel>) {
                under[i].red = HeldToOne(under[i].red);
                under[i].green = HeldToOne(under[i].green);
                under[i].blue = HeldToOne(under[i].blue);
                // Overwriting under does no harm if the stretch is blended again: values already
                // held to [0, 1] stay the same.
                under[i].alpha = 255u * Processors::kInv255;
            } else {
                under[i].alpha = 255;
            }
        }
        if constexpr (kFloats<Pixel>)
            x += ipp_standin::OverRowFloatBest<kAlpha>(reinterpret_cast<const float*>(e + x0),
                                                       reinterpret_cast<const float*>(under + x0),
                                                       reinterpret_cast<float*>(d + x0), x1 - x0, false, false);
        else
            x += ipp_standin::OverRow8uBest<kAlpha>(reinterpret_cast<const std::uint8_t*>(e + x0),
                                                    reinterpret_cast<const std::uint8_t*>(under + x0),
                                                    reinterpret_cast<std::uint8_t*>(d + x0), x1 - x0, false);
    }
#endif
    // Finishes what the library blend left, or does the whole stretch when SIMD is off. It reads
    // the mask directly, so it does not depend on e's alpha having been set.
    for (; x < x1; ++x)
        OverOpaque(e[x], under[x], mask[x], d[x]);
    // Covers the whole stretch, including pixels the library blend wrote. Since s is read after d
    // has been written, the two must not be the same row.
    for (x = x0; x < x1; ++x)
        d[x].alpha = s[x].alpha;
}

template <class Pixel, class S>
void Overlay(const Pixel* r, int left, int right, const S* mask, Pixel* under, const Pixel* s, Pixel* e, Pixel* d,
             int x0, int x1)
{
    int x = x0;
#if RB_HAVE_SSE2
    if (Vector()) {
        constexpr int A = AlphaOf<Pixel>();
        if constexpr (kFloats<Pixel>) {
            // The vector form stops before a pair it leaves to the plain twin.
            while ((x = OverlayFloatAvx2<A>(reinterpret_cast<const float*>(r), left, right, mask,
                                            reinterpret_cast<const float*>(under), reinterpret_cast<const float*>(s),
                                            reinterpret_cast<float*>(d), x, x1))
                   + 2 <= x1) {
                // Handles the two columns the vector form refused, then the loop resumes behind
                // them. For columns 0..6 with such a pair at 2, the vector form returns 2, this
                // call does 2 and 3, the next run returns 6, and column 6 falls to the final call.
                OverlayPlain(r, left, right, mask, under, s, e, d, x, x + 2);
                x += 2;
            }
        } else
            x = Overlay8uAvx2<A>(reinterpret_cast<const std::uint8_t*>(r), left, right, mask,
                                 reinterpret_cast<const std::uint8_t*>(under), reinterpret_cast<const std::uint8_t*>(s),
                                 reinterpret_cast<std::uint8_t*>(d), x0, x1);
    }
#endif
    // An empty stretch when the vector form reached x1, and the whole of x0..x1 when it did not
    // run.
    OverlayPlain(r, left, right, mask, under, s, e, d, x, x1);
}

template <class Pixel, class S>
void TransparentPlain(const Pixel* colour, bool spread, const Pixel* alphaSource, const S* mask, Pixel* d, int count)
{
    for (int x = 0; x < count; ++x) {
        const Pixel& c = colour[spread ? 0 : x];
        // Copies the whole pixel, the colour's own alpha included, which the branch below then
        // replaces.
        d[x] = c;
        if constexpr (kFloats<Pixel>) {
            const float a = mask[x], k = (1.0f - a) * (255u * Processors::kInv255);
            d[x].alpha = a * alphaSource[x].alpha + k * (0u * Processors::kInv255);
        } else {
            const unsigned a = mask[x], k = 255u - a;
            // Truncates: mask 128 and alpha 200 give 25600 / 255 = 100.
            d[x].alpha = static_cast<S>((a * alphaSource[x].alpha + k * 0u) / 255u);
        }
    }
}

template <class Pixel, class S>
void Transparent(const Pixel* colour, bool spread, const Pixel* alphaSource, const S* mask, Pixel* d, int count,
                 bool stream)
{
    int x = 0;
#if RB_HAVE_SSE2
    if (Vector()) {
        constexpr int A = AlphaOf<Pixel>();
        if constexpr (kFloats<Pixel>) {
            const float* c = reinterpret_cast<const float*>(colour);
            float* out = reinterpret_cast<float*>(d);
            // The flag is narrowed first because Peel relies on the 16-byte alignment this checks.
            stream = CanStream(out, stream);
            // The minimum matters for an empty stretch, such as a margin of width 0, where peeling
            // a pixel would write outside it.
            x = std::min(Peel(out, stream), count);
            TransparentPlain(colour, spread, alphaSource, mask, d, x);
            x += TransparentFloatAvx2<A>(spread ? c : c + 4 * x, spread, reinterpret_cast<const float*>(alphaSource + x),
                                         mask + x, out + 4 * x, count - x, stream);
        } else {
            x = Transparent8uAvx2<A>(reinterpret_cast<const std::uint8_t*>(colour), spread,
                                     reinterpret_cast<const std::uint8_t*>(alphaSource), mask,
                                     reinterpret_cast<std::uint8_t*>(d), count);
        }
    }
#else
    (void)stream;
#endif
    // A spread colour stays at its single pixel, while the other pointers move past what is done.
    TransparentPlain(spread ? colour : colour + x, spread, alphaSource + x, mask + x, d + x, count - x);
}

template <class Pixel>
bool OpaquePlain(const Pixel* src, Pixel* d, int count)
{
    if constexpr (kFloats<Pixel>) {
        bool ordinary = true;
        for (int x = 0; x < count; ++x) {
            const Pixel& s = src[x];
            // Once false the result stays false, but the loop goes on, because every pixel has to
            // be written whatever the verdict.
            ordinary = ordinary && Ordinary(s.red) && Ordinary(s.green) && Ordinary(s.blue) && Ordinary(s.alpha);
            d[x].red = 1.0f * s.red + 0.0f;
            d[x].green = 1.0f * s.green + 0.0f;
            d[x].blue = 1.0f * s.blue + 0.0f;
            d[x].alpha = s.alpha;
        }
        return ordinary;
    } else {
        // With a full mask the byte blend is (255 v + 0 u) / 255 = v exactly, so a copy gives the
        // same bytes. The two rows must not overlap.
        std::memcpy(static_cast<void*>(d), src, static_cast<std::size_t>(count) * sizeof(Pixel));
        return true;
    }
}

template <class Pixel>
bool Opaque(const Pixel* src, Pixel* d, int count, bool stream)
{
    int x = 0;
    bool ordinary = true;
#if RB_HAVE_SSE2
    if constexpr (kFloats<Pixel>) {
        if (Vector()) {
            float* out = reinterpret_cast<float*>(d);
            stream = CanStream(out, stream);
            x = std::min(Peel(out, stream), count);
            // The peeled pixel is checked as well, or an unusual sample in it would go unreported.
            ordinary = OpaquePlain(src, d, x);
            bool vector = true;
            x += OpaqueFloatAvx2<AlphaOf<Pixel>()>(reinterpret_cast<const float*>(src + x), out + 4 * x, count - x,
                                                  stream, &vector);
            ordinary = ordinary && vector;
        }
    }
#endif
    (void)stream;
    // Called before the results are combined: written as ordinary && OpaquePlain(...), a false
    // verdict would skip the call and leave the last pixels unwritten.
    const bool rest = OpaquePlain(src + x, d + x, count - x);
    return ordinary && rest;
}

// The templates are defined in this source file, so callers can link only to the instantiations
// listed here. The second argument is the mask's sample type and matches the type of the pixel's
// alpha.
#define RB_BORDER_CROP_ROWS(Pixel, S)                                                                                  \
    template void Transparent<Pixel, S>(const Pixel*, bool, const Pixel*, const S*, Pixel*, int, bool);               \
    template void TransparentPlain<Pixel, S>(const Pixel*, bool, const Pixel*, const S*, Pixel*, int);                 \
    template bool Opaque<Pixel>(const Pixel*, Pixel*, int, bool);                                                      \
    template bool OpaquePlain<Pixel>(const Pixel*, Pixel*, int);                                                      \
    template void Overlay<Pixel, S>(const Pixel*, int, int, const S*, Pixel*, const Pixel*, Pixel*, Pixel*, int, int); \
    template void OverlayPlain<Pixel, S>(const Pixel*, int, int, const S*, Pixel*, const Pixel*, Pixel*, Pixel*, int, int);

RB_BORDER_CROP_ROWS(VideoSample, unsigned char)
RB_BORDER_CROP_ROWS(VideoSampleSwapped, unsigned char)
RB_BORDER_CROP_ROWS(VideoSampleFloat, float)
RB_BORDER_CROP_ROWS(VideoSampleSwappedFloat, float)

#undef RB_BORDER_CROP_ROWS

}  // namespace BorderCropRows
