/*
 * Replaces the first three samples of each pixel with their minimum or maximum over a rectangle,
 * for byte and float pixels. The four public functions differ only in sample type and direction
 * and all lead to RankFilter. It checks the arguments, wraps the region and its margins as one
 * OpenCV image, filters that into a temporary image, and copies the wanted part to the
 * destination.
 */
#include "Platform/ipp/ippi_minmax.h"

#include "Platform/ipp/ippi_cv.h"
#include "Platform/ipp/ippi_internal.h"
#include "Platform/ipp/ippi_room.h"

#include <opencv2/imgproc.hpp>

#include <cstring>

using ipp_standin::CheckTwo;
using ipp_standin::RowAt;

namespace {

// OpenCV's erosion and dilation with a rectangle are the same filters. The
// header covers the region with its margins, so every neighbour is a real
// pixel and no border rule is involved in the kept part of the result.
template <class T>
IppStatus RankFilter(const T* pSrc, int srcStep, T* pDst, int dstStep, IppiSize roi, IppiSize mask, IppiPoint anchor,
                     bool maximum)
{
    const int bpp = 4 * static_cast<int>(sizeof(T));
    IppStatus s = CheckTwo(pSrc, srcStep, bpp, pDst, dstStep, bpp, roi);
    if (s != ippStsNoErr)
        return s;
    if (mask.width < 1 || mask.height < 1)
        return ippStsMaskSizeErr;
    if (anchor.x < 0 || anchor.y < 0 || anchor.x >= mask.width || anchor.y >= mask.height)
        return ippStsAnchorErr;
    // A 100 x 50 region with a 5 x 3 mask needs a 104 x 52 source area.
    const IppiSize outer{roi.width + mask.width - 1, roi.height + mask.height - 1};
    // Steps count bytes, so the walk back to the top-left margin pixel is done on a byte pointer,
    // also for floats.
    const auto* origin = reinterpret_cast<const unsigned char*>(pSrc) - static_cast<std::ptrdiff_t>(anchor.y) * srcStep
                         - static_cast<std::ptrdiff_t>(anchor.x) * bpp;
    // The type follows from the sample size alone: one byte means Ipp8u, anything else is taken as
    // 32-bit float.
    const int type = sizeof(T) == 1 ? CV_8UC4 : CV_32FC4;
    cv::Mat src;
    if (!ipp_standin::WrapMat(origin, srcStep, outer, type, &src))
        return ippStsStepErr;
    cv::Mat result;
    try {
        const cv::Mat kernel = cv::Mat::ones(mask.height, mask.width, CV_8U);
        ipp_standin::WithinPoolRoom([&] {
            if (maximum)
                cv::dilate(src, result, kernel, cv::Point(anchor.x, anchor.y), 1, cv::BORDER_REPLICATE);
            else
                cv::erode(src, result, kernel, cv::Point(anchor.x, anchor.y), 1, cv::BORDER_REPLICATE);
        });
    } catch (...) {
        return ippStsErr;
    }
    if (result.rows != outer.height || result.cols != outer.width || result.type() != type)
        return ippStsErr;
    // The result is as large as the outer area, so the region starts at (anchor.x, anchor.y) in
    // it. The destination is first written here, after the filter has finished, so it may overlap
    // the source.
    for (int y = 0; y < roi.height; ++y) {
        const T* from = result.ptr<T>(y + anchor.y) + 4 * anchor.x;
        T* to = RowAt(pDst, dstStep, y);
        for (int x = 0; x < roi.width; ++x)
            for (int c = 0; c < 3; ++c)
                to[4 * x + c] = from[4 * x + c];
    }
    return ippStsNoErr;
}

}  // namespace

IppStatus ippiFilterMin_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi, IppiSize mask,
                                IppiPoint anchor)
{
    return RankFilter(pSrc, srcStep, pDst, dstStep, roi, mask, anchor, false);
}
IppStatus ippiFilterMax_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi, IppiSize mask,
                                IppiPoint anchor)
{
    return RankFilter(pSrc, srcStep, pDst, dstStep, roi, mask, anchor, true);
}
IppStatus ippiFilterMin_32f_AC4R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize roi, IppiSize mask,
                                 IppiPoint anchor)
{
    return RankFilter(pSrc, srcStep, pDst, dstStep, roi, mask, anchor, false);
}
IppStatus ippiFilterMax_32f_AC4R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize roi, IppiSize mask,
                                 IppiPoint anchor)
{
    return RankFilter(pSrc, srcStep, pDst, dstStep, roi, mask, anchor, true);
}
