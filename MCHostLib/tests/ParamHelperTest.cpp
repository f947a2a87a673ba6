/*
 * Checks the conversions between the engine's normalised values and the host's units: numbers over
 * a range, packed colours, points shifted by one half, and flags. Several are run in both
 * directions, because a value goes out to the host and comes back. Limits such as an empty range
 * or a component that is not a number are checked with fixed results. The last test covers the
 * widening and appending of texts. No test shares state with another.
 */
#include "MCHostLib/ParamHelper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cwchar>
#include <limits>

namespace {

TEST(ParamHelper, ScaleAndNormalizeAreInverse)
{
    EXPECT_FLOAT_EQ(MCParamHelper::Scale(0.5f, -100.0f, 100.0f), 0.0f);
    EXPECT_FLOAT_EQ(MCParamHelper::Scale(0.1f, 0.0f, 100.0f), 10.0f);
    EXPECT_DOUBLE_EQ(MCParamHelper::Normalize(0.0, -100.0, 100.0), 0.5);
    EXPECT_DOUBLE_EQ(MCParamHelper::Normalize(25.0, 0.0, 100.0), 0.25);
    // A range below 1e-5 gives its minimum, not a division by (almost) zero.
    EXPECT_DOUBLE_EQ(MCParamHelper::Normalize(7.0, 3.0, 3.0), 3.0);
    EXPECT_DOUBLE_EQ(MCParamHelper::Normalize(7.0, 3.0, 3.000001), 3.0);
    // The step is a power of two, so v stays exact and the loop really reaches 1.0.
    for (float v = 0.0f; v <= 1.0f; v += 0.0625f)
        EXPECT_NEAR(MCParamHelper::Normalize(MCParamHelper::Scale(v, -100.0f, 100.0f), -100.0, 100.0), v, 1e-6) << v;
}

TEST(ParamHelper, ColoursBothWays)
{
    _avx2RGB const raw = MCParamHelper::GetRgbNoNorm(0xFF8080);
    EXPECT_EQ(raw.red, 128.0);
    EXPECT_EQ(raw.green, 128.0);
    EXPECT_EQ(raw.blue, 255.0);
    _avx2RGB const unit = MCParamHelper::GetRgb(0xFF8080u);
    EXPECT_NEAR(unit.red, 128.0 / 255.0, 1e-7);
    EXPECT_EQ(unit.blue, 1.0);
    // 0.5 * 255 is 127.5 and rounds up to 128, so blue gives 0x80 in the high byte.
    EXPECT_EQ(MCParamHelper::GetRgb(_avx2RGB{1.0, 0.0, 0.5}), 0x8000FFu);
    // Every colour survives the trip host -> engine -> host.
    for (unsigned c = 0; c < (1u << 24); c += 4099)
        ASSERT_EQ(MCParamHelper::GetRgb(MCParamHelper::GetRgb(c)), c) << std::hex << c;
}

TEST(ParamHelper, ColourComponentsOutsideTheUnitRangeAreClamped)
{
    double const nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        _avx2RGB rgb;
        // For 1.5 the unclamped result is 383, and 383 - 256 is the 127 named below. A component
        // that is not a number gives 0.
        unsigned packed;
    } const cases[] = {
        {{1.5, 0.0, 0.0}, 0x0000FFu},   // would wrap to 127
        {{-0.2, 1.0, 0.0}, 0x00FF00u},  // negative: 0, not undefined
        {{0.0, 0.0, 1e300}, 0xFF0000u},
        {{nan, 0.5, -1e300}, 0x008000u},
    };
    for (Case const& c : cases)
        EXPECT_EQ(MCParamHelper::GetRgb(c.rgb), c.packed) << c.rgb.red << "," << c.rgb.green << "," << c.rgb.blue;
}

TEST(ParamHelper, PointsBothWays)
{
    _avx2Point2D const p = MCParamHelper::GetPos(0.5f, 0.75f);
    EXPECT_DOUBLE_EQ(p.x, 0.0);
    EXPECT_DOUBLE_EQ(p.y, 0.25);
    float x = 0, y = 0;
    MCParamHelper::GetPos(x, y, _avx2Point2D{0.0, 0.0});
    EXPECT_EQ(x, 0.5f);
    EXPECT_EQ(y, 0.5f);
    _avx2Point2D const scaled = MCParamHelper::GetPosScale(0.511628f, 0.465116f, 500.0f);
    // (0.511628 - 0.5) * 1000 is 11.628: the scale is the distance from the centre to an edge.
    EXPECT_NEAR(scaled.x, 11.628, 1e-3);
    EXPECT_NEAR(scaled.y, -34.884, 1e-3);
    _avx2Point2D const corner = MCParamHelper::GetPosScale(1.0f, 0.0f, 500.0f);
    EXPECT_EQ(corner.x, 500.0);
    EXPECT_EQ(corner.y, -500.0);
}

TEST(ParamHelper, FlagsAreOneOrZero)
{
    EXPECT_TRUE(MCParamHelper::GetFlag(_acfBool{1}));
    // Only 1 counts as true, unlike a plain C test for non-zero.
    EXPECT_FALSE(MCParamHelper::GetFlag(_acfBool{2}));
    EXPECT_FALSE(MCParamHelper::GetFlag(_acfBool{0}));
    EXPECT_EQ(MCParamHelper::GetFlag(true), 1);
    EXPECT_EQ(MCParamHelper::GetFlag(false), 0);
}

TEST(StringHelper, WidensAndAppends)
{
    StringHelper empty("");
    // An empty text is held as null, not as a string of length zero, and appending to it still
    // works.
    EXPECT_EQ(static_cast<wchar_t const*>(empty), nullptr);
    empty.Append(L"        ");
    EXPECT_STREQ(static_cast<wchar_t const*>(empty), L"        ");

    StringHelper name("Film Gamma");
    name.Append(L"").Append(nullptr).Append(L"  ");
    EXPECT_STREQ(static_cast<wchar_t const*>(name), L"Film Gamma  ");

    // Bytes above 127 do not convert in the "C" locale; they are widened.
    StringHelper latin("Caf\xE9");
    EXPECT_STREQ(static_cast<wchar_t const*>(latin), L"Caf\u00E9");
    StringHelper none(nullptr);
    EXPECT_EQ(static_cast<wchar_t const*>(none), nullptr);
}

}  // namespace
