// Test frames for the image operations: padded row strides, sentinel bytes in
// the padding and in guard bands before and after the pixels, per-sample
// access in memory order, and comparisons that name the worst sample.
#pragma once

#include "Common/Frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace rbtest {

constexpr unsigned char kSentinel = 0xA5;

// Samples of a layout: 4-byte and 16-byte depths of the float formats hold
// floats, everything else bytes.
inline bool IsFloatFormat(int format) { return format == 3 || format == 4 || format == 7; }

inline int NaturalDepth(int format)
{
    switch (format) {
    case 0: case 1: return 4;
    case 3: case 4: return 16;
    case 6: return 1;
    case 7: return 4;
    default: return 4;
    }
}

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool Contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
};

// A frame's memory owned by the test: [guard][rows with padding][guard], all
// bytes set to kSentinel at first. The pixels are 64-byte aligned. The row
// padding is rounded up to a whole number of samples; padding 0 gives a
// buffer that ends right after the last pixel (the guard band still follows,
// so an overrun shows as a broken sentinel).
class TestFrame {
public:
    TestFrame(int width, int height, int format, int depth = -1, int rowPadding = 12, int guardBytes = 64)
        : m_width(width), m_height(height), m_format(format), m_depth(depth < 0 ? NaturalDepth(format) : depth),
          m_guard(guardBytes)
    {
        const int sample = SampleSize();
        const int pad = (rowPadding + sample - 1) / sample * sample;
        m_stride = std::max(0, m_width) * m_depth + pad;
        const std::size_t pixelBytes = static_cast<std::size_t>(m_stride) * static_cast<std::size_t>(std::max(0, m_height));
        m_storage.assign(pixelBytes + 2 * static_cast<std::size_t>(m_guard) + 128, kSentinel);
        const auto base = reinterpret_cast<std::uintptr_t>(m_storage.data()) + static_cast<std::uintptr_t>(m_guard);
        m_offset = static_cast<std::size_t>((base + 63) / 64 * 64 - reinterpret_cast<std::uintptr_t>(m_storage.data()));
        m_frame.Init(data(), m_width, m_height, m_stride, m_depth, static_cast<PixelFormat>(m_format), false);
    }

    TestFrame(TestFrame const&) = delete;
    TestFrame& operator=(TestFrame const&) = delete;

    CFrame* frame() { return &m_frame; }
    CFrame& ref() { return m_frame; }
    operator CFrame*() { return &m_frame; }
    FrameParams params() const { return m_frame.GetFrameParams(); }

