// SSE2, AVX2 and AVX-512 row kernels shared by the stand-in primitives and the
// image operations (not part of the primitives' interface). Each has a plain twin
// at its call site; ippStandInForcePlainKernels(1) makes every caller take
// the plain loop, ippStandInLimitKernelWidth the narrower kernels, and the
// tests compare each width with the plain loops.
#pragma once

#include "Platform/ipp/ippcore.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <immintrin.h>
#define RB_HAVE_SSE2 1
#else
#define RB_HAVE_SSE2 0
#endif

namespace ipp_standin {

// Whether the SSE2 kernels may run.
inline bool UseSimd() { return RB_HAVE_SSE2 && !ippStandInPlainKernelsForced(); }

#if RB_HAVE_SSE2

inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void Store(void* p, __m128i v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }

// floor(x / 255) for every 16-bit lane: exact for all x below 65536.
inline __m128i Div255(__m128i x) { return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<short>(0x8081))), 7); }

// Each pixel's sample `Index` (0..3) copied into all four 16-bit lanes of
// that pixel (two pixels per register).
template <int Index>
inline __m128i Broadcast(__m128i v)
{
    constexpr int m = Index | (Index << 2) | (Index << 4) | (Index << 6);
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, m), m);
}

// 16-bit lanes of mask: 0xFFFF where the lane holds sample Index of its pixel.
template <int Index>
inline __m128i LaneMask()
{
    return _mm_set_epi16(Index == 3 ? -1 : 0, Index == 2 ? -1 : 0, Index == 1 ? -1 : 0, Index == 0 ? -1 : 0,
                         Index == 3 ? -1 : 0, Index == 2 ? -1 : 0, Index == 1 ? -1 : 0, Index == 0 ? -1 : 0);
}

inline __m128i Select(__m128i mask, __m128i a, __m128i b) { return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b)); }

// OVER of 8-bit pixels whose alpha is sample AlphaIndex, for `count` pixels
// (a multiple of 4 is processed; returns how many were done). The formulas
// are those of the plain loops: premultiplied c = s1 + s2 (255 - a1) / 255,
// a = a1 + a2 (255 - a1) / 255; otherwise k = a2 (255 - a1) / 255,
// c = (a1 s1 + k s2) / 255, a = a1 + k; divisions truncate, results limited
// to 255. Every intermediate fits 16 bits: a1 s1 + k s2 <= 255 (a1 + k) <= 255 * 255.
template <int AlphaIndex>
inline int OverRow8u(const std::uint8_t* s1, const std::uint8_t* s2, std::uint8_t* d, int count, bool premultiplied)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    const __m128i alphaBytes = _mm_set1_epi32(static_cast<int>(0xFFu << (8 * AlphaIndex)));
    int x = 0;
    for (; x + 4 <= count; x += 4) {
        const __m128i a = Load(s1 + 4 * x), b = Load(s2 + 4 * x);
        // The alpha lanes need no formula of their own. Premultiplied, the
        // colour formula gives a1 + a2 (255 - a1) / 255 there already;
        // otherwise it gives (a1 * 255 + k * 255) / 255 = a1 + k once both
        // alpha samples read as 255.
        const __m128i ca = premultiplied ? a : _mm_or_si128(a, alphaBytes);
        const __m128i cb = premultiplied ? b : _mm_or_si128(b, alphaBytes);
        __m128i out[2];
        for (int half = 0; half < 2; ++half) {
            const __m128i p = half ? _mm_unpackhi_epi8(a, zero) : _mm_unpacklo_epi8(a, zero);
            const __m128i q = half ? _mm_unpackhi_epi8(b, zero) : _mm_unpacklo_epi8(b, zero);
            const __m128i a1 = Broadcast<AlphaIndex>(p), a2 = Broadcast<AlphaIndex>(q);
            const __m128i inv = _mm_sub_epi16(full, a1);
            if (premultiplied) {
                out[half] = _mm_add_epi16(p, Div255(_mm_mullo_epi16(q, inv)));
            } else {
                const __m128i cp = half ? _mm_unpackhi_epi8(ca, zero) : _mm_unpacklo_epi8(ca, zero);
                const __m128i cq = half ? _mm_unpackhi_epi8(cb, zero) : _mm_unpacklo_epi8(cb, zero);
                const __m128i k = Div255(_mm_mullo_epi16(a2, inv));
                out[half] = Div255(_mm_add_epi16(_mm_mullo_epi16(a1, cp), _mm_mullo_epi16(k, cq)));
            }
        }
        Store(d + 4 * x, _mm_packus_epi16(out[0], out[1]));  // packus limits to 255
    }
    return x;
}

