/*
 * Row, column, two-dimensional and Wiener filters over a rectangular region of byte or float
 * pixels. The exported functions, mostly stamped out by macros, forward to templates in which C is
 * the number of samples per pixel in memory and P the number of leading samples that get written.
 * Arguments are checked before any pixel is touched, and the first failed check decides the
 * status. The source pointer addresses the region's first pixel while the windows also read around
 * it, so the caller must own readable margins. The row and column filters hand bands of rows to
 * ParallelBands, the two-dimensional filter goes through OpenCV, and Wiener works in the caller's
 * scratch buffer and stores its result last.
 */
#include "Platform/ipp/ippi_filter.h"

#include "Platform/ipp/ippi_internal.h"
#include "Platform/ipp/ippi_parallel.h"
#include "Platform/ipp/ippi_room.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <vector>

using ipp_standin::RowAt;

namespace {

// Integer sums for bytes, single-precision sums for floats, added in kernel
// order so that every element sees the same arithmetic as a plain loop.
template <class T>
using Acc = typename std::conditional<std::is_same<T, Ipp8u>::value, int, float>::type;

// Turns a byte filter's integer sum into a pixel. CheckDivision has already ruled out a zero
// divisor. With divisor 4, a sum of 1023 gives 255, 1100 gives 275 and is clamped to 255, and -9
// gives -2 and is clamped to 0.
template <class T>
inline T Finish(int sum, int divisor)
{
    const int q = sum / divisor;  // truncation toward zero
    return static_cast<T>(q < 0 ? 0 : (q > 255 ? 255 : q));
}

// Checks shared by the row and column filters. The margins cannot be verified from these
// arguments, so providing them stays the caller's duty.
template <class T>
IppStatus CheckLinear(const T* pSrc, int srcStep, T* pDst, int dstStep, IppiSize roi, const void* pKernel, int kernelSize,
                      int anchor, int channels)
{
    if (!pSrc || !pDst || !pKernel)
        return ippStsNullPtrErr;
    if (roi.width < 1 || roi.height < 1)
        return ippStsSizeErr;
    if (kernelSize < 1)
        return ippStsSizeErr;
    // The anchor has to index a kernel element, which bounds the source offsets to anchor -
    // (kernelSize - 1) through anchor.
    if (anchor < 0 || anchor >= kernelSize)
        return ippStsAnchorErr;
    // Computed in 64 bits so that a wide region cannot overflow the comparison. A step must span a
    // whole row only when there is a second row; for a single row any positive step passes.
    const long long rowBytes = static_cast<long long>(roi.width) * channels * static_cast<long long>(sizeof(T));
    if (srcStep < 1 || dstStep < 1 || (roi.height > 1 && (srcStep < rowBytes || dstStep < rowBytes)))
        return ippStsStepErr;
    return ippStsNoErr;
}

// 8u sums are ints: a kernel whose weights could overflow one is refused.
template <class T, class K>
IppStatus CheckDivision(const K* kernel, int kernelSize, int divisor)
{
    // Float filters skip this block: they never divide, and their wrappers pass a divisor of 1.
    if constexpr (std::is_same<T, Ipp8u>::value) {
        if (divisor == 0)
            return ippStsDivByZeroErr;
        // Absolute weights are added in 64 bits, so neither a weight of INT_MIN nor a long kernel
        // can overflow the check itself.
        long long total = 0;
        for (int k = 0; k < kernelSize; ++k)
            total += std::llabs(static_cast<long long>(kernel[k]));
        // The limit is 8421504. At that total the largest possible magnitude is 255 * 8421504 =
        // 2147483520, which still fits an int, and so does every partial sum whatever the signs of
        // the weights.
        if (total > INT_MAX / 255)
            return ippStsBadArgErr;
    }
    return ippStsNoErr;
}

// One output row of a row filter over n = width * C samples; acc holds n
// accumulators. Channels at index >= P inside a pixel are not stored.
template <class T, int C, int P, class K>
void RowFilterLine(const T* s, T* d, int width, const K* kernel, int kernelSize, int anchor, int divisor, Acc<T>* acc)
{
    const int n = width * C;
    // The accumulators are reused from row to row, so the previous row's sums must be cleared
    // first.
    std::fill(acc, acc + n, Acc<T>(0));
    for (int k = 0; k < kernelSize; ++k) {
        const K w = kernel[k];
        // The kernel runs backwards over the source: output x is the sum of kernel[k] * s[x +
        // anchor - k]. With size 3 and anchor 1, kernel[0] weights the right neighbour and
        // kernel[2] the left one. Shifting by whole pixels of C samples keeps each channel with
        // itself.
        const T* in = s + static_cast<std::ptrdiff_t>(anchor - k) * C;
        for (int i = 0; i < n; ++i)
            acc[i] += static_cast<Acc<T>>(w * static_cast<Acc<T>>(in[i]));
    }
    // Storing starts once the whole row is summed. With P below C the remaining samples were
    // summed too, but the destination keeps its old values there.
    for (int x = 0; x < width; ++x)
        for (int c = 0; c < P; ++c) {
            if constexpr (std::is_same<T, Ipp8u>::value)
                d[x * C + c] = Finish<T>(acc[x * C + c], divisor);
            else
                d[x * C + c] = acc[x * C + c];
        }
}

// Each row needs kernelSize - 1 - anchor readable pixels to the left of the region and anchor
// pixels to the right.
template <class T, int C, int P, class K>
IppStatus RowFilter(const T* pSrc, int srcStep, T* pDst, int dstStep, IppiSize roi, const K* kernel, int kernelSize,
                    int anchor, int divisor)
{
    IppStatus st = CheckLinear(pSrc, srcStep, pDst, dstStep, roi, kernel, kernelSize, anchor, C);
    if (st != ippStsNoErr)
        return st;
    // Has to follow CheckLinear, because it reads kernelSize weights through the kernel pointer.
    st = CheckDivision<T>(kernel, kernelSize, divisor);
    if (st != ippStsNoErr)
        return st;
    // The grain follows the work in one row: width 100, four channels and 5 weights pass 500. The
    // leading 1LL keeps the product in 64 bits.
    const bool ok = ipp_standin::ParallelBands(roi.height, ipp_standin::BandGrain(1LL * roi.width * C * kernelSize / 4),
                                               [&](int y0, int y1) {
        // Allocated inside the callback so that each band sums into its own accumulators; one
        // shared array would mix the rows of different bands.
        std::vector<Acc<T>> acc(static_cast<std::size_t>(roi.width) * C);
        for (int y = y0; y < y1; ++y)
            RowFilterLine<T, C, P>(RowAt(pSrc, srcStep, y), RowAt(pDst, dstStep, y), roi.width, kernel, kernelSize,
                                   anchor, divisor, acc.data());
    });
    return ok ? ippStsNoErr : ippStsErr;
}

// Vertical counterpart of RowFilter. It needs kernelSize - 1 - anchor readable rows above the
// region and anchor rows below. A source row feeds several output rows, so the destination must
// not overlap source rows that other output rows still have to read.
template <class T, int C, int P, class K>
IppStatus ColumnFilter(const T* pSrc, int srcStep, T* pDst, int dstStep, IppiSize roi, const K* kernel, int kernelSize,
                       int anchor, int divisor)
{
    IppStatus st = CheckLinear(pSrc, srcStep, pDst, dstStep, roi, kernel, kernelSize, anchor, C);
    if (st != ippStsNoErr)
        return st;
    st = CheckDivision<T>(kernel, kernelSize, divisor);
    if (st != ippStsNoErr)
        return st;
    const int n = roi.width * C;
    const bool ok = ipp_standin::ParallelBands(roi.height, ipp_standin::BandGrain(1LL * n * kernelSize / 4),
                                               [&](int y0, int y1) {
        std::vector<Acc<T>> acc(static_cast<std::size_t>(n));
        for (int y = y0; y < y1; ++y) {
            std::fill(acc.begin(), acc.end(), Acc<T>(0));
            for (int k = 0; k < kernelSize; ++k) {
                const K w = kernel[k];
                // The same reversed order as in the row filter: weights with k above anchor fall
                // on rows above y, those with k below anchor on rows beneath it. Whole rows are
                // added one weight at a time, so memory is read along rows instead of down
                // columns.
                const T* in = RowAt(pSrc, srcStep, y + anchor - k);
                Acc<T>* a = acc.data();
                for (int i = 0; i < n; ++i)
                    a[i] += static_cast<Acc<T>>(w * static_cast<Acc<T>>(in[i]));
            }
            T* d = RowAt(pDst, dstStep, y);
            for (int x = 0; x < roi.width; ++x)
                for (int c = 0; c < P; ++c) {
                    if constexpr (std::is_same<T, Ipp8u>::value)
                        d[x * C + c] = Finish<T>(acc[static_cast<std::size_t>(x) * C + c], divisor);
                    else
                        d[x * C + c] = acc[static_cast<std::size_t>(x) * C + c];
                }
        }
    });
    return ok ? ippStsNoErr : ippStsErr;
}

// The two-dimensional filter on OpenCV: a header over everything the window
// reads (the caller's margins included) with the region as a ROI inside it,
// so neighbours are read rather than extrapolated; OpenCV correlates, so the
// kernel and the anchor are flipped.
template <class T>
IppStatus Filter2D(const T* pSrc, int srcStep, T* pDst, int dstStep, IppiSize roi, const Ipp32f* pKernel, IppiSize ksize,
                   IppiPoint anchor, int channels)
{
    if (!pSrc || !pDst || !pKernel)
        return ippStsNullPtrErr;
    if (roi.width < 1 || roi.height < 1 || ksize.width < 1 || ksize.height < 1)
        return ippStsSizeErr;
    if (anchor.x < 0 || anchor.y < 0 || anchor.x >= ksize.width || anchor.y >= ksize.height)
        return ippStsAnchorErr;
    const long long rowBytes = static_cast<long long>(roi.width) * channels * static_cast<long long>(sizeof(T));
    if (srcStep < 1 || dstStep < 1 || (roi.height > 1 && (srcStep < rowBytes || dstStep < rowBytes)))
        return ippStsStepErr;
    // OpenCV needs steps of whole samples. A float step of 402 bytes is reported here as a step
    // error instead of surfacing as an exception and the general error below.
    if (srcStep % static_cast<int>(sizeof(T)) != 0 || dstStep % static_cast<int>(sizeof(T)) != 0)
        return ippStsStepErr;
    // OpenCV reports failures by throwing; they are turned into a status so that no exception
    // reaches the caller.
    try {
        const int type = CV_MAKETYPE((std::is_same<T, Ipp8u>::value ? CV_8U : CV_32F), channels);
        // Pixels the window reaches to the left of the output pixel, which is also the anchor
        // column once the kernel is flipped. Width 5 with anchor.x 1 gives 3: columns x - 3 to x +
        // 1 are read. The next line does the same for rows.
        const int left = ksize.width - 1 - anchor.x;
        const int top = ksize.height - 1 - anchor.y;
        // Steps back by top rows and left pixels, so that element (top, left) of the parent header
        // lands exactly on pSrc.
        const unsigned char* origin = reinterpret_cast<const unsigned char*>(pSrc) - static_cast<std::ptrdiff_t>(top) * srcStep
                                      - static_cast<std::ptrdiff_t>(left) * channels * static_cast<std::ptrdiff_t>(sizeof(T));
        const cv::Mat parent(roi.height + ksize.height - 1, roi.width + ksize.width - 1, type,
                             const_cast<unsigned char*>(origin), static_cast<std::size_t>(srcStep));
        // filter2D looks past a ROI into its parent unless told to isolate it. The parent covers
        // precisely what the window can reach, so the border mode passed below never has to invent
        // a pixel.
        const cv::Mat src = parent(cv::Rect(left, top, roi.width, roi.height));
        cv::Mat dst(roi.height, roi.width, type, pDst, static_cast<std::size_t>(dstStep));
        cv::Mat kernel(ksize.height, ksize.width, CV_32F, const_cast<Ipp32f*>(pKernel));
        cv::Mat flipped;
        // Flip code -1 reverses both axes. The result goes to a separate matrix, leaving the
        // caller's kernel unchanged.
        cv::flip(kernel, flipped, -1);
        // filter2D reallocates its output if size or type do not match. A changed pointer would
        // mean the result is in OpenCV's own memory and not in the caller's buffer, hence the
        // comparison after the call.
        const uchar* before = dst.data;
        // Depth -1 keeps the source's sample type. Byte results are therefore rounded and
        // saturated by OpenCV, whereas the row and column filters truncate.
        ipp_standin::WithinPoolRoom(
            [&] { cv::filter2D(src, dst, -1, flipped, cv::Point(left, top), 0.0, cv::BORDER_REPLICATE); });
        if (dst.data != before)
            return ippStsErr;
    } catch (...) {
        return ippStsErr;
    }
    return ippStsNoErr;
}

// Wiener filter. Local sums of x and x squared in double: exact for bytes,
// and the local variance is clamped at 0 against rounding.
template <class T, int C, int P>
IppStatus Wiener(const T* pSrc, int srcStep, T* pDst, int dstStep, IppiSize roi, IppiSize mask, IppiPoint anchor,
                 Ipp32f* noise, Ipp8u* pBuffer)
{
    if (!pSrc || !pDst || !noise || !pBuffer)
        return ippStsNullPtrErr;
    if (roi.width < 1 || roi.height < 1)
        return ippStsSizeErr;
    if (mask.width < 1 || mask.height < 1)
        return ippStsMaskSizeErr;
    if (anchor.x < 0 || anchor.y < 0 || anchor.x >= mask.width || anchor.y >= mask.height)
        return ippStsAnchorErr;
    const long long rowBytes = static_cast<long long>(roi.width) * C * static_cast<long long>(sizeof(T));
    if (srcStep < 1 || dstStep < 1 || (roi.height > 1 && (srcStep < rowBytes || dstStep < rowBytes)))
        return ippStsStepErr;
    // Written as a negated comparison so that NaN is refused along with negative values. Zero is
    // accepted and requests an estimate for that channel.
    for (int c = 0; c < P; ++c)
        if (!(noise[c] >= 0.0f))
            return ippStsBadArgErr;

    // Columns touched per row: a region 640 wide with a mask 5 wide needs 644. The scratch buffer
    // holds two arrays of spanW * C doubles, so it must have the size given by
    // ippiFilterWienerGetBufferSize and must not be shared by calls running at the same time.
    const int spanW = roi.width + mask.width - 1;
    double* colSum = reinterpret_cast<double*>(pBuffer);
    double* colSq = colSum + static_cast<std::ptrdiff_t>(spanW) * C;
    const double area = static_cast<double>(mask.width) * mask.height;

    // Calls f(x, y, c, mean, variance) for every sample of the region.
    auto forEachStat = [&](auto&& f) {
        // Column sums are rebuilt for each row instead of being updated from the last one. That
        // costs mask.height passes per row, but no rounding error builds up down the image.
        for (int y = 0; y < roi.height; ++y) {
            std::fill(colSum, colSum + static_cast<std::ptrdiff_t>(spanW) * C, 0.0);
            std::fill(colSq, colSq + static_cast<std::ptrdiff_t>(spanW) * C, 0.0);
            for (int r = 0; r < mask.height; ++r) {
                // The window starts at the anchor's distance up and left, without the reversal
                // used by the linear filters. With width 3 and anchor 0 it covers x to x + 2,
                // where a row filter would cover x - 2 to x.
                const T* in = RowAt(pSrc, srcStep, y - anchor.y + r) - static_cast<std::ptrdiff_t>(anchor.x) * C;
                for (int i = 0; i < spanW * C; ++i) {
                    const double v = static_cast<double>(in[i]);
                    colSum[i] += v;
                    colSq[i] += v * v;
                }
            }
            for (int x = 0; x < roi.width; ++x)
                for (int c = 0; c < P; ++c) {
                    double s = 0.0, q = 0.0;
                    // Entry 0 of the column sums belongs to source column -anchor.x, so the window
                    // of output x is simply entries x to x + mask.width - 1.
                    for (int m = 0; m < mask.width; ++m) {
                        s += colSum[(x + m) * C + c];
                        q += colSq[(x + m) * C + c];
                    }
                    const double mean = s / area;
                    // Mean of the squares minus square of the mean: a window holding 1 and 3 has
                    // mean 2 and mean square 5, so its variance is 1.
                    const double var = std::max(0.0, q / area - mean * mean);
                    f(x, y, c, mean, var);
                }
        }
    };

    double noiseVar[4] = {0.0, 0.0, 0.0, 0.0};
    bool estimate = false;
    for (int c = 0; c < P; ++c) {
        noiseVar[c] = noise[c];
        estimate = estimate || noise[c] == 0.0f;
    }
    // An extra pass over the region, made only if some channel passed zero. Its noise becomes the
    // average local variance of that channel; channels with a given value keep it, and the
    // caller's noise array is not updated.
    if (estimate) {
        double total[4] = {0.0, 0.0, 0.0, 0.0};
        forEachStat([&](int, int, int c, double, double var) { total[c] += var; });
        const double count = static_cast<double>(roi.width) * roi.height;
        for (int c = 0; c < P; ++c)
            if (noise[c] == 0.0f)
                noiseVar[c] = total[c] / count;
    }
    // The region is written only after every statistic it needs is read:
    // rows of the destination may lie inside the source's margins.
    std::vector<T> out;
    // Allocated before anything is stored, so running out of memory leaves the destination
    // untouched.
    try {
        out.resize(static_cast<std::size_t>(roi.width) * roi.height * C);
    } catch (...) {
        return ippStsNoMemErr;
    }
    // Second pass, with the noise levels now fixed. It still reads the source, so results go to
    // the packed array first.
    forEachStat([&](int x, int y, int c, double mean, double var) {
        const double n = noiseVar[c];
        const double denom = std::max(var, n);
        const double x0 = static_cast<double>(RowAt(pSrc, srcStep, y)[x * C + c]);
        // Pulls the sample towards the local mean as noise dominates. With mean 100, variance 30,
        // noise 10 and sample 130 the gain is 20/30 and the result 120. Variance at or below the
        // noise yields the plain mean, and the denom test avoids 0/0 in a flat window with zero
        // noise.
        const double r = denom > 0.0 ? mean + std::max(var - n, 0.0) / denom * (x0 - mean) : mean;
        T v;
        if constexpr (std::is_same<T, Ipp8u>::value)
            v = static_cast<T>(r <= 0.0 ? 0 : (r >= 255.0 ? 255 : static_cast<int>(r + 0.5)));
        else
            v = static_cast<T>(r);
        out[(static_cast<std::size_t>(y) * roi.width + x) * C + c] = v;
    });
    // Copies P samples per pixel only. For the AC4 forms the fourth sample in the packed array was
    // never computed, and the destination's own value is kept.
    for (int y = 0; y < roi.height; ++y) {
        T* d = RowAt(pDst, dstStep, y);
        const T* o = out.data() + static_cast<std::size_t>(y) * roi.width * C;
        for (int x = 0; x < roi.width; ++x)
            for (int c = 0; c < P; ++c)
                d[x * C + c] = o[x * C + c];
    }
    return ippStsNoErr;
}

}  // namespace

