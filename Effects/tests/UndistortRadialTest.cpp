// UndistortRadial: the lens from the normalised parameters, the picture kept
// without distortion, the source kept for a focal length of 0, and a
// correction sampled where the lens says.
#include "Effects/UndistortRadial.h"
#include "Effects/tests/FilterEffectFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using rbtest::TestFrame;
using namespace filtertest;

namespace {

TEST(UndistortRadialLens, FromTheNormalisedParameters)
{
    struct Row {
        float fX, fY, px, py, k1, k2;
        int w, h;
        CUndistortRadial::Lens want;
    };
    const Row rows[] = {
        {0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.02f, 12, 9, {6.5f, 5.0f, 6.0f, 4.5f, 0.0f, 0.0792f}},
        {0.5f, 0.25f, 0.3f, 0.2f, 0.1f, 1.0f, 10, 8, {5.5f, 2.25f, 3.0f, 6.4f, 0.33f, 3.3f}},
        {0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 100, 50, {0.0f, 51.0f, 0.0f, 0.0f, 33.0f, 0.0f}},
    };
    for (Row const& r : rows) {
        const CUndistortRadial::Lens l = CUndistortRadial::LensFor(r.fX, r.fY, r.px, r.py, r.k1, r.k2, r.w, r.h);
        EXPECT_FLOAT_EQ(l.fx, r.want.fx);
        EXPECT_FLOAT_EQ(l.fy, r.want.fy);
        EXPECT_FLOAT_EQ(l.cx, r.want.cx);
        EXPECT_FLOAT_EQ(l.cy, r.want.cy);
        EXPECT_NEAR(l.k1, r.want.k1, 1e-5);
        EXPECT_NEAR(l.k2, r.want.k2, 1e-5);
    }
}

bool RenderLens(TestFrame& src, TestFrame& dst, float fX, float fY, float px, float py, float k1, float k2)
{
    effecttest::TestHost host;
    EffectPtr e = Make<CUndistortRadial>();
    return Render(*e, host, src, dst, {Float(fX), Float(fY), Point(px, py), Float(k1), Float(k2)});
}

// Without radial terms every pixel maps onto itself: the picture comes back
// as it was (alpha included), and so it does when the lens is refused.
TEST(UndistortRadialRender, WithoutDistortionOrWithAZeroFocalLengthThePictureStays)
{
    struct Row {
        char const* what;
        float fX, fY, px, py, k1, k2;
    };
    const Row rows[] = {
        {"no distortion", 0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f},
        {"no distortion, off centre", 0.2f, 0.9f, 0.1f, 0.7f, 0.0f, 0.0f},
        {"fX 0", 0.0f, 0.5f, 0.5f, 0.5f, 0.3f, 0.1f},
        {"fY 0", 0.5f, 0.0f, 0.5f, 0.5f, 0.3f, 0.1f},
    };
    for (Row const& r : rows)
        for (int format : {0, 1}) {
            SCOPED_TRACE(std::string(r.what) + " format " + std::to_string(format));
            TestFrame src(9, 7, format), dst(9, 7, format);
            src.FillRandom(21);
            EXPECT_TRUE(RenderLens(src, dst, r.fX, r.fY, r.px, r.py, r.k1, r.k2));
            EXPECT_TRUE(IsCopyOf(dst, src));
            EXPECT_TRUE(dst.SentinelsIntact());
        }
}

// A source linear in x and y is sampled exactly by bilinear interpolation, so
// each pixel must hold the ramp at the point the lens maps it to (black where
// that point leaves the picture), with the source's alpha.
TEST(UndistortRadialRender, SamplesTheRampWhereTheLensPoints)
{
    constexpr int kW = 12, kH = 9;
    // fX = fY = 0.5, point (0.5, 0.5), k1 = 0.1, k2 = 0: fx 6.5, fy 5, centre
    // (6, 4.5), k1 0.396.
    const double fx = 6.5, fy = 5.0, cx = 6.0, cy = 4.5, k1 = 0.1 * kW * 0.33;
    auto ramp = [](double x, double y, int c) { return 10.0 + (c + 1) * 5.0 * x + (3 - c) * 4.0 * y; };
    auto alpha = [](int x, int y) { return 5 + 9 * x + 11 * y; };
    for (int format : {0, 1}) {
        SCOPED_TRACE("format " + std::to_string(format));
        TestFrame src(kW, kH, format), dst(kW, kH, format);
        FillBgra(src, [&](int x, int y) {
            return Bgra{static_cast<int>(ramp(x, y, 0)), static_cast<int>(ramp(x, y, 1)),
                        static_cast<int>(ramp(x, y, 2)), alpha(x, y)};
        });
        ASSERT_TRUE(RenderLens(src, dst, 0.5f, 0.5f, 0.5f, 0.5f, 0.1f, 0.0f));
        int outside = 0;
        EXPECT_TRUE(MatchesBgraNear(dst, 1, [&](int u, int v) {
            const double x = (u - cx) / fx, y = (v - cy) / fy;
            const double s = 1.0 + k1 * (x * x + y * y);
            const double sx = x * s * fx + cx, sy = y * s * fy + cy;
            if (sx < 0 || sy < 0 || sx > kW - 1 || sy > kH - 1) {
                ++outside;
                return Bgra{0, 0, 0, alpha(u, v)};
            }
            Bgra p;
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<int>(std::floor(ramp(sx, sy, c) + 0.5));
            p[3] = alpha(u, v);
            return p;
        }));
        EXPECT_GT(outside, 0);  // the corners come from beyond the picture
    }
}

}  // namespace
