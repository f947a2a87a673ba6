// The Lab pair against the formulas computed in double, on packed 3-byte
// images with padded rows and sentinels around them.
#include "Platform/ipp/ippi_lab.h"
#include "Processors/tests/FrameFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using rbtest::FrameMatches;
using rbtest::TestFrame;
using rbtest::Whole;

using Bytes = std::array<double, 3>;

// The cube root turns into a straight line near black. Both pieces give about 0.2069 at t =
// 0.008856, which is why FInverse switches at 0.206893.
double F(double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; }
double FInverse(double t) { return t > 0.206893 ? t * t * t : (t - 16.0 / 116.0) / 7.787; }

// Memory B, G, R to unrounded L x 255 / 100, a + 128, b + 128.
Bytes ReferenceLab(Bytes const& bgr)
{
    const double b = bgr[0] / 255.0, g = bgr[1] / 255.0, r = bgr[2] / 255.0;
    const double x = (0.412453 * r + 0.357580 * g + 0.180423 * b) / 0.950455;
    const double y = 0.212671 * r + 0.715160 * g + 0.072169 * b;
    const double z = (0.019334 * r + 0.119193 * g + 0.950227 * b) / 1.088753;
    // L runs from 0 to 100 and the factor 2.55 spreads it over a byte. The two pieces meet near L
    // = 8, since 903.3 * 0.008856 is 7.9996.
    const double l = y > 0.008856 ? 116.0 * std::cbrt(y) - 16.0 : 903.3 * y;
    return {l * 2.55, 500.0 * (F(x) - F(y)) + 128.0, 200.0 * (F(y) - F(z)) + 128.0};
}

// 8-bit L, a, b to unrounded memory B, G, R.
Bytes ReferenceBGR(Bytes const& lab)
{
    const double l = lab[0] / 2.55, a = lab[1] - 128.0, bb = lab[2] - 128.0;
    // Valid for dark colours as well: there y is l / 903.3, and 7.787 * y + 16 / 116 comes to the
    // same (l + 16) / 116 because 903.3 / 116 is about 7.787. The lines for x and z can thus start
    // from fy whichever branch y takes.
    const double fy = (l + 16.0) / 116.0;
    const double y = l > 903.3 * 0.008856 ? fy * fy * fy : l / 903.3;
    const double x = 0.950455 * FInverse(fy + a / 500.0), z = 1.088753 * FInverse(fy - bb / 200.0);
    // Listed as B, G, R to match memory order. Many Lab triples lie outside what BGR can show, so
    // these values may fall below 0 or above 255 until the caller saturates them.
    return {255.0 * (0.055648 * x - 0.204043 * y + 1.057311 * z), 255.0 * (-0.969256 * x + 1.875991 * y + 0.041556 * z),
            255.0 * (3.240479 * x - 1.537150 * y - 0.498535 * z)};
}

// Clamps without rounding, so comparisons against bytes must allow the half level that the
// primitive's rounding may add.
double Saturate(double v) { return std::min(255.0, std::max(0.0, v)); }

IppiSize Roi(TestFrame const& f) { return IppiSize{f.width(), f.height()}; }

TEST(IppiLab, KnownColours)
{
    struct Row {
        char const* name;
        Bytes bgr;
        Bytes lab;
    };
    // L = 116 * cbrt(Y) - 16 with Y the matrix's second row; a and b vanish
    // for greys because each row of the matrix sums to its white component.
    const Row rows[] = {
        {"black", {0, 0, 0}, {0, 128, 128}},
        {"white", {255, 255, 255}, {255, 128, 128}},
        {"grey 128", {128, 128, 128}, {194, 128, 128}},
        {"memory red", {0, 0, 255}, {136, 208, 195}},
        {"memory green", {0, 255, 0}, {224, 42, 211}},
        {"memory blue", {255, 0, 0}, {82, 207, 20}},
    };
    TestFrame src(6, 1, 0, 3), dst(6, 1, 0, 3);
    for (int i = 0; i < 6; ++i)
        for (int c = 0; c < 3; ++c)
            src.Set(i, 0, c, rows[i].bgr[c]);
    ASSERT_EQ(ippiBGRToLab_8u_C3R(src.data(), src.stride(), dst.data(), dst.stride(), Roi(src)), ippStsNoErr);
    for (int i = 0; i < 6; ++i)
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(dst.Get(i, 0, c), rows[i].lab[c]) << rows[i].name << " channel " << c;
            // Holds the table itself to the formulas: grey 128 has Y = 0.502, L = 76.19 and 76.19
            // * 2.55 = 194.3, within half a level of the 194 listed. A failure here points to the
            // table or the reference, while one in the line above points to the primitive.
            EXPECT_NEAR(Saturate(ReferenceLab(rows[i].bgr)[c]), rows[i].lab[c], 0.5) << rows[i].name;
        }
}

