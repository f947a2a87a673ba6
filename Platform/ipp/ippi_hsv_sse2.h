// SSE2 row kernels of the HSV model, shared by the byte HSV primitives and
// the image operations' own loops (not part of the primitives' interface).
// Their plain twins are the model's functions in ippi_hsv_model.h applied
// pixel by pixel: every lane performs the same single-precision operations,
// all cases are computed and the model's case is chosen per lane, and the
// maximum and minimum keep the model's argument order, so the two give the
// same values for every input, NaN included.
#pragma once

#include "Platform/ipp/ippi_hsv_model.h"
#include "Platform/ipp/ippi_simd.h"

#if RB_HAVE_SSE2

namespace ipp_standin {

inline __m128 Choose(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

// HsvFromColour on four pixels.
inline void HsvFromColourSse2(__m128 const p[3], __m128 out[3])
{
    // maxps(a, b) is a > b ? a : b, the model's own test.
    const __m128 mx = _mm_max_ps(p[2], _mm_max_ps(p[1], p[0]));
    const __m128 mn = _mm_min_ps(p[2], _mm_min_ps(p[1], p[0]));
    const __m128 zero = _mm_setzero_ps();
    const __m128 grey = _mm_or_ps(_mm_cmple_ps(mx, zero), _mm_cmpeq_ps(mx, mn));
    const __m128 delta = _mm_sub_ps(mx, mn);
    const __m128 c0 = _mm_div_ps(_mm_sub_ps(mx, p[2]), delta);
    const __m128 c1 = _mm_div_ps(_mm_sub_ps(mx, p[1]), delta);
    const __m128 c2 = _mm_div_ps(_mm_sub_ps(mx, p[0]), delta);
    const __m128 sixty = _mm_set1_ps(60.0f);
    const __m128 h0 = _mm_mul_ps(_mm_sub_ps(c0, c1), sixty);
    const __m128 h1 = _mm_mul_ps(_mm_sub_ps(_mm_add_ps(c2, _mm_set1_ps(2.0f)), c0), sixty);
    const __m128 h2 = _mm_mul_ps(_mm_sub_ps(_mm_add_ps(c1, _mm_set1_ps(4.0f)), c2), sixty);
    __m128 h = Choose(_mm_cmpeq_ps(p[0], mx), h0, Choose(_mm_cmpeq_ps(p[1], mx), h1, h2));
    h = Choose(_mm_cmplt_ps(h, zero), _mm_add_ps(h, _mm_set1_ps(360.0f)), h);
    out[0] = _mm_andnot_ps(grey, _mm_div_ps(h, _mm_set1_ps(360.0f)));
    out[1] = _mm_andnot_ps(grey, _mm_div_ps(delta, mx));
    out[2] = mx;
}

// ColourFromHsv on four pixels.
inline void ColourFromHsvSse2(__m128 const hsv[3], __m128 out[3])
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 three = _mm_set1_ps(3.0f);
    const __m128 s = hsv[1], v = hsv[2];
    __m128 h = _mm_mul_ps(hsv[0], _mm_set1_ps(360.0f));
    h = Choose(_mm_cmpge_ps(h, _mm_set1_ps(300.0f)), _mm_sub_ps(h, _mm_set1_ps(360.0f)), h);
    const __m128 x = _mm_div_ps(h, _mm_set1_ps(60.0f));
    const __m128 m = _mm_mul_ps(_mm_sub_ps(one, s), v);
    const __m128 delta = _mm_sub_ps(v, m);
    const __m128 inA = _mm_and_ps(_mm_cmpge_ps(x, _mm_set1_ps(-1.0f)), _mm_cmple_ps(x, one));
    const __m128 inB = _mm_and_ps(_mm_cmpgt_ps(x, one), _mm_cmple_ps(x, three));
    const __m128 inC = _mm_and_ps(_mm_cmpgt_ps(x, three), _mm_cmplt_ps(x, _mm_set1_ps(5.0f)));
    // x - 0 is x in sector A, NaN and signed zeros included.
    const __m128 centre = Choose(inB, _mm_set1_ps(2.0f), Choose(inC, _mm_set1_ps(4.0f), zero));
    const __m128 t = _mm_mul_ps(_mm_sub_ps(x, centre), delta);
    const __m128 up = _mm_cmpge_ps(t, zero);
    const __m128 rising = Choose(up, _mm_add_ps(m, t), m);
    const __m128 falling = Choose(up, m, _mm_sub_ps(m, t));
    // Sector A: (v, rising, falling); B: (falling, v, rising); C: (rising,
    // falling, v); none (NaN): black.
    const __m128 p0 = Choose(inA, v, Choose(inB, falling, _mm_and_ps(inC, rising)));
    const __m128 p1 = Choose(inA, rising, Choose(inB, v, _mm_and_ps(inC, falling)));
    const __m128 p2 = Choose(inA, falling, Choose(inB, rising, _mm_and_ps(inC, v)));
    const __m128 flat = _mm_cmple_ps(s, zero);
    out[0] = Choose(flat, v, p0);
    out[1] = Choose(flat, v, p1);
    out[2] = Choose(flat, v, p2);
}

// Pixel layouts of the row kernel, by the frame formats' codes: 0 B, G, R, A
// bytes; 1 A, R, G, B bytes; 3 and 4 the same orders of floats.
constexpr bool HsvLayoutIsFloat(int layout) { return layout == 3 || layout == 4; }
constexpr bool HsvLayoutAlphaFirst(int layout) { return layout == 1 || layout == 4; }

// Four pixels' samples in memory order, one vector per pixel.
template <int Layout>
inline void LoadPixels(const void* src, __m128 px[4])
{
    if constexpr (HsvLayoutIsFloat(Layout)) {
        const float* f = static_cast<const float*>(src);
        for (int i = 0; i < 4; ++i)
            px[i] = _mm_loadu_ps(f + 4 * i);
    } else {
        const __m128i zero = _mm_setzero_si128();
        const __m128i in = Load(src);
        const __m128i lo = _mm_unpacklo_epi8(in, zero), hi = _mm_unpackhi_epi8(in, zero);
        px[0] = _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero));
        px[1] = _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero));
        px[2] = _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero));
        px[3] = _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero));
    }
}

