/*
 * Maps the first three samples of each four-sample pixel through a point function: a forward or
 * inverse transfer curve on floats, or a linear scaling between bytes and floats. Each entry point
 * checks its value range first, then passes a small conversion to one shared loop, which checks
 * the images and walks the rows in bands. The conversions hold only copied constants, so no band
 * depends on another.
 */
#include "Platform/ipp/ippi_gamma.h"

#include "Platform/ipp/ippi_internal.h"
#include "Platform/ipp/ippi_parallel.h"

#include <cmath>

using ipp_standin::CheckTwo;
using ipp_standin::RoundToByte;
using ipp_standin::RowAt;

namespace {

// The branches meet near x = 0.018, where 4.5 * 0.018 = 0.081, the threshold of Inverse, so these
// constants must change together. Negative x takes the linear branch, which keeps a negative base
// out of pow.
inline float Forward(float x) { return x < 0.018f ? 4.5f * x : 1.099f * std::pow(x, 0.45f) - 0.099f; }
inline float Inverse(float x) { return x < 0.081f ? x / 4.5f : std::pow((x + 0.099f) / 1.099f, 1.0f / 0.45f); }

// The first three samples of every pixel through convert(value), in row bands.
template <class In, class Out, class Convert>
IppStatus ThreeSamples(const In* pSrc, int srcStep, Out* pDst, int dstStep, IppiSize roi, Convert convert)
{
    const IppStatus s = CheckTwo(pSrc, srcStep, 4 * static_cast<int>(sizeof(In)), pDst, dstStep,
                                 4 * static_cast<int>(sizeof(Out)), roi);
    if (s != ippStsNoErr)
        return s;
    // 4LL widens the sample count to 64 bits, so a very wide row cannot overflow int here.
    const bool ran = ipp_standin::ParallelBands(roi.height, ipp_standin::BandGrain(roi.width * 4LL), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const In* src = RowAt(pSrc, srcStep, y);
            Out* dst = RowAt(pDst, dstStep, y);
            for (int x = 0; x < roi.width; ++x)
                for (int c = 0; c < 3; ++c)
                    dst[4 * x + c] = convert(src[4 * x + c]);
        }
    });
    return ran ? ippStsNoErr : ippStsErr;
}

template <float (*Curve)(float)>
IppStatus Gamma(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize roi, Ipp32f vMin, Ipp32f vMax)
{
    // The negated test also rejects a NaN bound; equal bounds would make range, the divisor below,
    // zero.
    if (!(vMax > vMin))
        return ippStsBadArgErr;
    const float range = vMax - vMin;
    return ThreeSamples(pSrc, srcStep, pDst, dstStep, roi,
                        [=](float v) { return vMin + Curve((v - vMin) / range) * range; });
}

}  // namespace

IppStatus ippiGammaFwd_32f_AC4R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize roi, Ipp32f vMin,
                                Ipp32f vMax)
{
    return Gamma<Forward>(pSrc, srcStep, pDst, dstStep, roi, vMin, vMax);
}

IppStatus ippiGammaInv_32f_AC4R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize roi, Ipp32f vMin,
                                Ipp32f vMax)
{
    return Gamma<Inverse>(pSrc, srcStep, pDst, dstStep, roi, vMin, vMax);
}

IppStatus ippiScale_8u32f_AC4R(const Ipp8u* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize roi, Ipp32f vMin,
                               Ipp32f vMax)
{
    if (!(vMax > vMin))
        return ippStsScaleRangeErr;
    const float k = (vMax - vMin) / 255.0f;
    return ThreeSamples(pSrc, srcStep, pDst, dstStep, roi, [=](Ipp8u v) { return vMin + static_cast<float>(v) * k; });
}

IppStatus ippiScale_32f8u_AC4R(const Ipp32f* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi, Ipp32f vMin,
                               Ipp32f vMax)
{
    if (!(vMax > vMin))
        return ippStsScaleRangeErr;
    // With vMin = -1 and vMax = 1, k is 127.5, so -1 gives 0 and 1 gives 255.
    const float k = 255.0f / (vMax - vMin);
    return ThreeSamples(pSrc, srcStep, pDst, dstStep, roi, [=](float v) { return RoundToByte((v - vMin) * k); });
}
