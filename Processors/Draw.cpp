#include "Processors/Draw.h"

#include "Processors/Layout.h"
#include "Processors/PixelColour.h"
#include "Processors/PixelLoops.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <type_traits>
#include <utility>

namespace Processors {

namespace {

// The pixels x0 <= x < x1, y0 <= y < y1 set to value, cut to the frame.
template <class T>
void FillRect(CFrame* frame, long long x0, long long y0, long long x1, long long y1, T value)
{
    x0 = std::max(x0, 0LL);
    y0 = std::max(y0, 0LL);
    x1 = std::min(x1, static_cast<long long>(frame->m_nWidth));
    y1 = std::min(y1, static_cast<long long>(frame->m_nHeight));
    if (x0 >= x1)
        return;
    for (long long y = y0; y < y1; ++y) {
        T* row = Row<T>(frame, static_cast<int>(y));
        std::fill(row + x0, row + x1, value);
    }
}

// A double coordinate as a pixel index; false when it cannot be one.
bool ToIndex(double v, int* out)
{
    if (!(v >= static_cast<double>(INT_MIN) && v <= static_cast<double>(INT_MAX)))
        return false;
    *out = static_cast<int>(v);
    return true;
}

// One pixel of a Wu line: its end (0 the first end along the major axis, 1
// the second, -1 inside) and, inside, how far along the line it is.
struct WuPixel {
    int x, y;
    float keep;
    int end;
    double fraction;
};

// Xiaolin Wu's line, each pixel handed to plot(WuPixel). End points are
// ordered along the major axis (`swapped` tells whether that reversed them).
// The inner loop is cut to the first `majorSize` positions, which are the
// only ones that can land in the frame.
template <class Plot>
void WuLine(double x0, double y0, double x1, double y1, long long majorSize, bool* swapped, Plot plot)
{
    *swapped = false;
    const double dx = x1 - x0, dy = y1 - y0;
    if (dx == 0.0 && dy == 0.0)
        return;
    const bool xMajor = std::fabs(dx) > std::fabs(dy);
    double a0 = xMajor ? x0 : y0, b0 = xMajor ? y0 : x0;
    double a1 = xMajor ? x1 : y1, b1 = xMajor ? y1 : x1;
    if (a0 > a1) {
        std::swap(a0, a1);
        std::swap(b0, b1);
        *swapped = true;
    }
    const double gradient = (b1 - b0) / (a1 - a0);
    auto put = [&](double major, double minor, double keep, int end, double fraction) {
        int a, b;
        if (ToIndex(major, &a) && ToIndex(minor, &b))
            plot(WuPixel{xMajor ? a : b, xMajor ? b : a, static_cast<float>(keep), end, fraction});
    };

    const double e = std::floor(a0 + 0.5);
    const double gap = 1.0 - (a0 + 0.5 - e);
    const double m = b0 + gradient * (e - a0);
    const double f = m - std::floor(m);
    put(e, std::floor(m), f * gap, 0, 0.0);
    // The second pixel of each end only for lines whose major axis is y.
    if (!xMajor)
        put(e, std::floor(m) + 1.0, (1.0 - f) * gap, 0, 0.0);

    const double e2 = std::floor(a1 + 0.5);
    const double gap2 = 1.0 - (a1 - 0.5 - std::floor(a1 - 0.5));
    const double m2 = b1 + gradient * (e2 - a1);
    const double f2 = m2 - std::floor(m2);
    put(e2, std::floor(m2), gap2 * f2, 1, 1.0);
    if (!xMajor)
        put(e2, std::floor(m2) + 1.0, (1.0 - f2) * gap2, 1, 1.0);

    // Inside, the minor coordinate and the fraction grow step by step; a line
    // that starts before the frame starts the loop at the frame's edge.
    const double steps = e2 - e;
    const double fractionStep = steps > 2.0 ? 1.0 / (steps - 2.0) : 0.0;
    const double first = std::max(e + 1.0, 0.0);
    const double last = std::min(e2 - 1.0, static_cast<double>(majorSize) - 1.0);
    double minor = first == e + 1.0 ? m + gradient : m + gradient * (first - e);
    double fraction = first == e + 1.0 ? 0.0 : fractionStep * (first - e - 1.0);
    for (double major = first; major <= last; major += 1.0) {
        const double fl = std::floor(minor);
        const double fr = minor - fl;
        put(major, fl, fr, -1, fraction);
        put(major, fl + 1.0, 1.0 - fr, -1, fraction);
        minor += gradient;
        fraction += fractionStep;
    }
}

long long MajorSize(CFrame const* frame, double x0, double y0, double x1, double y1)
{
    return std::fabs(x1 - x0) > std::fabs(y1 - y0) ? frame->m_nWidth : frame->m_nHeight;
}

// The 8-bit mixing rule: (colour * (255 - k) + old * k) >> 8, k = keep * 255 truncated.
inline unsigned char MixByte(unsigned colour, unsigned char old, int k)
{
    return static_cast<unsigned char>((static_cast<int>(colour) * (255 - k) + old * k) >> 8);
}

}  // namespace

template <class Pixel, class Value>
bool CCanvas::DrawPixel(CFrame* frame, int x, int y, float keep, unsigned int colour)
{
    static_assert(std::is_same<Value, decltype(Pixel().red)>::value, "the value type is the pixel's sample type");
    if (!IsRawFrame(frame, static_cast<int>(sizeof(Pixel)), SampleSizeOf<Pixel>()) || x < 0 || y < 0 || x >= frame->m_nWidth
        || y >= frame->m_nHeight)
        return false;
    Pixel& p = Row<Pixel>(frame, y)[x];
    const unsigned b = colour & 0xFF, g = (colour >> 8) & 0xFF, r = (colour >> 16) & 0xFF;
    if constexpr (IsFloatPixel<Pixel>::value) {
        p.red = keep * p.red + r * (1.0f - keep) / 255.0f;
        p.green = keep * p.green + g * (1.0f - keep) / 255.0f;
        p.blue = keep * p.blue + b * (1.0f - keep) / 255.0f;
    } else {
        const int k = WeightToByteTruncated(keep);
        p.red = MixByte(r, p.red, k);
        p.green = MixByte(g, p.green, k);
        p.blue = MixByte(b, p.blue, k);
    }
    return true;
}

template bool CCanvas::DrawPixel<VideoSample, unsigned char>(CFrame*, int, int, float, unsigned int);
template bool CCanvas::DrawPixel<VideoSampleSwapped, unsigned char>(CFrame*, int, int, float, unsigned int);
template bool CCanvas::DrawPixel<VideoSampleFloat, float>(CFrame*, int, int, float, unsigned int);
template bool CCanvas::DrawPixel<VideoSampleSwappedFloat, float>(CFrame*, int, int, float, unsigned int);

bool CCanvas::DrawPixelMain(CFrame* frame, int x, int y, float keep, unsigned int colour)
{
    const LayoutClass layout = Layout(frame);
    if (layout != LayoutClass::Byte4 && layout != LayoutClass::Float4)
        return false;
    return DispatchFourChannel(frame->m_pfPixelFormat, [&](auto* type) {
        using P = std::remove_pointer_t<decltype(type)>;
        return DrawPixel<P, decltype(P().red)>(frame, x, y, keep, colour);
    });
}

bool CCanvas::DrawSmoothedLine(CFrame* frame, double x0, double y0, double x1, double y1, unsigned int colour)
{
    const LayoutClass layout = Layout(frame);
    if (layout != LayoutClass::Byte4 && layout != LayoutClass::Float4)
        return false;
    bool swapped;
    WuLine(x0, y0, x1, y1, MajorSize(frame, x0, y0, x1, y1), &swapped,
           [&](WuPixel const& p) { DrawPixelMain(frame, p.x, p.y, p.keep, colour); });
    return true;
}

bool CCanvas::DrawSmoothedLine(CFrame* frame, double x0, double y0, double x1, double y1, VideoSample colour0,
                               VideoSample colour1)
{
    if (Layout(frame) != LayoutClass::Byte4)
        return false;
    bool swapped;
    WuLine(x0, y0, x1, y1, MajorSize(frame, x0, y0, x1, y1), &swapped, [&](WuPixel const& p) {
        if (p.x < 0 || p.y < 0 || p.x >= frame->m_nWidth || p.y >= frame->m_nHeight)
            return;
        const VideoSample& from = swapped ? colour1 : colour0;
        const VideoSample& to = swapped ? colour0 : colour1;
        VideoSample c = p.end == 0 ? from : to;
        if (p.end < 0) {
            auto lerp = [&](unsigned char a, unsigned char b) {
                return static_cast<unsigned char>(ClampFinite(static_cast<float>(a + (b - a) * p.fraction), 0.0f, 255.0f));
            };
            c = VideoSample{lerp(from.blue, to.blue), lerp(from.green, to.green), lerp(from.red, to.red), 0};
        }
        unsigned char* px = PixelAddress(frame, p.x, p.y);
        const int k = WeightToByteTruncated(p.keep);
        px[0] = MixByte(c.blue, px[0], k);
        px[1] = MixByte(c.green, px[1], k);
        px[2] = MixByte(c.red, px[2], k);
    });
    return true;
}

bool CDrawEllipse::Process(CFrame* frame, int centreX, int centreY, int radiusX, int radiusY, unsigned int colour)
{
    if (Layout(frame) == LayoutClass::None)
        return false;
    return DispatchPixelType(frame->m_pfPixelFormat, [&](auto* type) {
        using T = std::remove_pointer_t<decltype(type)>;
        return ProcessDrawCircle<T>(frame, centreX, centreY, radiusX, radiusY, RedLowColour<T>(colour));
    });
}

bool CDrawRect::Process(CFrame* frame, int x, int y, int width, int height, int lineWidth, int lineHeight, bool fill,
                        unsigned int colour)
{
    const LayoutClass layout = Layout(frame);
    if ((layout != LayoutClass::Byte4 && layout != LayoutClass::Float4) || x < 0 || y < 0)
        return false;
    const long long bandX = fill ? 0 : std::max(1, lineWidth);
    const long long bandY = fill ? 0 : std::max(1, lineHeight);
    // The drawn size leaves room for the right and bottom bands.
    const long long drawnH = std::min<long long>(height, frame->m_nHeight - static_cast<long long>(y) - bandY);
    const long long drawnW = std::min<long long>(width, frame->m_nWidth - static_cast<long long>(x) - bandX);
    const long long bottom = y + drawnH, right = x + drawnW;
    return DispatchFourChannel(frame->m_pfPixelFormat, [&](auto* type) {
        using T = std::remove_pointer_t<decltype(type)>;
        // Nothing to draw (a rectangle beyond the frame, or no room for its
        // bands): the bands would otherwise land left of x or above y.
        if (drawnW <= 0 || drawnH <= 0)
            return true;
        const T value = RedLowColour<T>(colour);
        if (fill) {
            FillRect(frame, x, y, right, bottom, value);
        } else {
            FillRect(frame, x, y, right, y + bandY, value);
            FillRect(frame, x, bottom, right, bottom + bandY, value);
            // A rectangle narrower than its bands: both stay within x..right.
            FillRect(frame, x, y, std::min(x + bandX, right), bottom, value);
            FillRect(frame, std::max(right - bandX, static_cast<long long>(x)), y, right, bottom, value);
        }
        return true;
    });
}

}  // namespace Processors

