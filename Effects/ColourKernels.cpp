#include "Effects/ColourKernels.h"

#include "Platform/ipp/ippi_simd.h"

#include <algorithm>

namespace ColourKernels {

bool Saturation8u::Make(int alpha, int red, int green, int blue, int gainRed, int gainGreen, int gainBlue, int w,
                        int wColour)
{
    // The word multiply-adds hold the formula exactly while w' = 127 - w and
    // w fit 16 bits and no gain is negative. A gain above 65535 acts as
    // 65535: either way any non-zero sample gains at least 255, the limit.
    if (w < -128 || w > 127 || gainRed < 0 || gainGreen < 0 || gainBlue < 0)
        return false;
    *this = Saturation8u{};
    alphaIndex = alpha;
    unitGains = gainRed == 256 && gainGreen == 256 && gainBlue == 256;
    for (int p = 0; p < 2; ++p) {
        gain[4 * p + red] = static_cast<std::uint16_t>(std::min(gainRed, 65535));
        gain[4 * p + green] = static_cast<std::uint16_t>(std::min(gainGreen, 65535));
        gain[4 * p + blue] = static_cast<std::uint16_t>(std::min(gainBlue, 65535));
        luma[4 * p + red] = 76;
        luma[4 * p + green] = 149;
        luma[4 * p + blue] = 30;
    }
    for (int i = 0; i < 4; ++i) {
        weights[2 * i] = static_cast<std::int16_t>(wColour);
        weights[2 * i + 1] = static_cast<std::int16_t>(w);
    }
    return true;
}

#if RB_HAVE_SSE2

// GCC 12's own AVX-512 headers trip its uninitialised-value warning
// (_mm512_undefined_* placeholders).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

namespace {

using ipp_standin::Load256;
using ipp_standin::Store256;

RB_TARGET_AVX2 inline __m256i Lanes256(const void* eightWords)
{
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(static_cast<const __m128i*>(eightWords)));
}

// t for the samples of four pixels held as words (one unpack half): v = the
// gained sample limited to 255, L = the pixel's luma, t = (L w + v w') >> 7 as
// words (packed with signed saturation; the caller's unsigned pack then
// limits t to 0..255).
template <bool Gains>
RB_TARGET_AVX2 inline __m256i SaturateHalf(__m256i px, __m256i gain, __m256i luma, __m256i weights, __m256i lumaByte,
                                           __m256i limit)
{
    // c * g spans up to 24 bits: (c g) >> 8 = high word << 8 + low word >> 8.
    // Gains of 256 leave every sample as it is.
    __m256i v = px;
    if (Gains) {
        const __m256i productLo = _mm256_mullo_epi16(px, gain), productHi = _mm256_mulhi_epu16(px, gain);
        v = _mm256_min_epu16(_mm256_add_epi16(_mm256_srli_epi16(productLo, 8), _mm256_slli_epi16(productHi, 8)), limit);
    }
    // 76 R + 149 G + 30 B in both dwords of the pixel; it stays below 65536,
    // so its second byte is the luma (the sum >> 8), spread over the pixel's words.
    const __m256i pairs = _mm256_madd_epi16(px, luma);
    const __m256i sum = _mm256_add_epi32(pairs, _mm256_shuffle_epi32(pairs, _MM_SHUFFLE(2, 3, 0, 1)));
    const __m256i l = _mm256_shuffle_epi8(sum, lumaByte);
    const __m256i t0 = _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(v, l), weights), 7);
    const __m256i t1 = _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(v, l), weights), 7);
    return _mm256_packs_epi32(t0, t1);
}

template <bool Gains>
RB_TARGET_AVX2 int SaturateRowAvx2(const std::uint8_t* s, std::uint8_t* d, int count, Saturation8u const& k)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i gain = Lanes256(k.gain), luma = Lanes256(k.luma), weights = Lanes256(k.weights);
    const __m256i limit = _mm256_set1_epi16(255);
    constexpr char z = static_cast<char>(0x80);
    const __m256i lumaByte = _mm256_broadcastsi128_si256(_mm_setr_epi8(1, z, 1, z, 1, z, 1, z, 9, z, 9, z, 9, z, 9, z));
    const __m256i alphaBytes = _mm256_set1_epi32(static_cast<int>(0xFFu << (8 * k.alphaIndex)));
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m256i v = Load256(s + 4 * x);
        const __m256i lo = SaturateHalf<Gains>(_mm256_unpacklo_epi8(v, zero), gain, luma, weights, lumaByte, limit);
        const __m256i hi = SaturateHalf<Gains>(_mm256_unpackhi_epi8(v, zero), gain, luma, weights, lumaByte, limit);
        Store256(d + 4 * x, _mm256_blendv_epi8(_mm256_packus_epi16(lo, hi), v, alphaBytes));
    }
    return x;
}

