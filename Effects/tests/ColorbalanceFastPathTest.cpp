// Color Mender's vectorised workers against the plain loops they shadow, in
// process (the plain kernels are forced through the image library's switch):
// the 8-bit worker gives the same bytes, the float worker's curves stay
// within a few units of 1e-7 of the plain ones.
#include "Effects/Colorbalance.h"
#include "Platform/ipp/ippcore.h"
#include "Processors/VideoSample.h"
#include "Processors/tests/FrameFixtures.h"
#include "Processors/tests/PlainKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using rbtest::PlainKernels;
using rbtest::TestFrame;

namespace {

// The workers' arguments: the scaled brightness b and the signed saturation s
// as the render derives them from the parameters.
struct Setting {
    unsigned sample;
    float filmGamma, correction, brightness, saturation;
};

Setting FromParams(unsigned sample, float correction, float saturation, float brightness, float filmGamma)
{
    return {sample, filmGamma, correction, 0.5f + (brightness - 0.5f) * 0.7f, 2.0f * saturation - 1.0f};
}

// The presets, the ends of every parameter, a sample with zero channels, and
// values beyond the parameters' range that a direct caller may pass: gains
// above 16 bits and saturation weights beyond a byte (the vectorised worker
// then leaves the rows to the plain loop).
const Setting kSettings[] = {
    FromParams(0xFFFFFF, 0.0f, 0.5001f, 0.5001f, 0.0001f),
    FromParams(0x56A0C9, 1.0f, 0.3851f, 0.5001f, 0.7151f),
    FromParams(0xA3CFFD, 1.0f, 0.59f, 0.5f, 0.505f),
    FromParams(0xE2761D, 1.0f, 0.135f, 0.495f, 1.0f),
    FromParams(0xFED5BD, 0.245f, 0.575f, 0.425f, 1.0f),
    FromParams(0xCB5454, 1.0f, 0.5151f, 0.5001f, 0.4851f),
    FromParams(0x808080, 0.5f, 0.0f, 0.0f, 0.0f),
    FromParams(0x00FF40, 1.0f, 1.0f, 1.0f, 0.3f),
    FromParams(0xFFFF00, 1.0f, 0.75f, 0.0f, 1.0f),
    FromParams(0x2040C0, 0.5f, 1.0f, 1.0f, 0.7f),
    {0xFFFF00, 0.5f, 2.0f, 2.0f, 0.2f},
    {0xC04020, 0.5f, 1.0f, 0.5f, 3.0f},
    {0xC04020, 0.5f, 1.0f, 0.5f, -1.5f},
};

// The settings from the parameters' range (the first ten): their gamma
// exponents lie within the fitted curve's.
constexpr std::size_t kFittedSettings = 10;

// Row lengths around the 8-, 16- and 32-pixel blocks.
const int kWidths[] = {1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 64, 95};

// Bytes over their whole range; floats in 0..1 with NaN, infinities,
// negatives and values above 1 among them.
void Fill(TestFrame& f)
{
    f.FillRandom(7);
    const double specials[] = {std::numeric_limits<double>::quiet_NaN(), INFINITY, -INFINITY, -0.25, 1.5, 0.0, 1.0, 1e-30};
    int i = 0;
    for (int y = 0; y < f.height(); ++y)
        for (int x = 0; x < f.width(); ++x) {
            if (!f.isFloat()) {
                if (y == 0)
                    for (int c = 0; c < 4; ++c)
                        f.Set(x, y, c, (x * 4 + c) % 256);
            } else if ((x + 2 * y) % 5 == 0) {
                f.Set(x, y, (x + y) % 4, specials[(i++) % 8]);
            }
        }
}

bool Render(CColorbalance& effect, TestFrame& src, TestFrame& dst, Setting const& s)
{
    switch (src.format()) {
    case PixelFormatBGRA8:
        return effect.Process8u<VideoSample>(src, dst, s.sample, s.filmGamma, s.correction, s.brightness, s.saturation);
    case PixelFormatARGB8:
        return effect.Process8u<VideoSampleSwapped>(src, dst, s.sample, s.filmGamma, s.correction, s.brightness, s.saturation);
    default:
        return effect.ProcessFloatChannels(src, dst, s.sample, s.filmGamma, s.correction, s.brightness, s.saturation);
    }
}

// Each kernel width against the plain workers, over the settings, the four
// layouts and row lengths around the vector blocks.
class ColorMenderWidths : public ::testing::TestWithParam<int> {};

TEST_P(ColorMenderWidths, AgreeWithThePlainWorkers)
{
    const rbtest::KernelWidth width(GetParam(), true);
    if (!width.Missing().empty())
        GTEST_SKIP() << width.Missing();
    constexpr double kFloatAgree = 1e-6;
    CColorbalance* effect = new CColorbalance();
    for (int format : {PixelFormatBGRA8, PixelFormatARGB8, PixelFormatBGRA32F, PixelFormatARGB32F}) {
        for (std::size_t i = 0; i < sizeof(kSettings) / sizeof(kSettings[0]); ++i) {
            for (int columns : kWidths) {
                SCOPED_TRACE("format " + std::to_string(format) + " setting " + std::to_string(i) + " width " +
                             std::to_string(columns));
                TestFrame src(columns, 4, format), fast(columns, 4, format), plain(columns, 4, format);
                Fill(src);
                ASSERT_TRUE(Render(*effect, src, fast, kSettings[i]));
                {
                    PlainKernels force(true);
                    ASSERT_TRUE(Render(*effect, src, plain, kSettings[i]));
                }
                EXPECT_TRUE(fast.SentinelsIntact());
                double worst = 0.0;
                for (int y = 0; y < 4; ++y)
                    for (int x = 0; x < columns; ++x)
                        for (int c = 0; c < 4; ++c) {
                            const double a = fast.Get(x, y, c), b = plain.Get(x, y, c);
                            ASSERT_FALSE(std::isnan(a) || std::isnan(b)) << x << "," << y << "," << c;
                            worst = std::max(worst, std::fabs(a - b));
                        }
                EXPECT_LE(worst, src.isFloat() ? kFloatAgree : 0.0);
                // Where the fitted curve runs, every width leaves the pixels
                // past the last block of sixteen to the plain loop.
                const int tail = columns / 16 * 16;
                if (src.isFloat() && i < kFittedSettings) {
                    for (int y = 0; y < 4; ++y)
                        for (int x = tail; x < columns; ++x)
                            for (int c = 0; c < 4; ++c) {
                                EXPECT_EQ(fast.Get(x, y, c), plain.Get(x, y, c)) << x << "," << y << "," << c;
                            }
                }
            }
        }
    }
    effect->Release();
}

INSTANTIATE_TEST_SUITE_P(Kernels, ColorMenderWidths, ::testing::ValuesIn(rbtest::kKernelWidths), rbtest::KernelWidthName);

// The float curve from its fitted table gives the same bits with sixteen
// lanes as with eight, and so does the vectorised curve the wider exponents
// take (the plain loop's sine and power differ in the last places).
TEST(ColorMenderFastPath, FloatWidthsGiveTheSameBits)
{
    const std::string missing = rbtest::MissingKernels(512);
    if (!missing.empty())
        GTEST_SKIP() << missing;
    CColorbalance* effect = new CColorbalance();
    for (int format : {PixelFormatBGRA32F, PixelFormatARGB32F})
        for (std::size_t i = 0; i < sizeof(kSettings) / sizeof(kSettings[0]); ++i)
            for (int columns : kWidths) {
                SCOPED_TRACE("format " + std::to_string(format) + " setting " + std::to_string(i) + " width " +
                             std::to_string(columns));
                TestFrame src(columns, 4, format), wide(columns, 4, format), narrow(columns, 4, format);
                Fill(src);
                ASSERT_TRUE(Render(*effect, src, wide, kSettings[i]));
                {
                    const rbtest::KernelWidth avx2(256);
                    ASSERT_TRUE(Render(*effect, src, narrow, kSettings[i]));
                }
                EXPECT_TRUE(wide.PixelBytes() == narrow.PixelBytes());
            }
    effect->Release();
}

// In place (source and destination the same frame) the blocks read each
// pixel before they write it.
TEST(ColorMenderFastPath, InPlaceAgreesWithThePlainWorkers)
{
    CColorbalance* effect = new CColorbalance();
    for (int format : {PixelFormatBGRA8, PixelFormatARGB32F}) {
        TestFrame fast(37, 3, format), plain(37, 3, format);
        Fill(fast);
        Fill(plain);
        ASSERT_TRUE(Render(*effect, fast, fast, kSettings[5]));
        {
            PlainKernels force(true);
            ASSERT_TRUE(Render(*effect, plain, plain, kSettings[5]));
        }
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 37; ++x)
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(fast.Get(x, y, c), plain.Get(x, y, c), fast.isFloat() ? 1e-6 : 0.0) << format;
    }
    effect->Release();
}

}  // namespace
