/*
 * Copies, fills, pads, reorders and mirrors images whose rows lie a byte step apart. The exported
 * functions fix the sample type, channel count or pixel size and pass the work to helpers in the
 * unnamed namespace, which validate the images before touching a pixel. Border filling builds on
 * the plain copy: it places the source with CopyRows and then works inside the destination alone.
 * Single-channel functions expect pointers already advanced to the wanted channel. Out-of-place
 * mirroring goes through OpenCV, while in-place mirroring swaps rows and pixels here.
 */
#include "Platform/ipp/ippi_copy.h"

#include "Platform/ipp/ippi_cv.h"
#include "Platform/ipp/ippi_internal.h"
#include "Platform/ipp/ippi_simd.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

using ipp_standin::CheckImage;
using ipp_standin::CheckTwo;
using ipp_standin::RowAt;

namespace {

// Copies whole rows as raw bytes, so byte and float images share it and only bytesPerPixel
// differs. Bytes between the end of a row and the next step are not touched. CopyWithBorder relies
// on its handling of overlapping images.
IppStatus CopyRows(const void* pSrc, int srcStep, void* pDst, int dstStep, IppiSize roi, int bytesPerPixel)
{
    IppStatus s = CheckTwo(pSrc, srcStep, bytesPerPixel, pDst, dstStep, bytesPerPixel, roi);
    if (s != ippStsNoErr)
        return s;
    // Source and destination are the same image, so there is nothing to move.
    if (pSrc == pDst && srcStep == dstStep)
        return ippStsNoErr;
    // Widened before multiplying, so a wide row cannot overflow int.
    const std::size_t rowBytes = static_cast<std::size_t>(roi.width) * static_cast<std::size_t>(bytesPerPixel);
    const auto* src = static_cast<const unsigned char*>(pSrc);
    auto* dst = static_cast<unsigned char*>(pDst);
    // Bottom-up only when the destination overlaps the source from above, so
    // that every row is read before it is overwritten.
    const std::ptrdiff_t srcExtent = static_cast<std::ptrdiff_t>(srcStep) * (roi.height - 1) + static_cast<std::ptrdiff_t>(rowBytes);
    // With equal steps and dst one row below src, a top-down copy would overwrite source row 1
    // while writing row 0; starting at the last row reads it first. memmove covers overlap within
    // a single row, as when an image shifts sideways by a few pixels.
    if (dst > src && dst < src + srcExtent) {
        for (int y = roi.height - 1; y >= 0; --y)
            std::memmove(RowAt(dst, dstStep, y), RowAt(src, srcStep, y), rowBytes);
    } else {
        for (int y = 0; y < roi.height; ++y)
            std::memmove(RowAt(dst, dstStep, y), RowAt(src, srcStep, y), rowBytes);
    }
    return ippStsNoErr;
}

// One channel between images of srcChannels and dstChannels samples per pixel
// (the pointers already point at the channel).
template <class T, int SrcChannels, int DstChannels>
IppStatus CopyChannel(const T* pSrc, int srcStep, T* pDst, int dstStep, IppiSize roi)
{
    IppStatus s = CheckTwo(pSrc, srcStep, static_cast<int>(sizeof(T)) * SrcChannels, pDst, dstStep,
                           static_cast<int>(sizeof(T)) * DstChannels, roi);
    if (s != ippStsNoErr)
        return s;
    for (int y = 0; y < roi.height; ++y) {
        const T* src = RowAt(pSrc, srcStep, y);
        T* dst = RowAt(pDst, dstStep, y);
        // Strides are in samples, so going from four channels to one reads 0, 4, 8 and writes 0,
        // 1, 2. The other samples of a four-channel destination pixel keep their values.
        for (int x = 0; x < roi.width; ++x)
            dst[x * DstChannels] = src[x * SrcChannels];
    }
    return ippStsNoErr;
}

// The first row is built sample by sample, every other row is a copy of it.
template <class T, int Channels>
IppStatus SetPixels(const T* value, T* pDst, int dstStep, IppiSize roi)
{
    IppStatus s = CheckImage(pDst, dstStep, roi, static_cast<int>(sizeof(T)) * Channels);
    if (s != ippStsNoErr)
        return s;
    // Building one row and copying it replaces the per-sample loop by one memcpy for each further
    // row; a one-row image skips the copies.
    T* first = pDst;
    for (int x = 0; x < roi.width; ++x)
        for (int c = 0; c < Channels; ++c)
            first[x * Channels + c] = value[c];
    // Covers the pixels only, not the step, so padding after each row keeps its contents.
    const std::size_t rowBytes = sizeof(T) * static_cast<std::size_t>(Channels) * static_cast<std::size_t>(roi.width);
    for (int y = 1; y < roi.height; ++y)
        std::memcpy(RowAt(pDst, dstStep, y), first, rowBytes);
    return ippStsNoErr;
}

// Sets one sample out of every four; pDst points at the channel to set, and the three samples
// between writes are not touched. The float version uses this, while bytes go through
// SetChannel8u.
template <class T>
IppStatus SetChannel(T value, T* pDst, int dstStep, IppiSize roi)
{
    IppStatus s = CheckImage(pDst, dstStep, roi, static_cast<int>(sizeof(T)) * 4);
    if (s != ippStsNoErr)
        return s;
    for (int y = 0; y < roi.height; ++y) {
        T* dst = RowAt(pDst, dstStep, y);
        for (int x = 0; x < roi.width; ++x)
            dst[x * 4] = value;
    }
    return ippStsNoErr;
}

// One byte of every 4-byte pixel set, as 32-bit words: the pointer is at the
// channel, so the words start `channel` bytes before it.
IppStatus SetChannel8u(Ipp8u value, Ipp8u* pDst, int dstStep, IppiSize roi)
{
    IppStatus s = CheckImage(pDst, dstStep, roi, 4);
    if (s != ippStsNoErr)
        return s;
    for (int y = 0; y < roi.height; ++y) {
        Ipp8u* dst = RowAt(pDst, dstStep, y);
        // Whole words only where the word around the channel is inside the
        // row; the last pixel is done byte by byte.
        const int words = roi.width - 1;
        int x = 0;
        // A word that starts at the channel's byte runs into the next pixel unless the channel is
        // the first. For channel 3, the last pixel's word would reach 3 bytes past the row, which
        // is why the loop stops one pixel early.
        if (words > 0) {
            // Word w covers bytes [4w, 4w + 4) from the channel's byte on.
            for (; x < words; ++x) {
                std::uint32_t v;
                // memcpy is used because dst need not be aligned to 4 bytes.
                std::memcpy(&v, dst + 4 * x, 4);
                // On a little-endian processor the low byte of the word is the first in memory,
                // the channel itself. Bytes 10 20 30 40 (hex) load as 0x40302010; with value 0xAB
                // they become 0x403020AB, so the other three are written back unchanged.
                v = (v & ~0xFFu) | value;
                std::memcpy(dst + 4 * x, &v, 4);
            }
        }
        // x equals width - 1 here, also for a one-pixel row, where the word loop did not run.
        dst[4 * x] = value;
    }
    return ippStsNoErr;
}

// Border filling around a source region placed at (left, top) of the
// destination region. The source is first moved into place (safe when it
// already lies inside the destination), then the borders are written from the
// placed pixels, so a source inside the destination is never read after it
// has been overwritten. Without `constant` the nearest edge pixel is
// replicated.
IppStatus CopyWithBorder(const Ipp8u* pSrc, int srcStep, IppiSize srcRoi, Ipp8u* pDst, int dstStep, IppiSize dstRoi,
                         int top, int left, int bpp, const Ipp8u* constant)
{
    if (!pSrc || !pDst)
        return ippStsNullPtrErr;
    // The source rectangle must fit wholly inside the destination at (left, top). The sums are
    // made in long long so that a huge offset cannot wrap round and pass the test. Zero borders
    // are allowed on any side.
    if (srcRoi.width < 1 || srcRoi.height < 1 || dstRoi.width < 1 || dstRoi.height < 1 || top < 0 || left < 0
        || static_cast<long long>(srcRoi.width) + left > dstRoi.width
        || static_cast<long long>(srcRoi.height) + top > dstRoi.height)
        return ippStsSizeErr;
    IppStatus s = CheckImage(pSrc, srcStep, srcRoi, bpp);
    if (s == ippStsNoErr)
        s = CheckImage(pDst, dstStep, dstRoi, bpp);
    if (s != ippStsNoErr)
        return s;

    // From here on pSrc is not read again; replicated edges come from the placed copy.
    s = CopyRows(pSrc, srcStep, RowAt(pDst, dstStep, top) + static_cast<std::ptrdiff_t>(left) * bpp, dstStep, srcRoi, bpp);
    if (s != ippStsNoErr)
        return s;

    // With left 2 and a source 5 wide, right is 7. In a destination 10 wide, replication fills
    // columns 0 and 1 from column 2, and columns 7 to 9 from column 6.
    const int right = left + srcRoi.width;  // first column right of the image
    const std::size_t rowBytes = static_cast<std::size_t>(dstRoi.width) * static_cast<std::size_t>(bpp);
    // Fills columns from up to but not including to; an empty range writes nothing, which covers a
    // missing border.
    auto fill = [&](Ipp8u* row, int from, int to, const Ipp8u* pixel) {
        for (int x = from; x < to; ++x)
            std::memcpy(row + static_cast<std::ptrdiff_t>(x) * bpp, pixel, static_cast<std::size_t>(bpp));
    };
    // Side borders of the image rows come first: the replicated top and bottom rows below are
    // copies of whole rows and take their corners from here.
    for (int y = top; y < top + srcRoi.height; ++y) {
        Ipp8u* row = RowAt(pDst, dstStep, y);
        fill(row, 0, left, constant ? constant : row + static_cast<std::ptrdiff_t>(left) * bpp);
        fill(row, right, dstRoi.width, constant ? constant : row + static_cast<std::ptrdiff_t>(right - 1) * bpp);
    }
    // The constant case needs no finished edge row: each row outside the image is filled from
    // column 0 to the end, and image rows are skipped because their sides are done.
    if (constant) {
        for (int y = 0; y < dstRoi.height; ++y) {
            if (y >= top && y < top + srcRoi.height)
                continue;
            fill(RowAt(pDst, dstStep, y), 0, dstRoi.width, constant);
        }
        return ippStsNoErr;
    }
    // Both rows already have their side borders, so copying the full destination width also gives
    // each corner the nearest corner pixel of the image.
    const Ipp8u* first = RowAt(pDst, dstStep, top);
    const Ipp8u* last = RowAt(pDst, dstStep, top + srcRoi.height - 1);
    for (int y = 0; y < top; ++y)
        std::memcpy(RowAt(pDst, dstStep, y), first, rowBytes);
    for (int y = top + srcRoi.height; y < dstRoi.height; ++y)
        std::memcpy(RowAt(pDst, dstStep, y), last, rowBytes);
    return ippStsNoErr;
}

// Pixels of `bpp` bytes; in place when source and destination are the same.
IppStatus Mirror(const void* pSrc, int srcStep, void* pDst, int dstStep, IppiSize roi, IppiAxis axis, int bpp)
{
    IppStatus s = CheckTwo(pSrc, srcStep, bpp, pDst, dstStep, bpp, roi);
    if (s != ippStsNoErr)
        return s;
    // The axis is checked before the branch, so an unknown value is refused both in place and out
    // of place, with no pixel changed.
    if (axis != ippAxsHorizontal && axis != ippAxsVertical && axis != ippAxsBoth)
        return ippStsNotSupportedModeErr;
    // Decided by the pointer alone, so a caller of the out-of-place function who passes the same
    // buffer twice also gets the swapping code.
    const bool inPlace = pSrc == pDst;
    if (!inPlace) {
        // Out of place OpenCV does the same: flip code 0 reverses the rows, 1
        // the columns, -1 both.
        const int type = bpp == 4 ? CV_8UC4 : CV_32SC4;
        // The two Mats describe the caller's memory, with a 4-byte or a 16-byte element standing
        // for one pixel; flipping moves whole elements, so the sample type does not matter.
        cv::Mat src, dst;
        if (!ipp_standin::WrapMat(pSrc, srcStep, roi, type, &src) || !ipp_standin::WrapMat(pDst, dstStep, roi, type, &dst))
            return ippStsStepErr;
        // Mirroring about the horizontal axis swaps top and bottom, which is OpenCV's code 0.
        const int code = axis == ippAxsHorizontal ? 0 : (axis == ippAxsVertical ? 1 : -1);
        const uchar* before = dst.data;
        try {
            cv::flip(src, dst, code);
        } catch (const cv::Exception&) {
            return ippStsErr;
        }
        // A changed data pointer means OpenCV wrote to memory of its own and not to pDst.
        return dst.data == before ? ippStsNoErr : ippStsErr;
    }
    // Swapping rows in one buffer needs a single step for reading and writing.
    if (srcStep != dstStep)
        return ippStsStepErr;
    auto* base = static_cast<unsigned char*>(pDst);
    const std::size_t rowBytes = static_cast<std::size_t>(roi.width) * static_cast<std::size_t>(bpp);
    // One row of scratch space serves both passes; the second uses just its first bpp bytes to
    // swap two pixels.
    std::vector<unsigned char> tmp(rowBytes);
    if (axis == ippAxsHorizontal || axis == ippAxsBoth) {
        // Half the height is enough, since each step swaps a pair. With 5 rows, 0 and 4 then 1 and
        // 3 are swapped, and row 2 stays.
        for (int y = 0; y < roi.height / 2; ++y) {
            unsigned char* a = RowAt(base, dstStep, y);
            unsigned char* b = RowAt(base, dstStep, roi.height - 1 - y);
            std::memcpy(tmp.data(), a, rowBytes);
            std::memcpy(a, b, rowBytes);
            std::memcpy(b, tmp.data(), rowBytes);
        }
    }
    // For ippAxsBoth this runs on top of the row swap, so pixel (x, y) ends at (width - 1 - x,
    // height - 1 - y), a half turn. An odd width leaves the middle column in place.
    if (axis == ippAxsVertical || axis == ippAxsBoth) {
        for (int y = 0; y < roi.height; ++y) {
            unsigned char* row = RowAt(base, dstStep, y);
            for (int x = 0; x < roi.width / 2; ++x) {
                unsigned char* a = row + static_cast<std::ptrdiff_t>(x) * bpp;
                unsigned char* b = row + static_cast<std::ptrdiff_t>(roi.width - 1 - x) * bpp;
                std::memcpy(tmp.data(), a, static_cast<std::size_t>(bpp));
                std::memcpy(a, b, static_cast<std::size_t>(bpp));
                std::memcpy(b, tmp.data(), static_cast<std::size_t>(bpp));
            }
        }
    }
    return ippStsNoErr;
}

}  // namespace

