/*
 * Computes the tent blur's float passes as running sums of doubles, eight to a register. A caller
 * asks Available first; then StepBlock carries the column sums down a block of rows, while
 * ExtendPair lays two rows side by side for TentPair to slide along. StepBlock's sums live in the
 * caller's arrays between calls, so blocks must follow one another down the frame. Where
 * RB_HAVE_SSE2 is off, stubs that do no work take their place.
 */
#include "Processors/BlurFloatKernels.h"

#include "Platform/ipp/ippi_simd.h"

namespace Processors {
namespace BlurFloatKernels {

#if RB_HAVE_SSE2

// Turns AVX-512F on function by function, so Available itself is compiled without it and can run
// before the processor is known to have it.
#define RB_TARGET_AVX512F __attribute__((target("avx512f")))

bool Available() { return ipp_standin::HasAvx512f() && !ippStandInPlainKernelsForced(); }

namespace {

#define RB_INLINE_AVX512F __attribute__((target("avx512f"), always_inline)) inline

// The masked conversions: the unmasked ones trip -Wuninitialized in GCC 12's
// header.
RB_INLINE_AVX512F __m512d Widen(__m256 v) { return _mm512_maskz_cvtps_pd(0xFF, v); }
RB_INLINE_AVX512F __m256 Narrow(__m512d v) { return _mm512_maskz_cvtpd_ps(0xFF, v); }

RB_INLINE_AVX512F __m512d DoublesAt(const float* p) { return Widen(_mm256_loadu_ps(p)); }

// Column ca of row a and cb of row b as eight doubles.
RB_INLINE_AVX512F __m512d PairAt(const float* a, int ca, const float* b, int cb, bool reverse)
{
    // Each load takes exactly one pixel of four floats, so the last column of a row can be read
    // without touching what follows it.
    __m128 pa = _mm_loadu_ps(a + static_cast<std::ptrdiff_t>(ca) * 4);
    __m128 pb = _mm_loadu_ps(b + static_cast<std::ptrdiff_t>(cb) * 4);
    if (reverse) {
        pa = _mm_shuffle_ps(pa, pa, _MM_SHUFFLE(0, 1, 2, 3));
        pb = _mm_shuffle_ps(pb, pb, _MM_SHUFFLE(0, 1, 2, 3));
    }
    return Widen(_mm256_insertf128_ps(_mm256_castps128_ps256(pa), pb, 1));
}

RB_INLINE_AVX512F __m512d Position(const double* e, int t) { return _mm512_loadu_pd(e + static_cast<std::ptrdiff_t>(t) * 8); }

// The mask wraps k: position 512 reuses the slot of position 0.
RB_INLINE_AVX512F double* Kept(double* history, int k) { return history + static_cast<std::ptrdiff_t>(k & (kHistory - 1)) * 8; }

}  // namespace

RB_TARGET_AVX512F int StepBlock(const float* const* in, const float* const* out, const float* const* lagIn,
                                const float* const* lagOut, float* const* d, int rows, double* s1, double* l1, double* s2,
                                int len, double scale, bool* unsafe)
{
    const __m512d k = _mm512_set1_pd(scale);
    const __m512 limit = _mm512_set1_ps(1048576.0f);
    __mmask16 bad = 0;
    int i = 0;
    for (; i + 16 <= len; i += 16) {
        __m512d a[2], c[2], t[2];
        for (int h = 0; h < 2; ++h) {
            a[h] = _mm512_loadu_pd(s1 + i + 8 * h);
            c[h] = _mm512_loadu_pd(l1 + i + 8 * h);
            t[h] = _mm512_loadu_pd(s2 + i + 8 * h);
        }
        for (int r = 0; r < rows; ++r) {
            const float* pin = in[r] + i;
            const float* pout = out[r] + i;
            const float* plagIn = lagIn[r] + i;
            const float* plagOut = lagOut[r] + i;
            float* pd = d[r] + i;
            // A magnitude above 2^20, an infinity or a NaN (unordered).
            bad = static_cast<__mmask16>(bad | _mm512_cmp_ps_mask(_mm512_abs_ps(_mm512_loadu_ps(pin)), limit, _CMP_NLE_UQ));
            for (int h = 0; h < 2; ++h) {
                // The quotient goes out before the sums move, so d[r] gets the tent as it stood on
                // entering the row. The tent then gains the new leading box and loses the old
                // lagging one, which is why c moves last.
                _mm256_storeu_ps(pd + 8 * h, Narrow(_mm512_mul_pd(t[h], k)));
                const __m512d lead = _mm512_add_pd(a[h], _mm512_sub_pd(DoublesAt(pin + 8 * h), DoublesAt(pout + 8 * h)));
                t[h] = _mm512_add_pd(t[h], _mm512_sub_pd(lead, c[h]));
                a[h] = lead;
                c[h] = _mm512_add_pd(c[h], _mm512_sub_pd(DoublesAt(plagIn + 8 * h), DoublesAt(plagOut + 8 * h)));
            }
        }
        for (int h = 0; h < 2; ++h) {
            _mm512_storeu_pd(s1 + i + 8 * h, a[h]);
            _mm512_storeu_pd(l1 + i + 8 * h, c[h]);
            _mm512_storeu_pd(s2 + i + 8 * h, t[h]);
        }
    }
    // A bad sample does not stop the block, so the sums stored above may already be spoilt. The
    // flag is raised here but not cleared, so one variable can gather several calls.
    if (bad)
        *unsafe = true;
    // For len 37 this is 32, leaving five columns; below 16 it is 0 and no sum has been touched.
    return i;
}

RB_TARGET_AVX512F void ExtendPair(const float* a, const float* b, int lo, int hi, int base, int positions, int t0, int t1,
                                  bool reverse, double* e)
{
    const __m512d left = PairAt(a, lo, b, lo, reverse), right = PairAt(a, hi, b, hi, reverse);
    int t = 0;
    for (; t < t0; ++t)
        _mm512_storeu_pd(e + static_cast<std::ptrdiff_t>(t) * 8, left);
    // Needs t1 <= positions, since this loop does not test positions itself.
    for (; t < t1; ++t)
        _mm512_storeu_pd(e + static_cast<std::ptrdiff_t>(t) * 8, PairAt(a, base + t, b, base + t, reverse));
    for (; t < positions; ++t)
        _mm512_storeu_pd(e + static_cast<std::ptrdiff_t>(t) * 8, right);
}

RB_TARGET_AVX512F void TentPair(const double* e, int w, int n, double scale, float* outA, float* outB, double* history)
{
    // For n = 5, m1 is 3 and lag is 2: three boxes of three positions, each one further on, add up
    // to the weights 1 2 3 2 1. For n = 4, two-wide boxes give 1 2 2 1.
    const int m1 = (n + 1) / 2, lag = n - m1;
    // The leading box after k slides is kept at position k: the lagging
    // box, slid by the same differences from the same start, is exactly it.
    __m512d box = _mm512_setzero_pd();
    for (int t = 0; t < m1; ++t)
        box = _mm512_add_pd(box, Position(e, t));
    _mm512_storeu_pd(Kept(history, 0), box);
    __m512d tent = box;
    for (int u = m1; u < n; ++u) {
        box = _mm512_add_pd(box, _mm512_sub_pd(Position(e, u), Position(e, u - m1)));
        tent = _mm512_add_pd(tent, box);
        _mm512_storeu_pd(Kept(history, u - m1 + 1), box);
    }
    const __m512d k = _mm512_set1_pd(scale);
    // Each turn writes pixel x and then slides on, the last turn included, so e must hold w + n
    // positions.
    for (int x = 0; x < w; ++x) {
        const __m256 q = Narrow(_mm512_mul_pd(tent, k));
        _mm_storeu_ps(outA + static_cast<std::ptrdiff_t>(x) * 4, _mm256_castps256_ps128(q));
        _mm_storeu_ps(outB + static_cast<std::ptrdiff_t>(x) * 4, _mm256_extractf128_ps(q, 1));
        box = _mm512_add_pd(box, _mm512_sub_pd(Position(e, x + n), Position(e, x + n - m1)));
        _mm512_storeu_pd(Kept(history, lag + x + 1), box);
        // Slot x holds the box that started at position x, which is the lagging box to drop.
        tent = _mm512_add_pd(tent, _mm512_sub_pd(box, _mm512_loadu_pd(Kept(history, x))));
    }
}

#else

bool Available() { return false; }
int StepBlock(const float* const*, const float* const*, const float* const*, const float* const*, float* const*, int,
              double*, double*, double*, int, double, bool*)
{
    // No columns done, so the caller's own loop covers them all.
    return 0;
}
// These two write nothing, so their outputs mean something only where Available returned true.
void ExtendPair(const float*, const float*, int, int, int, int, int, int, bool, double*) {}
void TentPair(const double*, int, int, double, float*, float*, double*) {}

#endif

}  // namespace BlurFloatKernels
}  // namespace Processors
