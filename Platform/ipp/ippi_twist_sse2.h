// SSE2 row kernel of the byte colour twist (not part of the primitives'
// interface). Its plain twin is the loop in ippi_twist.cpp; both evaluate
// ((m0 * s0 + m1 * s1) + m2 * s2) + m3 in single precision and round as
// RoundToByte does, so they give the same bytes.
#pragma once

#include "Platform/ipp/ippi_simd.h"

#if RB_HAVE_SSE2

namespace ipp_standin {

// Columns of the twist as vectors over the output samples: column k holds
// (m[0][k], m[1][k], m[2][k], 0).
struct TwistColumns {
    __m128 c0, c1, c2, c3;
};

inline TwistColumns TwistColumnsOf(const float m[3][4])
{
    return {_mm_setr_ps(m[0][0], m[1][0], m[2][0], 0.0f), _mm_setr_ps(m[0][1], m[1][1], m[2][1], 0.0f),
            _mm_setr_ps(m[0][2], m[1][2], m[2][2], 0.0f), _mm_setr_ps(m[0][3], m[1][3], m[2][3], 0.0f)};
}

// One pixel (four 32-bit lanes) through the twist, rounded and saturated.
inline __m128i TwistPixelSse2(__m128i pixel, TwistColumns const& t)
{
    const __m128 p = _mm_cvtepi32_ps(pixel);
    __m128 v = _mm_mul_ps(_mm_shuffle_ps(p, p, 0x00), t.c0);
    v = _mm_add_ps(v, _mm_mul_ps(_mm_shuffle_ps(p, p, 0x55), t.c1));
    v = _mm_add_ps(v, _mm_mul_ps(_mm_shuffle_ps(p, p, 0xAA), t.c2));
    v = _mm_add_ps(v, t.c3);
    // max(v, 0) gives 0 for NaN: maxps returns its second operand then.
    v = _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(255.0f));
    return _mm_cvttps_epi32(_mm_add_ps(v, _mm_set1_ps(0.5f)));
}

// Four pixels at a time; returns how many pixels were done. The destination's
// fourth bytes are read and written back unchanged.
inline int TwistRow8uSse2(const std::uint8_t* src, std::uint8_t* dst, int width, const float m[3][4])
{
    const TwistColumns t = TwistColumnsOf(m);
    const __m128i zero = _mm_setzero_si128();
    const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        const __m128i in = Load(src + 4 * x);
        const __m128i lo = _mm_unpacklo_epi8(in, zero), hi = _mm_unpackhi_epi8(in, zero);
        const __m128i p0 = TwistPixelSse2(_mm_unpacklo_epi16(lo, zero), t);
        const __m128i p1 = TwistPixelSse2(_mm_unpackhi_epi16(lo, zero), t);
        const __m128i p2 = TwistPixelSse2(_mm_unpacklo_epi16(hi, zero), t);
        const __m128i p3 = TwistPixelSse2(_mm_unpackhi_epi16(hi, zero), t);
        const __m128i out = _mm_packus_epi16(_mm_packs_epi32(p0, p1), _mm_packs_epi32(p2, p3));
        Store(dst + 4 * x, Select(keep, Load(dst + 4 * x), out));
    }
    return x;
}

}  // namespace ipp_standin

#endif