// Defines a matching pair of byte filters, row and column, for one channel layout. The integer
// weights are scaled by the caller's divisor.
#define RB_ROW_8U(suffix, C, P)                                                                                          \
    IppStatus ippiFilterRow_8u_##suffix(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi,         \
                                        const Ipp32s* pKernel, int kernelSize, int xAnchor, int divisor)                \
    {                                                                                                                    \
        return RowFilter<Ipp8u, C, P>(pSrc, srcStep, pDst, dstStep, roi, pKernel, kernelSize, xAnchor, divisor);         \
    }                                                                                                                    \
    IppStatus ippiFilterColumn_8u_##suffix(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi,      \
                                           const Ipp32s* pKernel, int kernelSize, int yAnchor, int divisor)             \
    {                                                                                                                    \
        return ColumnFilter<Ipp8u, C, P>(pSrc, srcStep, pDst, dstStep, roi, pKernel, kernelSize, yAnchor, divisor);      \
    }

// The float pair takes no divisor: the weights are used as given and results are not clamped.
#define RB_ROW_32F(suffix, C, P)                                                                                         \
    IppStatus ippiFilterRow_32f_##suffix(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize roi,      \
                                         const Ipp32f* pKernel, int kernelSize, int xAnchor)                            \
    {                                                                                                                    \
        return RowFilter<Ipp32f, C, P>(pSrc, srcStep, pDst, dstStep, roi, pKernel, kernelSize, xAnchor, 1);              \
    }                                                                                                                    \
    IppStatus ippiFilterColumn_32f_##suffix(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize roi,   \
                                            const Ipp32f* pKernel, int kernelSize, int yAnchor)                         \
    {                                                                                                                    \
        return ColumnFilter<Ipp32f, C, P>(pSrc, srcStep, pDst, dstStep, roi, pKernel, kernelSize, yAnchor, 1);           \
    }

