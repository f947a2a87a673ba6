// What every frame operation shares: layout classes and the one layout check,
// the common size, row access, the IPP status rule, value scales and the
// packed colour.
#pragma once

#include "Common/Frame.h"
#include "Platform/ipp/ippdefs.h"
#include "Processors/VideoSample.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace Processors {

// 1/255 in single precision; 255 * kInv255 is exactly 1.0f.
constexpr float kInv255 = 0.003921569f;

enum class LayoutClass {
    None,    // not handled by any operation (formats 2, 5, 8, 9, packed 24-bit, or a depth that contradicts the format)
    Byte4,   // formats 0, 1: depth 4
    Float4,  // formats 3, 4: depth 16
    Byte1,   // format 6: depth 1
    Float1,  // format 7: depth 4
};

// Bytes per pixel that a handled format implies; 0 for every other code.
inline int DepthOfFormat(int format)
{
    switch (format) {
    case PixelFormatBGRA8:
    case PixelFormatARGB8:
        return 4;
    case PixelFormatBGRA32F:
    case PixelFormatARGB32F:
        return 16;
    case PixelFormatGray8:
        return 1;
    case PixelFormatGray32F:
        return 4;
    default:
        return 0;
    }
}

// Size of one sample (1 byte or one float) of a handled format; 0 otherwise.
inline int SampleSizeOfFormat(int format)
{
    switch (format) {
    case PixelFormatBGRA8:
    case PixelFormatARGB8:
    case PixelFormatGray8:
        return 1;
    case PixelFormatBGRA32F:
    case PixelFormatARGB32F:
    case PixelFormatGray32F:
        return 4;
    default:
        return 0;
    }
}

inline LayoutClass ClassOfFormat(int format)
{
    switch (format) {
    case PixelFormatBGRA8:
    case PixelFormatARGB8:
        return LayoutClass::Byte4;
    case PixelFormatBGRA32F:
    case PixelFormatARGB32F:
        return LayoutClass::Float4;
    case PixelFormatGray8:
        return LayoutClass::Byte1;
    case PixelFormatGray32F:
        return LayoutClass::Float1;
    default:
        return LayoutClass::None;
    }
}

inline bool IsAlphaFirst(int format) { return format == PixelFormatARGB8 || format == PixelFormatARGB32F; }

// Index of alpha inside a four-channel pixel, in memory order.
inline int AlphaIndex(int format) { return IsAlphaFirst(format) ? 0 : 3; }

// Whether a frame's geometry lets row loops stay inside its rows: a positive
// depth, a row span that holds a row of the frame's width and is a whole
// number of samples. Width or height of 0 is allowed (nothing is touched).
inline bool IsGeometrySound(CFrame const* f, int sampleSize)
{
    if (!f || f->m_nDepth < 1 || f->m_nWidth < 0 || f->m_nHeight < 0 || f->m_nByteSpan < 0)
        return false;
    if (sampleSize > 0 && f->m_nByteSpan % sampleSize != 0)
        return false;
    if (f->m_nWidth == 0 || f->m_nHeight == 0)
        return true;
    if (!f->m_pBuffer || reinterpret_cast<std::uintptr_t>(f->m_pBuffer) % static_cast<unsigned>(sampleSize > 0 ? sampleSize : 1) != 0)
        return false;
    return static_cast<long long>(f->m_nWidth) * f->m_nDepth <= f->m_nByteSpan || f->m_nHeight == 1;
}

// The one layout check. A frame is accepted when its (format, depth) pair is
// one of (0|1, 4), (3|4, 16), (6, 1), (7, 4) and its geometry is sound; any
// other frame gives LayoutClass::None and the operation returns false rather
// than running past its rows.
inline LayoutClass Layout(CFrame const* f)
{
    if (!f)
        return LayoutClass::None;
    const int format = f->m_pfPixelFormat;
    if (DepthOfFormat(format) == 0 || f->m_nDepth != DepthOfFormat(format))
        return LayoutClass::None;
    if (!IsGeometrySound(f, SampleSizeOfFormat(format)))
        return LayoutClass::None;
    return ClassOfFormat(format);
}

// A frame taken by its depth alone, where an operation's own rules allow any
// format of that depth (raw bytes, or floats when sampleSize is 4).
inline bool IsRawFrame(CFrame const* f, int depth, int sampleSize = 1)
{
    return f && f->m_nDepth == depth && IsGeometrySound(f, sampleSize);
}

// All frames consistent and of the same layout class (equal depths): what an
// operation that does not convert requires of its source and destinations.
inline LayoutClass CommonLayout(std::initializer_list<CFrame const*> frames)
{
    LayoutClass common = LayoutClass::None;
    bool first = true;
    for (CFrame const* f : frames) {
        const LayoutClass c = Layout(f);
        if (c == LayoutClass::None)
            return LayoutClass::None;
        if (first)
            common = c;
        else if (c != common)
            return LayoutClass::None;
        first = false;
    }
    return common;
}

