// A smooth curve on [0, 1] held as 64 polynomials of degree 5, four to an
// octave over [2^-16, 1), so that a power with an exponent below 1 keeps its
// relative accuracy near 0. Built once per render from the curve in double
// precision; sixteen values (AVX-512) or eight (AVX2 with FMA) are then
// evaluated with a few permutes or loads and five multiply-adds instead of a
// sine and a power, the same multiply-adds as the scalar Evaluate, so every
// width gives the same bits. Used by the float workers of
// Color Mender and Tone Wash, whose per-channel curves are functions of one
// value in [0, 1]; for their powers with exponents from 1/8 to 2 (which
// every parameter value stays within) the fit holds a few units of 1e-7.
#pragma once

#include "Platform/ipp/ippi_simd.h"

#include <cstdint>

class UnitCurve {
public:
    static constexpr int kSegments = 64;
    static constexpr int kDegree = 5;

    // Power exponents within which the fit of the effects' curves holds.
    static bool Fits(float gamma) { return gamma >= 0.125f && gamma <= 2.0f; }

    // Fits curve(x), x in [0, 1], by interpolation at Chebyshev points of
    // each segment; the values at 0 and 1 are kept exactly.
    template <class Curve>
    void Fit(Curve&& curve)
    {
        for (int s = 0; s < kSegments; ++s) {
            double values[kDegree + 1];
            for (int k = 0; k <= kDegree; ++k)
                values[k] = curve(SegmentPoint(s, Node(k)));
            SetSegment(s, values);
        }
        m_fAtZero = static_cast<float>(curve(0.0));
        m_fAtOne = static_cast<float>(curve(1.0));
    }

    // The values answered at exactly 0 and 1: the caller's own single
    // precision formula there, where a power below 1 magnifies the last
    // digits of the curve in double precision.
    void SetEnds(float atZero, float atOne)
    {
        m_fAtZero = atZero;
        m_fAtOne = atOne;
    }

    // The fitted value, or false for x outside the segments (0 and 1 are
    // answered exactly): what the vector evaluation leaves to the caller.
    bool Evaluate(float x, float* out) const;

#if RB_HAVE_SSE2
    // Sixteen values; lanes the fit does not cover (below 2^-16 but 0,
    // above 1, negative, NaN) are set in *outside for the caller's formula.
    __attribute__((target("avx512f"), always_inline)) inline __m512 Evaluate16(__m512 x, __mmask16* outside) const
    {
        const __m512i bits = _mm512_castps_si512(x);
        // Exponent and the top two mantissa bits: four segments an octave.
        const __m512i index = _mm512_sub_epi32(_mm512_srli_epi32(bits, 21), _mm512_set1_epi32(kFirstOctave << 2));
        const __mmask16 covered = _mm512_cmplt_epu32_mask(index, _mm512_set1_epi32(kSegments));
        const __mmask16 upper = _mm512_test_epi32_mask(index, _mm512_set1_epi32(32));
        // The rest of the mantissa as -1..1 across the segment.
        const __m512 u = _mm512_fmadd_ps(_mm512_cvtepi32_ps(_mm512_and_si512(bits, _mm512_set1_epi32(0x1FFFFF))),
                                         _mm512_set1_ps(1.0f / 1048576.0f), _mm512_set1_ps(-1.0f));
        __m512 sum = Coefficient(kDegree, index, upper);
        for (int k = kDegree - 1; k >= 0; --k)
            sum = _mm512_fmadd_ps(sum, u, Coefficient(k, index, upper));
        const __mmask16 zero = _mm512_cmp_ps_mask(x, _mm512_setzero_ps(), _CMP_EQ_OQ);
        const __mmask16 one = _mm512_cmp_ps_mask(x, _mm512_set1_ps(1.0f), _CMP_EQ_OQ);
        sum = _mm512_mask_blend_ps(zero, sum, _mm512_set1_ps(m_fAtZero));
        sum = _mm512_mask_blend_ps(one, sum, _mm512_set1_ps(m_fAtOne));
        *outside = static_cast<__mmask16>(~(covered | zero | one));
        return sum;
    }
    // The same, with exact(x) computing the lanes the fit does not cover.
    template <class Exact>
    __attribute__((target("avx512f"), always_inline)) inline __m512 Evaluate16(__m512 x, Exact&& exact) const
    {
        __mmask16 outside;
        __m512 v = Evaluate16(x, &outside);
        if (__builtin_expect(outside != 0, 0)) {
            alignas(64) float in[16], out[16];
            _mm512_store_ps(in, x);
            _mm512_store_ps(out, v);
            Outside(in, out, 16, outside, exact);
            v = _mm512_load_ps(out);
        }
        return v;
    }

