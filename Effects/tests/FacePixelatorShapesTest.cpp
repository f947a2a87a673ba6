// Face Blocks' mask in process: the integer ellipse outline against the
// analytic ellipse, its flood fill, and the fill of the largest ellipse on a
// 1080-line frame.
#include "Effects/FacePixelator.h"

#include "Processors/Copy.h"
#include "Processors/Layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// A zeroed mask of w x h, 8-bit or float.
struct Mask {
    Mask(int w, int h, bool isFloat)
    {
        frame.Init(w, h, isFloat ? 4 : 1, nullptr, isFloat ? PixelFormatGray32F : PixelFormatGray8, false);
        Processors::CSetColor().Process(&frame, 0);
    }
    bool Set(int x, int y) const
    {
        if (frame.m_pfPixelFormat == PixelFormatGray32F)
            return Processors::Row<float>(&frame, y)[x] == 1.0f;
        return Processors::Row<unsigned char>(&frame, y)[x] == 255;
    }
    CFrame frame;
};

// Distance in pixels from (x, y) to the ellipse of semi-axes a, b around
// the origin: the nearest point found by bisection on the normal's
// parameter (the standard robust method); for a degenerate ellipse, the
// distance to its segment.
double Distance(double x, double y, double a, double b)
{
    if (a == 0 || b == 0) {
        const double dx = std::max(0.0, std::fabs(x) - a), dy = std::max(0.0, std::fabs(y) - b);
        return std::hypot(dx, dy);
    }
    double y0 = std::fabs(x), y1 = std::fabs(y), e0 = a, e1 = b;
    if (e0 < e1) {
        std::swap(e0, e1);
        std::swap(y0, y1);
    }
    if (y1 == 0) {
        const double numer = e0 * y0, denom = e0 * e0 - e1 * e1;
        if (numer < denom) {
            const double t = numer / denom;
            return std::hypot(e0 * t - y0, e1 * std::sqrt(1 - t * t));
        }
        return std::fabs(y0 - e0);
    }
    if (y0 == 0)
        return std::fabs(y1 - e1);
    const double z0 = y0 / e0, z1 = y1 / e1, g = z0 * z0 + z1 * z1 - 1;
    if (g == 0)
        return 0;
    const double r0 = (e0 / e1) * (e0 / e1), n0 = r0 * z0;
    double s0 = z1 - 1, s1 = g < 0 ? 0 : std::hypot(n0, z1) - 1, s = 0;
    for (int i = 0; i < 100; ++i) {
        s = (s0 + s1) / 2;
        if (s == s0 || s == s1)
            break;
        const double q0 = n0 / (s + r0), q1 = z1 / (s + 1), h = q0 * q0 + q1 * q1 - 1;
        if (h > 0)
            s0 = s;
        else if (h < 0)
            s1 = s;
        else
            break;
    }
    return std::hypot(r0 * y0 / (s + r0) - y0, y1 / (s + 1) - y1);
}

// A lower bound of the distance from (x, y) to the ellipse that is cheap
// where the exact search is not needed. Inside (a convex region): with h and
// v the distances to the curve along the row and the column, the distance is
// at least 1 / sqrt(1 / h^2 + 1 / v^2). Outside: the distance to the
// ellipse's bounding box.
double LowerBound(double x, double y, double a, double b)
{
    if (a == 0 || b == 0)
        return Distance(x, y, a, b);
    x = std::fabs(x);
    y = std::fabs(y);
    if (x * x / (a * a) + y * y / (b * b) < 1.0) {
        const double h = a * std::sqrt(1.0 - y * y / (b * b)) - x;
        const double v = b * std::sqrt(1.0 - x * x / (a * a)) - y;
        return h > 0 && v > 0 ? 1.0 / std::sqrt(1.0 / (h * h) + 1.0 / (v * v)) : 0.0;
    }
    return std::hypot(std::max(0.0, x - a), std::max(0.0, y - b));
}

bool Inside(double x, double y, double a, double b)
{
    return a > 0 && b > 0 && x * x / (a * a) + y * y / (b * b) < 1.0;
}

// Draws and fills the ellipse in a mask with a margin; every outline pixel
// lies within kNear of the analytic ellipse, and the fill takes every pixel
// farther than that inside and none farther than that outside (no leak).
// The outline's integer steps lie up to 0.85 px off the curve on thin
// ellipses (6 x 36): one pixel bounds them all.
constexpr double kNear = 1.0;

