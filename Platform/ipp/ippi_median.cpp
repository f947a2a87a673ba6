#include "Platform/ipp/ippi_median.h"

#include "Platform/ipp/ippi_cv.h"
#include "Platform/ipp/ippi_internal.h"
#include "Platform/ipp/ippi_parallel.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstddef>
#include <vector>

using ipp_standin::CheckTwo;
using ipp_standin::RowAt;

namespace {

// Writes samples 0-2 of each pixel of a computed row; sample 3 stays.
void StoreColour(const Ipp8u* row, Ipp8u* out, int width)
{
    for (int x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c)
            out[4 * x + c] = row[4 * x + c];
}

inline Ipp8u Min(Ipp8u a, Ipp8u b) { return a < b ? a : b; }
inline Ipp8u Max(Ipp8u a, Ipp8u b) { return a < b ? b : a; }
inline Ipp8u Median3(Ipp8u a, Ipp8u b, Ipp8u c) { return Max(Min(a, b), Min(Max(a, b), c)); }

// Element-wise medians of three or five byte sequences by min/max networks,
// which the compiler turns into vector code. Of five values, the larger of
// the two pair minima and the smaller of the two pair maxima leave out the
// smallest and the largest of the first four; the median of those two and
// the fifth is the median of all five.
void MedianOfTaps(const Ipp8u* const* t, int taps, Ipp8u* out, int n)
{
    if (taps == 3) {
        const Ipp8u *a = t[0], *b = t[1], *c = t[2];
        for (int i = 0; i < n; ++i)
            out[i] = Median3(a[i], b[i], c[i]);
        return;
    }
    const Ipp8u *a = t[0], *b = t[1], *c = t[2], *d = t[3], *e = t[4];
    for (int i = 0; i < n; ++i) {
        const Ipp8u low = Max(Min(a[i], b[i]), Min(c[i], d[i]));
        const Ipp8u high = Min(Max(a[i], b[i]), Max(c[i], d[i]));
        out[i] = Median3(e[i], low, high);
    }
}

// Row (N x 1) and column (1 x N) masks of 3 or 5, any anchor.
bool LineMedian(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi, IppiSize mask, IppiPoint anchor)
{
    const bool alongRow = mask.height == 1;
    const int taps = alongRow ? mask.width : mask.height;
    return ipp_standin::ParallelBands(roi.height, ipp_standin::BandGrain(4LL * roi.width * taps), [&](int begin, int end) {
        std::vector<Ipp8u> row(4 * static_cast<std::size_t>(roi.width));
        const Ipp8u* t[5];
        for (int y = begin; y < end; ++y) {
            for (int k = 0; k < taps; ++k)
                t[k] = alongRow ? RowAt(pSrc, srcStep, y) + static_cast<std::ptrdiff_t>(k - anchor.x) * 4
                                : RowAt(pSrc, srcStep, y + k - anchor.y);
            MedianOfTaps(t, taps, row.data(), 4 * roi.width);
            StoreColour(row.data(), RowAt(pDst, dstStep, y), roi.width);
        }
    });
}

// Centred squares of 3 and 5: OpenCV's median over a header that takes in
// the caller's margins, band by band, keeping the part whose windows lie
// inside the header (so its own border rule never shows).
bool SquareMedian(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi, IppiSize mask, IppiPoint anchor)
{
    const Ipp8u* origin = RowAt(pSrc, srcStep, -anchor.y) - static_cast<std::ptrdiff_t>(anchor.x) * 4;
    const int outerWidth = roi.width + mask.width - 1;
    bool ok = true;
    const bool ran = ipp_standin::ParallelBands(roi.height, std::max(16, ipp_standin::BandGrain(4LL * outerWidth)),
                                                [&](int begin, int end) {
        cv::Mat src;
        const IppiSize outer{outerWidth, end - begin + mask.height - 1};
        if (!ipp_standin::WrapMat(RowAt(origin, srcStep, begin), srcStep, outer, CV_8UC4, &src)) {
            ok = false;
            return;
        }
        cv::Mat result;
        try {
            cv::medianBlur(src, result, mask.width);
        } catch (const cv::Exception&) {
            ok = false;
            return;
        }
        if (result.rows != outer.height || result.cols != outer.width || result.type() != CV_8UC4) {
            ok = false;
            return;
        }
        for (int y = begin; y < end; ++y)
            StoreColour(result.ptr<Ipp8u>(y - begin + anchor.y) + 4 * anchor.x, RowAt(pDst, dstStep, y), roi.width);
    });
    return ran && ok;
}

// Any other mask: each window gathered and its middle value selected.
bool GatheredMedian(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi, IppiSize mask,
                    IppiPoint anchor)
{
    const std::size_t count = static_cast<std::size_t>(mask.width) * static_cast<std::size_t>(mask.height);
    const std::size_t middle = count / 2;
    const Ipp8u* origin = RowAt(pSrc, srcStep, -anchor.y) - static_cast<std::ptrdiff_t>(anchor.x) * 4;
    return ipp_standin::ParallelBands(
        roi.height, ipp_standin::BandGrain(static_cast<long long>(roi.width) * static_cast<long long>(count)),
        [&](int begin, int end) {
            std::vector<Ipp8u> values(count);
            for (int y = begin; y < end; ++y) {
                Ipp8u* out = RowAt(pDst, dstStep, y);
                for (int x = 0; x < roi.width; ++x) {
                    const Ipp8u* corner = RowAt(origin, srcStep, y) + static_cast<std::ptrdiff_t>(x) * 4;
                    for (int c = 0; c < 3; ++c) {
                        std::size_t n = 0;
                        for (int j = 0; j < mask.height; ++j) {
                            const Ipp8u* row = RowAt(corner, srcStep, j) + c;
                            for (int i = 0; i < mask.width; ++i)
                                values[n++] = row[4 * i];
                        }
                        std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle),
                                         values.end());
                        out[4 * x + c] = values[middle];
                    }
                }
            }
        });
}

}  // namespace

IppStatus ippiFilterMedian_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi,
                                   IppiSize mask, IppiPoint anchor)
{
    IppStatus s = CheckTwo(pSrc, srcStep, 4, pDst, dstStep, 4, roi);
    if (s != ippStsNoErr)
        return s;
    if (mask.width < 1 || mask.height < 1 || static_cast<long long>(mask.width) * mask.height > (1 << 16))
        return ippStsMaskSizeErr;
    if (anchor.x < 0 || anchor.y < 0 || anchor.x >= mask.width || anchor.y >= mask.height)
        return ippStsAnchorErr;
    const auto small = [](int n) { return n == 3 || n == 5; };
    bool done;
    if ((mask.height == 1 && small(mask.width)) || (mask.width == 1 && small(mask.height)))
        done = LineMedian(pSrc, srcStep, pDst, dstStep, roi, mask, anchor);
    else if (mask.width == mask.height && small(mask.width) && anchor.x == mask.width / 2 && anchor.y == mask.height / 2)
        done = SquareMedian(pSrc, srcStep, pDst, dstStep, roi, mask, anchor);
    else
        done = GatheredMedian(pSrc, srcStep, pDst, dstStep, roi, mask, anchor);
    return done ? ippStsNoErr : ippStsErr;
}