// ---- AVX2 -----------------------------------------------------------------
// The same operations 32 bytes at a time, for processors that have AVX2
// (chosen at run time; the build targets plain x86-64). The 256-bit unpacks,
// shuffles and packs work within 128-bit halves, so the byte order comes out
// as it went in. Each *Best function runs the widest kernel the processor has
// first (AVX-512, then AVX2) and leaves what it could not do to the narrower
// ones, down to the SSE2 kernel and the caller's plain loop, so short rows and
// row ends run every width.

#define RB_TARGET_AVX2 __attribute__((target("avx2")))

// Each query answers whether the processor has the instructions and the
// kernel width limit (ippStandInLimitKernelWidth) allows them.
inline bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has && ippStandInKernelWidthLimit() >= 256;
}

RB_TARGET_AVX2 inline __m256i Load256(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
RB_TARGET_AVX2 inline void Store256(void* p, __m256i v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }

RB_TARGET_AVX2 inline __m256i Div255Avx2(__m256i x)
{
    return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(static_cast<short>(0x8081))), 7);
}

// Byte shuffle that puts sample Index of each pixel into all four 16-bit
// lanes of that pixel (high bytes zero), laid out as the low (Half 0) or high
// (Half 1) byte-to-word unpack of the same register lays out its pixels. One
// shuffle instead of an unpack and two word shuffles. The pattern is that of
// one 128-bit lane; wider registers repeat it.
template <int Index, int Half>
inline __m128i SpreadSamplePattern()
{
    constexpr char z = static_cast<char>(0x80);
    constexpr char p = static_cast<char>(8 * Half + Index), q = static_cast<char>(8 * Half + 4 + Index);
    return _mm_setr_epi8(p, z, p, z, p, z, p, z, q, z, q, z, q, z, q, z);
}

template <int Index, int Half>
RB_TARGET_AVX2 inline __m256i SpreadSampleMask()
{
    return _mm256_broadcastsi128_si256(SpreadSamplePattern<Index, Half>());
}

