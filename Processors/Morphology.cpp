#include "Processors/Morphology.h"

#include "Platform/ipp/ippi_morph.h"
#include "Processors/Layout.h"

#include <cstring>

namespace Processors {

namespace {

enum class Shape { Dilate, Erode, ErodeCircle };

bool InsideMask(Shape shape, int maskWidth, int maskHeight, int x, int y, int a, int b)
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
        const long long mw = maskWidth, mh = maskHeight;
        return static_cast<long long>(y) * y + (static_cast<long long>(x) * x * mh * mh) / (mw * mw)
               <= static_cast<long long>(b) * b;
    }
    default:
        return x * x + y * y <= b * b;
    }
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

    MemoryAllocatorHelper helper;
    helper.m_pAllocator = allocator;
    void* block = nullptr;
    const unsigned long bytes = static_cast<unsigned long>(maskWidth) * static_cast<unsigned long>(maskHeight);
    if (!helper.Allocate(&block, bytes))
        return false;
    Ipp8u* mask = static_cast<Ipp8u*>(block);
    std::memset(mask, 0, bytes);
    const int a = maskWidth / 2, b = maskHeight / 2;
    for (int i = 0; i < maskHeight; ++i)
        for (int j = 0; j < maskWidth; ++j)
            mask[static_cast<std::size_t>(i) * maskWidth + j] = InsideMask(shape, maskWidth, maskHeight, j - a, i - b, a, b) ? 1 : 0;

    const IppiSize maskSize{maskWidth, maskHeight};
    const IppiPoint anchor{a, b};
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