// AC4R differs from C4R only in P = 3, which leaves the fourth destination sample alone.
RB_ROW_8U(C1R, 1, 1)
RB_ROW_8U(C4R, 4, 4)
RB_ROW_8U(AC4R, 4, 3)
RB_ROW_32F(C1R, 1, 1)
RB_ROW_32F(C4R, 4, 4)
RB_ROW_32F(AC4R, 4, 3)

#undef RB_ROW_8U
#undef RB_ROW_32F

IppStatus ippiFilter_32f_C4R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize roi,
                             const Ipp32f* pKernel, IppiSize kernelSize, IppiPoint anchor)
{
    return Filter2D(pSrc, srcStep, pDst, dstStep, roi, pKernel, kernelSize, anchor, 4);
}

// Float weights on byte pixels, with no divisor: to keep the brightness of a flat area the weights
// must add up to 1. All four channels are filtered, the fourth included.
IppStatus ippiFilter32f_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi,
                               const Ipp32f* pKernel, IppiSize kernelSize, IppiPoint anchor)
{
    return Filter2D(pSrc, srcStep, pDst, dstStep, roi, pKernel, kernelSize, anchor, 4);
}

IppStatus ippiFilter32f_8u_C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi,
                               const Ipp32f* pKernel, IppiSize kernelSize, IppiPoint anchor)
{
    return Filter2D(pSrc, srcStep, pDst, dstStep, roi, pKernel, kernelSize, anchor, 1);
}