template <int AlphaIndex>
RB_TARGET_AVX2 inline int OverRow8uAvx2(const std::uint8_t* s1, const std::uint8_t* s2, std::uint8_t* d, int count,
                                        bool premultiplied)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i full = _mm256_set1_epi16(255);
    const __m256i spreadLo = SpreadSampleMask<AlphaIndex, 0>(), spreadHi = SpreadSampleMask<AlphaIndex, 1>();
    int x = 0;
    if (premultiplied) {
        for (; x + 8 <= count; x += 8) {
            const __m256i a = Load256(s1 + 4 * x), b = Load256(s2 + 4 * x);
            const __m256i invLo = _mm256_sub_epi16(full, _mm256_shuffle_epi8(a, spreadLo));
            const __m256i invHi = _mm256_sub_epi16(full, _mm256_shuffle_epi8(a, spreadHi));
            const __m256i lo = _mm256_add_epi16(_mm256_unpacklo_epi8(a, zero),
                                                Div255Avx2(_mm256_mullo_epi16(_mm256_unpacklo_epi8(b, zero), invLo)));
            const __m256i hi = _mm256_add_epi16(_mm256_unpackhi_epi8(a, zero),
                                                Div255Avx2(_mm256_mullo_epi16(_mm256_unpackhi_epi8(b, zero), invHi)));
            Store256(d + 4 * x, _mm256_packus_epi16(lo, hi));  // packus limits to 255
        }
        return x;
    }
    // With both alpha samples read as 255 the colour formula gives
    // (a1 * 255 + k * 255) / 255 = a1 + k in the alpha lanes.
    const __m256i alphaBytes = _mm256_set1_epi32(static_cast<int>(0xFFu << (8 * AlphaIndex)));
    for (; x + 8 <= count; x += 8) {
        const __m256i a = Load256(s1 + 4 * x), b = Load256(s2 + 4 * x);
        const __m256i ca = _mm256_or_si256(a, alphaBytes), cb = _mm256_or_si256(b, alphaBytes);
        const __m256i a1Lo = _mm256_shuffle_epi8(a, spreadLo), a1Hi = _mm256_shuffle_epi8(a, spreadHi);
        const __m256i kLo = Div255Avx2(_mm256_mullo_epi16(_mm256_shuffle_epi8(b, spreadLo), _mm256_sub_epi16(full, a1Lo)));
        const __m256i kHi = Div255Avx2(_mm256_mullo_epi16(_mm256_shuffle_epi8(b, spreadHi), _mm256_sub_epi16(full, a1Hi)));
        const __m256i lo = Div255Avx2(_mm256_add_epi16(_mm256_mullo_epi16(a1Lo, _mm256_unpacklo_epi8(ca, zero)),
                                                       _mm256_mullo_epi16(kLo, _mm256_unpacklo_epi8(cb, zero))));
        const __m256i hi = Div255Avx2(_mm256_add_epi16(_mm256_mullo_epi16(a1Hi, _mm256_unpackhi_epi8(ca, zero)),
                                                       _mm256_mullo_epi16(kHi, _mm256_unpackhi_epi8(cb, zero))));
        Store256(d + 4 * x, _mm256_packus_epi16(lo, hi));
    }
    return x;
}

template <int AlphaIndex>
RB_TARGET_AVX2 inline int PremulRow8uAvx2(const std::uint8_t* s, std::uint8_t* d, int count)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i alphaBytes = _mm256_set1_epi32(static_cast<int>(0xFFu << (8 * AlphaIndex)));
    const __m256i spreadLo = SpreadSampleMask<AlphaIndex, 0>(), spreadHi = SpreadSampleMask<AlphaIndex, 1>();
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m256i v = Load256(s + 4 * x);
        const __m256i lo = Div255Avx2(_mm256_mullo_epi16(_mm256_unpacklo_epi8(v, zero), _mm256_shuffle_epi8(v, spreadLo)));
        const __m256i hi = Div255Avx2(_mm256_mullo_epi16(_mm256_unpackhi_epi8(v, zero), _mm256_shuffle_epi8(v, spreadHi)));
        const __m256i old = Load256(d + 4 * x);  // read after s: in place they are the same bytes
        Store256(d + 4 * x, _mm256_blendv_epi8(_mm256_packus_epi16(lo, hi), old, alphaBytes));
    }
    return x;
}

RB_TARGET_AVX2 inline int MixRow8uAvx2(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* d, int count, unsigned w1,
                                       unsigned w2)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i k1 = _mm256_set1_epi16(static_cast<short>(w1)), k2 = _mm256_set1_epi16(static_cast<short>(w2));
    int i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i va = Load256(a + i), vb = Load256(b + i);
        const __m256i lo = Div255Avx2(_mm256_adds_epu16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(va, zero), k1),
                                                        _mm256_mullo_epi16(_mm256_unpacklo_epi8(vb, zero), k2)));
        const __m256i hi = Div255Avx2(_mm256_adds_epu16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(va, zero), k1),
                                                        _mm256_mullo_epi16(_mm256_unpackhi_epi8(vb, zero), k2)));
        Store256(d + i, _mm256_packus_epi16(lo, hi));
    }
    return i;
}

// ---- AVX-512 (BW) ---------------------------------------------------------
// The same again 64 bytes at a time; the 512-bit unpacks, shuffles and packs
// also work within 128-bit lanes.

#define RB_TARGET_AVX512 __attribute__((target("avx512f,avx512bw")))

inline bool HasAvx512f()
{
    static const bool has = __builtin_cpu_supports("avx512f");
    return has && ippStandInKernelWidthLimit() >= 512;
}

