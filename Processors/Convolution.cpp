/*
 * Runs row, column, square, disc and Wiener filters over frames, choosing for each the IPP
 * primitive that fits the storage class both frames share. The frame overloads of the row and
 * column filters cut and place a region and hand it to RunLinear, while the overloads for swapped
 * pixel structs do their own sums in FilterSwapped. The frame filters shrink the region instead of
 * inventing pixels at the edges, so a full-size result needs a padded source; CLensBlur pads one,
 * builds its kernel and passes both to CFilter.
 */
#include "Processors/Convolution.h"

#include "Common/VKMath.h"
#include "Platform/ipp/ippcore.h"
#include "Platform/ipp/ippi_filter.h"
#include "Processors/Channels.h"
#include "Processors/Copy.h"
#include "Processors/Layout.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <type_traits>

namespace Processors {

namespace {

// The class of a filtered frame: its layout, or raw bytes for any frame of
// depth 1 (the filters take a depth-1 frame as one byte channel).
LayoutClass FilterClass(CFrame const* f)
{
    // The depth test has to come first: a one-byte frame is judged as raw bytes and its pixel
    // format never reaches Layout.
    if (f && f->m_nDepth == 1)
        return IsRawFrame(f, 1) ? LayoutClass::Byte1 : LayoutClass::None;
    return Layout(f);
}

// Finds the storage class that picks the primitive for both frames. Classes are compared, not
// pixel formats, and out is written only on success.
bool SameClass(CFrame* src, CFrame* dst, LayoutClass* out)
{
    if (!src || !dst || !src->m_pBuffer || !dst->m_pBuffer)
        return false;
    const LayoutClass c = FilterClass(src);
    if (c == LayoutClass::None || FilterClass(dst) != c)
        return false;
    *out = c;
    return true;
}

// One-dimensional filter of a frame region. `along` is the filtered axis.
struct Region1D {
    // All values are in pixels. srcX, srcY is the source pixel under the anchor for the first
    // output pixel, not the first pixel the window reads.
    int width;
    int height;
    int srcX, srcY;
    int dstX, dstY;
};

// Filters a region the caller has already cut; nothing here checks that the window stays inside
// src. kernel must hold int weights for the byte classes and float weights for the float classes,
// and divisor reaches the byte primitives alone.
bool RunLinear(CFrame* src, CFrame* dst, LayoutClass layout, Region1D const& r, const void* kernel, int kernelSize,
               int anchor, int divisor, bool filterAlpha, bool column)
{
    const IppiSize roi{r.width, r.height};
    unsigned char* s = PixelAddress(src, r.srcX, r.srcY);
    unsigned char* d = PixelAddress(dst, r.dstX, r.dstY);
    const int ss = src->m_nByteSpan, ds = dst->m_nByteSpan;
    const int* ki = static_cast<const int*>(kernel);
    const float* kf = static_cast<const float*>(kernel);
    auto f32 = [](unsigned char* p) { return reinterpret_cast<Ipp32f*>(p); };
    const int format = src->m_pfPixelFormat;
    IppStatus st;
    bool copyAlpha = false;
    switch (layout) {
    case LayoutClass::Byte4:
        // The AC4 primitives skip the fourth channel in memory. That is alpha in a BGRA frame but
        // blue in an ARGB frame, so ARGB takes the four-channel form even when its alpha is to be
        // kept.
        if (format == PixelFormatARGB8 || filterAlpha) {
            st = column ? ippiFilterColumn_8u_C4R(s, ss, d, ds, roi, ki, kernelSize, anchor, divisor)
                        : ippiFilterRow_8u_C4R(s, ss, d, ds, roi, ki, kernelSize, anchor, divisor);
            copyAlpha = format == PixelFormatARGB8 && !filterAlpha;
        } else {
            st = column ? ippiFilterColumn_8u_AC4R(s, ss, d, ds, roi, ki, kernelSize, anchor, divisor)
                        : ippiFilterRow_8u_AC4R(s, ss, d, ds, roi, ki, kernelSize, anchor, divisor);
        }
        break;
    case LayoutClass::Float4:
        if (format == PixelFormatARGB32F || filterAlpha) {
            st = column ? ippiFilterColumn_32f_C4R(f32(s), ss, f32(d), ds, roi, kf, kernelSize, anchor)
                        : ippiFilterRow_32f_C4R(f32(s), ss, f32(d), ds, roi, kf, kernelSize, anchor);
            copyAlpha = format == PixelFormatARGB32F && !filterAlpha;
        } else {
            st = column ? ippiFilterColumn_32f_AC4R(f32(s), ss, f32(d), ds, roi, kf, kernelSize, anchor)
                        : ippiFilterRow_32f_AC4R(f32(s), ss, f32(d), ds, roi, kf, kernelSize, anchor);
        }
        break;
    case LayoutClass::Byte1:
        st = column ? ippiFilterColumn_8u_C1R(s, ss, d, ds, roi, ki, kernelSize, anchor, divisor)
                    : ippiFilterRow_8u_C1R(s, ss, d, ds, roi, ki, kernelSize, anchor, divisor);
        break;
    case LayoutClass::Float1:
        st = column ? ippiFilterColumn_32f_C1R(f32(s), ss, f32(d), ds, roi, kf, kernelSize, anchor)
                    : ippiFilterRow_32f_C1R(f32(s), ss, f32(d), ds, roi, kf, kernelSize, anchor);
        break;
    default:
        return false;
    }
    // The alpha-first layouts filter all four channels and then take the
    // source's alpha back, over the frames' common size.
    if (copyAlpha)
        CCopyPlane().Process(src, dst, 0, 0);
    return IppSucceeded(st);
}

// Swapped-layout kernels: out[i] = sum over k of kernel[k] * in[i + anchor - n + 1 + k],
// `stride` elements apart along the filtered axis.
template <class P, class K>
void FilterSwapped(P* src, P* dst, int srcStep, int dstStep, unsigned width, unsigned height, const K* kernel,
                   int kernelSize, int anchor, int divisor, bool filterAlpha, bool column)
{
    // The int instance sums in long long, so large weights times 255 do not overflow an int; the
    // float instance stores its sums without dividing or limiting them.
    constexpr bool isFloat = std::is_same<K, float>::value;
    using Acc = typename std::conditional<isFloat, float, long long>::type;
    const std::ptrdiff_t along = column ? srcStep : 1;
    for (unsigned y = 0; y < height; ++y) {
        P* s = src + static_cast<std::ptrdiff_t>(y) * srcStep;
        P* d = dst + static_cast<std::ptrdiff_t>(y) * dstStep;
        for (unsigned x = 0; x < width; ++x) {
            P* centre = s + x;
            // With kernelSize 5 and anchor 2 the window runs from two pixels before the centre to
            // two after it; with kernelSize 4 and anchor 2, from one before to two after.
            P* first = centre + (anchor - kernelSize + 1) * along;
            Acc sum[4] = {0, 0, 0, 0};
            for (int k = 0; k < kernelSize; ++k) {
                P const& in = first[k * along];
                const Acc w = static_cast<Acc>(kernel[k]);
                sum[0] += w * static_cast<Acc>(in.alpha);
                sum[1] += w * static_cast<Acc>(in.red);
                sum[2] += w * static_cast<Acc>(in.green);
                sum[3] += w * static_cast<Acc>(in.blue);
            }
            P out;
            if constexpr (isFloat) {
                out.alpha = sum[0];
                out.red = sum[1];
                out.green = sum[2];
                out.blue = sum[3];
            } else {
                long long v[4];
                for (int c = 0; c < 4; ++c) {
                    // A divisor of 0 leaves the sum undivided. Division cuts towards zero and
                    // comes before the limits: 1022 / 4 gives 255, 1100 / 4 gives 275 and is then
                    // cut to 255, and -3 / 4 gives 0.
                    v[c] = divisor != 0 ? sum[c] / divisor : sum[c];
                    v[c] = std::min(255LL, std::max(0LL, v[c]));
                }
                out.alpha = static_cast<unsigned char>(v[0]);
                out.red = static_cast<unsigned char>(v[1]);
                out.green = static_cast<unsigned char>(v[2]);
                out.blue = static_cast<unsigned char>(v[3]);
            }
            if (!filterAlpha)
                out.alpha = centre->alpha;
            // Later windows still read pixels near this one, so with a kernel longer than one, src
            // and dst must not share storage.
            d[x] = out;
        }
    }
}

}  // namespace

bool CFilterColumn::Process(CFrame* src, CFrame* dst, const void* kernel, int kernelSize, int marginX, int anchorY,
                            int divisor, bool filterAlpha)
{
    LayoutClass layout;
    if (!kernel || kernelSize < 1 || marginX < 0 || anchorY < 0 || !SameClass(src, dst, &layout))
        return false;
    // For kernelSize 5 the anchors 2 to 4 pass; anchor 1 would start the first window at row 1 + 1
    // - 4 = -2.
    if (anchorY >= kernelSize || 2 * anchorY < kernelSize - 1)
        return false;  // the window would start above the frame
    Region1D r;
    r.width = std::min(src->m_nWidth - 2 * marginX, dst->m_nWidth);
    // The last term matters when the anchor is past the middle. For 100 source rows, kernelSize 5
    // and anchorY 4 it gives 92 against 95, and output row 91 then reads down to source row 4 + 91
    // + 4 = 99, the last one.
    r.height = std::min({src->m_nHeight - kernelSize, dst->m_nHeight, src->m_nHeight - 2 * anchorY});
    if (r.width < 1 || r.height < 1)
        return false;
    r.srcX = marginX;
    r.srcY = anchorY;
    // Spare destination rows are split above and below. With kernelSize 5, anchorY 2 and 100 rows
    // in both frames, height is 95 and dstY is 2, the row the pixels came from; a destination of
    // 95 rows has none to spare and starts at 0.
    r.dstY = dst->m_nHeight - r.height >= kernelSize ? anchorY + (dst->m_nHeight - r.height - kernelSize) / 2 : 0;
    r.dstX = dst->m_nWidth - r.width >= 2 * marginX ? marginX : 0;
    return RunLinear(src, dst, layout, r, kernel, kernelSize, anchorY, divisor, filterAlpha, true);
}

bool CFilterRow::Process(CFrame* src, CFrame* dst, const void* kernel, int kernelSize, int anchorX, int marginY,
                         int divisor, bool filterAlpha)
{
    LayoutClass layout;
    if (!kernel || kernelSize < 1 || marginY < 0 || anchorX < 0 || !SameClass(src, dst, &layout))
        return false;
    if (anchorX >= kernelSize || 2 * anchorX < kernelSize - 1)
        return false;  // the window would start left of the frame
    Region1D r;
    // The kernel takes kernelSize / 2 columns from each side, so 100 columns and kernelSize 5
    // leave 96; the third term again covers an anchor past the middle.
    r.width = std::min({src->m_nWidth - 2 * (kernelSize / 2), dst->m_nWidth, src->m_nWidth - 2 * anchorX});
    r.height = std::min(src->m_nHeight - 2 * marginY, dst->m_nHeight);
    if (r.width < 1 || r.height < 1)
        return false;
    r.srcX = anchorX;
    r.srcY = marginY;
    r.dstY = dst->m_nHeight - r.height >= 2 * marginY ? marginY : 0;
    r.dstX = dst->m_nWidth - r.width >= kernelSize ? anchorX + (dst->m_nWidth - r.width - kernelSize) / 2 : 0;
    return RunLinear(src, dst, layout, r, kernel, kernelSize, anchorX, divisor, filterAlpha, false);
}

bool CFilterColumn::Process(VideoSampleSwapped* src, VideoSampleSwapped* dst, int srcStep, int dstStep, unsigned width,
                            unsigned height, const int* kernel, int kernelSize, int anchor, int divisor,
                            bool filterAlpha)
{
    // The anchor is not checked, so the caller must choose one whose window stays in readable
    // memory. A zero width or height writes nothing and still returns true.
    if (!src || !dst || !kernel || kernelSize < 1)
        return false;
    FilterSwapped(src, dst, srcStep, dstStep, width, height, kernel, kernelSize, anchor, divisor, filterAlpha, true);
    return true;
}

bool CFilterColumn::Process(VideoSampleSwappedFloat* src, VideoSampleSwappedFloat* dst, int srcStep, int dstStep,
                            unsigned width, unsigned height, const float* kernel, int kernelSize, int anchor,
                            bool filterAlpha)
{
    if (!src || !dst || !kernel || kernelSize < 1)
        return false;
    // The 0 fills the divisor parameter, which the float instance never reads; float weights must
    // carry their own scale.
    FilterSwapped(src, dst, srcStep, dstStep, width, height, kernel, kernelSize, anchor, 0, filterAlpha, true);
    return true;
}

bool CFilterRow::Process(VideoSampleSwapped* src, VideoSampleSwapped* dst, int srcStep, int dstStep, unsigned width,
                         unsigned height, const int* kernel, int kernelSize, int anchor, int divisor, bool filterAlpha)
{
    if (!src || !dst || !kernel || kernelSize < 1)
        return false;
    FilterSwapped(src, dst, srcStep, dstStep, width, height, kernel, kernelSize, anchor, divisor, filterAlpha, false);
    return true;
}

bool CFilterRow::Process(VideoSampleSwappedFloat* src, VideoSampleSwappedFloat* dst, int srcStep, int dstStep,
                         unsigned width, unsigned height, const float* kernel, int kernelSize, int anchor,
                         bool filterAlpha)
{
    if (!src || !dst || !kernel || kernelSize < 1)
        return false;
    FilterSwapped(src, dst, srcStep, dstStep, width, height, kernel, kernelSize, anchor, 0, filterAlpha, false);
    return true;
}

// Takes float weights for byte and float frames alike, so the kernel must carry its own scale.
// Alpha is filtered with the colours. One-channel float frames have no case in the switch and
// return false.
bool CFilter::Process(CFrame* src, CFrame* dst, float* kernel, int size, bool writeAtOrigin)
{
    LayoutClass layout;
    if (!kernel || size < 1 || !SameClass(src, dst, &layout))
        return false;
    const int g = size / 2;
    const int even = size & ~1;
    const int dstOffset = writeAtOrigin ? 0 : g;
    // Cut to what the destination holds at its offset.
    const IppiSize roi{std::min(src->m_nWidth - even, dst->m_nWidth - dstOffset),
                       std::min(src->m_nHeight - even, dst->m_nHeight - dstOffset)};
    if (roi.width < 1 || roi.height < 1)
        return false;
    // For size 5 and 100 source columns, g is 2 and the region at most 96 wide, so centres run
    // from 2 to 97 and windows from 0 to 99.
    unsigned char* s = PixelAddress(src, g, g);
    unsigned char* d = PixelAddress(dst, dstOffset, dstOffset);
    const IppiSize ksize{size, size};
    const IppiPoint anchor{g, g};
    IppStatus st;
    switch (layout) {
    case LayoutClass::Float4:
        st = ippiFilter_32f_C4R(reinterpret_cast<Ipp32f*>(s), src->m_nByteSpan, reinterpret_cast<Ipp32f*>(d),
                                dst->m_nByteSpan, roi, kernel, ksize, anchor);
        break;
    case LayoutClass::Byte4:
        st = ippiFilter32f_8u_C4R(s, src->m_nByteSpan, d, dst->m_nByteSpan, roi, kernel, ksize, anchor);
        break;
    case LayoutClass::Byte1:
        st = ippiFilter32f_8u_C1R(s, src->m_nByteSpan, d, dst->m_nByteSpan, roi, kernel, ksize, anchor);
        break;
    default:
        return false;
    }
    return IppSucceeded(st);
}

bool CLensBlur::Process(CFrame* src, CFrame* dst, float size, MemoryAllocator* allocator)
{
    if (!src || !dst)
        return false;
    // NaN and sizes below 2 copy.
    if (!(size >= 2.0f)) {
        CCopy().Process(src, dst);
        return true;
    }
    // The cap keeps the kernel within its 50 x 50 array. A size of 7.9 gives c = 7, k = 6 and g =
    // 3, so g is half of k for odd c too.
    const int c = size >= 50.0f ? 50 : static_cast<int>(size);
    if (src->m_nDepth != dst->m_nDepth)
        return false;
    const CommonSize common = GetCommonSize({src, dst});
    if (common.Empty())
        return false;
    const int w = common.width, h = common.height;
    const int k = c & ~1;
    const int g = c / 2;
    CFrame a, b;
    if (!a.Init(w + k, h + k, src->m_nDepth, allocator, dst->m_pfPixelFormat, false)
        || !b.Init(w + k, h + k, src->m_nDepth, allocator, dst->m_pfPixelFormat, false))
        return false;
    CCopy().Process(src, 0, 0, w, h, &a, g, g);
    // The outer two rows and columns are replaced from two pixels inside;
    // a frame too small for that replicates its own edge.
    const int inset = (w < 5 || h < 5) ? 0 : 2;
    // Source and destination are the same frame, so CFillBorder keeps only the inner part, w + k -
    // 2 * (g + inset) wide. With an inset of 2 that is w - 4, which is why both sides must be at
    // least 5.
    CFillBorder().Process(&a, &a, g + inset, g + inset);
    std::array<float, 50 * 50> kernel;
    float sum = 1.0f / static_cast<float>(k * k);
    for (int r = 0; r < k; ++r)
        for (int q = 0; q < k; ++q) {
            const float x = static_cast<float>(q - g), y = static_cast<float>(r - g);
            const float v = VKMath::FastSqrt(x * x + y * y) - static_cast<float>(g);
            const float weight = v <= 0.0f ? 1.0f : (v < 1.0f ? v : 0.0f);
            kernel[static_cast<std::size_t>(r) * k + q] = weight;
            sum += weight;
        }
    for (int i = 0; i < k * k; ++i)
        kernel[static_cast<std::size_t>(i)] /= sum;
    // The filter loses k pixels in each direction, which the padding made up for: exactly w by h
    // pixels land at (g, g) in b, where the next copy fetches them.
    CFilter().Process(&a, &b, kernel.data(), k, false);
    CCopy().Process(&b, g, g, w, h, dst, 0, 0);
    return true;
}

bool CWiener::Process(CFrame* src, CFrame* dst, int maskWidth, int maskHeight, MemoryAllocator* allocator)
{
    LayoutClass layout;
    if (maskWidth < 1 || maskHeight < 1 || !SameClass(src, dst, &layout))
        return false;
    const CommonSize common = GetCommonSize({src, dst});
    const IppiSize roi{common.width - maskWidth, common.height - maskHeight};
    const IppiSize mask{maskWidth, maskHeight};
    const IppiPoint anchor{maskWidth / 2, maskHeight / 2};
    const int format = src->m_pfPixelFormat;
    const int channels = (format == PixelFormatGray8 || format == PixelFormatGray32F) ? 1 : 4;
    int bytes = 0;
    // The size query also stops a mask as large as the frame, since IPP rejects a region with a
    // zero or negative side. The format test is needed because SameClass would let BGRA and ARGB
    // frames pair up.
    if (!IppSucceeded(ippiFilterWienerGetBufferSize(roi, mask, channels, &bytes)) || format != dst->m_pfPixelFormat)
        return false;
    MemoryAllocatorHelper helper;
    helper.m_pAllocator = allocator;
    void* buffer = nullptr;
    if (!helper.Allocate(&buffer, static_cast<unsigned long>(bytes)))
        return false;
    // Zero levels leave the noise estimate to IPP; the array is set up anew so that no level
    // carries over from another frame.
    Ipp32f noise[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    unsigned char* s = PixelAddress(src, maskWidth / 2, maskHeight / 2);
    unsigned char* d = PixelAddress(dst, maskWidth / 2, maskHeight / 2);
    const int ss = src->m_nByteSpan, ds = dst->m_nByteSpan;
    Ipp8u* buf = static_cast<Ipp8u*>(buffer);
    auto f32 = [](unsigned char* p) { return reinterpret_cast<Ipp32f*>(p); };
    IppStatus st = ippStsErr;
    switch (format) {
    case PixelFormatBGRA8:
        st = ippiFilterWiener_8u_AC4R(s, ss, d, ds, roi, mask, anchor, noise, buf);
        break;
    case PixelFormatARGB8:
        st = ippiFilterWiener_8u_C4R(s, ss, d, ds, roi, mask, anchor, noise, buf);
        break;
    case PixelFormatBGRA32F:
        st = ippiFilterWiener_32f_AC4R(f32(s), ss, f32(d), ds, roi, mask, anchor, noise, buf);
        break;
    case PixelFormatARGB32F:
        st = ippiFilterWiener_32f_C4R(f32(s), ss, f32(d), ds, roi, mask, anchor, noise, buf);
        break;
    case PixelFormatGray8:
        st = ippiFilterWiener_8u_C1R(s, ss, d, ds, roi, mask, anchor, noise, buf);
        break;
    case PixelFormatGray32F:
        st = ippiFilterWiener_32f_C1R(f32(s), ss, f32(d), ds, roi, mask, anchor, noise, buf);
        break;
    // Other formats, such as a depth-1 frame not marked Gray8, keep the error status set above.
    // They leave by break, not return, so that the work buffer is still freed.
    default:
        break;
    }
    helper.Free(buffer);
    return IppSucceeded(st);
}

bool CWiener::Process(CFrame* src, CFrame* dst, int maskSize, MemoryAllocator* allocator)
{
    return Process(src, dst, maskSize, maskSize, allocator);
}

}  // namespace Processors