    // Eight values, as Evaluate16; bit i of *outside set for lane i.
    __attribute__((target("avx2,fma"), always_inline)) inline __m256 Evaluate8(__m256 x, int* outside) const
    {
        const __m256i bits = _mm256_castps_si256(x);
        const __m256i index = _mm256_sub_epi32(_mm256_srli_epi32(bits, 21), _mm256_set1_epi32(kFirstOctave << 2));
        // index <= 63 taken as unsigned.
        const __m256i covered =
            _mm256_cmpeq_epi32(_mm256_min_epu32(index, _mm256_set1_epi32(kSegments - 1)), index);
        const __m256 u = _mm256_fmadd_ps(_mm256_cvtepi32_ps(_mm256_and_si256(bits, _mm256_set1_epi32(0x1FFFFF))),
                                         _mm256_set1_ps(1.0f / 1048576.0f), _mm256_set1_ps(-1.0f));
        __m256 c[kDegree + 1];
        Coefficients8(_mm256_and_si256(index, _mm256_set1_epi32(kSegments - 1)), c);
        __m256 sum = c[kDegree];
        for (int k = kDegree - 1; k >= 0; --k)
            sum = _mm256_fmadd_ps(sum, u, c[k]);
        const __m256 zero = _mm256_cmp_ps(x, _mm256_setzero_ps(), _CMP_EQ_OQ);
        const __m256 one = _mm256_cmp_ps(x, _mm256_set1_ps(1.0f), _CMP_EQ_OQ);
        sum = _mm256_blendv_ps(sum, _mm256_set1_ps(m_fAtZero), zero);
        sum = _mm256_blendv_ps(sum, _mm256_set1_ps(m_fAtOne), one);
        const __m256 answered = _mm256_or_ps(_mm256_castsi256_ps(covered), _mm256_or_ps(zero, one));
        *outside = ~_mm256_movemask_ps(answered) & 0xFF;
        return sum;
    }
    template <class Exact>
    __attribute__((target("avx2,fma"), always_inline)) inline __m256 Evaluate8(__m256 x, Exact&& exact) const
    {
        int outside;
        __m256 v = Evaluate8(x, &outside);
        if (__builtin_expect(outside != 0, 0)) {
            alignas(32) float in[8], out[8];
            _mm256_store_ps(in, x);
            _mm256_store_ps(out, v);
            Outside(in, out, 8, outside, exact);
            v = _mm256_load_ps(out);
        }
        return v;
    }
#endif

private:
    // The lanes of `outside` (bit i for lane i of n) from exact(): rare, and
    // kept out of the loops.
    template <class Exact>
    __attribute__((noinline, cold)) static void Outside(float const* in, float* out, int n, unsigned outside, Exact& exact)
    {
        for (int i = 0; i < n; ++i)
            if (outside & (1u << i))
                out[i] = exact(in[i]);
    }

    // 2^-16 is the first octave's start: its biased exponent.
    static constexpr int kFirstOctave = 127 - 16;

    static double Node(int k);
    static double SegmentPoint(int segment, double u);
    void SetSegment(int segment, double const (&values)[kDegree + 1]);

#if RB_HAVE_SSE2
    __attribute__((target("avx512f"), always_inline)) inline __m512 Coefficient(int k, __m512i index,
                                                                                __mmask16 upper) const
    {
        float const* c = m_Coefficients[k];
        const __m512 low = _mm512_permutex2var_ps(_mm512_loadu_ps(c), index, _mm512_loadu_ps(c + 16));
        const __m512 high = _mm512_permutex2var_ps(_mm512_loadu_ps(c + 32), index, _mm512_loadu_ps(c + 48));
        return _mm512_mask_blend_ps(upper, low, high);
    }

    // c[k] = coefficient k of each lane's segment (index 0..63). Without a
    // permute over 64 entries, each lane loads its segment's row and the
    // rows are transposed within each 128-bit half (lanes 0-3 low, 4-7
    // high). The rows' byte offsets leave the register two at a time.
    __attribute__((target("avx2,fma"), always_inline)) inline void Coefficients8(__m256i index,
                                                                                 __m256 (&c)[kDegree + 1]) const
    {
        static_assert(sizeof(m_BySegment[0]) == 32, "rows of 32 bytes");
        const __m256i offsets = _mm256_slli_epi32(index, 5);
        const __m128i low = _mm256_castsi256_si128(offsets), high = _mm256_extracti128_si256(offsets, 1);
        const std::uint64_t pairs[4] = {static_cast<std::uint64_t>(_mm_cvtsi128_si64(low)),
                                        static_cast<std::uint64_t>(_mm_extract_epi64(low, 1)),
                                        static_cast<std::uint64_t>(_mm_cvtsi128_si64(high)),
                                        static_cast<std::uint64_t>(_mm_extract_epi64(high, 1))};
        const char* base = reinterpret_cast<const char*>(m_BySegment);
        float const* row[8];
        for (int i = 0; i < 4; ++i) {
            row[2 * i] = reinterpret_cast<float const*>(base + static_cast<std::uint32_t>(pairs[i]));
            row[2 * i + 1] = reinterpret_cast<float const*>(base + (pairs[i] >> 32));
        }
        // Rows i and i + 4 side by side: coefficients 0-3 in r, 4 and 5 in q.
        __m256 r[4], q[4];
        for (int i = 0; i < 4; ++i) {
            const __m256 a = _mm256_load_ps(row[i]), b = _mm256_load_ps(row[i + 4]);
            r[i] = _mm256_permute2f128_ps(a, b, 0x20);
            q[i] = _mm256_permute2f128_ps(a, b, 0x31);
        }
        const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
        const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
        c[0] = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0));
        c[1] = _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2));
        c[2] = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0));
        c[3] = _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2));
        const __m256 u0 = _mm256_unpacklo_ps(q[0], q[1]), u2 = _mm256_unpacklo_ps(q[2], q[3]);
        c[4] = _mm256_shuffle_ps(u0, u2, _MM_SHUFFLE(1, 0, 1, 0));
        c[5] = _mm256_shuffle_ps(u0, u2, _MM_SHUFFLE(3, 2, 3, 2));
    }
#endif

    // Power-basis coefficients in u, by degree, one entry per segment; and
    // the same by segment, padded to eight.
    alignas(64) float m_Coefficients[kDegree + 1][kSegments] = {};
    alignas(32) float m_BySegment[kSegments][8] = {};
    float m_fAtZero = 0.0f;
    float m_fAtOne = 0.0f;
};
