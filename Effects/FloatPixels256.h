// Eight float pixels of four samples as four AVX2 registers of one sample
// each, for the float workers of Color Mender and Tone Wash, and the luma
// both weigh their saturation with: FloatPixels512 at half the width, with
// the same operations, so that both widths give the same bits.
#pragma once

#include "Platform/ipp/ippi_simd.h"

#if RB_HAVE_SSE2

namespace FloatPixels256 {

#define RB_INLINE_AVX2 __attribute__((target("avx2"), always_inline)) inline

// A 4 x 4 transpose within each 128-bit lane; it undoes itself. Register i
// holds sample i of pixels 0, 2, 4, 6 in its low lane and of 1, 3, 5, 7 in
// its high one.
RB_INLINE_AVX2 void Transpose4(__m256& r0, __m256& r1, __m256& r2, __m256& r3)
{
    const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpackhi_ps(r0, r1);
    const __m256 t2 = _mm256_unpacklo_ps(r2, r3), t3 = _mm256_unpackhi_ps(r2, r3);
    r0 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
    r1 = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
    r2 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
    r3 = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
}

// v[i] = sample i (memory order) of the eight pixels at p.
RB_INLINE_AVX2 void Load(const float* p, __m256 (&v)[4])
{
    for (int i = 0; i < 4; ++i)
        v[i] = _mm256_loadu_ps(p + 8 * i);
    Transpose4(v[0], v[1], v[2], v[3]);
}

RB_INLINE_AVX2 void Store(float* p, __m256 (&v)[4])
{
    Transpose4(v[0], v[1], v[2], v[3]);
    for (int i = 0; i < 4; ++i)
        _mm256_storeu_ps(p + 8 * i, v[i]);
}

// (0.298 R + 0.586 G + 0.113 B) e, each product and sum rounded in that
// order, as the plain loops compute it (callers keep the compiler from
// fusing them: fp-contract off).
RB_INLINE_AVX2 __m256 WeightedLuma(__m256 r, __m256 g, __m256 b, float e)
{
    const __m256 sum = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(r, _mm256_set1_ps(0.298f)), _mm256_mul_ps(g, _mm256_set1_ps(0.586f))),
                                     _mm256_mul_ps(b, _mm256_set1_ps(0.113f)));
    return _mm256_mul_ps(sum, _mm256_set1_ps(e));
}

#undef RB_INLINE_AVX2

}  // namespace FloatPixels256

#endif  // RB_HAVE_SSE2
