#include "Processors/Draw.h"
#include "Processors/tests/FrameFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>
#include <vector>

namespace {

using Processors::CCanvas;
using Processors::CDrawEllipse;
using Processors::CDrawRect;
using rbtest::FrameMatches;
using rbtest::Rect;
using rbtest::TestFrame;
using rbtest::Whole;

bool AlphaFirst(int format) { return format == 1 || format == 4; }

// A colour byte as these operations store it: itself, or byte / 255 in a float.
double Stored(TestFrame const& f, unsigned byte)
{
    return f.isFloat() ? static_cast<double>(static_cast<float>(byte / 255.0)) : static_cast<double>(byte);
}

// Memory index of red, green, blue and alpha in a four-channel format.
int IndexOf(int format, char channel)
{
    const bool af = AlphaFirst(format);
    switch (channel) {
    case 'b': return af ? 3 : 0;
    case 'g': return af ? 2 : 1;
    case 'r': return af ? 1 : 2;
    default: return af ? 0 : 3;
    }
}

// ---- pixels ----------------------------------------------------------------------

TEST(CCanvas, DrawPixelMixesTheColourByKeepAndLeavesAlpha)
{
    const unsigned colour = 0x40C08020u;  // 0xAARRGGBB: red 0xC0, green 0x80, blue 0x20
    for (int format : {0, 1, 3, 4})
        for (float keep : {0.0f, 0.3f, 1.0f}) {
            TestFrame f(3, 2, format);
            f.FillRandom(31);
            const auto before = f.Snapshot();
            ASSERT_TRUE(CCanvas().DrawPixelMain(f, 1, 1, keep, colour));
            EXPECT_TRUE(f.UnchangedOutside(before, Rect{1, 1, 1, 1}));
            EXPECT_TRUE(f.ChannelUnchanged(before, IndexOf(format, 'a')));
            const std::pair<char, unsigned> channels[] = {{'r', 0xC0}, {'g', 0x80}, {'b', 0x20}};
            for (auto const& [name, byte] : channels) {
                const int i = IndexOf(format, name);
                const double old = TestFrame::Value(before, f, 1, 1, i);
                const double want = f.isFloat() ? keep * static_cast<float>(old) + byte * (1.0f - keep) / 255.0f
                                                : static_cast<double>((byte * (255 - static_cast<int>(keep * 255.0f))
                                                                       + static_cast<int>(old) * static_cast<int>(keep * 255.0f))
                                                                      >> 8);
                EXPECT_NEAR(f.Get(1, 1, i), want, 1e-6) << format << " keep " << keep << " " << name;
            }
        }
}

TEST(CCanvas, DrawPixelOutsideTheFrameOrLayout)
{
    TestFrame f(3, 2, 0);
    f.FillRandom(32);
    const auto before = f.Snapshot();
    EXPECT_FALSE(CCanvas().DrawPixelMain(f, -1, 0, 0.5f, 0));
    EXPECT_FALSE(CCanvas().DrawPixelMain(f, 3, 0, 0.5f, 0));
    EXPECT_FALSE(CCanvas().DrawPixelMain(f, 0, 2, 0.5f, 0));
    EXPECT_FALSE((CCanvas().DrawPixel<VideoSampleFloat, float>(f, 0, 0, 0.5f, 0)));  // a byte frame is not a float one
    EXPECT_TRUE(f.UnchangedOutside(before, Rect{}));
    // keep 1 leaves a byte almost as it was: old * 255 >> 8.
    TestFrame g(1, 1, 0);
    g.Fill([](int, int, int) { return 200; });
    ASSERT_TRUE(CCanvas().DrawPixelMain(g, 0, 0, 1.0f, 0xFFFFFFFFu));
    EXPECT_EQ(g.Get(0, 0, 0), 199);
    for (int format : {6, 7, 8}) {
        TestFrame h(2, 2, format);
        EXPECT_FALSE(CCanvas().DrawPixelMain(h, 0, 0, 0.5f, 0)) << format;
    }
}

// ---- lines -------------------------------------------------------------------------

// The 8-bit value a pixel of 200 takes when black is drawn with `keep`.
int BlackOver200(double keep) { return 200 * static_cast<int>(keep * 255.0f) >> 8; }

// Runs a black line on a 16x16 BGRA frame of 200 and compares every pixel
// with `keeps` (position to keep); all others stay 200.
void ExpectLine(double x0, double y0, double x1, double y1, std::map<std::pair<int, int>, double> const& keeps)
{
    TestFrame f(16, 16, 0);
    f.Fill([](int, int, int c) { return c == 3 ? 77 : 200; });
    ASSERT_TRUE(CCanvas().DrawSmoothedLine(f, x0, y0, x1, y1, 0xFF000000u));
    EXPECT_TRUE(FrameMatches(f, Whole(f), [&](int x, int y, int c) {
        if (c == 3)
            return 77.0;
        const auto it = keeps.find({x, y});
        return it == keeps.end() ? 200.0 : static_cast<double>(BlackOver200(it->second));
    })) << "line " << x0 << "," << y0 << " to " << x1 << "," << y1;
}

TEST(CCanvas, GoldenLinesAlongEachAxis)
{
    // x-major, gradient 0 at y = 5.25: each end has one pixel (keep = f * gap
    // = 0.25 * 0.5); inside, keep 0.25 at y 5 and 0.75 at y 6.
    std::map<std::pair<int, int>, double> xMajor = {{{2, 5}, 0.125}, {{10, 5}, 0.125}};
    for (int x = 3; x <= 9; ++x) {
        xMajor[{x, 5}] = 0.25;
        xMajor[{x, 6}] = 0.75;
    }
    ExpectLine(2.0, 5.25, 10.0, 5.25, xMajor);
    ExpectLine(10.0, 5.25, 2.0, 5.25, xMajor);  // the same pixels from the other end

    // y-major at x = 5.25: each end also draws its second pixel, with (1 - f) * gap.
    std::map<std::pair<int, int>, double> yMajor = {{{5, 2}, 0.125}, {{6, 2}, 0.375}, {{5, 10}, 0.125}, {{6, 10}, 0.375}};
    for (int y = 3; y <= 9; ++y) {
        yMajor[{5, y}] = 0.25;
        yMajor[{6, y}] = 0.75;
    }
    ExpectLine(5.25, 2.0, 5.25, 10.0, yMajor);

    // Gradient 0.5 from (1, 1): the minor coordinate grows by 0.5 per column.
    std::map<std::pair<int, int>, double> slope = {{{1, 1}, 0.0}, {{9, 5}, 0.0}};
    for (int x = 2; x <= 8; ++x) {
        const double minor = 1.0 + 0.5 * (x - 1);
        const double fl = std::floor(minor);
        slope[{x, static_cast<int>(fl)}] = minor - fl;
        slope[{x, static_cast<int>(fl) + 1}] = 1.0 - (minor - fl);
    }
    ExpectLine(1.0, 1.0, 9.0, 5.0, slope);
}

TEST(CCanvas, LinesOfNoLengthFarAwayOrNotANumber)
{
    ExpectLine(10.5, 10.5, 10.5, 10.5, {});
    ExpectLine(std::nan(""), 3.0, 8.0, 3.0, {});
    // Coordinates far outside the frame: only the row inside is drawn, and quickly.
    TestFrame f(16, 16, 3);
    f.FillRandom(33);
    ASSERT_TRUE(CCanvas().DrawSmoothedLine(f, -1e12, 3.0, 1e12, 3.0, 0xFFFFFFFFu));
    ASSERT_TRUE(CCanvas().DrawSmoothedLine(f, 3.0, 1e300, 4.0, -1e300, 0xFFFFFFFFu));
    EXPECT_TRUE(f.SentinelsIntact());
    TestFrame g(4, 4, 6);
    EXPECT_FALSE(CCanvas().DrawSmoothedLine(g, 0.0, 0.0, 3.0, 3.0, 0u));
}

TEST(CCanvas, TwoColourLineRunsFromOneColourToTheOther)
{
    const VideoSample c0{0, 0, 0, 0}, c1{240, 120, 60, 0};
    for (bool reversed : {false, true}) {
        TestFrame f(16, 16, 1);  // any 8-bit layout: bytes 0, 1, 2 take blue, green, red
        f.Fill([](int, int, int) { return 200; });
        if (reversed)
            ASSERT_TRUE(CCanvas().DrawSmoothedLine(f, 10.0, 5.0, 2.0, 5.0, c1, c0));
        else
            ASSERT_TRUE(CCanvas().DrawSmoothedLine(f, 2.0, 5.0, 10.0, 5.0, c0, c1));
        // Row 5 is drawn in full (keep 0); eight steps give six inner steps of 1/6.
        EXPECT_TRUE(FrameMatches(f, Rect{0, 5, 16, 1}, [&](int x, int, int c) {
            if (x < 2 || x > 10 || c == 3)
                return 200.0;
            const double t = x == 2 ? 0.0 : x == 10 ? 1.0 : (x - 3) / 6.0;
            const int from = c == 0 ? c0.blue : c == 1 ? c0.green : c0.red;
            const int to = c == 0 ? c1.blue : c == 1 ? c1.green : c1.red;
            const int colour = static_cast<int>(static_cast<float>(from + (to - from) * t));
            return static_cast<double>(colour * 255 >> 8);
        })) << (reversed ? "reversed" : "forward");
        // Row 6 has keep 1: 200 * 255 >> 8.
        EXPECT_TRUE(FrameMatches(f, Rect{3, 6, 7, 1}, [](int, int, int c) { return c == 3 ? 200.0 : 199.0; }));
    }
    // A line of two steps has one inner pixel and no division by zero.
    TestFrame g(8, 8, 0);
    g.Fill([](int, int, int) { return 100; });
    ASSERT_TRUE(CCanvas().DrawSmoothedLine(g, 2.0, 3.0, 4.0, 3.0, c0, c1));
    EXPECT_EQ(g.Get(3, 3, 0), 0.0);
    TestFrame h(8, 8, 3);
    EXPECT_FALSE(CCanvas().DrawSmoothedLine(h, 2.0, 3.0, 4.0, 3.0, c0, c1));
}

// ---- ellipses --------------------------------------------------------------------

bool InEllipse(int i, int j, int cx, int cy, int rx, int ry)
{
    if (j < cx - rx || j >= cx + rx || i < cy - ry || i >= cy + ry)
        return false;
    const float t0 = static_cast<float>(rx) / static_cast<float>(ry) * static_cast<float>(i - cy);
    return static_cast<float>(rx * rx) >= static_cast<float>((j - cx) * (j - cx)) + t0 * t0;
}

TEST(CDrawEllipse, FillsTheEllipseWithTheWholePixelInEveryLayout)
{
    const unsigned colour = 0x80C04020u;  // 0xAABBGGRR: red 0x20, green 0x40, blue 0xC0, alpha 0x80
    for (int format : {0, 1, 3, 4, 6, 7}) {
        TestFrame f(13, 11, format);
        f.FillRandom(34);
        const auto before = f.Snapshot();
        ASSERT_TRUE(CDrawEllipse().Process(f, 6, 5, 5, 3, colour)) << format;
        EXPECT_TRUE(FrameMatches(f, Whole(f), [&](int x, int y, int c) {
            if (!InEllipse(y, x, 6, 5, 5, 3))
                return TestFrame::Value(before, f, x, y, c);
            if (f.channels() == 1)
                return Stored(f, 0x20);
            const char names[] = {'b', 'g', 'r', 'a'};
            const unsigned bytes[] = {0xC0, 0x40, 0x20, 0x80};
            for (int n = 0; n < 4; ++n)
                if (IndexOf(format, names[n]) == c)
                    return Stored(f, bytes[n]);
            return -1.0;
        })) << format;
        EXPECT_TRUE(f.SentinelsIntact());
    }
}

TEST(CDrawEllipse, ZeroRadiiAndCentresOutsideTheFrame)
{
    TestFrame f(8, 6, 0);
    f.FillRandom(35);
    const auto before = f.Snapshot();
    ASSERT_TRUE(CDrawEllipse().Process(f, 3, 3, 0, 2, 0xFFFFFFFFu));
    ASSERT_TRUE(CDrawEllipse().Process(f, 3, 3, 2, 0, 0xFFFFFFFFu));
    ASSERT_TRUE(CDrawEllipse().Process(f, 3, 3, -2, -2, 0xFFFFFFFFu));
    EXPECT_TRUE(f.UnchangedOutside(before, Rect{}));
    // A centre past the frame is moved to its last column and row first.
    ASSERT_TRUE(CDrawEllipse().Process(f, 100, 100, 2, 2, 0xFFFFFFFFu));
    EXPECT_TRUE(FrameMatches(f, Whole(f), [&](int x, int y, int c) {
        return InEllipse(y, x, 7, 5, 2, 2) ? 255.0 : TestFrame::Value(before, f, x, y, c);
    }));
    EXPECT_TRUE(f.SentinelsIntact());
    for (int format : {8, 9}) {
        TestFrame g(3, 3, format);
        EXPECT_FALSE(CDrawEllipse().Process(g, 1, 1, 1, 1, 0u));
    }
    EXPECT_FALSE(ProcessDrawCircle<VideoSampleFloat>(f, 1, 1, 1, 1, VideoSampleFloat{}));  // depth 4 is not 16
    EXPECT_FALSE(ProcessDrawCircle<unsigned char>(f, 1, 1, 1, 1, 0));
    EXPECT_TRUE(f.SentinelsIntact());
}

// ---- rectangles ------------------------------------------------------------------

// Which pixels a rectangle of the given bands covers, for a frame of w x h.
// The drawn size leaves room for the right and bottom bands; a drawn size of
// 0 or less covers nothing, and the vertical bands stay between x and right.
bool InRect(int px, int py, int w, int h, int x, int y, int width, int height, int bandX, int bandY, bool fill)
{
    const int dh = std::min(height, h - y - bandY), dw = std::min(width, w - x - bandX);
    if (dw <= 0 || dh <= 0)
        return false;
    const int bottom = y + dh, right = x + dw;
    auto in = [&](int x0, int y0, int x1, int y1) { return px >= x0 && px < x1 && py >= y0 && py < y1; };
    if (fill)
        return in(x, y, right, bottom);
    return in(x, y, right, y + bandY) || in(x, bottom, right, bottom + bandY)
           || in(x, y, std::min(x + bandX, right), bottom) || in(std::max(right - bandX, x), y, right, bottom);
}

TEST(CDrawRect, OutlineBandsAndFill)
{
    for (int format : {0, 1, 3, 4})
        for (bool fill : {false, true}) {
            TestFrame f(20, 12, format);
            f.FillRandom(36);
            const auto before = f.Snapshot();
            ASSERT_TRUE(CDrawRect().Process(f, 3, 2, 10, 6, 2, 1, fill, 0x11223344u));
            EXPECT_TRUE(FrameMatches(f, Whole(f), [&](int x, int y, int c) {
                if (!InRect(x, y, 20, 12, 3, 2, 10, 6, fill ? 0 : 2, fill ? 0 : 1, fill))
                    return TestFrame::Value(before, f, x, y, c);
                const unsigned byte = c == IndexOf(format, 'r') ? 0x44 : c == IndexOf(format, 'g') ? 0x33
                                    : c == IndexOf(format, 'b') ? 0x22 : 0x11;
                return Stored(f, byte);
            })) << format << (fill ? " filled" : " outlined");
        }
    // Width 10 with lineWidth 2: the vertical bands are columns x..x+1 and x+8..x+9.
    TestFrame g(20, 12, 0);
    ASSERT_TRUE(CDrawRect().Process(g, 3, 2, 10, 6, 2, 1, false, 0xFFFFFFFFu));
    for (int x = 0; x < 20; ++x)
        EXPECT_EQ(g.Get(x, 4, 0) == 255, x == 3 || x == 4 || x == 11 || x == 12) << x;
}

// Rectangles at and beyond every edge of an 8 x 6 frame: what each paints,
// written out pixel by pixel.
TEST(CDrawRect, PaintsOnlyInsideItsOwnRectangle)
{
    struct Case {
        char const* what;
        int x, y, width, height, band;
        bool fill;
        bool result;
        std::vector<Rect> painted;
    };
    const Case cases[] = {
        {"inside, outline", 1, 1, 4, 2, 1, false, true, {{1, 1, 4, 1}, {1, 2, 1, 1}, {4, 2, 1, 1}, {1, 3, 4, 1}}},
        {"inside, filled", 2, 1, 3, 2, 1, true, true, {{2, 1, 3, 2}}},
        {"beyond the right edge", 15, 1, 3, 2, 2, false, true, {}},
        {"beyond the right edge, filled", 15, 1, 3, 2, 2, true, true, {}},
        {"on the right edge, filled", 8, 1, 3, 2, 1, true, true, {}},
        {"no room for the right band", 6, 1, 5, 2, 2, false, true, {}},
        {"one column left for the bands", 5, 1, 5, 2, 2, false, true, {{5, 1, 1, 4}}},
        {"cut by the right edge, filled", 5, 2, 10, 2, 1, true, true, {{5, 2, 3, 2}}},
        {"beyond the bottom edge", 1, 9, 3, 2, 2, false, true, {}},
        {"on the bottom edge, filled", 1, 6, 3, 2, 1, true, true, {}},
        {"no room for the bottom band", 1, 4, 3, 4, 2, false, true, {}},
        {"cut by the bottom edge, filled", 1, 4, 2, 9, 1, true, true, {{1, 4, 2, 2}}},
        {"width 0", 2, 1, 0, 3, 1, false, true, {}},
        {"height 0", 2, 1, 3, 0, 1, false, true, {}},
        {"negative width, filled", 2, 1, -2, 3, 1, true, true, {}},
        {"negative height", 2, 1, 3, -1, 1, false, true, {}},
        {"left of the frame", -1, 0, 4, 4, 1, true, false, {}},
        {"above the frame", 0, -1, 4, 4, 1, false, false, {}},
    };
    for (Case const& c : cases)
        for (int format : {0, 1, 3, 4}) {
            SCOPED_TRACE(::testing::Message() << c.what << ", format " << format);
            TestFrame f(8, 6, format);
            const auto before = f.Snapshot();
            EXPECT_EQ(CDrawRect().Process(f, c.x, c.y, c.width, c.height, c.band, c.band, c.fill, 0xFFFFFFFFu),
                      c.result);
            EXPECT_TRUE(FrameMatches(f, Whole(f), [&](int x, int y, int channel) {
                const bool painted = std::any_of(c.painted.begin(), c.painted.end(),
                                                 [&](Rect const& r) { return r.Contains(x, y); });
                return painted ? Stored(f, 0xFF) : TestFrame::Value(before, f, x, y, channel);
            }));
            EXPECT_TRUE(f.SentinelsIntact());
        }
}

TEST(CDrawRect, PositionsOutsideTheFrameStayInside)
{
    // Beyond the right or bottom edge the bands would reach past the rows or
    // before the frame; every band is kept inside it.
    const int cases[][4] = {{25, 2, 4, 4}, {2, 15, 4, 4}, {0, 0, 40, 40}, {19, 11, 5, 5}, {0, 0, -3, -3}, {18, 3, 6, 4}};
    for (auto const& c : cases)
        for (bool fill : {false, true}) {
            TestFrame f(20, 12, 0), one(1, 1, 3);
            ASSERT_TRUE(CDrawRect().Process(f, c[0], c[1], c[2], c[3], 3, 3, fill, 0xFFFFFFFFu));
            ASSERT_TRUE(CDrawRect().Process(one, 0, 0, c[2], c[3], 2, 2, fill, 0xFFFFFFFFu));
            const int band = fill ? 0 : 3;
            EXPECT_TRUE(FrameMatches(f, Whole(f), [&](int x, int y, int) {
                return InRect(x, y, 20, 12, c[0], c[1], c[2], c[3], band, band, fill) ? 255.0 : rbtest::kSentinel;
            })) << c[0] << "," << c[1] << (fill ? " filled" : " outlined");
            EXPECT_TRUE(f.SentinelsIntact()) << c[0] << "," << c[1];
            EXPECT_TRUE(one.SentinelsIntact()) << c[0] << "," << c[1];
        }
    TestFrame f(20, 12, 0);
    const auto before = f.Snapshot();
    EXPECT_FALSE(CDrawRect().Process(f, -1, 0, 4, 4, 1, 1, true, 0u));
    EXPECT_FALSE(CDrawRect().Process(f, 0, -1, 4, 4, 1, 1, true, 0u));
    EXPECT_TRUE(f.UnchangedOutside(before, Rect{}));
    TestFrame g(4, 4, 6);
    EXPECT_FALSE(CDrawRect().Process(g, 0, 0, 2, 2, 1, 1, true, 0u));
}

}  // namespace