// Size in bytes of the scratch buffer for the Wiener filters; the output is written only on
// success.
IppStatus ippiFilterWienerGetBufferSize(IppiSize roi, IppiSize mask, int channels, int* pBufferSize)
{
    if (!pBufferSize)
        return ippStsNullPtrErr;
    if (roi.width < 1 || roi.height < 1)
        return ippStsSizeErr;
    if (mask.width < 1 || mask.height < 1)
        return ippStsMaskSizeErr;
    if (channels != 1 && channels != 3 && channels != 4)
        return ippStsBadArgErr;
    // Room for two arrays of doubles, reckoned at four channels whatever channels says, so one
    // size fits each layout. Width 640 and mask width 5 give 2 * 645 * 4 * 8 + 64 = 41344 bytes.
    // The mask height does not matter, since rows are folded into the column sums.
    const long long bytes = 2LL * (static_cast<long long>(roi.width) + mask.width) * 4 * static_cast<long long>(sizeof(double)) + 64;
    // The size is returned as an int, so a larger one is refused instead of being cut off.
    if (bytes > INT_MAX)
        return ippStsSizeErr;
    *pBufferSize = static_cast<int>(bytes);
    return ippStsNoErr;
}

// The first argument only forms the function name, while T is the sample type. As a parameter,
// noise[P] is a plain pointer: the caller must supply at least P values, three for AC4R.
#define RB_WIENER(type, T, suffix, C, P)                                                                                 \
    IppStatus ippiFilterWiener_##type##_##suffix(const T* pSrc, int srcStep, T* pDst, int dstStep, IppiSize roi,        \
                                                 IppiSize maskSize, IppiPoint anchor, Ipp32f noise[P], Ipp8u* pBuffer)  \
    {                                                                                                                    \
        return Wiener<T, C, P>(pSrc, srcStep, pDst, dstStep, roi, maskSize, anchor, noise, pBuffer);                     \
    }

RB_WIENER(8u, Ipp8u, C1R, 1, 1)
RB_WIENER(8u, Ipp8u, C4R, 4, 4)
RB_WIENER(8u, Ipp8u, AC4R, 4, 3)
RB_WIENER(32f, Ipp32f, C1R, 1, 1)
RB_WIENER(32f, Ipp32f, C4R, 4, 4)
RB_WIENER(32f, Ipp32f, AC4R, 4, 3)

#undef RB_WIENER
