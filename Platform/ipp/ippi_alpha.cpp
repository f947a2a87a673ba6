/*
 * Blends two 8-bit four-sample images by the first one's alpha, or multiplies an image's colours
 * by its own alpha. Both entry points check their images before writing, then go row by row: a
 * vector kernel, if enabled, takes the leading pixels and reports how many it did, and the scalar
 * loop finishes the row.
 */
#include "Platform/ipp/ippi_alpha.h"

#include "Platform/ipp/ippi_internal.h"
#include "Platform/ipp/ippi_simd.h"

using ipp_standin::CheckImage;
using ipp_standin::RowAt;

namespace {

inline unsigned Div255(unsigned x) { return x / 255; }

// Needed for premultiplied input whose colour exceeds its alpha: s1 = 255 with a1 = 0 would add
// all of s2 on top. In the other mode the sums cannot pass 255.
inline Ipp8u Min255(unsigned v) { return static_cast<Ipp8u>(v > 255 ? 255 : v); }

}  // namespace

IppStatus ippiAlphaComp_8u_AC4R(const Ipp8u* pSrc1, int src1Step, const Ipp8u* pSrc2, int src2Step, Ipp8u* pDst, int dstStep,
                                IppiSize roi, IppiAlphaType alphaType)
{
    if (!pSrc1 || !pSrc2 || !pDst)
        return ippStsNullPtrErr;
    IppStatus s = CheckImage(pSrc1, src1Step, roi, 4);
    if (s == ippStsNoErr)
        s = CheckImage(pSrc2, src2Step, roi, 4);
    if (s == ippStsNoErr)
        s = CheckImage(pDst, dstStep, roi, 4);
    if (s != ippStsNoErr)
        return s;
    if (alphaType != ippAlphaOver && alphaType != ippAlphaOverPremul)
        return ippStsAlphaTypeErr;
    const bool premul = alphaType == ippAlphaOverPremul;
    for (int y = 0; y < roi.height; ++y) {
        const Ipp8u* a = RowAt(pSrc1, src1Step, y);
        const Ipp8u* b = RowAt(pSrc2, src2Step, y);
        Ipp8u* d = RowAt(pDst, dstStep, y);
        int x = 0;
#if RB_HAVE_SSE2
        if (ipp_standin::UseSimd()) {
            x = ipp_standin::OverRow8uBest<3>(a, b, d, roi.width, premul);
            // The row pointers move past the finished pixels, four bytes each, because the scalar
            // loop indexes from its current pixel and not from x.
            a += 4 * x;
            b += 4 * x;
            d += 4 * x;
        }
#endif
        for (; x < roi.width; ++x, a += 4, b += 4, d += 4) {
            // Read both pixels first: the destination may be either source.
            const unsigned a1 = a[3], a2 = b[3];
            const unsigned s10 = a[0], s11 = a[1], s12 = a[2];
            const unsigned s20 = b[0], s21 = b[1], s22 = b[2];
            const unsigned inv = 255 - a1;
            if (premul) {
                // With a1 = 128, s1 = 100, s2 = 200 and a2 = 255, inv is 127, the colour 100 +
                // 25400 / 255 = 199 and the alpha 128 + 127 = 255.
                d[0] = Min255(s10 + Div255(s20 * inv));
                d[1] = Min255(s11 + Div255(s21 * inv));
                d[2] = Min255(s12 + Div255(s22 * inv));
                d[3] = Min255(a1 + Div255(inv * a2));
            } else {
                // k is what remains of the second image's alpha under the first. For the same
                // inputs k = 127 and the colour is (12800 + 25400) / 255 = 149. It is not divided
                // by the resulting alpha, so the output colours are premultiplied although the
                // inputs are not.
                const unsigned k = Div255(a2 * inv);
                d[0] = Min255(Div255(a1 * s10 + k * s20));
                d[1] = Min255(Div255(a1 * s11 + k * s21));
                d[2] = Min255(Div255(a1 * s12 + k * s22));
                d[3] = Min255(k + a1);
            }
        }
    }
    return ippStsNoErr;
}

IppStatus ippiAlphaPremul_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi)
{
    if (!pSrc || !pDst)
        return ippStsNullPtrErr;
    IppStatus s = CheckImage(pSrc, srcStep, roi, 4);
    if (s == ippStsNoErr)
        s = CheckImage(pDst, dstStep, roi, 4);
    if (s != ippStsNoErr)
        return s;
    for (int y = 0; y < roi.height; ++y) {
        const Ipp8u* src = RowAt(pSrc, srcStep, y);
        Ipp8u* dst = RowAt(pDst, dstStep, y);
        int x = 0;
#if RB_HAVE_SSE2
        if (ipp_standin::UseSimd()) {
            x = ipp_standin::PremulRow8uBest<3>(src, dst, roi.width);
            src += 4 * x;
            dst += 4 * x;
        }
#endif
        for (; x < roi.width; ++x, src += 4, dst += 4) {
            // Alpha 255 keeps a colour exactly and 0 clears it; 200 at alpha 128 gives 25600 / 255
            // = 100. Running this twice in place would multiply by alpha twice.
            const unsigned alpha = src[3];
            dst[0] = static_cast<Ipp8u>(Div255(src[0] * alpha));
            dst[1] = static_cast<Ipp8u>(Div255(src[1] * alpha));
            dst[2] = static_cast<Ipp8u>(Div255(src[2] * alpha));
        }
    }
    return ippStsNoErr;
}