template <class Value>
bool ProcessDrawCircle(CFrame* frame, int centreX, int centreY, int radiusX, int radiusY, Value value)
{
    using namespace Processors;
    if (!IsRawFrame(frame, static_cast<int>(sizeof(Value)), SampleSizeOf<Value>()))
        return false;
    const long long cx = std::min(centreX, frame->m_nWidth - 1), cy = std::min(centreY, frame->m_nHeight - 1);
    const long long x0 = std::max(0LL, cx - radiusX), x1 = std::min<long long>(frame->m_nWidth, cx + radiusX);
    const long long y0 = std::max(0LL, cy - radiusY), y1 = std::min<long long>(frame->m_nHeight, cy + radiusY);
    const float rx2 = static_cast<float>(static_cast<long long>(radiusX) * radiusX);
    for (long long i = y0; i < y1; ++i) {
        // Inside the loop: a radius of 0 in y has no rows and never divides.
        const float t0 = static_cast<float>(radiusX) / static_cast<float>(radiusY) * static_cast<float>(i - cy);
        const float t = t0 * t0;
        Value* row = Row<Value>(frame, static_cast<int>(i));
        for (long long j = x0; j < x1; ++j)
            if (rx2 >= static_cast<float>((j - cx) * (j - cx)) + t)
                row[j] = value;
    }
    return true;
}

template bool ProcessDrawCircle<unsigned char>(CFrame*, int, int, int, int, unsigned char);
template bool ProcessDrawCircle<float>(CFrame*, int, int, int, int, float);
template bool ProcessDrawCircle<VideoSample>(CFrame*, int, int, int, int, VideoSample);
template bool ProcessDrawCircle<VideoSampleSwapped>(CFrame*, int, int, int, int, VideoSampleSwapped);
template bool ProcessDrawCircle<VideoSampleFloat>(CFrame*, int, int, int, int, VideoSampleFloat);
template bool ProcessDrawCircle<VideoSampleSwappedFloat>(CFrame*, int, int, int, int, VideoSampleSwappedFloat);