TEST(IppiLab, BothDirectionsFollowTheFormulas)
{
    struct Case {
        char const* name;
        IppStatus (*convert)(const Ipp8u*, int, Ipp8u*, int, IppiSize);
        Bytes (*reference)(Bytes const&);
    };
    const Case cases[] = {{"BGRToLab", ippiBGRToLab_8u_C3R, ReferenceLab}, {"LabToBGR", ippiLabToBGR_8u_C3R, ReferenceBGR}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TestFrame src(37, 9, 0, 3, 5), dst(37, 9, 0, 3, 13);
        src.FillRandom(7);
        ASSERT_EQ(c.convert(src.data(), src.stride(), dst.data(), dst.stride(), Roi(src)), ippStsNoErr);
        // Computed in float: a value near a half may round the other way.
        EXPECT_TRUE(FrameMatches(dst, Whole(dst), [&](int x, int y, int ch) {
            // The three bytes are only input in the order the direction expects: B, G, R for one
            // case and L, a, b for the other.
            const Bytes in{src.Get(x, y, 0), src.Get(x, y, 1), src.Get(x, y, 2)};
            return Saturate(c.reference(in)[ch]);
        }, 0.5 + 1e-3));
        EXPECT_TRUE(dst.SentinelsIntact());
        EXPECT_TRUE(src.SentinelsIntact());
    }
}

TEST(IppiLab, RoundTripsCloseToTheSource)
{
    // Every grey level, then colours: 8-bit Lab keeps the picture within a
    // few levels.
    TestFrame src(256, 2, 0, 3), lab(256, 2, 0, 3), back(256, 2, 0, 3);
    for (int x = 0; x < 256; ++x)
        for (int c = 0; c < 3; ++c)
            src.Set(x, 0, c, x);
    // Random colours are drawn in a frame of their own and copied to row 1, because filling src
    // itself would overwrite the grey ramp in row 0.
    TestFrame colours(256, 1, 0, 3);
    colours.FillRandom(3);
    for (int x = 0; x < 256; ++x)
        for (int c = 0; c < 3; ++c)
            src.Set(x, 1, c, colours.Get(x, 0, c));
    ASSERT_EQ(ippiBGRToLab_8u_C3R(src.data(), src.stride(), lab.data(), lab.stride(), Roi(src)), ippStsNoErr);
    ASSERT_EQ(ippiLabToBGR_8u_C3R(lab.data(), lab.stride(), back.data(), back.stride(), Roi(src)), ippStsNoErr);
    // Greys get the tighter bound: their a and b land on 128, so only the rounding of L costs
    // anything. Colours also lose in a and b; half a unit of a shifts x's cube root by 0.001,
    // which near white moves red by more than 2 levels.
    EXPECT_TRUE(FrameMatches(back, rbtest::Rect{0, 0, 256, 1}, [&](int x, int, int) { return double(x); }, 1.0));
    EXPECT_TRUE(FrameMatches(back, rbtest::Rect{0, 1, 256, 1}, [&](int x, int y, int c) { return src.Get(x, y, c); },
                             4.0));
}

TEST(IppiLab, RefusesBadArguments)
{
    TestFrame a(4, 3, 0, 3), b(4, 3, 0, 3);
    for (auto convert : {ippiBGRToLab_8u_C3R, ippiLabToBGR_8u_C3R}) {
        EXPECT_EQ(convert(nullptr, a.stride(), b.data(), b.stride(), Roi(a)), ippStsNullPtrErr);
        EXPECT_EQ(convert(a.data(), a.stride(), nullptr, b.stride(), Roi(a)), ippStsNullPtrErr);
        EXPECT_EQ(convert(a.data(), a.stride(), b.data(), b.stride(), IppiSize{0, 3}), ippStsSizeErr);
        // Four packed pixels take 12 bytes, so 11 is the largest step that is too short.
        EXPECT_EQ(convert(a.data(), 11, b.data(), b.stride(), Roi(a)), ippStsStepErr);
    }
    EXPECT_TRUE(b.SentinelsIntact());
}

}  // namespace
