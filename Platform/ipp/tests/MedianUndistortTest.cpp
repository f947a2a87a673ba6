// The median filter against a sorted-window reference for every mask shape
// the effects use, and the radial undistortion against its mapping on ramps
// (which bilinear sampling reproduces exactly), with their answers to bad
// arguments.
#include "Platform/ipp/ipp.h"
#include "Processors/tests/FrameFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using rbtest::FrameMatches;
using rbtest::Rect;
using rbtest::TestFrame;

// ---- median ----------------------------------------------------------------

struct Mask {
    IppiSize size;
    IppiPoint anchor;
};

// The six masks of the median effects, the same shapes with their anchor off
// centre, and uneven ones whose count is even (the upper middle value).
const Mask kMasks[] = {
    {{3, 1}, {1, 0}}, {{5, 1}, {2, 0}}, {{1, 3}, {0, 1}}, {{3, 3}, {1, 1}}, {{1, 5}, {0, 2}}, {{5, 5}, {2, 2}},
    {{3, 1}, {0, 0}}, {{5, 1}, {4, 0}}, {{1, 5}, {0, 4}}, {{3, 3}, {0, 2}}, {{5, 5}, {4, 1}},
    {{2, 2}, {0, 1}}, {{4, 3}, {3, 0}}, {{1, 1}, {0, 0}}, {{7, 1}, {3, 0}},
};

