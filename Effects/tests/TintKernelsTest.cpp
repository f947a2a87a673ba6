// Tone Wash in process: the tint tables, the gamma-and-film table and the
// float forms of both; the one-pass kernels against the plain steps.
#include "Effects/Tint.h"
#include "Effects/tests/TestHost.h"
#include "Platform/ipp/ippcore.h"
#include "Processors/tests/FrameFixtures.h"
#include "Processors/tests/PlainKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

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

struct Setting {
    uint32_t colour;
    float tint, saturation, brightness, filmGamma;
};

// The presets and the ends of every parameter.
const Setting kSettings[] = {
    {0xFFFFFF, 0.5001f, 0.5001f, 0.5001f, 0.0001f}, {0x4080FF, 0.235f, 0.66f, 0.47f, 0.475f},
    {0x3FEE35, 0.665f, 0.615f, 0.5601f, 0.96f},     {0xFF8000, 0.28f, 0.0f, 0.5f, 0.635f},
    {0x000000, 1.0f, 1.0f, 0.0f, 1.0f},             {0xFFFFFF, 0.0f, 0.0f, 1.0f, 0.5f},
    {0x80FF00, 1.0f, 0.5f, 0.0f, 0.0f},
};

// Row lengths around the vector blocks (8, 16 and 32 pixels).
const int kWidths[] = {1, 7, 8, 15, 16, 17, 31, 32, 33, 70};

// Bytes over their whole range; floats with NaN, infinities and values
// beyond 0..1 among them.
void Fill(rbtest::TestFrame& src)
{
    const int width = src.width();
    src.FillRandom(static_cast<unsigned>(width + 3));
    if (src.isFloat()) {
        const double specials[] = {std::numeric_limits<double>::quiet_NaN(), INFINITY, -INFINITY, -0.25, 1.5, 0.0, 1.0,
                                   1e-30, 3e-6};
        for (int x = 0; x < width; ++x)
            src.Set(x, 1, x % 4, specials[x % 9]);
    } else {
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c)
                src.Set(x, 0, c, (x * 4 + c) % 256);
    }
}

void Render(CTint* effect, effecttest::TestHost& host, Setting const& setting, rbtest::TestFrame& src,
            rbtest::TestFrame& dst)
{
    EffectParam values[5] = {};
    values[0].dwColor = setting.colour;
    values[1].fValue = setting.tint;
    values[2].fValue = setting.saturation;
    values[3].fValue = setting.brightness;
    values[4].fValue = setting.filmGamma;
    for (unsigned i = 0; i < 5; ++i)
        host.SetParamValue(i, values[i]);
    FrameParams s = src.params(), d = dst.params();
    ASSERT_TRUE(effect->Render(&host, &s, nullptr, &d, nullptr));
    EXPECT_TRUE(dst.SentinelsIntact());
}

// Each kernel width against the three plain steps: bytes over their whole
// range give the same bytes; floats (NaN, infinities and values beyond 0..1
// among them) agree within 1e-6, and exactly past the last block of sixteen
// pixels, which every width leaves to the plain steps; for every layout, the
// presets and the ends of every parameter, and rows around the vector blocks.
class ToneWashWidths : public ::testing::TestWithParam<int> {};

TEST_P(ToneWashWidths, OnePassAgreesWithThePlainSteps)
{
    const rbtest::KernelWidth width(GetParam(), true);
    if (!width.Missing().empty())
        GTEST_SKIP() << width.Missing();
    CTint* effect = new CTint();
    effecttest::TestHost host;
    for (int format : {0, 1, 3, 4})
        for (Setting const& setting : kSettings)
            for (int columns : kWidths) {
                SCOPED_TRACE("format " + std::to_string(format) + " width " + std::to_string(columns) + " colour "
                             + std::to_string(setting.colour));
                rbtest::TestFrame src(columns, 3, format), fast(columns, 3, format), plain(columns, 3, format);
                Fill(src);
                Render(effect, host, setting, src, fast);
                {
                    rbtest::PlainKernels force(true);
                    Render(effect, host, setting, src, plain);
                }
                EXPECT_TRUE(rbtest::FramesNear(fast, plain, rbtest::Whole(fast), src.isFloat() ? 1e-6 : 0.0));
                // Past the last whole block of sixteen the float pixels are
                // the plain steps' own, at every width.
                rbtest::Rect tail{columns / 16 * 16, 0, columns % 16, 3};
                if (src.isFloat() && tail.width > 0) {
                    EXPECT_TRUE(rbtest::FramesNear(fast, plain, tail, 0.0)) << "the row ends";
                }
            }
    effect->Release();
}

INSTANTIATE_TEST_SUITE_P(Kernels, ToneWashWidths, ::testing::ValuesIn(rbtest::kKernelWidths), rbtest::KernelWidthName);

// The float curve from its fitted table gives the same bits with sixteen
// lanes as with eight (the plain steps' sine and power differ from both in
// the last places).
TEST(ToneWashKernels, FloatWidthsGiveTheSameBits)
{
    const std::string missing = rbtest::MissingKernels(512);
    if (!missing.empty())
        GTEST_SKIP() << missing;
    CTint* effect = new CTint();
    effecttest::TestHost host;
    for (int format : {3, 4})
        for (Setting const& setting : kSettings)
            for (int columns : kWidths) {
                SCOPED_TRACE("format " + std::to_string(format) + " width " + std::to_string(columns) + " colour "
                             + std::to_string(setting.colour));
                rbtest::TestFrame src(columns, 3, format), wide(columns, 3, format), narrow(columns, 3, format);
                Fill(src);
                Render(effect, host, setting, src, wide);
                {
                    const rbtest::KernelWidth avx2(256);
                    Render(effect, host, setting, src, narrow);
                }
                EXPECT_TRUE(wide.PixelBytes() == narrow.PixelBytes());
            }
    effect->Release();
}

}  // namespace
