// Per-pixel loops of the operations' own kernels. Rows run in bands on the
// image primitives' thread pool; each output pixel depends only on the input
// pixels at its own position, so the results are the same for any thread
// count. Steps are in bytes, so that frames whose row span is not a whole
// number of pixels are walked correctly.
#pragma once

#include "Common/Frame.h"
#include "Platform/ipp/ippi_parallel.h"
#include "Processors/Layout.h"

#include <cstddef>
#include <type_traits>

namespace Processors {

template <class T>
inline T* AdvanceBytes(T* p, std::ptrdiff_t bytes)
{
    using Byte = typename std::conditional<std::is_const<T>::value, const unsigned char, unsigned char>::type;
    return reinterpret_cast<T*>(reinterpret_cast<Byte*>(p) + bytes);
}

// Bytes of one sample of a pixel or value type: 4 for the float ones, else 1.
template <class T>
constexpr int SampleSizeOf()
{
    return IsFloatPixel<T>::value ? 4 : 1;
}

// f(pixel pointer) for the four-channel formats 0, 1, 3 and 4 (the pointer is
// null; its type names the layout); false for any other format.
template <class F>
inline bool DispatchFourChannel(int format, F&& f)
{
    return DispatchPixelType(format, [&](auto* type) {
        if constexpr (std::is_class<std::remove_pointer_t<decltype(type)>>::value)
            return f(type);
        else
            return false;
    });
}

// A row step given in pixels of T, in bytes.
template <class T>
inline std::ptrdiff_t PixelStepBytes(int step)
{
    return static_cast<std::ptrdiff_t>(step) * static_cast<std::ptrdiff_t>(sizeof(T));
}

// f(y0, y1) over the rows [0, height) in bands of about 64 K samples.
template <class F>
inline bool ForRowBands(int height, long long rowSamples, F&& f)
{
    return ipp_standin::ParallelBands(height, ipp_standin::BandGrain(rowSamples), f);
}

// row(s, d, width) for each row of width x height pixels.
template <class In, class Out, class Row>
inline bool MapRows(const In* src, Out* dst, int width, int height, std::ptrdiff_t srcStep, std::ptrdiff_t dstStep, Row row)
{
    if (width < 1 || height < 1)
        return true;
    return ForRowBands(height, static_cast<long long>(width) * 4, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y)
            row(AdvanceBytes(src, y * srcStep), AdvanceBytes(dst, y * dstStep), width);
    });
}

// dst[x] = f(src[x]) over width x height pixels. src and dst may be the same
// rows (each pixel is read whole before it is written).
template <class In, class Out, class F>
inline bool MapPixels(const In* src, Out* dst, int width, int height, std::ptrdiff_t srcStep, std::ptrdiff_t dstStep, F f)
{
    return MapRows(src, dst, width, height, srcStep, dstStep, [&f](const In* s, Out* d, int w) {
        for (int x = 0; x < w; ++x)
            d[x] = f(s[x]);
    });
}

// f(a[x], b[x], dst[x]) with the destination pixel by reference, so that f
// writes only the members it means to. The three may be different types.
template <class A, class B, class Out, class F>
inline bool ForEachPixel(const A* a, const B* b, Out* dst, int width, int height, std::ptrdiff_t stepA, std::ptrdiff_t stepB,
                         std::ptrdiff_t dstStep, F f)
{
    if (width < 1 || height < 1)
        return true;
    return ForRowBands(height, static_cast<long long>(width) * 4, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const A* s = AdvanceBytes(a, y * stepA);
            const B* t = AdvanceBytes(b, y * stepB);
            Out* d = AdvanceBytes(dst, y * dstStep);
            for (int x = 0; x < width; ++x)
                f(s[x], t[x], d[x]);
        }
    });
}

// The frame forms: the first pixel of each frame and its byte span.
template <class In, class Out, class F>
inline bool MapFramePixels(CFrame const* src, CFrame* dst, int width, int height, F f)
{
    return MapPixels(reinterpret_cast<const In*>(src->m_pBuffer), reinterpret_cast<Out*>(dst->m_pBuffer), width, height,
                     src->m_nByteSpan, dst->m_nByteSpan, f);
}

template <class A, class B, class Out, class F>
inline bool ForEachFramePixel(CFrame const* a, CFrame const* b, CFrame* dst, int width, int height, F f)
{
    return ForEachPixel(reinterpret_cast<const A*>(a->m_pBuffer), reinterpret_cast<const B*>(b->m_pBuffer),
                        reinterpret_cast<Out*>(dst->m_pBuffer), width, height, a->m_nByteSpan, b->m_nByteSpan,
                        dst->m_nByteSpan, f);
}

}  // namespace Processors
