#include "Processors/Morphology.h"

#include "Platform/ipp/ippi_morph.h"
#include "Processors/Layout.h"

#include <algorithm>
#include <cstring>

namespace Processors {

namespace {

enum class Shape { Dilate, Erode, ErodeCircle };

// Offsets from the mask's centre and the half-sizes reach 2^30, so squares
// are taken in 64 bits; the two-size erosion's product of two squares needs
// 128.
bool InsideMask(Shape shape, int maskWidth, int maskHeight, long long x, long long y, long long a, long long b)
{
    switch (shape) {
    case Shape::Dilate: {
        // A mask one pixel wide or high has a degenerate axis: only its
        // centre line (x or y of 0) lies on it, instead of 0/0.
        const float qx = a == 0 ? (x == 0 ? 0.0f : 2.0f) : static_cast<float>(x * x) / static_cast<float>(a * a);
        const float qy = b == 0 ? (y == 0 ? 0.0f : 2.0f) : static_cast<float>(y * y) / static_cast<float>(b * b);
        return qx + qy <= 1.0f;
    }
    case Shape::Erode: {
        using Wide = unsigned __int128;
        const Wide mw = static_cast<Wide>(maskWidth), mh = static_cast<Wide>(maskHeight);
        const Wide q = static_cast<Wide>(x * x) * mh * mh / (mw * mw);
        return static_cast<Wide>(y * y) + q <= static_cast<Wide>(b * b);
    }
    default:
        return x * x + y * y <= b * b;
    }
}

// The part of a mask's offsets [-half, size - 1 - half] that can matter over
// a region of `extent` pixels: under the replicated border an offset beyond
// extent - 1 reads the same edge pixel as extent - 1 does, and every row (or
// column) of an ellipse lies within the one nearer its centre.
struct Window {
    int first, last;
    int Size() const { return last - first + 1; }
};

Window Reach(int size, int extent)
{
    const int half = size / 2;
    return {std::max(-half, 1 - extent), std::min(size - 1 - half, extent - 1)};
}

bool Morph(CFrame* src, CFrame* dst, int maskWidth, int maskHeight, MemoryAllocator* allocator, Shape shape)
{
    if (!src || !dst || !src->m_pBuffer || !dst->m_pBuffer || maskWidth < 1 || maskHeight < 1)
        return false;
    LayoutClass layout = Layout(src);
    if (layout == LayoutClass::None && shape != Shape::Dilate && IsRawFrame(src, 1))
        layout = LayoutClass::Byte1;  // erosion takes any frame of depth 1 as one byte channel
    const LayoutClass dstLayout = dst->m_nDepth == 1 && IsRawFrame(dst, 1) ? LayoutClass::Byte1 : Layout(dst);
    if (layout == LayoutClass::None || dstLayout != layout)
        return false;
    if (shape == Shape::ErodeCircle && layout == LayoutClass::Float1)
        return false;
    // The region is the source's own size: the destination must hold it.
    if (dst->m_nWidth < src->m_nWidth || dst->m_nHeight < src->m_nHeight || src->m_nWidth < 1 || src->m_nHeight < 1)
        return false;

    // A mask far larger than the frame gives the same result as its window,
    // which is at most twice the frame's size.
    const Window wx = Reach(maskWidth, src->m_nWidth), wy = Reach(maskHeight, src->m_nHeight);
    MemoryAllocatorHelper helper;
    helper.m_pAllocator = allocator;
    void* block = nullptr;
    const unsigned long bytes = static_cast<unsigned long>(wx.Size()) * static_cast<unsigned long>(wy.Size());
    if (!helper.Allocate(&block, bytes))
        return false;
    Ipp8u* mask = static_cast<Ipp8u*>(block);
    std::memset(mask, 0, bytes);
    const int a = maskWidth / 2, b = maskHeight / 2;
    for (int y = wy.first; y <= wy.last; ++y)
        for (int x = wx.first; x <= wx.last; ++x)
            mask[static_cast<std::size_t>(y - wy.first) * wx.Size() + (x - wx.first)] =
                InsideMask(shape, maskWidth, maskHeight, x, y, a, b) ? 1 : 0;

    const IppiSize maskSize{wx.Size(), wy.Size()};
    const IppiPoint anchor{-wx.first, -wy.first};
    const IppiSize roi{src->m_nWidth, src->m_nHeight};
    IppiMorphState* state = nullptr;
    IppStatus st = ippStsErr;
    const bool dilate = shape == Shape::Dilate;
    const int ss = src->m_nByteSpan, ds = dst->m_nByteSpan;
    Ipp8u* s8 = src->m_pBuffer;
    Ipp8u* d8 = dst->m_pBuffer;
    Ipp32f* s32 = reinterpret_cast<Ipp32f*>(src->m_pBuffer);
    Ipp32f* d32 = reinterpret_cast<Ipp32f*>(dst->m_pBuffer);
    switch (layout) {
    case LayoutClass::Float4:
        if (IppSucceeded(ippiMorphologyInitAlloc_32f_C4R(roi.width, mask, maskSize, anchor, &state)))
            st = dilate ? ippiDilateBorderReplicate_32f_C4R(s32, ss, d32, ds, roi, ippBorderRepl, state)
                        : ippiErodeBorderReplicate_32f_C4R(s32, ss, d32, ds, roi, ippBorderRepl, state);
        break;
    case LayoutClass::Byte4:
        if (IppSucceeded(ippiMorphologyInitAlloc_8u_C4R(roi.width, mask, maskSize, anchor, &state)))
            st = dilate ? ippiDilateBorderReplicate_8u_C4R(s8, ss, d8, ds, roi, ippBorderRepl, state)
                        : ippiErodeBorderReplicate_8u_C4R(s8, ss, d8, ds, roi, ippBorderRepl, state);
        break;
    case LayoutClass::Float1:
        if (IppSucceeded(ippiMorphologyInitAlloc_32f_C1R(roi.width, mask, maskSize, anchor, &state)))
            st = dilate ? ippiDilateBorderReplicate_32f_C1R(s32, ss, d32, ds, roi, ippBorderRepl, state)
                        : ippiErodeBorderReplicate_32f_C1R(s32, ss, d32, ds, roi, ippBorderRepl, state);
        break;
    case LayoutClass::Byte1:
        if (IppSucceeded(ippiMorphologyInitAlloc_8u_C1R(roi.width, mask, maskSize, anchor, &state)))
            st = dilate ? ippiDilateBorderReplicate_8u_C1R(s8, ss, d8, ds, roi, ippBorderRepl, state)
                        : ippiErodeBorderReplicate_8u_C1R(s8, ss, d8, ds, roi, ippBorderRepl, state);
        break;
    default:
        break;
    }
    if (state)
        ippiMorphologyFree(state);
    helper.Free(block);
    return IppSucceeded(st);
}

}  // namespace

bool CDilateEllipse::Process(CFrame* src, CFrame* dst, int maskWidth, int maskHeight, MemoryAllocator* allocator)
{
    return Morph(src, dst, maskWidth, maskHeight, allocator, Shape::Dilate);
}

bool CDilateEllipse::Process(CFrame* src, CFrame* dst, int maskSize, MemoryAllocator* allocator)
{
    return Morph(src, dst, maskSize, maskSize, allocator, Shape::Dilate);
}

bool CErodeEllipse::Process(CFrame* src, CFrame* dst, int maskWidth, int maskHeight, MemoryAllocator* allocator)
{
    return Morph(src, dst, maskWidth, maskHeight, allocator, Shape::Erode);
}

bool CErodeEllipse::Process(CFrame* src, CFrame* dst, int maskSize, MemoryAllocator* allocator)
{
    return Morph(src, dst, maskSize, maskSize, allocator, Shape::ErodeCircle);
}

}  // namespace Processors