void CheckEllipse(int rx, int ry, bool isFloat)
{
    SCOPED_TRACE(std::to_string(rx) + " x " + std::to_string(ry) + (isFloat ? " float" : " 8-bit"));
    const int cx = rx + 3, cy = ry + 3;
    Mask outline(2 * rx + 7, 2 * ry + 7, isFloat);
    CFacePixelator::Ellipse(&outline.frame, cx, cy, rx, ry);
    int drawn = 0;
    for (int y = 0; y < outline.frame.m_nHeight; ++y)
        for (int x = 0; x < outline.frame.m_nWidth; ++x)
            if (outline.Set(x, y)) {
                ++drawn;
                ASSERT_LE(Distance(x - cx, y - cy, rx, ry), kNear) << "outline pixel " << x << "," << y;
            }
    EXPECT_GT(drawn, 0);

    Mask filled(2 * rx + 7, 2 * ry + 7, isFloat);
    CFacePixelator::Ellipse(&filled.frame, cx, cy, rx, ry);
    CFacePixelator::FloodFillC1(&filled.frame, cx, cy, 255, nullptr);
    for (int y = 0; y < filled.frame.m_nHeight; ++y)
        for (int x = 0; x < filled.frame.m_nWidth; ++x) {
            if (LowerBound(x - cx, y - cy, rx, ry) <= kNear && Distance(x - cx, y - cy, rx, ry) <= kNear)
                continue;
            if (Inside(x - cx, y - cy, rx, ry)) {
                ASSERT_TRUE(filled.Set(x, y)) << "not filled at " << x << "," << y;
            } else {
                ASSERT_FALSE(filled.Set(x, y)) << "leak at " << x << "," << y;
            }
        }
}

TEST(FaceBlocksMask, SmallEllipsesAreClosedAndTrue)
{
    for (int rx = 0; rx <= 40; ++rx)
        for (int ry = 0; ry <= 40; ++ry)
            CheckEllipse(rx, ry, (rx + ry) % 7 == 0);
}

// Beyond 2^31 in 2 rx^2 ry: the outline stays exact in 64-bit arithmetic.
TEST(FaceBlocksMask, LargeEllipses)
{
    for (auto const& r : {std::pair<int, int>{300, 199}, {1248, 702}})
        CheckEllipse(r.first, r.second, false);
}

// The "Max" preset on a 1920 x 1080 frame: an ellipse of 1248 x 702 around
// (937, 581), filled within the frame.
TEST(FaceBlocksMask, MaxPresetFillsItsEllipseOn1080Lines)
{
    Mask mask(1920, 1080, false);
    const int cx = static_cast<int>((0.488372f * 0.98f + 0.01) * 1920);
    const int cy = static_cast<int>(((1.0f - 0.465116f) * 0.98f + 0.01) * 1080);
    CFacePixelator::Ellipse(&mask.frame, cx, cy, 1248, 702);
    CFacePixelator::FloodFillC1(&mask.frame, cx, cy, 255, nullptr);
    long long filled = 0;
    for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 1920; ++x)
            filled += mask.Set(x, y) ? 1 : 0;
    EXPECT_EQ(filled, 2039691);
}

// Positions outside the mask are skipped, and a seed outside leaves the
// outline alone.
TEST(FaceBlocksMask, OutsideTheMask)
{
    Mask mask(9, 7, false);
    EXPECT_FALSE(CFacePixelator::PutPixel_8u_C1(&mask.frame, -1, 0));
    EXPECT_FALSE(CFacePixelator::PutPixel_8u_C1(&mask.frame, 9, 0));
    EXPECT_FALSE(CFacePixelator::PutPixel_8u_C1(nullptr, 0, 0));
    EXPECT_FALSE(CFacePixelator::PutPixel_32f_C1(&mask.frame, 0, 7));
    CFacePixelator::Ellipse(&mask.frame, 4, 3, 30, 20);
    CFacePixelator::FloodFillC1(&mask.frame, 40, 3, 255, nullptr);
    CFacePixelator::FloodFillC1(nullptr, 4, 3, 255, nullptr);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            EXPECT_FALSE(mask.Set(x, y)) << x << "," << y;
}

}  // namespace