IppStatus ippiCopy_8u_C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi)
{
    return CopyRows(pSrc, srcStep, pDst, dstStep, roi, 1);
}
IppStatus ippiCopy_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi)
{
    return CopyRows(pSrc, srcStep, pDst, dstStep, roi, 4);
}
IppStatus ippiCopy_32f_C1R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize roi)
{
    return CopyRows(pSrc, srcStep, pDst, dstStep, roi, 4);
}
// 16 bytes per pixel: four floats.
IppStatus ippiCopy_32f_C4R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize roi)
{
    return CopyRows(pSrc, srcStep, pDst, dstStep, roi, 16);
}

IppStatus ippiCopy_8u_C4C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi)
{
    return CopyChannel<Ipp8u, 4, 1>(pSrc, srcStep, pDst, dstStep, roi);
}
IppStatus ippiCopy_8u_C1C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi)
{
    return CopyChannel<Ipp8u, 1, 4>(pSrc, srcStep, pDst, dstStep, roi);
}
IppStatus ippiCopy_8u_C4CR(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi)
{
#if RB_HAVE_SSE2
    // The pointers are at the channel: whole pixels from there, with the
    // mask on their first byte, up to the last pixel, which is done alone.
    if (ipp_standin::UseSimd() && roi.width > 4) {
        // Checked here because this path bypasses CopyChannel, which does its own check.
        IppStatus s = CheckTwo(pSrc, srcStep, 4, pDst, dstStep, 4, roi);
        if (s != ippStsNoErr)
            return s;
        for (int y = 0; y < roi.height; ++y) {
            const Ipp8u* src = RowAt(pSrc, srcStep, y);
            Ipp8u* dst = RowAt(pDst, dstStep, y);
            // Stops one pixel short for the same reason as SetChannel8u: a 4-byte group that
            // starts at a later channel of the last pixel would pass the end of the row. The loop
            // after it finishes from the returned index.
            int x = ipp_standin::MergeRow8u(src, dst, roi.width - 1, 0xFFu);
            for (; x < roi.width; ++x)
                dst[4 * x] = src[4 * x];
        }
        return ippStsNoErr;
    }
#endif
    // Narrow rows, and builds or runs without vectors, use the plain strided copy.
    return CopyChannel<Ipp8u, 4, 4>(pSrc, srcStep, pDst, dstStep, roi);
}
IppStatus ippiCopy_32f_C4C1R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize roi)
{
    return CopyChannel<Ipp32f, 4, 1>(pSrc, srcStep, pDst, dstStep, roi);
}
IppStatus ippiCopy_32f_C1C4R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize roi)
{
    return CopyChannel<Ipp32f, 1, 4>(pSrc, srcStep, pDst, dstStep, roi);
}
IppStatus ippiCopy_32f_C4CR(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize roi)
{
    return CopyChannel<Ipp32f, 4, 4>(pSrc, srcStep, pDst, dstStep, roi);
}