// One 256-entry table over 32 bytes with byte shuffles, which look up 16
// entries: entry v is row v >> 4, column v & 15 of the table. Shuffle i
// looks up row i ^ row i-1 with index v - 16 i, which selects a column while
// it lies in 0..127 and gives 0 once it turns negative (saturating, so that
// it stays so); the rows up to v >> 4 then cancel down to row v >> 4. The
// low half of the table takes the bytes below 128 and the high half, with
// the top bit flipped, the others.
struct ShuffleTable {
    __m256i rows[16];  // row i ^ row i-1 (row 0 and row 8 as they are), in both 128-bit lanes

    RB_TARGET_AVX2 void Make(unsigned char const* table)
    {
        for (int i = 0; i < 16; ++i) {
            __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * i));
            if (i % 8)
                row = _mm_xor_si128(row, _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * (i - 1))));
            rows[i] = _mm256_broadcastsi128_si256(row);
        }
    }

    __attribute__((target("avx2"), always_inline)) inline __m256i LookUp(__m256i v) const
    {
        const __m256i step = _mm256_set1_epi8(16);
        __m256i low = v, high = _mm256_xor_si256(v, _mm256_set1_epi8(static_cast<char>(0x80)));
        __m256i out = _mm256_xor_si256(_mm256_shuffle_epi8(rows[0], low), _mm256_shuffle_epi8(rows[8], high));
        for (int i = 1; i < 8; ++i) {
            low = _mm256_subs_epi8(low, step);
            high = _mm256_subs_epi8(high, step);
            out = _mm256_xor_si256(out, _mm256_xor_si256(_mm256_shuffle_epi8(rows[i], low),
                                                         _mm256_shuffle_epi8(rows[8 + i], high)));
        }
        return out;
    }
};

// A 4 x 4 transpose of 32-bit groups within each 128-bit lane; it undoes
// itself.
__attribute__((target("avx2"), always_inline)) inline void Transpose4x32(__m256i (&r)[4])
{
    const __m256i t0 = _mm256_unpacklo_epi32(r[0], r[1]), t1 = _mm256_unpackhi_epi32(r[0], r[1]);
    const __m256i t2 = _mm256_unpacklo_epi32(r[2], r[3]), t3 = _mm256_unpackhi_epi32(r[2], r[3]);
    r[0] = _mm256_unpacklo_epi64(t0, t2);
    r[1] = _mm256_unpackhi_epi64(t0, t2);
    r[2] = _mm256_unpacklo_epi64(t1, t3);
    r[3] = _mm256_unpackhi_epi64(t1, t3);
}

// 32 pixels at a time: each register of eight pixels has its bytes grouped
// by their place in the pixel (a shuffle), and a 4 x 4 transpose of the
// 32-bit groups then gives one register per place, whose table applies to
// all 32 of its bytes; the same steps in reverse put the pixels back.
RB_TARGET_AVX2 int LookUpRowAvx2(std::uint8_t* d, int count, unsigned char const* const (&tables)[4])
{
    ShuffleTable t[4];
    for (int c = 0; c < 4; ++c)
        if (tables[c])
            t[c].Make(tables[c]);
    const __m256i group =
        _mm256_broadcastsi128_si256(_mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15));
    int x = 0;
    for (; x + 32 <= count; x += 32) {
        __m256i r[4];
        for (int i = 0; i < 4; ++i)
            r[i] = _mm256_shuffle_epi8(Load256(d + 4 * x + 32 * i), group);
        Transpose4x32(r);
        for (int c = 0; c < 4; ++c)
            if (tables[c])
                r[c] = t[c].LookUp(r[c]);
        Transpose4x32(r);
        // The grouping shuffle is its own inverse.
        for (int i = 0; i < 4; ++i)
            Store256(d + 4 * x + 32 * i, _mm256_shuffle_epi8(r[i], group));
    }
    return x;
}

// The same sixteen pixels at a time.
#define RB_AVX512BW __attribute__((target("avx512f,avx512bw")))

template <bool Gains>
RB_AVX512BW inline __m512i SaturateHalf512(__m512i px, __m512i gain, __m512i luma, __m512i weights, __m512i lumaByte,
                                           __m512i limit)
{
    __m512i v = px;
    if (Gains) {
        const __m512i productLo = _mm512_mullo_epi16(px, gain), productHi = _mm512_mulhi_epu16(px, gain);
        v = _mm512_min_epu16(_mm512_add_epi16(_mm512_srli_epi16(productLo, 8), _mm512_slli_epi16(productHi, 8)), limit);
    }
    const __m512i pairs = _mm512_madd_epi16(px, luma);
    const __m512i sum = _mm512_add_epi32(pairs, _mm512_shuffle_epi32(pairs, _MM_PERM_CDAB));
    const __m512i l = _mm512_shuffle_epi8(sum, lumaByte);
    const __m512i t0 = _mm512_srai_epi32(_mm512_madd_epi16(_mm512_unpacklo_epi16(v, l), weights), 7);
    const __m512i t1 = _mm512_srai_epi32(_mm512_madd_epi16(_mm512_unpackhi_epi16(v, l), weights), 7);
    return _mm512_packs_epi32(t0, t1);
}