inline bool HasAvx512bw()
{
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return has && ippStandInKernelWidthLimit() >= 512;
}

// Byte permutes across a whole register (VBMI): a 256-entry byte table
// looked up 64 bytes at a time.
inline bool HasAvx512Vbmi()
{
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
                            && __builtin_cpu_supports("avx512vbmi");
    return has && ippStandInKernelWidthLimit() >= 512;
}

// AVX2 with fused multiply-add, for the float kernels that evaluate
// polynomials.
inline bool HasAvx2Fma()
{
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return has && ippStandInKernelWidthLimit() >= 256;
}

RB_TARGET_AVX512 inline __m512i Load512(const void* p) { return _mm512_loadu_si512(p); }
RB_TARGET_AVX512 inline void Store512(void* p, __m512i v) { _mm512_storeu_si512(p, v); }

RB_TARGET_AVX512 inline __m512i Div255Avx512(__m512i x)
{
    return _mm512_srli_epi16(_mm512_mulhi_epu16(x, _mm512_set1_epi16(static_cast<short>(0x8081))), 7);
}

template <int Index, int Half>
RB_TARGET_AVX512 inline __m512i SpreadSampleMask512()
{
    // The masked form: the unmasked one trips -Wuninitialized in GCC 12's header.
    return _mm512_maskz_broadcast_i32x4(0xFFFF, SpreadSamplePattern<Index, Half>());
}

template <int AlphaIndex>
RB_TARGET_AVX512 inline int OverRow8uAvx512(const std::uint8_t* s1, const std::uint8_t* s2, std::uint8_t* d, int count,
                                            bool premultiplied)
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i full = _mm512_set1_epi16(255);
    const __m512i spreadLo = SpreadSampleMask512<AlphaIndex, 0>(), spreadHi = SpreadSampleMask512<AlphaIndex, 1>();
    int x = 0;
    if (premultiplied) {
        for (; x + 16 <= count; x += 16) {
            const __m512i a = Load512(s1 + 4 * x), b = Load512(s2 + 4 * x);
            const __m512i invLo = _mm512_sub_epi16(full, _mm512_shuffle_epi8(a, spreadLo));
            const __m512i invHi = _mm512_sub_epi16(full, _mm512_shuffle_epi8(a, spreadHi));
            const __m512i lo = _mm512_add_epi16(_mm512_unpacklo_epi8(a, zero),
                                                Div255Avx512(_mm512_mullo_epi16(_mm512_unpacklo_epi8(b, zero), invLo)));
            const __m512i hi = _mm512_add_epi16(_mm512_unpackhi_epi8(a, zero),
                                                Div255Avx512(_mm512_mullo_epi16(_mm512_unpackhi_epi8(b, zero), invHi)));
            Store512(d + 4 * x, _mm512_packus_epi16(lo, hi));
        }
        return x;
    }
    const __m512i alphaBytes = _mm512_set1_epi32(static_cast<int>(0xFFu << (8 * AlphaIndex)));
    for (; x + 16 <= count; x += 16) {
        const __m512i a = Load512(s1 + 4 * x), b = Load512(s2 + 4 * x);
        const __m512i ca = _mm512_or_si512(a, alphaBytes), cb = _mm512_or_si512(b, alphaBytes);
        const __m512i a1Lo = _mm512_shuffle_epi8(a, spreadLo), a1Hi = _mm512_shuffle_epi8(a, spreadHi);
        const __m512i kLo = Div255Avx512(_mm512_mullo_epi16(_mm512_shuffle_epi8(b, spreadLo), _mm512_sub_epi16(full, a1Lo)));
        const __m512i kHi = Div255Avx512(_mm512_mullo_epi16(_mm512_shuffle_epi8(b, spreadHi), _mm512_sub_epi16(full, a1Hi)));
        const __m512i lo = Div255Avx512(_mm512_add_epi16(_mm512_mullo_epi16(a1Lo, _mm512_unpacklo_epi8(ca, zero)),
                                                         _mm512_mullo_epi16(kLo, _mm512_unpacklo_epi8(cb, zero))));
        const __m512i hi = Div255Avx512(_mm512_add_epi16(_mm512_mullo_epi16(a1Hi, _mm512_unpackhi_epi8(ca, zero)),
                                                         _mm512_mullo_epi16(kHi, _mm512_unpackhi_epi8(cb, zero))));
        Store512(d + 4 * x, _mm512_packus_epi16(lo, hi));
    }
    return x;
}