IppStatus ippiSet_8u_C1R(Ipp8u value, Ipp8u* pDst, int dstStep, IppiSize roi)
{
    IppStatus s = CheckImage(pDst, dstStep, roi, 1);
    if (s != ippStsNoErr)
        return s;
    // Filled row by row, since the step may be larger than the width and the bytes between rows
    // must stay as they are.
    for (int y = 0; y < roi.height; ++y)
        std::memset(RowAt(pDst, dstStep, y), value, static_cast<std::size_t>(roi.width));
    return ippStsNoErr;
}
IppStatus ippiSet_8u_C4R(const Ipp8u value[4], Ipp8u* pDst, int dstStep, IppiSize roi)
{
    // SetPixels reads value without a test of its own, so the array versions check it first.
    if (!value)
        return ippStsNullPtrErr;
    return SetPixels<Ipp8u, 4>(value, pDst, dstStep, roi);
}
IppStatus ippiSet_8u_C4CR(Ipp8u value, Ipp8u* pDst, int dstStep, IppiSize roi)
{
    return SetChannel8u(value, pDst, dstStep, roi);
}
IppStatus ippiSet_32f_C1R(Ipp32f value, Ipp32f* pDst, int dstStep, IppiSize roi)
{
    // The by-value parameter serves as a one-sample array for SetPixels.
    return SetPixels<Ipp32f, 1>(&value, pDst, dstStep, roi);
}
IppStatus ippiSet_32f_C4R(const Ipp32f value[4], Ipp32f* pDst, int dstStep, IppiSize roi)
{
    if (!value)
        return ippStsNullPtrErr;
    return SetPixels<Ipp32f, 4>(value, pDst, dstStep, roi);
}
IppStatus ippiSet_32f_C4CR(Ipp32f value, Ipp32f* pDst, int dstStep, IppiSize roi)
{
    return SetChannel<Ipp32f>(value, pDst, dstStep, roi);
}