    unsigned char* data() { return m_storage.data() + m_offset; }
    unsigned char const* data() const { return m_storage.data() + m_offset; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int depth() const { return m_depth; }
    int stride() const { return m_stride; }
    int format() const { return m_format; }
    bool isFloat() const { return IsFloatFormat(m_format) && m_depth % 4 == 0; }
    int SampleSize() const { return isFloat() ? 4 : 1; }
    int channels() const { return m_depth / SampleSize(); }

    template <class T>
    T* Row(int y) { return reinterpret_cast<T*>(data() + static_cast<std::ptrdiff_t>(y) * m_stride); }

    // Every byte of the pixels, row after row, without the row padding: for
    // comparisons that must be exact (NaN payloads and signed zeros too).
    std::vector<unsigned char> PixelBytes() const
    {
        std::vector<unsigned char> out;
        const std::size_t row = static_cast<std::size_t>(std::max(0, m_width)) * static_cast<std::size_t>(m_depth);
        for (int y = 0; y < m_height; ++y) {
            unsigned char const* r = data() + static_cast<std::ptrdiff_t>(y) * m_stride;
            out.insert(out.end(), r, r + row);
        }
        return out;
    }

    // Sample c (memory order) of pixel (x, y): a byte as 0..255, a float as is.
    double Get(int x, int y, int c) const
    {
        unsigned char const* p = data() + static_cast<std::ptrdiff_t>(y) * m_stride + static_cast<std::ptrdiff_t>(x) * m_depth;
        if (isFloat()) {
            float v;
            std::memcpy(&v, p + 4 * c, 4);
            return v;
        }
        return p[c];
    }

    // Sample c of pixel (x, y) of f as it was in an earlier snapshot of f.
    static double Value(std::vector<unsigned char> const& snapshot, TestFrame const& f, int x, int y, int c)
    {
        const std::size_t i = f.m_offset + static_cast<std::size_t>(y) * static_cast<std::size_t>(f.m_stride)
                              + static_cast<std::size_t>(x) * static_cast<std::size_t>(f.m_depth)
                              + static_cast<std::size_t>(c) * static_cast<std::size_t>(f.SampleSize());
        if (f.isFloat()) {
            float v;
            std::memcpy(&v, &snapshot[i], 4);
            return v;
        }
        return snapshot[i];
    }

    void Set(int x, int y, int c, double v)
    {
        unsigned char* p = data() + static_cast<std::ptrdiff_t>(y) * m_stride + static_cast<std::ptrdiff_t>(x) * m_depth;
        if (isFloat()) {
            const float f = static_cast<float>(v);
            std::memcpy(p + 4 * c, &f, 4);
        } else {
            p[c] = static_cast<unsigned char>(v);
        }
    }

    void Fill(std::function<double(int x, int y, int c)> const& value)
    {
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                for (int c = 0; c < channels(); ++c)
                    Set(x, y, c, value(x, y, c));
    }

    // Deterministic pseudo-random content: bytes 0..255, floats 0..1.
    void FillRandom(unsigned seed)
    {
        std::uint32_t state = seed * 2654435761u + 12345u;
        Fill([&](int, int, int) {
            state = state * 1664525u + 1013904223u;
            const unsigned v = (state >> 8) & 0xFFFF;
            return isFloat() ? static_cast<float>(v) / 65535.0f : static_cast<double>(v & 0xFF);
        });
    }

    // A copy of every byte (guards and padding included) for UnchangedOutside.
    std::vector<unsigned char> Snapshot() const { return m_storage; }

    // Guards and row padding still hold kSentinel.
    ::testing::AssertionResult SentinelsIntact() const
    {
        const std::size_t begin = m_offset;
        const std::size_t end = m_offset + static_cast<std::size_t>(m_stride) * static_cast<std::size_t>(std::max(0, m_height));
        for (std::size_t i = 0; i < m_storage.size(); ++i) {
            bool pixel = false;
            if (i >= begin && i < end) {
                const std::size_t inRow = (i - begin) % static_cast<std::size_t>(m_stride);
                pixel = inRow < static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_depth);
            }
            if (!pixel && m_storage[i] != kSentinel)
                return ::testing::AssertionFailure() << "sentinel broken " << Where(i);
        }
        return ::testing::AssertionSuccess();
    }

    // Every byte outside the pixel rectangle r (guards and padding included)
    // equals the snapshot taken before the operation.
    ::testing::AssertionResult UnchangedOutside(std::vector<unsigned char> const& before, Rect r) const
    {
        for (std::size_t i = 0; i < m_storage.size(); ++i) {
            if (m_storage[i] == before[i])
                continue;
            int x = -1, y = -1;
            if (PixelOf(i, &x, &y) && r.Contains(x, y))
                continue;
            return ::testing::AssertionFailure() << "byte changed outside " << r.x << "," << r.y << " " << r.width
                                                 << "x" << r.height << ": " << Where(i);
        }
        return ::testing::AssertionSuccess();
    }

    // Sample c of every pixel equals the snapshot (e.g. an untouched alpha).
    ::testing::AssertionResult ChannelUnchanged(std::vector<unsigned char> const& before, int c) const
    {
        const int sample = SampleSize();
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x) {
                const std::size_t i = m_offset + static_cast<std::size_t>(y) * m_stride
                                      + static_cast<std::size_t>(x) * m_depth + static_cast<std::size_t>(c) * sample;
                if (std::memcmp(&m_storage[i], &before[i], static_cast<std::size_t>(sample)) != 0)
                    return ::testing::AssertionFailure() << "channel " << c << " changed at pixel (" << x << ", " << y << ")";
            }
        return ::testing::AssertionSuccess();
    }

private:
    bool PixelOf(std::size_t i, int* x, int* y) const
    {
        if (i < m_offset || m_stride <= 0)
            return false;
        const std::size_t rel = i - m_offset;
        const std::size_t row = rel / static_cast<std::size_t>(m_stride);
        const std::size_t inRow = rel % static_cast<std::size_t>(m_stride);
        if (row >= static_cast<std::size_t>(std::max(0, m_height)) || inRow >= static_cast<std::size_t>(m_width) * m_depth)
            return false;
        *y = static_cast<int>(row);
        *x = static_cast<int>(inRow / static_cast<std::size_t>(m_depth));
        return true;
    }

    std::string Where(std::size_t i) const
    {
        std::ostringstream os;
        int x = -1, y = -1;
        if (PixelOf(i, &x, &y)) {
            os << "in pixel (" << x << ", " << y << ")";
        } else if (i < m_offset) {
            os << (m_offset - i) << " bytes before the pixels";
        } else {
            const std::size_t rel = i - m_offset;
            const std::size_t rows = static_cast<std::size_t>(m_stride) * static_cast<std::size_t>(std::max(0, m_height));
            if (rel >= rows)
                os << (rel - rows) << " bytes after the last row";
            else
                os << "in the padding of row " << rel / static_cast<std::size_t>(m_stride) << " at byte "
                   << rel % static_cast<std::size_t>(m_stride);
        }
        os << " (value " << static_cast<int>(m_storage[i]) << ")";
        return os.str();
    }

    int m_width;
    int m_height;
    int m_format;
    int m_depth;
    int m_guard;
    int m_stride = 0;
    std::size_t m_offset = 0;
    std::vector<unsigned char> m_storage;
    CFrame m_frame;
};