// The top-left rectangle of the smallest width and height of the frames.
struct CommonSize {
    int width = 0;
    int height = 0;
    bool Empty() const { return width < 1 || height < 1; }
    IppiSize Ipp() const { return IppiSize{width, height}; }
};

inline CommonSize GetCommonSize(std::initializer_list<CFrame const*> frames)
{
    CommonSize s;
    bool first = true;
    for (CFrame const* f : frames) {
        if (!f)
            return CommonSize{};
        const int w = std::max(0, f->m_nWidth);
        const int h = std::max(0, f->m_nHeight);
        s.width = first ? w : std::min(s.width, w);
        s.height = first ? h : std::min(s.height, h);
        first = false;
    }
    return s;
}

inline CommonSize FrameSize(CFrame const* f) { return GetCommonSize({f}); }

// Row y of a frame as elements of T (rows advance by the byte span).
template <class T>
inline T* Row(CFrame const* f, int y)
{
    return reinterpret_cast<T*>(f->m_pBuffer + static_cast<std::ptrdiff_t>(y) * f->m_nByteSpan);
}

// Pixel (x, y) for a frame of the frame's own depth.
inline unsigned char* PixelAddress(CFrame const* f, int x, int y)
{
    return f->m_pBuffer + static_cast<std::ptrdiff_t>(y) * f->m_nByteSpan + static_cast<std::ptrdiff_t>(x) * f->m_nDepth;
}

// The status rule: done exactly when the primitive reports no error; a
// positive status (a warning) counts as a failure too.
inline bool IppSucceeded(IppStatus status) { return status == ippStsNoErr; }

// NaN becomes 0, then the value is limited to [lo, hi]. Every float that is
// converted to an integer goes through here first, since converting a NaN or
// out-of-range float is undefined.
inline float ClampFinite(float v, float lo, float hi)
{
    if (!(v == v))
        return 0.0f < lo ? lo : (0.0f > hi ? hi : 0.0f);
    return v < lo ? lo : (v > hi ? hi : v);
}

inline float Clamp01(float v) { return ClampFinite(v, 0.0f, 1.0f); }

// Float sample to byte: above 1 gives 255, below 0 gives 0 (NaN too),
// otherwise rounded half up.
inline unsigned char FloatToByte(float x)
{
    if (x > 1.0f)
        return 255;
    if (!(x >= 0.0f))
        return 0;
    return static_cast<unsigned char>(static_cast<int>(x * 255.0f + 0.5f));
}

// A 0..1 weight applied to bytes: weight times 255, truncated, limited to a byte.
inline int WeightToByteTruncated(float w) { return static_cast<int>(ClampFinite(w * 255.0f, 0.0f, 255.0f)); }

// The same with rounding (weight times 255 plus 0.5, truncated).
inline int WeightToByteRounded(float w) { return static_cast<int>(ClampFinite(w * 255.0f + 0.5f, 0.0f, 255.0f)); }

// Bytes of a packed 0xAARRGGBB colour in the memory order of a frame format:
// B, G, R, A for the alpha-last layouts, A, R, G, B for the alpha-first ones.
inline void UnpackColour(unsigned int colour, int format, unsigned char out[4])
{
    const unsigned char b = colour & 0xFF;
    const unsigned char g = (colour >> 8) & 0xFF;
    const unsigned char r = (colour >> 16) & 0xFF;
    const unsigned char a = (colour >> 24) & 0xFF;
    if (IsAlphaFirst(format)) {
        out[0] = a; out[1] = r; out[2] = g; out[3] = b;
    } else {
        out[0] = b; out[1] = g; out[2] = r; out[3] = a;
    }
}

inline void UnpackColour(unsigned int colour, int format, float out[4])
{
    unsigned char bytes[4];
    UnpackColour(colour, format, bytes);
    for (int i = 0; i < 4; ++i)
        out[i] = bytes[i] * kInv255;
}

// Calls f with a value-initialised pointer of the pixel type that a format
// names (VideoSample*, VideoSampleSwapped*, VideoSampleFloat*,
// VideoSampleSwappedFloat*, unsigned char*, float*), so that one generic
// lambda serves every layout. Returns false for any other format.
template <class F>
inline bool DispatchPixelType(int format, F&& f)
{
    switch (format) {
    case PixelFormatBGRA8:
        return f(static_cast<VideoSample*>(nullptr));
    case PixelFormatARGB8:
        return f(static_cast<VideoSampleSwapped*>(nullptr));
    case PixelFormatBGRA32F:
        return f(static_cast<VideoSampleFloat*>(nullptr));
    case PixelFormatARGB32F:
        return f(static_cast<VideoSampleSwappedFloat*>(nullptr));
    case PixelFormatGray8:
        return f(static_cast<unsigned char*>(nullptr));
    case PixelFormatGray32F:
        return f(static_cast<float*>(nullptr));
    default:
        return false;
    }
}

template <class T>
struct IsFloatPixel : std::integral_constant<bool, std::is_same<T, VideoSampleFloat>::value
                                                         || std::is_same<T, VideoSampleSwappedFloat>::value
                                                         || std::is_same<T, float>::value> {};

}  // namespace Processors