IppStatus ippiCopyReplicateBorder_8u_C1R(const Ipp8u* pSrc, int srcStep, IppiSize srcRoiSize, Ipp8u* pDst, int dstStep,
                                         IppiSize dstRoiSize, int topBorderHeight, int leftBorderWidth)
{
    // A null constant selects edge replication in CopyWithBorder.
    return CopyWithBorder(pSrc, srcStep, srcRoiSize, pDst, dstStep, dstRoiSize, topBorderHeight, leftBorderWidth, 1, nullptr);
}
IppStatus ippiCopyReplicateBorder_8u_C4R(const Ipp8u* pSrc, int srcStep, IppiSize srcRoiSize, Ipp8u* pDst, int dstStep,
                                         IppiSize dstRoiSize, int topBorderHeight, int leftBorderWidth)
{
    return CopyWithBorder(pSrc, srcStep, srcRoiSize, pDst, dstStep, dstRoiSize, topBorderHeight, leftBorderWidth, 4, nullptr);
}
IppStatus ippiCopyConstBorder_8u_C1R(const Ipp8u* pSrc, int srcStep, IppiSize srcRoiSize, Ipp8u* pDst, int dstStep,
                                     IppiSize dstRoiSize, int topBorderHeight, int leftBorderWidth, Ipp8u value)
{
    // The address of the parameter stays valid for the whole call, which is as long as it is
    // needed.
    return CopyWithBorder(pSrc, srcStep, srcRoiSize, pDst, dstStep, dstRoiSize, topBorderHeight, leftBorderWidth, 1, &value);
}
IppStatus ippiCopyConstBorder_8u_C4R(const Ipp8u* pSrc, int srcStep, IppiSize srcRoiSize, Ipp8u* pDst, int dstStep,
                                     IppiSize dstRoiSize, int topBorderHeight, int leftBorderWidth, const Ipp8u value[4])
{
    // Without this test a null value would not fail but would silently switch CopyWithBorder to
    // replication.
    if (!value)
        return ippStsNullPtrErr;
    return CopyWithBorder(pSrc, srcStep, srcRoiSize, pDst, dstStep, dstRoiSize, topBorderHeight, leftBorderWidth, 4, value);
}

