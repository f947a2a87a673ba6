/*
 * Converts packed 8-bit pixels between BGR and Lab, one pixel at a time in float. Both public
 * functions hand a per-pixel routine to ConvertPixels, which checks the arguments and then runs
 * the rows in parallel bands. The two routines share the constants and the piecewise curve, so a
 * change to one direction needs the matching change in the other.
 */
#include "Platform/ipp/ippi_lab.h"

#include "Platform/ipp/ippi_internal.h"
#include "Platform/ipp/ippi_parallel.h"

#include <cmath>

using ipp_standin::CheckTwo;
using ipp_standin::RowAt;

namespace {

constexpr float kXn = 0.950455f;
constexpr float kZn = 1.088753f;
// Where the cube root gives way to the linear segment near black.
constexpr float kEpsilon = 0.008856f;
constexpr float kKappa = 903.3f;

// The two pieces meet at the threshold: both give about 0.2069 at t = 0.008856, which is why
// Inverse switches at 0.206893.
float Forward(float t) { return t > kEpsilon ? std::cbrt(t) : 7.787f * t + 16.0f / 116.0f; }
float Inverse(float t) { return t > 0.206893f ? t * t * t : (t - 16.0f / 116.0f) / 7.787f; }

// White (255, 255, 255) gives x, y and z near 1, so L is 100 and the bytes are 255, 128, 128;
// black gives 0, 128, 128.
void LabFromBGR(const Ipp8u* p, Ipp8u* out)
{
    const float b = p[0] / 255.0f, g = p[1] / 255.0f, r = p[2] / 255.0f;
    const float x = (0.412453f * r + 0.357580f * g + 0.180423f * b) / kXn;
    const float y = 0.212671f * r + 0.715160f * g + 0.072169f * b;
    const float z = (0.019334f * r + 0.119193f * g + 0.950227f * b) / kZn;
    const float fy = Forward(y);
    const float l = y > kEpsilon ? 116.0f * fy - 16.0f : kKappa * y;
    out[0] = ipp_standin::RoundToByte(l * (255.0f / 100.0f));
    out[1] = ipp_standin::RoundToByte(500.0f * (Forward(x) - fy) + 128.0f);
    out[2] = ipp_standin::RoundToByte(200.0f * (fy - Forward(z)) + 128.0f);
}

void BGRFromLab(const Ipp8u* p, Ipp8u* out)
{
    const float l = p[0] * (100.0f / 255.0f), a = p[1] - 128.0f, bb = p[2] - 128.0f;
    const float fy = (l + 16.0f) / 116.0f;
    const float y = l > kKappa * kEpsilon ? fy * fy * fy : l / kKappa;
    const float x = kXn * Inverse(fy + a / 500.0f);
    const float z = kZn * Inverse(fy - bb / 200.0f);
    // Lab values outside the BGR range give results below 0 or above 1 here, which RoundToByte
    // clamps.
    const float r = 3.240479f * x - 1.537150f * y - 0.498535f * z;
    const float g = -0.969256f * x + 1.875991f * y + 0.041556f * z;
    const float b = 0.055648f * x - 0.204043f * y + 1.057311f * z;
    out[0] = ipp_standin::RoundToByte(b * 255.0f);
    out[1] = ipp_standin::RoundToByte(g * 255.0f);
    out[2] = ipp_standin::RoundToByte(r * 255.0f);
}

// Each routine reads its whole pixel before it writes, so pSrc may equal pDst when the steps are
// equal too.
IppStatus ConvertPixels(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi,
                        void (*convert)(const Ipp8u*, Ipp8u*))
{
    const IppStatus s = CheckTwo(pSrc, srcStep, 3, pDst, dstStep, 3, roi);
    if (s != ippStsNoErr)
        return s;
    const bool ran = ipp_standin::ParallelBands(roi.height, ipp_standin::BandGrain(roi.width * 3LL), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const Ipp8u* src = RowAt(pSrc, srcStep, y);
            Ipp8u* dst = RowAt(pDst, dstStep, y);
            for (int x = 0; x < roi.width; ++x)
                convert(src + 3 * x, dst + 3 * x);
        }
    });
    return ran ? ippStsNoErr : ippStsErr;
}

}  // namespace

IppStatus ippiBGRToLab_8u_C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize)
{
    return ConvertPixels(pSrc, srcStep, pDst, dstStep, roiSize, LabFromBGR);
}

IppStatus ippiLabToBGR_8u_C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize)
{
    return ConvertPixels(pSrc, srcStep, pDst, dstStep, roiSize, BGRFromLab);
}
