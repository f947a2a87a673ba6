// Tone Wash's curves in process: the tint tables, the gamma-and-film table and
// the float forms of both.
#include "Effects/Tint.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A strength of 0 (Tint 0.5, or a colour channel at the middle) leaves every
// entry where it was: the truncation does not lose a step.
TEST(ToneWashCurves, NoStrengthIsTheIdentity)
{
    unsigned char table[256];
    CTint::CreateTintTable(0.0f, table);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(table[i], i);
    CTint::createGammaTable(0.0f, 0.5f, table);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(table[i], i);
    for (float v : {0.0f, 0.1f, 0.5f, 0.9999f, 1.0f}) {
        EXPECT_EQ(CTint::TintValue(0.0f, v), v);
        EXPECT_NEAR(CTint::GetGammaFloat(v, 0.0f, 0.5f), v, 1e-7);
    }
}

// A negative amount t sends every entry below c = -t/2 to 0 and stretches
// the rest over 0..255, truncating; a positive one lifts towards 255.
TEST(ToneWashCurves, CutsAndLifts)
{
    unsigned char cut[256], lift[256];
    CTint::CreateTintTable(-0.5f, cut);  // c = 0.25
    CTint::CreateTintTable(0.5f, lift);
    for (int i = 0; i < 256; ++i) {
        const float v = i / 255.0f;
        if (v < 0.25f)
            EXPECT_EQ(cut[i], 0) << i;
        else
            EXPECT_EQ(cut[i], static_cast<int>((v - 0.25f) / 0.75f * 255.0f)) << i;
        EXPECT_EQ(lift[i], static_cast<int>((v * 0.75f + 0.25f) * 255.0f)) << i;
    }
    EXPECT_EQ(cut[255], 255);
    EXPECT_EQ(lift[0], 63);
    EXPECT_EQ(CTint::TintValue(-0.5f, 0.2f), 0.0f);
    EXPECT_FLOAT_EQ(CTint::TintValue(-0.5f, 0.625f), 0.5f);
    EXPECT_FLOAT_EQ(CTint::TintValue(0.5f, 0.0f), 0.25f);
}

// The full film curve is the sine S-curve, rounded: 0 and 255 stay, the
// middle stays, a quarter falls to (1 - cos(pi/4)) / 2.
TEST(ToneWashCurves, FilmCurve)
{
    unsigned char table[256];
    CTint::createGammaTable(1.0f, 0.5f, table);
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[255], 255);
    EXPECT_EQ(table[128], static_cast<int>((std::sin((128 * 0.003921569 - 0.5) * M_PI) + 1.0) * 0.5 * 255.0 + 0.5));
    EXPECT_NEAR(CTint::GetGammaFloat(0.25f, 1.0f, 0.5f), (1.0 - std::cos(M_PI / 4)) / 2.0, 1e-6);
    // Brightness 1 squares, 0 takes the square root (film off).
    EXPECT_NEAR(CTint::GetGammaFloat(0.25f, 0.0f, 1.0f), 0.5, 1e-6);
    EXPECT_NEAR(CTint::GetGammaFloat(0.25f, 0.0f, 0.0f), 0.0625, 1e-6);
}

TEST(ToneWashCurves, Clamps)
{
    EXPECT_EQ(CTint::Clamp_S32_to_U8(-5), 0);
    EXPECT_EQ(CTint::Clamp_S32_to_U8(0), 0);
    EXPECT_EQ(CTint::Clamp_S32_to_U8(128), 128);
    EXPECT_EQ(CTint::Clamp_S32_to_U8(255), 255);
    EXPECT_EQ(CTint::Clamp_S32_to_U8(900), 255);
    EXPECT_EQ(CTint::Clamp32f(-0.5f), 0.0f);
    EXPECT_EQ(CTint::Clamp32f(1.5f), 1.0f);
    EXPECT_TRUE(std::isnan(CTint::Clamp32f(NAN)));
}

}  // namespace