template <int AlphaIndex>
RB_TARGET_AVX512 inline int PremulRow8uAvx512(const std::uint8_t* s, std::uint8_t* d, int count)
{
    const __m512i zero = _mm512_setzero_si512();
    const __mmask64 alphaBytes = 0x1111111111111111ull << AlphaIndex;
    const __m512i spreadLo = SpreadSampleMask512<AlphaIndex, 0>(), spreadHi = SpreadSampleMask512<AlphaIndex, 1>();
    int x = 0;
    for (; x + 16 <= count; x += 16) {
        const __m512i v = Load512(s + 4 * x);
        const __m512i lo = Div255Avx512(_mm512_mullo_epi16(_mm512_unpacklo_epi8(v, zero), _mm512_shuffle_epi8(v, spreadLo)));
        const __m512i hi = Div255Avx512(_mm512_mullo_epi16(_mm512_unpackhi_epi8(v, zero), _mm512_shuffle_epi8(v, spreadHi)));
        const __m512i old = Load512(d + 4 * x);  // read after s: in place they are the same bytes
        Store512(d + 4 * x, _mm512_mask_blend_epi8(alphaBytes, _mm512_packus_epi16(lo, hi), old));
    }
    return x;
}

RB_TARGET_AVX512 inline int MixRow8uAvx512(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* d, int count,
                                           unsigned w1, unsigned w2)
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i k1 = _mm512_set1_epi16(static_cast<short>(w1)), k2 = _mm512_set1_epi16(static_cast<short>(w2));
    int i = 0;
    for (; i + 64 <= count; i += 64) {
        const __m512i va = Load512(a + i), vb = Load512(b + i);
        const __m512i lo = Div255Avx512(_mm512_adds_epu16(_mm512_mullo_epi16(_mm512_unpacklo_epi8(va, zero), k1),
                                                          _mm512_mullo_epi16(_mm512_unpacklo_epi8(vb, zero), k2)));
        const __m512i hi = Div255Avx512(_mm512_adds_epu16(_mm512_mullo_epi16(_mm512_unpackhi_epi8(va, zero), k1),
                                                          _mm512_mullo_epi16(_mm512_unpackhi_epi8(vb, zero), k2)));
        Store512(d + i, _mm512_packus_epi16(lo, hi));
    }
    return i;
}

// The widest kernels this processor runs; the rest of the row is left to the
// caller's plain loop. Counts are pixels, except for the mix (samples).
template <int AlphaIndex>
inline int OverRow8uBest(const std::uint8_t* s1, const std::uint8_t* s2, std::uint8_t* d, int count, bool premultiplied)
{
    int x = HasAvx512bw() ? OverRow8uAvx512<AlphaIndex>(s1, s2, d, count, premultiplied) : 0;
    if (HasAvx2())
        x += OverRow8uAvx2<AlphaIndex>(s1 + 4 * x, s2 + 4 * x, d + 4 * x, count - x, premultiplied);
    x += OverRow8u<AlphaIndex>(s1 + 4 * x, s2 + 4 * x, d + 4 * x, count - x, premultiplied);
    return x;
}