// Each destination channel c takes the old channel dstOrder[c]: {2, 1, 0, 3} swaps the first and
// third samples. Repeats are allowed, so {0, 0, 0, 3} spreads the first sample over three.
IppStatus ippiSwapChannels_8u_C4IR(Ipp8u* pSrcDst, int srcDstStep, IppiSize roi, const int dstOrder[4])
{
    if (!dstOrder)
        return ippStsNullPtrErr;
    IppStatus s = CheckImage(pSrcDst, srcDstStep, roi, 4);
    if (s != ippStsNoErr)
        return s;
    // The whole order is validated before the first pixel changes, because its entries index the
    // four-element copy below.
    for (int c = 0; c < 4; ++c)
        if (dstOrder[c] < 0 || dstOrder[c] > 3)
            return ippStsChannelOrderErr;
    const int o0 = dstOrder[0], o1 = dstOrder[1], o2 = dstOrder[2], o3 = dstOrder[3];
    for (int y = 0; y < roi.height; ++y) {
        Ipp8u* p = RowAt(pSrcDst, srcDstStep, y);
        for (int x = 0; x < roi.width; ++x, p += 4) {
            // A copy of the pixel is needed because an earlier store may overwrite a sample that a
            // later one reads.
            const Ipp8u old[4] = {p[0], p[1], p[2], p[3]};
            p[0] = old[o0];
            p[1] = old[o1];
            p[2] = old[o2];
            p[3] = old[o3];
        }
    }
    return ippStsNoErr;
}

IppStatus ippiMirror_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi, IppiAxis flip)
{
    return Mirror(pSrc, srcStep, pDst, dstStep, roi, flip, 4);
}
IppStatus ippiMirror_8u_C4IR(Ipp8u* pSrcDst, int srcDstStep, IppiSize roi, IppiAxis flip)
{
    // Passing the same pointer twice is what selects the in-place branch of Mirror.
    return Mirror(pSrcDst, srcDstStep, pSrcDst, srcDstStep, roi, flip, 4);
}
IppStatus ippiMirror_32s_C4R(const Ipp32s* pSrc, int srcStep, Ipp32s* pDst, int dstStep, IppiSize roi, IppiAxis flip)
{
    // Four 32-bit samples make a 16-byte pixel, which Mirror maps to CV_32SC4.
    return Mirror(pSrc, srcStep, pDst, dstStep, roi, flip, 16);
}
IppStatus ippiMirror_32s_C4IR(Ipp32s* pSrcDst, int srcDstStep, IppiSize roi, IppiAxis flip)
{
    return Mirror(pSrcDst, srcDstStep, pSrcDst, srcDstStep, roi, flip, 16);
}
