/*
 * Converts byte pixels between RGB and HSV through one shared row loop that takes two converters:
 * a vector row kernel and a plain per-pixel function. The kernel does as many pixels as it can and
 * the plain function finishes the row, so both must give the same bytes. Without SSE2 the kernel
 * pointers are null and the plain function does all the work.
 */
#include "Platform/ipp/ippi_hsv.h"

#include "Platform/ipp/ippi_hsv_model.h"
#include "Platform/ipp/ippi_hsv_sse2.h"
#include "Platform/ipp/ippi_internal.h"
#include "Platform/ipp/ippi_parallel.h"

using ipp_standin::CheckTwo;
using ipp_standin::RowAt;

namespace {

using PixelConvert = void (*)(const Ipp8u*, Ipp8u*);
using RowConvert = int (*)(const std::uint8_t*, std::uint8_t*, int);

// Every pixel of the region through one byte conversion, in row bands: the
// vector kernel first where it may run, the plain one for the rest.
IppStatus ConvertPixels(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi, PixelConvert convert,
                        RowConvert vectorRow)
{
    const IppStatus s = CheckTwo(pSrc, srcStep, 4, pDst, dstStep, 4, roi);
    if (s != ippStsNoErr)
        return s;
    const bool simd = vectorRow && ipp_standin::UseSimd();
    const bool ran = ipp_standin::ParallelBands(roi.height, ipp_standin::BandGrain(roi.width * 4LL), [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const Ipp8u* src = RowAt(pSrc, srcStep, y);
            Ipp8u* dst = RowAt(pDst, dstStep, y);
            // The kernel works in groups of four and returns the pixels done: at width 10 it
            // returns 8, and the loop below converts pixels 8 and 9.
            int x = simd ? vectorRow(src, dst, roi.width) : 0;
            for (; x < roi.width; ++x)
                convert(src + 4 * x, dst + 4 * x);
        }
    });
    return ran ? ippStsNoErr : ippStsErr;
}

#if RB_HAVE_SSE2
// Layout 0 on both sides keeps memory order, so the first byte is the model's P0; the last
// argument preserves the destination's fourth byte.
int HsvRow(const std::uint8_t* src, std::uint8_t* dst, int width)
{
    return ipp_standin::HsvRowSse2<0, 0, true, true>(src, dst, width);
}
int ColourRow(const std::uint8_t* src, std::uint8_t* dst, int width)
{
    return ipp_standin::HsvRowSse2<0, 0, false, true>(src, dst, width);
}
constexpr RowConvert kHsvRow = HsvRow;
constexpr RowConvert kColourRow = ColourRow;
#else
constexpr RowConvert kHsvRow = nullptr;
constexpr RowConvert kColourRow = nullptr;
#endif

}  // namespace

IppStatus ippiRGBToHSV_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi)
{
    return ConvertPixels(pSrc, srcStep, pDst, dstStep, roi, ipp_standin::HsvFromColourBytes, kHsvRow);
}

IppStatus ippiHSVToRGB_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi)
{
    return ConvertPixels(pSrc, srcStep, pDst, dstStep, roi, ipp_standin::ColourFromHsvBytes, kColourRow);
}
