// Sixteen float pixels of four samples as four AVX-512 registers of one
// sample each, for the float workers of Color Mender and Tone Wash, and the
// luma both weigh their saturation with.
#pragma once

#include "Platform/ipp/ippi_simd.h"

#if RB_HAVE_SSE2

// GCC 12's own AVX-512 headers trip its uninitialised-value warning
// (_mm512_undefined_* placeholders).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

namespace FloatPixels512 {

#define RB_INLINE_AVX512F __attribute__((target("avx512f"), always_inline)) inline

// A 4 x 4 transpose within each 128-bit lane; it undoes itself. Register i
// holds sample i of pixels 0, 4, 8, 12 | 1, 5, 9, 13 | ... in its lanes.
RB_INLINE_AVX512F void Transpose4(__m512& r0, __m512& r1, __m512& r2, __m512& r3)
{
    const __m512 t0 = _mm512_unpacklo_ps(r0, r1), t1 = _mm512_unpackhi_ps(r0, r1);
    const __m512 t2 = _mm512_unpacklo_ps(r2, r3), t3 = _mm512_unpackhi_ps(r2, r3);
    r0 = _mm512_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    r1 = _mm512_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    r2 = _mm512_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    r3 = _mm512_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
}

// v[i] = sample i (memory order) of the sixteen pixels at p.
RB_INLINE_AVX512F void Load(const float* p, __m512 (&v)[4])
{
    for (int i = 0; i < 4; ++i)
        v[i] = _mm512_loadu_ps(p + 16 * i);
    Transpose4(v[0], v[1], v[2], v[3]);
}

RB_INLINE_AVX512F void Store(float* p, __m512 (&v)[4])
{
    Transpose4(v[0], v[1], v[2], v[3]);
    for (int i = 0; i < 4; ++i)
        _mm512_storeu_ps(p + 16 * i, v[i]);
}

// (0.298 R + 0.586 G + 0.113 B) e, each product and sum rounded in that
// order, as the plain loops compute it.
RB_INLINE_AVX512F __m512 WeightedLuma(__m512 r, __m512 g, __m512 b, float e)
{
    const __m512 sum = _mm512_add_ps(_mm512_add_ps(_mm512_mul_ps(r, _mm512_set1_ps(0.298f)), _mm512_mul_ps(g, _mm512_set1_ps(0.586f))),
                                     _mm512_mul_ps(b, _mm512_set1_ps(0.113f)));
    return _mm512_mul_ps(sum, _mm512_set1_ps(e));
}

#undef RB_INLINE_AVX512F

}  // namespace FloatPixels512

#pragma GCC diagnostic pop

#endif  // RB_HAVE_SSE2