// Compares the samples of frame a over rectangle r with expected(x, y, c);
// on failure names the worst sample, its position and both values. A NaN is
// equal only to a NaN.
inline ::testing::AssertionResult FrameMatches(TestFrame const& a, Rect r,
                                               std::function<double(int x, int y, int c)> const& expected,
                                               double tolerance = 0.0, int channels = -1)
{
    const int nc = channels < 0 ? a.channels() : channels;
    double worst = -1.0;
    int wx = 0, wy = 0, wc = 0;
    double wa = 0.0, we = 0.0;
    long long failures = 0;
    for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x)
            for (int c = 0; c < nc; ++c) {
                const double got = a.Get(x, y, c);
                const double want = expected(x, y, c);
                double diff;
                if (std::isnan(got) || std::isnan(want))
                    diff = (std::isnan(got) && std::isnan(want)) ? 0.0 : INFINITY;
                else if (got == want)
                    diff = 0.0;
                else
                    diff = std::fabs(got - want);
                if (diff > tolerance)
                    ++failures;
                if (diff > worst) {
                    worst = diff;
                    wx = x; wy = y; wc = c; wa = got; we = want;
                }
            }
    if (failures == 0)
        return ::testing::AssertionSuccess();
    std::ostringstream os;
    os.precision(9);
    os << failures << " samples off by more than " << tolerance << "; worst at pixel (" << wx << ", " << wy
       << ") channel " << wc << ": got " << wa << ", expected " << we;
    return ::testing::AssertionFailure() << os.str();
}

inline ::testing::AssertionResult FramesNear(TestFrame const& a, TestFrame const& b, Rect r, double tolerance = 0.0)
{
    return FrameMatches(a, r, [&](int x, int y, int c) { return b.Get(x, y, c); }, tolerance,
                        std::min(a.channels(), b.channels()));
}

inline Rect Whole(TestFrame const& f) { return Rect{0, 0, f.width(), f.height()}; }

// Every pixel layout a frame can claim, for tables of cases: the four
// layouts, the two single-channel ones, the GPU-side codes and a packed
// 24-bit frame. `handled` tells the layouts that operations dispatch on.
struct LayoutCase {
    int format;
    int depth;
    const char* name;
    bool handled;
};

inline std::vector<LayoutCase> AllLayouts()
{
    return {
        {0, 4, "BGRA8", true},   {1, 4, "ARGB8", true},    {3, 16, "BGRA32F", true}, {4, 16, "ARGB32F", true},
        {6, 1, "Gray8", true},   {7, 4, "Gray32F", true},  {8, 4, "GPU8", false},    {9, 4, "GPU9", false},
        {0, 3, "RGB24", false},  {3, 4, "BGRA32F/4", false},
    };
}

// op(src, dst) on fresh frames of every layout whose format is not in
// `accepted` (and of every layout the operations do not handle): each must
// answer false and leave the destination's bytes as they were.
inline ::testing::AssertionResult RefusesLayouts(std::function<bool(CFrame* src, CFrame* dst)> const& op,
                                                 std::vector<int> const& accepted)
{
    for (auto const& l : AllLayouts()) {
        if (l.handled && std::find(accepted.begin(), accepted.end(), l.format) != accepted.end())
            continue;
        TestFrame src(3, 2, l.format, l.depth), dst(3, 2, l.format, l.depth);
        src.FillRandom(1);
        dst.FillRandom(2);
        const auto before = dst.Snapshot();
        if (op(src, dst))
            return ::testing::AssertionFailure() << l.name << " accepted";
        const auto unchanged = dst.UnchangedOutside(before, Rect{});
        if (!unchanged)
            return ::testing::AssertionFailure() << l.name << ": " << unchanged.message();
    }
    return ::testing::AssertionSuccess();
}

}  // namespace rbtest