// Float OVER of one pixel per register, with the formulas and the order of
// operations of the plain loop, so results are bit for bit the same:
// premultiplied c = s1 + (1 - a1) s2 (which is also the alpha formula);
// otherwise c = a1 s1 + k s2 with k = (1 - a1) a2, and with both alphas read
// as 1 the same expression gives a1 * 1 + k * 1 = a1 + k for alpha.
template <int AlphaIndex>
inline int OverRowFloat(const float* s1, const float* s2, float* d, int count, bool premultiplied)
{
    constexpr int m = AlphaIndex | (AlphaIndex << 2) | (AlphaIndex << 4) | (AlphaIndex << 6);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 alphaLane = _mm_castsi128_ps(_mm_set_epi32(AlphaIndex == 3 ? -1 : 0, AlphaIndex == 2 ? -1 : 0,
                                                            AlphaIndex == 1 ? -1 : 0, AlphaIndex == 0 ? -1 : 0));
    int x = 0;
    for (; x < count; ++x) {
        const __m128 a = _mm_loadu_ps(s1 + 4 * x), b = _mm_loadu_ps(s2 + 4 * x);
        const __m128 a1 = _mm_shuffle_ps(a, a, m);
        const __m128 inv = _mm_sub_ps(one, a1);
        __m128 out;
        if (premultiplied) {
            out = _mm_add_ps(a, _mm_mul_ps(inv, b));
        } else {
            const __m128 k = _mm_mul_ps(inv, _mm_shuffle_ps(b, b, m));
            const __m128 ca = _mm_or_ps(_mm_and_ps(alphaLane, one), _mm_andnot_ps(alphaLane, a));
            const __m128 cb = _mm_or_ps(_mm_and_ps(alphaLane, one), _mm_andnot_ps(alphaLane, b));
            out = _mm_add_ps(_mm_mul_ps(a1, ca), _mm_mul_ps(k, cb));
        }
        _mm_storeu_ps(d + 4 * x, out);
    }
    return x;
}

// ---- Float rows with AVX2, and streaming stores ----------------------------
// A float frame of 1920x1080 is 33 MB: an operation over two of them and a
// third for its result does not fit any processor's cache, and an ordinary
// store reads each destination line in before overwriting it. Above this size
// of destination the float kernels write with streaming stores, which skip
// that read (the results are the same; only where they are cached differs).
constexpr std::size_t kStreamingStoreBytes = std::size_t(16) << 20;

inline bool StreamDestination(std::size_t destinationBytes) { return destinationBytes >= kStreamingStoreBytes; }

// Stores 8 floats; streaming ones where asked and the address allows
// (32-byte aligned).
RB_TARGET_AVX2 inline void StoreFloats(float* d, __m256 v, bool stream)
{
    if (stream)
        _mm256_stream_ps(d, v);
    else
        _mm256_storeu_ps(d, v);
}

// Whether a row may be written with streaming stores: asked for, and the
// row's start aligned for them (the rows of the image allocator are).
inline bool StreamRow(const float* d, bool stream) { return stream && reinterpret_cast<std::uintptr_t>(d) % 32 == 0; }

// d = a w1 + b w2, limited to at most 1 when Limit; the plain loop's
// arithmetic (two products, one sum, no fused multiply-add) and its limit
// (v > 1 ? 1 : v, which keeps a NaN: minps returns its second operand for a
// NaN). Samples, 8 at a time.
template <bool Limit>
RB_TARGET_AVX2 inline int MixRowFloatAvx2(const float* a, const float* b, float* d, int count, float w1, float w2, bool stream)
{
    const __m256 k1 = _mm256_set1_ps(w1), k2 = _mm256_set1_ps(w2), one = _mm256_set1_ps(1.0f);
    stream = StreamRow(d, stream);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256 v = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(a + i), k1), _mm256_mul_ps(_mm256_loadu_ps(b + i), k2));
        if (Limit)
            v = _mm256_min_ps(one, v);
        StoreFloats(d + i, v, stream);
    }
    if (stream)
        _mm_sfence();
    return i;
}

