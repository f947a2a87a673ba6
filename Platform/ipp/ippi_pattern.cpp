/*
 * Fills four-channel images with computed test patterns. Ramp and Jaehne each wrap their formula
 * in a lambda of the pixel position, and Fill validates the image, evaluates the lambda once per
 * pixel and writes the result to all four samples. The Store overloads decide how a double becomes
 * a sample.
 */
#include "Platform/ipp/ippi_pattern.h"

#include "Platform/ipp/ippi_internal.h"

#include <cmath>

using ipp_standin::CheckImage;
using ipp_standin::RowAt;

namespace {

inline void Store(Ipp8u* p, double v)
{
    // NaN fails v != v and becomes 0. Clamping comes before the rounding cast, so 300.0 ends as
    // 255 instead of wrapping.
    const double r = v != v ? 0.0 : (v < 0.0 ? 0.0 : (v > 255.0 ? 255.0 : v));
    *p = static_cast<Ipp8u>(static_cast<int>(r + 0.5));
}

inline void Store(Ipp32f* p, double v) { *p = static_cast<Ipp32f>(v); }

template <class T, class Value>
IppStatus Fill(T* pDst, int dstStep, IppiSize roi, Value value)
{
    // The last argument is the size of a pixel in bytes: 4 for Ipp8u, 16 for Ipp32f.
    IppStatus s = CheckImage(pDst, dstStep, roi, 4 * static_cast<int>(sizeof(T)));
    if (s != ippStsNoErr)
        return s;
    for (int y = 0; y < roi.height; ++y) {
        T* row = RowAt(pDst, dstStep, y);
        for (int x = 0; x < roi.width; ++x) {
            const double v = value(x, y);
            for (int c = 0; c < 4; ++c)
                Store(row + 4 * x + c, v);
        }
    }
    return ippStsNoErr;
}

template <class T>
IppStatus Ramp(T* pDst, int dstStep, IppiSize roi, float offset, float slope, IppiAxis axis)
{
    if (axis != ippAxsHorizontal && axis != ippAxsVertical && axis != ippAxsBoth)
        return ippStsNotSupportedModeErr;
    return Fill(pDst, dstStep, roi, [=](int x, int y) {
        // The product is formed in double, so large coordinates cannot overflow int.
        const double t = axis == ippAxsHorizontal ? x : (axis == ippAxsVertical ? y : static_cast<double>(x) * y);
        return static_cast<double>(offset) + static_cast<double>(slope) * t;
    });
}

template <class T>
IppStatus Jaehne(T* pDst, int dstStep, IppiSize roi, double scale)
{
    // The centre falls between pixels for even sizes: width 4 gives cx = 1.5, width 3 gives 1.
    const double cx = (roi.width - 1) / 2.0, cy = (roi.height - 1) / 2.0;
    const double h = roi.height;
    return Fill(pDst, dstStep, roi, [=](int x, int y) {
        const double dx = x - cx, dy = y - cy;
        return scale * 0.5 * (1.0 + std::sin(M_PI / 2.0 * (dx * dx + dy * dy) / h));
    });
}

}  // namespace

IppStatus ippiImageRamp_8u_C4R(Ipp8u* pDst, int dstStep, IppiSize roi, float offset, float slope, IppiAxis axis)
{
    return Ramp(pDst, dstStep, roi, offset, slope, axis);
}
IppStatus ippiImageRamp_32f_C4R(Ipp32f* pDst, int dstStep, IppiSize roi, float offset, float slope, IppiAxis axis)
{
    return Ramp(pDst, dstStep, roi, offset, slope, axis);
}
IppStatus ippiImageJaehne_8u_C4R(Ipp8u* pDst, int dstStep, IppiSize roi) { return Jaehne(pDst, dstStep, roi, 255.0); }
IppStatus ippiImageJaehne_32f_C4R(Ipp32f* pDst, int dstStep, IppiSize roi) { return Jaehne(pDst, dstStep, roi, 1.0); }
