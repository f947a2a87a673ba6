// A smooth curve on [0, 1] held as 64 polynomials of degree 5, four to an
// octave over [2^-16, 1), so that a power with an exponent below 1 keeps its
// relative accuracy near 0. Built once per render from the curve in double
// precision; sixteen values are then evaluated with a few permutes and five
// multiply-adds instead of a sine and a power. Used by the float workers of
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
        if (outside) {
            alignas(64) float in[16], out[16];
            _mm512_store_ps(in, x);
            _mm512_store_ps(out, v);
            for (int i = 0; i < 16; ++i)
                if (outside & (1u << i))
                    out[i] = exact(in[i]);
            v = _mm512_load_ps(out);
        }
        return v;
    }
#endif

private:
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
#endif

    // Power-basis coefficients in u, by degree, one entry per segment.
    alignas(64) float m_Coefficients[kDegree + 1][kSegments] = {};
    float m_fAtZero = 0.0f;
    float m_fAtOne = 0.0f;
};
