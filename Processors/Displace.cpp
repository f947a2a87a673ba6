/*
 * Builds each written destination pixel by reading the source at a shifted position and blending
 * the four pixels around it. CDisplacement takes the direction from the map's gradient and the
 * distance from its brightness; CDisplace3D uses brightness alone to scale the distance from the
 * centre. The direct path shifts and samples in one pass, while the smoothed path stores its
 * shifts in a float field, blurs that and samples in a second pass. The samplers shared by these
 * paths check no bounds, so callers first clamp positions to width - 2 and height - 2. The source
 * is read while the destination is written, so results rely on the two having separate buffers.
 */
#include "Processors/Displace.h"

#include "Common/VKMath.h"
#include "Processors/Blur.h"
#include "Processors/Copy.h"
#include "Processors/Layout.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace Processors {

namespace {

// Bilinear sample with 8-bit weights: both shifts by 8 darken slightly, so
// that a full byte of 255 read at its own position becomes 253.
void SampleBytes(CFrame const* src, float x, float y, unsigned char* out)
{
    // Truncation equals floor only because callers pass x and y of at least 0.
    const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
    const int u = static_cast<int>((x - static_cast<float>(x0)) * 255.0f);
    const int w = static_cast<int>((y - static_cast<float>(y0)) * 255.0f);
    // The right and lower neighbours are read even when their weight is 0, so x0 + 1 and y0 + 1
    // must lie inside the frame.
    const unsigned char* p = PixelAddress(src, x0, y0);
    const unsigned char* q = p + src->m_nByteSpan;
    for (int c = 0; c < 4; ++c) {
        const int top = (p[c] * (255 - u) + p[4 + c] * u) >> 8;
        const int bottom = (q[c] * (255 - u) + q[4 + c] * u) >> 8;
        out[c] = static_cast<unsigned char>((top * (255 - w) + bottom * w) >> 8);
    }
}

// Float counterpart of SampleBytes: the weights sum to 1, so a flat area keeps its value apart
// from rounding.
void SampleFloats(CFrame const* src, float x, float y, float* out)
{
    const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
    const float fx = x - static_cast<float>(x0), fy = y - static_cast<float>(y0);
    const float* p = reinterpret_cast<const float*>(PixelAddress(src, x0, y0));
    const float* q = reinterpret_cast<const float*>(reinterpret_cast<const unsigned char*>(p) + src->m_nByteSpan);
    for (int c = 0; c < 4; ++c) {
        const float top = p[c] * (1.0f - fx) + p[4 + c] * fx;
        const float bottom = q[c] * (1.0f - fx) + q[4 + c] * fx;
        out[c] = top * (1.0f - fy) + bottom * fy;
    }
}

bool HasBuffer(CFrame const* f) { return f && f->m_pBuffer; }

}  // namespace

bool CDisplacement::Process(CFrame* src, CFrame* map, CFrame* dst, float amount)
{
    if (!HasBuffer(src) || !HasBuffer(map) || !HasBuffer(dst))
        return false;
    // Only blue-first frames are accepted because grey below takes samples 0 to 2 as the colours.
    if (src->m_pfPixelFormat != PixelFormatBGRA8 || dst->m_pfPixelFormat != PixelFormatBGRA8
        || Layout(src) != LayoutClass::Byte4 || Layout(dst) != LayoutClass::Byte4)
        return false;
    const bool oneByte = map->m_nDepth == 1;
    if (oneByte ? !IsRawFrame(map, 1) : Layout(map) != LayoutClass::Byte4 || map->m_pfPixelFormat != PixelFormatBGRA8)
        return false;
    const CommonSize size = GetCommonSize({src, map, dst});
    const int w = size.width, h = size.height;
    // Takes row, then column. Black counts as 1, so even a black map pixel on a gradient moves, by
    // 1/255 of the full distance.
    auto grey = [&](int i, int j) {
        const unsigned char* p = PixelAddress(map, j, i);
        const int g = oneByte ? p[0] : (p[0] + p[1] + p[2]) / 3;
        return g == 0 ? 1 : g;
    };
    // The longest shift in pixels, reached at grey 255: a height of 1000 and amount 1 give 100,
    // and grey 51 then moves a pixel by 20.
    const float scale = static_cast<float>(h) * 0.1f * amount;
    // The margin keeps the samples five pixels away inside the map: with h = 20, rows 5 to 14 are
    // visited and 14 + 5 is the last row. Frames under 11 pixels in either direction write
    // nothing, yet the result is true.
    for (int i = 5; i <= h - 6; ++i)
        for (int j = 5; j <= w - 6; ++j) {
            const int gx = grey(i, j + 5) - grey(i, j - 5);
            const int gy = grey(i + 5, j) - grey(i - 5, j);
            float len = VKMath::FastSqrt(static_cast<float>(gx * gx + gy * gy));
            // Both differences are 0 here, so any nonzero divisor gives a shift of 0 instead of 0
            // / 0.
            if (len == 0.0f)
                len = 0.01f;
            const float a = static_cast<float>(grey(i, j)) / 255.0f;
            const float x = ClampFinite(static_cast<float>(j) + static_cast<float>(gx) / len * a * scale, 0.0f, static_cast<float>(w - 2));
            const float y = ClampFinite(static_cast<float>(i) + static_cast<float>(gy) / len * a * scale, 0.0f, static_cast<float>(h - 2));
            SampleBytes(src, x, y, PixelAddress(dst, j, i));
        }
    return true;
}