template <bool Gains>
RB_AVX512BW int SaturateRowAvx512(const std::uint8_t* s, std::uint8_t* d, int count, Saturation8u const& k)
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i gain = _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(k.gain)));
    const __m512i luma = _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(k.luma)));
    const __m512i weights = _mm512_broadcast_i32x4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(k.weights)));
    const __m512i limit = _mm512_set1_epi16(255);
    constexpr char z = static_cast<char>(0x80);
    const __m512i lumaByte = _mm512_broadcast_i32x4(_mm_setr_epi8(1, z, 1, z, 1, z, 1, z, 9, z, 9, z, 9, z, 9, z));
    const __mmask64 alphaBytes = 0x1111111111111111ull << k.alphaIndex;
    int x = 0;
    for (; x + 16 <= count; x += 16) {
        const __m512i v = _mm512_loadu_si512(s + 4 * x);
        const __m512i lo = SaturateHalf512<Gains>(_mm512_unpacklo_epi8(v, zero), gain, luma, weights, lumaByte, limit);
        const __m512i hi = SaturateHalf512<Gains>(_mm512_unpackhi_epi8(v, zero), gain, luma, weights, lumaByte, limit);
        _mm512_storeu_si512(d + 4 * x, _mm512_mask_blend_epi8(alphaBytes, _mm512_packus_epi16(lo, hi), v));
    }
    return x;
}

// One 256-entry table over all 64 bytes: two two-register byte permutes
// cover entries 0-127 and 128-255, and each byte's top bit picks between them.
__attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) inline __m512i LookUp64(
    __m512i v, __m512i const (&table)[4])
{
    const __m512i low = _mm512_permutex2var_epi8(table[0], v, table[1]);
    const __m512i high = _mm512_permutex2var_epi8(table[2], v, table[3]);
    return _mm512_mask_blend_epi8(_mm512_movepi8_mask(v), low, high);
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int LookUpRowVbmi(std::uint8_t* d, int count,
                                                                          unsigned char const* const (&tables)[4])
{
    __m512i t[4][4];
    for (int c = 0; c < 4; ++c)
        for (int q = 0; q < 4; ++q)
            t[c][q] = tables[c] ? _mm512_loadu_si512(tables[c] + 64 * q) : _mm512_setzero_si512();
    int x = 0;
    for (; x + 16 <= count; x += 16) {
        __m512i v = _mm512_loadu_si512(d + 4 * x);
        const __m512i in = v;
        for (int c = 0; c < 4; ++c)
            if (tables[c])
                v = _mm512_mask_blend_epi8(0x1111111111111111ull << c, v, LookUp64(in, t[c]));
        _mm512_storeu_si512(d + 4 * x, v);
    }
    return x;
}

}  // namespace

#pragma GCC diagnostic pop

int SaturateRow8u(const std::uint8_t* s, std::uint8_t* d, int count, Saturation8u const& k)
{
    if (!ipp_standin::UseSimd() || !ipp_standin::HasAvx2())
        return 0;
    int x = 0;
    if (ipp_standin::HasAvx512bw())
        x = k.unitGains ? SaturateRowAvx512<false>(s, d, count, k) : SaturateRowAvx512<true>(s, d, count, k);
    s += 4 * x;
    d += 4 * x;
    return x + (k.unitGains ? SaturateRowAvx2<false>(s, d, count - x, k) : SaturateRowAvx2<true>(s, d, count - x, k));
}

#else

int SaturateRow8u(const std::uint8_t*, std::uint8_t*, int, Saturation8u const&) { return 0; }

#endif  // RB_HAVE_SSE2

void LookUp8u(std::uint8_t* d, int count, unsigned char const* const (&tables)[4])
{
    int x = 0;
#if RB_HAVE_SSE2
    if (ipp_standin::UseSimd() && ipp_standin::HasAvx2()) {
        if (ipp_standin::HasAvx512Vbmi())
            x = LookUpRowVbmi(d, count, tables);
        x += LookUpRowAvx2(d + 4 * x, count - x, tables);
    }
#endif
    for (d += 4 * x; x < count; ++x, d += 4)
        for (int c = 0; c < 4; ++c)
            if (tables[c])
                d[c] = tables[c][d[c]];
}

}  // namespace ColourKernels