int MedianOf(TestFrame const& src, int x, int y, int c, Mask m)
{
    std::vector<int> v;
    for (int j = 0; j < m.size.height; ++j)
        for (int i = 0; i < m.size.width; ++i)
            v.push_back(static_cast<int>(src.Get(x - m.anchor.x + i, y - m.anchor.y + j, c)));
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The source holds a region with margins of 5 on every side, so every mask
// reads only real pixels; the destination's fourth samples keep a marker.
TEST(IppiFilterMedian, EveryMaskMatchesTheSortedWindowAndLeavesTheFourthSample)
{
    constexpr int kW = 9, kH = 7, kMargin = 5;
    TestFrame src(kW + 2 * kMargin, kH + 2 * kMargin, 0);
    src.FillRandom(7);
    for (Mask m : kMasks) {
        TestFrame dst(kW, kH, 0);
        dst.Fill([](int x, int y, int c) { return c == 3 ? 200 + x + y : 0; });
        const auto before = dst.Snapshot();
        const Ipp8u* s = src.data() + kMargin * src.stride() + kMargin * 4;
        ASSERT_EQ(ippiFilterMedian_8u_AC4R(s, src.stride(), dst.data(), dst.stride(), {kW, kH}, m.size, m.anchor),
                  ippStsNoErr);
        const std::string name = std::to_string(m.size.width) + "x" + std::to_string(m.size.height);
        EXPECT_TRUE(FrameMatches(dst, Rect{0, 0, kW, kH},
                                 [&](int x, int y, int c) { return MedianOf(src, x + kMargin, y + kMargin, c, m); }, 0.0,
                                 3))
            << name;
        EXPECT_TRUE(dst.ChannelUnchanged(before, 3)) << name;
        EXPECT_TRUE(dst.SentinelsIntact()) << name;
    }
}

// One-pixel lines on a flat field: a row mask removes a vertical line and
// keeps a horizontal one, a column mask the reverse, a square mask both.
TEST(IppiFilterMedian, LinesSurviveOnlyAlongTheMask)
{
    constexpr int kN = 7, kMargin = 2;
    struct Case {
        Mask mask;
        bool keepsVertical, keepsHorizontal;
    };
    const Case cases[] = {
        {{{3, 1}, {1, 0}}, false, true},
        {{{1, 3}, {0, 1}}, true, false},
        {{{3, 3}, {1, 1}}, false, false},
    };
    for (auto const& c : cases) {
        for (bool vertical : {true, false}) {
            TestFrame src(kN + 2 * kMargin, kN + 2 * kMargin, 0), dst(kN, kN, 0);
            src.Fill([&](int x, int y, int) { return (vertical ? x : y) == kN / 2 + kMargin ? 250 : 10; });
            ASSERT_EQ(ippiFilterMedian_8u_AC4R(src.data() + kMargin * src.stride() + kMargin * 4, src.stride(),
                                               dst.data(), dst.stride(), {kN, kN}, c.mask.size, c.mask.anchor),
                      ippStsNoErr);
            const bool kept = vertical ? c.keepsVertical : c.keepsHorizontal;
            EXPECT_TRUE(FrameMatches(dst, Rect{0, 0, kN, kN},
                                     [&](int x, int y, int) {
                                         return kept && (vertical ? x : y) == kN / 2 ? 250 : 10;
                                     },
                                     0.0, 3))
                << c.mask.size.width << "x" << c.mask.size.height << (vertical ? " vertical" : " horizontal");
        }
    }
}

// A frame large enough to be filtered in several row bands on the pool.
TEST(IppiFilterMedian, BandsOfALargeFrameAgreeWithTheReference)
{
    constexpr int kW = 64, kH = 260, kMargin = 2;
    TestFrame src(kW + 2 * kMargin, kH + 2 * kMargin, 0);
    src.FillRandom(13);
    for (Mask m : {Mask{{5, 5}, {2, 2}}, Mask{{1, 5}, {0, 2}}, Mask{{5, 1}, {2, 0}}}) {
        TestFrame dst(kW, kH, 0);
        ASSERT_EQ(ippiFilterMedian_8u_AC4R(src.data() + kMargin * src.stride() + kMargin * 4, src.stride(), dst.data(),
                                           dst.stride(), {kW, kH}, m.size, m.anchor),
                  ippStsNoErr);
        // Every fifth row and the last: a band placed wrongly shifts all of its rows.
        for (int y = 0; y < kH; ++y) {
            if (y % 5 != 0 && y != kH - 1)
                continue;
            EXPECT_TRUE(FrameMatches(dst, Rect{0, y, kW, 1},
                                     [&](int x, int yy, int c) { return MedianOf(src, x + kMargin, yy + kMargin, c, m); },
                                     0.0, 3))
                << m.size.width << "x" << m.size.height << " row " << y;
        }
        EXPECT_TRUE(dst.SentinelsIntact());
    }
}

TEST(IppiFilterMedian, BadArgumentsAreRefusedWithoutWriting)
{
    TestFrame src(8, 8, 0), dst(4, 4, 0);
    src.FillRandom(3);
    const auto before = dst.Snapshot();
    const Ipp8u* s = src.data() + 2 * src.stride() + 8;
    struct Case {
        const Ipp8u* src;
        int srcStep;
        IppiSize roi, mask;
        IppiPoint anchor;
        IppStatus want;
    };
    const Case cases[] = {
        {nullptr, src.stride(), {4, 4}, {3, 3}, {1, 1}, ippStsNullPtrErr},
        {s, src.stride(), {0, 4}, {3, 3}, {1, 1}, ippStsSizeErr},
        {s, 4, {4, 4}, {3, 3}, {1, 1}, ippStsStepErr},
        {s, src.stride(), {4, 4}, {0, 3}, {0, 1}, ippStsMaskSizeErr},
        {s, src.stride(), {4, 4}, {3, 3}, {3, 1}, ippStsAnchorErr},
        {s, src.stride(), {4, 4}, {3, 3}, {1, -1}, ippStsAnchorErr},
    };
    for (auto const& c : cases)
        EXPECT_EQ(ippiFilterMedian_8u_AC4R(c.src, c.srcStep, dst.data(), dst.stride(), c.roi, c.mask, c.anchor), c.want);
    EXPECT_TRUE(dst.UnchangedOutside(before, Rect{}));
}

// ---- radial undistortion ---------------------------------------------------

struct Lens {
    float fx, fy, cx, cy, k1, k2;
};

// The source point of destination pixel (u, v), from the mapping's formula.
void SourcePoint(Lens l, int u, int v, double* sx, double* sy)
{
    const double x = (u - l.cx) / static_cast<double>(l.fx), y = (v - l.cy) / static_cast<double>(l.fy);
    const double r2 = x * x + y * y;
    const double s = 1.0 + l.k1 * r2 + l.k2 * r2 * r2;
    *sx = x * s * l.fx + l.cx;
    *sy = y * s * l.fy + l.cy;
}

IppStatus Undistort(TestFrame& src, TestFrame& dst, Lens l)
{
    return ippiUndistortRadial_8u_C3R(src.data(), src.stride(), dst.data(), dst.stride(), {src.width(), src.height()},
                                      l.fx, l.fy, l.cx, l.cy, l.k1, l.k2, nullptr);
}

TEST(IppiUndistortRadial, NoDistortionCopiesTheImageExactly)
{
    const Lens lenses[] = {
        {10.0f, 10.0f, 4.5f, 3.0f, 0.0f, 0.0f},
        {0.37f, 2.9f, 0.0f, 5.0f, 0.0f, 0.0f},
        {-7.0f, 1234.5f, 8.0f, 0.0f, 0.0f, 0.0f},
    };
    for (Lens l : lenses) {
        TestFrame src(9, 6, 0, 3), dst(9, 6, 0, 3);
        src.FillRandom(11);
        ASSERT_EQ(Undistort(src, dst, l), ippStsNoErr);
        EXPECT_TRUE(FrameMatches(dst, Rect{0, 0, 9, 6}, [&](int x, int y, int c) { return src.Get(x, y, c); }))
            << "fx " << l.fx << " fy " << l.fy;
        EXPECT_TRUE(dst.SentinelsIntact());
    }
}

// On a source that is linear in x and y per channel, bilinear sampling is
// exact, so each destination pixel must be the ramp at the mapped point
// (rounded), or black where that point leaves the image. The large frame is
// filtered in several row bands; its ramp runs along x only, so its values
// stay bytes.
TEST(IppiUndistortRadial, RampsAreSampledAtTheMappedPointAndBlackOutside)
{
    struct Case {
        char const* what;
        int w, h;
        Lens lens;
        double gx[3], gy[3];  // per-channel slopes
    };
    const Case cases[] = {
        {"pincushion: corners from outside", 12, 9, {6.0f, 5.0f, 5.5f, 4.0f, 0.2f, 0.0f}, {6, 12, 16}, {15, 10, 5}},
        {"barrel: everything from inside", 12, 9, {6.0f, 5.0f, 5.5f, 4.0f, -0.3f, 0.05f}, {6, 12, 16}, {15, 10, 5}},
        {"off-centre principal point", 12, 9, {13.0f, 10.0f, 2.0f, 7.0f, 0.0f, 0.4f}, {6, 12, 16}, {15, 10, 5}},
        {"strong: most of the frame outside", 12, 9, {4.0f, 4.0f, 6.0f, 4.0f, 3.0f, 1.0f}, {6, 12, 16}, {15, 10, 5}},
        {"large, in bands", 200, 120, {100.0f, 60.0f, 100.0f, 60.0f, 0.15f, 0.05f}, {1, 1, 1}, {0, 0, 0}},
    };
    for (Case const& k : cases) {
        SCOPED_TRACE(k.what);
        auto ramp = [&](double x, double y, int c) { return 10.0 + 5.0 * c + k.gx[c] * x + k.gy[c] * y; };
        TestFrame src(k.w, k.h, 0, 3), dst(k.w, k.h, 0, 3);
        src.Fill([&](int x, int y, int c) { return ramp(x, y, c); });
        ASSERT_EQ(Undistort(src, dst, k.lens), ippStsNoErr);
        EXPECT_TRUE(FrameMatches(dst, Rect{0, 0, k.w, k.h},
                                 [&](int u, int v, int c) {
                                     double sx, sy;
                                     SourcePoint(k.lens, u, v, &sx, &sy);
                                     if (sx < 0 || sy < 0 || sx > k.w - 1 || sy > k.h - 1)
                                         return 0.0;
                                     return std::floor(ramp(sx, sy, c) + 0.5);
                                 },
                                 1.0));
        EXPECT_TRUE(dst.SentinelsIntact());
    }
}

TEST(IppiUndistortRadial, ZeroFocalLengthsAndNonFiniteValuesAreRefusedWithoutWriting)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Lens lenses[] = {
        {0.0f, 5.0f, 2.0f, 2.0f, 0.1f, 0.1f}, {5.0f, 0.0f, 2.0f, 2.0f, 0.1f, 0.1f}, {nan, 5.0f, 2.0f, 2.0f, 0.0f, 0.0f},
        {5.0f, 5.0f, inf, 2.0f, 0.0f, 0.0f},  {5.0f, 5.0f, 2.0f, 2.0f, nan, 0.0f},
    };
    for (Lens l : lenses) {
        TestFrame src(5, 4, 0, 3), dst(5, 4, 0, 3);
        src.FillRandom(5);
        const auto before = dst.Snapshot();
        EXPECT_NE(Undistort(src, dst, l), ippStsNoErr) << "fx " << l.fx << " fy " << l.fy;
        EXPECT_TRUE(dst.UnchangedOutside(before, Rect{}));
    }
    TestFrame src(5, 4, 0, 3), dst(5, 4, 0, 3);
    EXPECT_EQ(ippiUndistortRadial_8u_C3R(nullptr, src.stride(), dst.data(), dst.stride(), {5, 4}, 1, 1, 0, 0, 0, 0, nullptr),
              ippStsNullPtrErr);
    EXPECT_EQ(ippiUndistortRadial_8u_C3R(src.data(), 14, dst.data(), dst.stride(), {5, 4}, 1, 1, 0, 0, 0, 0, nullptr),
              ippStsStepErr);
}

}  // namespace