bool CDisplacement::ProcessSmoothed(CFrame* src, CFrame* map, CFrame* dst, float amount, float smoothX, float smoothY)
{
    if (!src)
        return false;
    switch (src->m_pfPixelFormat) {
    case PixelFormatBGRA8:
    case PixelFormatARGB8:
        return ProcessSmoothed8u(src, map, dst, amount, smoothX, smoothY);
    case PixelFormatBGRA32F:
    case PixelFormatARGB32F:
        return ProcessSmoothed32f(src, map, dst, amount, smoothX, smoothY);
    default:
        return false;
    }
}

namespace {

// One body for both sample types; T must match the samples of src, dst and the map, and the layout
// checks reject frames that differ.
template <class T>
bool Smoothed(CFrame* src, CFrame* map, CFrame* dst, float amount, float smoothX, float smoothY)
{
    constexpr bool isFloat = std::is_same<T, float>::value;
    const LayoutClass four = isFloat ? LayoutClass::Float4 : LayoutClass::Byte4;
    if (!HasBuffer(src) || !HasBuffer(map) || !HasBuffer(dst))
        return false;
    const int format = src->m_pfPixelFormat;
    if (Layout(src) != four || Layout(dst) != four || dst->m_pfPixelFormat != format)
        return false;
    const int single = isFloat ? PixelFormatGray32F : PixelFormatGray8;
    const bool oneChannel = map->m_pfPixelFormat == single;
    if (!(oneChannel ? Layout(map) != LayoutClass::None : (Layout(map) == four && map->m_pfPixelFormat == format)))
        return false;
    // The field is scaled by 1 / smoothY: without a positive smoothing there
    // is no field to speak of.
    if (!(smoothY > 0.0f) || !(smoothX >= 0.0f) || !std::isfinite(smoothX) || !std::isfinite(smoothY))
        return false;
    const CommonSize size = GetCommonSize({src, map, dst});
    const int w = size.width, h = size.height;
    if (w < 2 || h < 2)
        return false;  // no pair of pixels to interpolate between

    CFrame field;
    if (!field.Init(w, h, 16, nullptr, PixelFormatBGRA32F, false))
        return false;
    // The next loop skips map pixels that are not above 0 and writes just two channels, so the
    // rest must already be zero before the blur.
    CSetColor().Process(&field, 0);
    // With alpha first, the three colours start at sample 1.
    const int first = IsAlphaFirst(format) ? 1 : 0;
    auto grey = [&](int i, int j) -> float {
        const T* p = reinterpret_cast<const T*>(PixelAddress(map, j, i));
        if (oneChannel)
            return static_cast<float>(p[0]);
        // The byte branch divides as integers, dropping the fraction as Process does.
        if constexpr (isFloat)
            return (p[first] + p[first + 1] + p[first + 2]) / 3.0f;
        else
            return static_cast<float>((p[first] + p[first + 1] + p[first + 2]) / 3);
    };
    // Sample distances are held so that both samples stay inside the map.
    const int reachX = std::min(static_cast<int>(std::min(2.0f * smoothX, 1e6f)), w);
    const int reachY = std::min(static_cast<int>(std::min(2.0f * smoothY, 1e6f)), h);
    // The y shift is multiplied by smoothY again below, leaving height * 0.1 * amount, while x
    // keeps the ratio smoothX / smoothY. With h = 1000, amount 1, smoothX 4 and smoothY 2, full
    // brightness gives up to 200 pixels across and 100 down, before the blur.
    const float s = static_cast<float>(h) * 0.1f / smoothY;
    for (int i = 0; i < h; ++i) {
        // The same distance is used on both sides, so it shrinks to 0 at the edges, where the
        // gradient across the edge becomes 0.
        const int dy = std::min({i, h - 1 - i, reachY});
        float* row = reinterpret_cast<float*>(PixelAddress(&field, 0, i));
        for (int j = 0; j < w; ++j) {
            const float g = grey(i, j);
            if (!(g > 0.0f))
                continue;
            const int dx = std::min({j, w - 1 - j, reachX});
            const float gx = grey(i, j + dx) - grey(i, j - dx);
            const float gy = grey(i + dy, j) - grey(i - dy, j);
            float len = VKMath::FastSqrt(gx * gx + gy * gy);
            if (len == 0.0f)
                len = 0.01f;
            // Bytes are brought to 0..1 so that both sample types share one scale; float maps are
            // used as they are.
            const float G = isFloat ? g : g / 255.0f;
            row[4 * j] = gx / len * G * s * amount * smoothX;
            row[4 * j + 1] = gy / len * G * s * amount * smoothY;
        }
    }
    // Needs the complete field, and must finish before sampling. It spreads shifts to neighbours,
    // so pixels under black map areas can move too.
    CBlur().Process(&field, &field, 5.0f * smoothX, 5.0f * smoothY, nullptr, false);
    for (int i = 0; i < h; ++i) {
        const float* row = reinterpret_cast<const float*>(PixelAddress(&field, 0, i));
        for (int j = 0; j < w; ++j) {
            const float fx = row[4 * j], fy = row[4 * j + 1];
            T* out = reinterpret_cast<T*>(PixelAddress(dst, j, i));
            // Unmoved pixels are copied exactly: sampling would darken bytes and pull the last row
            // and column inwards through the clamp.
            if (fx == 0.0f && fy == 0.0f) {
                const T* in = reinterpret_cast<const T*>(PixelAddress(src, j, i));
                std::copy(in, in + 4, out);
                continue;
            }
            const float x = ClampFinite(static_cast<float>(j) + fx, 0.0f, static_cast<float>(w - 2));
            const float y = ClampFinite(static_cast<float>(i) + fy, 0.0f, static_cast<float>(h - 2));
            // Resolved at compile time, since out fits only the sampler for its own type.
            if constexpr (isFloat)
                SampleFloats(src, x, y, out);
            else
                SampleBytes(src, x, y, out);
        }
    }
    return true;
}

}  // namespace