// Float OVER two pixels per register, with the formulas and order of
// operations of OverRowFloat below (and of the plain loop).
template <int AlphaIndex>
RB_TARGET_AVX2 inline int OverRowFloatAvx2(const float* s1, const float* s2, float* d, int count, bool premultiplied, bool stream)
{
    constexpr int m = AlphaIndex * 0x55;
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 alphaLane = _mm256_castsi256_ps(_mm256_setr_epi32(
        AlphaIndex == 0 ? -1 : 0, AlphaIndex == 1 ? -1 : 0, AlphaIndex == 2 ? -1 : 0, AlphaIndex == 3 ? -1 : 0,
        AlphaIndex == 0 ? -1 : 0, AlphaIndex == 1 ? -1 : 0, AlphaIndex == 2 ? -1 : 0, AlphaIndex == 3 ? -1 : 0));
    stream = StreamRow(d, stream);
    int x = 0;
    for (; x + 2 <= count; x += 2) {
        const __m256 a = _mm256_loadu_ps(s1 + 4 * x), b = _mm256_loadu_ps(s2 + 4 * x);
        const __m256 a1 = _mm256_permute_ps(a, m);
        const __m256 inv = _mm256_sub_ps(one, a1);
        __m256 out;
        if (premultiplied) {
            out = _mm256_add_ps(a, _mm256_mul_ps(inv, b));
        } else {
            const __m256 k = _mm256_mul_ps(inv, _mm256_permute_ps(b, m));
            out = _mm256_add_ps(_mm256_mul_ps(a1, _mm256_blendv_ps(a, one, alphaLane)),
                                _mm256_mul_ps(k, _mm256_blendv_ps(b, one, alphaLane)));
        }
        StoreFloats(d + 4 * x, out, stream);
    }
    if (stream)
        _mm_sfence();
    return x;
}

// The widest float OVER kernel; stream as StreamDestination says for the
// whole destination.
template <int AlphaIndex>
inline int OverRowFloatBest(const float* s1, const float* s2, float* d, int count, bool premultiplied, bool stream)
{
    int x = HasAvx2() ? OverRowFloatAvx2<AlphaIndex>(s1, s2, d, count, premultiplied, stream) : 0;
    x += OverRowFloat<AlphaIndex>(s1 + 4 * x, s2 + 4 * x, d + 4 * x, count - x, premultiplied);
    return x;
}

// Colour samples times alpha / 255 (truncated); alpha is not written.
template <int AlphaIndex>
inline int PremulRow8u(const std::uint8_t* s, std::uint8_t* d, int count)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaBytes = _mm_set1_epi32(static_cast<int>(0xFFu << (8 * AlphaIndex)));
    int x = 0;
    for (; x + 4 <= count; x += 4) {
        const __m128i v = Load(s + 4 * x);
        const __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
        const __m128i rlo = Div255(_mm_mullo_epi16(lo, Broadcast<AlphaIndex>(lo)));
        const __m128i rhi = Div255(_mm_mullo_epi16(hi, Broadcast<AlphaIndex>(hi)));
        const __m128i product = _mm_packus_epi16(rlo, rhi);
        const __m128i old = Load(d + 4 * x);  // read after s: in place they are the same bytes
        Store(d + 4 * x, Select(alphaBytes, old, product));
    }
    return x;
}

template <int AlphaIndex>
inline int PremulRow8uBest(const std::uint8_t* s, std::uint8_t* d, int count)
{
    int x = HasAvx512bw() ? PremulRow8uAvx512<AlphaIndex>(s, d, count) : 0;
    if (HasAvx2())
        x += PremulRow8uAvx2<AlphaIndex>(s + 4 * x, d + 4 * x, count - x);
    x += PremulRow8u<AlphaIndex>(s + 4 * x, d + 4 * x, count - x);
    return x;
}

// d = min(255, (a w1 + b w2) / 255) with truncation, byte weights w1, w2.
// a w1 + b w2 is summed with 16-bit saturation: a sum of 65535 or more gives
// at least 257 and so 255 after the limit, as the exact sum would.
inline int MixRow8u(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* d, int count, unsigned w1, unsigned w2)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i k1 = _mm_set1_epi16(static_cast<short>(w1)), k2 = _mm_set1_epi16(static_cast<short>(w2));
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i va = Load(a + i), vb = Load(b + i);
        const __m128i lo = Div255(_mm_adds_epu16(_mm_mullo_epi16(_mm_unpacklo_epi8(va, zero), k1),
                                                 _mm_mullo_epi16(_mm_unpacklo_epi8(vb, zero), k2)));
        const __m128i hi = Div255(_mm_adds_epu16(_mm_mullo_epi16(_mm_unpackhi_epi8(va, zero), k1),
                                                 _mm_mullo_epi16(_mm_unpackhi_epi8(vb, zero), k2)));
        Store(d + i, _mm_packus_epi16(lo, hi));
    }
    return i;
}