// Four pixels stored; bytes are truncated after the samples were limited to
// 0..255. With KeepFourth (bytes only) the destination's fourth samples stay
// as they are.
template <int Layout, bool KeepFourth>
inline void StorePixels(void* dst, __m128 const px[4])
{
    static_assert(!KeepFourth || !HsvLayoutIsFloat(Layout), "kept samples are bytes");
    if constexpr (HsvLayoutIsFloat(Layout)) {
        float* f = static_cast<float*>(dst);
        for (int i = 0; i < 4; ++i)
            _mm_storeu_ps(f + 4 * i, px[i]);
    } else {
        const __m128 full = _mm_set1_ps(255.0f);
        __m128i q[4];
        for (int i = 0; i < 4; ++i)
            q[i] = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(px[i], _mm_setzero_ps()), full));
        const __m128i out = _mm_packus_epi16(_mm_packs_epi32(q[0], q[1]), _mm_packs_epi32(q[2], q[3]));
        Store(dst, KeepFourth ? Select(_mm_set1_epi32(static_cast<int>(0xFF000000u)), Load(dst), out) : out);
    }
}

// Four pixels at a time from layout In to layout Out, to HSV or back;
// returns how many pixels were done. The colour samples in BGRA member order
// are P0, P1, P2; the results go to the blue, green and red members of Out,
// alpha to its alpha (or, with KeepFourth, the destination's fourth sample
// stays). Byte colours are scaled by 1/255 and back; alpha is carried as is.
template <int In, int Out, bool ToHsv, bool KeepFourth>
inline int HsvRowSse2(const void* src, void* dst, int width)
{
    static_assert(HsvLayoutIsFloat(In) == HsvLayoutIsFloat(Out), "one sample type in and out");
    constexpr int pixelBytes = HsvLayoutIsFloat(In) ? 16 : 4;
    constexpr bool bytes = !HsvLayoutIsFloat(In);
    const __m128 scaleIn = _mm_set1_ps(bytes ? kHsvInv255 : 1.0f);
    const __m128 scaleOut = _mm_set1_ps(bytes ? 255.0f : 1.0f);
    const auto* s = static_cast<const std::uint8_t*>(src);
    auto* d = static_cast<std::uint8_t*>(dst);
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        __m128 r[4];
        LoadPixels<In>(s + pixelBytes * x, r);
        _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]);
        // Rows are now samples in memory order.
        const bool af = HsvLayoutAlphaFirst(In);
        const __m128 alpha = af ? r[0] : r[3];
        __m128 p[3] = {af ? r[3] : r[0], af ? r[2] : r[1], af ? r[1] : r[2]};
        if (bytes)
            for (__m128& c : p)
                c = _mm_mul_ps(c, scaleIn);
        __m128 q[3];
        if (ToHsv)
            HsvFromColourSse2(p, q);
        else
            ColourFromHsvSse2(p, q);
        if (bytes)
            for (__m128& c : q)
                c = _mm_mul_ps(c, scaleOut);
        __m128 o[4];
        if (HsvLayoutAlphaFirst(Out)) {
            o[0] = alpha; o[1] = q[2]; o[2] = q[1]; o[3] = q[0];
        } else {
            o[0] = q[0]; o[1] = q[1]; o[2] = q[2]; o[3] = alpha;
        }
        _MM_TRANSPOSE4_PS(o[0], o[1], o[2], o[3]);
        StorePixels<Out, KeepFourth>(d + pixelBytes * x, o);
    }
    return x;
}

}  // namespace ipp_standin

#endif