// Float frames passed here directly are refused by the layout check in Smoothed.
bool CDisplacement::ProcessSmoothed8u(CFrame* src, CFrame* map, CFrame* dst, float amount, float smoothX, float smoothY)
{
    return Smoothed<unsigned char>(src, map, dst, amount, smoothX, smoothY);
}

bool CDisplacement::ProcessSmoothed32f(CFrame* src, CFrame* map, CFrame* dst, float amount, float smoothX, float smoothY)
{
    return Smoothed<float>(src, map, dst, amount, smoothX, smoothY);
}

void CDisplace3D::Process(CFrame& src, CFrame& map, CFrame& dst, float depth)
{
    const LayoutClass layout = Layout(&src);
    if ((layout != LayoutClass::Byte4 && layout != LayoutClass::Float4) || Layout(&dst) != layout)
        return;
    // The map is measured with the frames and walked by its own depth: one
    // byte, or pixels of the source's layout.
    const bool oneByte = map.m_nDepth == 1;
    if (!map.m_pBuffer || (oneByte ? !IsRawFrame(&map, 1) : map.m_nDepth != src.m_nDepth || Layout(&map) != layout))
        return;
    const CommonSize size = GetCommonSize({&src, &map, &dst});
    const int w = size.width, h = size.height;
    // The position formulas divide by w - 1 and h - 1.
    if (w < 2 || h < 2)
        return;
    const bool isFloat = layout == LayoutClass::Float4;
    // Averages three samples: 1/3 for floats, 1/765 for bytes, so a white byte pixel with sum 765
    // gives f = 1.
    const float k = isFloat ? 0.33333334f : 0.0013071896f;
    const int first = IsAlphaFirst(src.m_pfPixelFormat) ? 1 : 0;
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
            float f;
            const unsigned char* m = PixelAddress(&map, j, i);
            if (oneByte) {
                f = static_cast<float>(m[0]) * k * 3.0f;
            } else if (isFloat) {
                const float* p = reinterpret_cast<const float*>(m);
                f = (p[first] + p[first + 1] + p[first + 2]) * k;
            } else {
                f = static_cast<float>(m[first] + m[first + 1] + m[first + 2]) * k;
            }
            // With f = 1, depth 1 gives scale 0 and reads the centre, while depth 0 gives 2 and
            // reads twice as far out. Black map pixels keep scale 1 at any depth.
            const float scale = 1.0f - (2.0f * depth - 1.0f) * f;
            // The column becomes -1..1 about the centre, is scaled, then mapped to 0..w - 2. For w
            // = 101, j = 100 and scale 0.5 this reads x = (0.25 + 0.5) * 99 = 74.25.
            const float x = ClampFinite(((2.0f * j / (w - 1) - 1.0f) * scale * 0.5f + 0.5f) * (w - 2), 0.0f, static_cast<float>(w - 2));
            const float y = ClampFinite(((2.0f * i / (h - 1) - 1.0f) * scale * 0.5f + 0.5f) * (h - 2), 0.0f, static_cast<float>(h - 2));
            if (isFloat)
                SampleFloats(&src, x, y, reinterpret_cast<float*>(PixelAddress(&dst, j, i)));
            else
                SampleBytes(&src, x, y, PixelAddress(&dst, j, i));
        }
}

}  // namespace Processors