inline int MixRow8uBest(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* d, int count, unsigned w1, unsigned w2)
{
    int i = HasAvx512bw() ? MixRow8uAvx512(a, b, d, count, w1, w2) : 0;
    if (HasAvx2())
        i += MixRow8uAvx2(a + i, b + i, d + i, count - i, w1, w2);
    i += MixRow8u(a + i, b + i, d + i, count - i, w1, w2);
    return i;
}

// Floats to bytes: v = (x - offset) * scale limited to [0, 255] (NaN gives
// 0), then v + 0.5 truncated, 16 at a time; Reverse mirrors the four samples
// of each pixel. With offset 0 and scale 255 this is the unit-range rule
// (above 1 gives 255, below 0 gives 0, else x * 255 + 0.5 truncated).
template <bool Reverse>
inline int FloatsToBytesRow(const float* s, std::uint8_t* d, int count, float offset, float scale)
{
    const __m128 lo = _mm_setzero_ps(), top = _mm_set1_ps(255.0f);
    const __m128 k = _mm_set1_ps(scale), o = _mm_set1_ps(offset), half = _mm_set1_ps(0.5f);
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        __m128i q[4];
        for (int j = 0; j < 4; ++j) {
            __m128 v = _mm_loadu_ps(s + i + 4 * j);
            if (Reverse)
                v = _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3));
            // maxps returns its second operand when the first is NaN.
            v = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_sub_ps(v, o), k), lo), top);
            q[j] = _mm_cvttps_epi32(_mm_add_ps(v, half));
        }
        Store(d + i, _mm_packus_epi16(_mm_packs_epi32(q[0], q[1]), _mm_packs_epi32(q[2], q[3])));
    }
    return i;
}

// Bytes times k to floats, 16 at a time; Reverse mirrors each pixel's samples.
template <bool Reverse>
inline int BytesToFloatsRow(const std::uint8_t* s, float* d, int count, float offset, float k)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128 kk = _mm_set1_ps(k), o = _mm_set1_ps(offset);
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i v = Load(s + i);
        const __m128i w[2] = {_mm_unpacklo_epi8(v, zero), _mm_unpackhi_epi8(v, zero)};
        for (int j = 0; j < 4; ++j) {
            const __m128i ints = (j & 1) ? _mm_unpackhi_epi16(w[j >> 1], zero) : _mm_unpacklo_epi16(w[j >> 1], zero);
            __m128 f = _mm_add_ps(o, _mm_mul_ps(_mm_cvtepi32_ps(ints), kk));
            if (Reverse)
                f = _mm_shuffle_ps(f, f, _MM_SHUFFLE(0, 1, 2, 3));
            _mm_storeu_ps(d + i + 4 * j, f);
        }
    }
    return i;
}

// Each 4-byte pixel's bytes in reverse order, 4 pixels at a time.
inline int ReverseRow8u(const std::uint8_t* s, std::uint8_t* d, int pixels)
{
    int x = 0;
    for (; x + 4 <= pixels; x += 4) {
        __m128i v = Load(s + 4 * x);
        v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));  // swap the bytes of each 16-bit half
        v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1));
        Store(d + 4 * x, v);
    }
    return x;
}

// The bytes of `mask` (a 32-bit pattern repeated per pixel) taken from s, the
// others kept in d, 4 pixels at a time.
inline int MergeRow8u(const std::uint8_t* s, std::uint8_t* d, int pixels, std::uint32_t mask)
{
    const __m128i m = _mm_set1_epi32(static_cast<int>(mask));
    int x = 0;
    for (; x + 4 <= pixels; x += 4)
        Store(d + 4 * x, Select(m, Load(s + 4 * x), Load(d + 4 * x)));
    return x;
}

#endif  // RB_HAVE_SSE2

}  // namespace ipp_standin
