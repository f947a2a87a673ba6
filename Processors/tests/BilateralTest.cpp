/*
 * Checks three frame operations against expected values computed in the test itself. The two
 * bilateral filters are compared with a reference loop run on one channel at a time, where each
 * channel is lifted out of the frame, padded by hand and filtered alone. The bright pass is
 * compared with formulas written out here in double precision. Most cases fill source and
 * destination from fixed seeds, snapshot the destination, run the operation, then test both the
 * written values and what had to stay: alpha, pixels outside the common area, or the whole frame
 * after a refusal.
 */
#include "Platform/ipp/ippi_bilateral.h"
#include "Processors/Bilateral.h"
#include "Processors/BrightPass.h"
#include "Processors/ColorSpace.h"
#include "Processors/Copy.h"
#include "Processors/HSV.h"
#include "Processors/tests/FrameFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using Processors::CBilateralFilter;
using Processors::CBrightPass;
using Processors::CDetails;
using rbtest::FrameMatches;
using rbtest::Rect;
using rbtest::TestFrame;
using rbtest::Whole;

// Channel c of an 8-bit four-channel frame filtered on its own with edges
// replicated: a plane with margins built by hand, then the primitive's
// plain reference loop.
std::vector<unsigned char> FilteredChannel(TestFrame const& f, int c, int kx, int ky, float valSq, float posSq)
{
    // The margin is half the kernel, so odd kernels are centred. For a 9x7 frame and a 5x5 kernel,
    // mx and my are 2, a padded row is 13 bytes and the plane holds 13 * 11 = 143. Clamping the
    // coordinates repeats the nearest edge pixel.
    const int w = f.width(), h = f.height(), mx = kx / 2, my = ky / 2, pw = w + 2 * mx;
    std::vector<unsigned char> padded(static_cast<std::size_t>(pw * (h + 2 * my))), out(static_cast<std::size_t>(w * h));
    for (int y = 0; y < h + 2 * my; ++y)
        for (int x = 0; x < pw; ++x)
            padded[static_cast<std::size_t>(y * pw + x)] = static_cast<unsigned char>(
                f.Get(std::min(w - 1, std::max(0, x - mx)), std::min(h - 1, std::max(0, y - my)), c));
    int bytes = 0;
    // EXPECT and not ASSERT: the function returns a value, and ASSERT macros compile only in
    // functions returning void. The size must be asked for first, because Init writes its tables
    // into a buffer of that many bytes.
    EXPECT_EQ(ippiFilterBilateralGetBufSize_8u_C1R(ippiFilterBilateralGauss, IppiSize{w, h}, IppiSize{kx, ky}, &bytes), 0);
    std::vector<Ipp8u> buffer(static_cast<std::size_t>(bytes));
    EXPECT_EQ(ippiFilterBilateralInit_8u_C1R(ippiFilterBilateralGauss, IppiSize{kx, ky}, valSq, posSq, 1, buffer.data()), 0);
    // The source pointer is the first real pixel, not the start of the plane: index 2 * 13 + 2 =
    // 28 in the 9x7 case. The loop reaches backwards from there into the margin, so both margins
    // must exist before this call.
    EXPECT_EQ(ippStandInFilterBilateralReference_8u_C1R(&padded[static_cast<std::size_t>(my * pw + mx)], pw, out.data(), w,
                                                        IppiSize{w, h}, IppiSize{kx, ky}, buffer.data()),
              0);
    return out;
}

// Maps a user sigma to the squared sigma the primitive takes. 0.1 gives 4.05 squared, about 16.4;
// 0 still gives 0.0025, so the result stays above zero.
float SquareSigma(float s) { return (40.0f * s + 0.05f) * (40.0f * s + 0.05f); }

// ---- CBilateralFilter -------------------------------------------------------------

TEST(CBilateralFilter, EachChannelWithItsOwnSigmaEdgesReplicatedAlphaFromTheSource)
{
    float sigmas[3] = {0.1f, 0.4f, 1.0f};
    for (bool hsv : {false, true}) {
        TestFrame src(9, 7, 0), dst(9, 7, 0), model(9, 7, 0);
        src.FillRandom(81);
        dst.FillRandom(82);
        ASSERT_TRUE(CBilateralFilter().Process(src, dst, sigmas, hsv, nullptr));
        // What the filter sees: the colours, or their HSV bytes.
        ASSERT_TRUE(Processors::CCopy().Process(src, model));
        if (hsv) {
            ASSERT_TRUE(Processors::CRGBToHSV().Process(model, model));
        }
        for (int i = 0; i < 3; ++i) {
            // The sigma order reverses with hsv: sigmas[0] belongs to byte 0 of plain colours but
            // to byte 2 of the HSV bytes. Writing each result back into model is harmless, since
            // the next pass reads a different channel.
            const int c = hsv ? 2 - i : i;
            const auto want = FilteredChannel(model, c, 5, 5, SquareSigma(sigmas[i]), SquareSigma(sigmas[i]));
            for (int y = 0; y < 7; ++y)
                for (int x = 0; x < 9; ++x)
                    model.Set(x, y, c, want[static_cast<std::size_t>(y * 9 + x)]);
        }
        if (hsv) {
            ASSERT_TRUE(Processors::CHSVToRGB().Process(model, model));
        }
        // Alpha is taken from src and not from model, so whatever the HSV round trip does to the
        // model's alpha has no influence here.
        EXPECT_TRUE(FrameMatches(dst, Whole(dst), [&](int x, int y, int c) { return c == 3 ? src.Get(x, y, 3) : model.Get(x, y, c); }))
            << (hsv ? "HSV" : "RGB");
    }
}

// With sigma 0.1 the value sigma is about 4 byte steps, while the edge is 150 high, so pixels
// across the edge get practically no weight and each side averages only itself. The tolerance of
// 1e-6 leaves room for float rounding in format 3.
TEST(CBilateralFilter, ConstantFramesStayAndStepEdgesAreKept)
{
    float sigmas[3] = {0.1f, 0.1f, 0.1f};
    for (int format : {0, 1, 3}) {
        TestFrame src(12, 6, format), dst(12, 6, format);
        const double lo = format == 3 ? 50.0 / 255.0 : 50.0, hi = format == 3 ? 200.0 / 255.0 : 200.0;
        src.Fill([&](int x, int, int c) { return c == (format == 1 ? 0 : 3) ? lo : (x < 6 ? lo : hi); });
        ASSERT_TRUE(CBilateralFilter().Process(src, dst, sigmas, false, nullptr)) << format;
        EXPECT_TRUE(FrameMatches(dst, Whole(dst), [&](int x, int y, int c) { return src.Get(x, y, c); }, 1e-6)) << format;
    }
}

TEST(CBilateralFilter, NoiseOnAFlatFieldIsReduced)
{
    TestFrame src(32, 32, 0), dst(32, 32, 0);
    src.FillRandom(83);
    // The lambda reads channel 0 of the frame being filled, so a later channel may see an already
    // rewritten byte. The remainder keeps every value within 118..138 either way.
    src.Fill([&](int x, int y, int) { return 118.0 + static_cast<int>(src.Get(x, y, 0)) % 21; });
    float sigmas[3] = {1.0f, 1.0f, 1.0f};
    ASSERT_TRUE(CBilateralFilter().Process(src, dst, sigmas, false, nullptr));
    // Standard deviation of channel 1, from the mean of squares less the square of the mean.
    auto spread = [](TestFrame const& f) {
        double sum = 0, sq = 0;
        for (int y = 0; y < f.height(); ++y)
            for (int x = 0; x < f.width(); ++x) {
                sum += f.Get(x, y, 1);
                sq += f.Get(x, y, 1) * f.Get(x, y, 1);
            }
        const double n = f.width() * f.height();
        return std::sqrt(sq / n - (sum / n) * (sum / n));
    };
    // A sigma of 1 becomes about 40 byte steps, wide against differences of at most 20 and a reach
    // of two pixels. The filter then acts nearly like a plain 5x5 mean, which would cut
    // independent noise to about a fifth, so half is a loose bound.
    EXPECT_LT(spread(dst), 0.5 * spread(src));
}

TEST(CBilateralFilter, RefusedFrames)
{
    float sigmas[3] = {0.5f, 0.5f, 0.5f};
    TestFrame argbFloat(4, 4, 4), bgra(4, 4, 0), argb(4, 4, 1), grey(4, 4, 6);
    const auto before = bgra.Snapshot();
    EXPECT_FALSE(CBilateralFilter().Process(argbFloat, argbFloat, sigmas, false, nullptr));
    EXPECT_FALSE(CBilateralFilter().Process(argb, bgra, sigmas, false, nullptr));
    EXPECT_FALSE(CBilateralFilter().Process(grey, grey, sigmas, false, nullptr));
    EXPECT_FALSE(CBilateralFilter().Process(bgra, bgra, nullptr, false, nullptr));
    // Only the middle entry is NaN, so checking the first sigma alone would not catch it.
    float nan[3] = {0.5f, std::nanf(""), 0.5f};  // no squared sigma the filter takes
    EXPECT_FALSE(CBilateralFilter().Process(bgra, bgra, nan, false, nullptr));
    // An empty rectangle makes "outside" mean the whole frame: no refused call may have written a
    // byte of bgra.
    EXPECT_TRUE(bgra.UnchangedOutside(before, Rect{}));
}

// ---- CDetails ----------------------------------------------------------------------

TEST(CDetails, KernelGrowsWithTheFrameHeight)
{
    const struct {
        int height, size;
        bool half;
        int kx, ky;
    } cases[] = {{240, 0, false, 3, 3}, {240, 0, true, 3, 1}, {240, 10, false, 11, 11}, {240, 10, true, 19, 9},
                 {120, 10, false, 9, 9}, {480, 4, false, 7, 7}, {240, -8, false, 3, 3}};
    // The expected sizes are all odd, as a centred kernel needs. In the half cases the width is
    // twice the height plus one (19 for 9, 3 for 1), and a negative size gives the same smallest
    // kernel as 0.
    for (auto const& c : cases) {
        int kx = 0, ky = 0;
        CDetails::KernelSize(c.height, c.size, c.half, &kx, &ky);
        EXPECT_EQ(kx, c.kx) << c.height << " " << c.size << " " << c.half;
        EXPECT_EQ(ky, c.ky) << c.height << " " << c.size << " " << c.half;
    }
}

TEST(CDetails, ColourChannelsFilteredInPlaceOfTheDestination)
{
    for (int format : {0, 1})
        for (bool half : {false, true}) {
            // The destination is one column wider than the source, so column 10 lies outside the
            // common area and must survive.
            TestFrame src(10, 6, format), dst(11, 6, format);
            src.FillRandom(84);
            dst.FillRandom(85);
            const auto before = dst.Snapshot();
            // The two sigmas differ on purpose: the first goes with values and the second with
            // distance, and swapping them would change the result. The kernel below must be
            // computed from the same height, 6, and the same size.
            ASSERT_TRUE(CDetails().Process(src, dst, 0.3f, 0.2f, 100, half, nullptr));
            int kx, ky;
            CDetails::KernelSize(6, 100, half, &kx, &ky);
            const Rect common{0, 0, 10, 6};
            const int alpha = format == 1 ? 0 : 3;
            for (int c = 0; c < 4; ++c) {
                if (c == alpha)
                    continue;
                const auto want = FilteredChannel(src, c, kx, ky, SquareSigma(0.3f), SquareSigma(0.2f));
                // Channels other than c are compared with themselves, so each round judges one
                // channel against its own reference.
                EXPECT_TRUE(FrameMatches(dst, common, [&](int x, int y, int ch) {
                    return ch == c ? want[static_cast<std::size_t>(y * 10 + x)] : dst.Get(x, y, ch);
                })) << format << " channel " << c << " kernel " << kx << "x" << ky;
            }
            EXPECT_TRUE(dst.ChannelUnchanged(before, alpha));
            EXPECT_TRUE(dst.UnchangedOutside(before, common));
        }
}

// Float frames are expected to match a detour through bytes: convert to format 0, filter there,
// convert back. Alpha is excluded from that path and must keep the destination's old value. Mixed
// float layouts and single-channel frames are refused.
TEST(CDetails, FloatFramesKeepTheirAlpha)
{
    for (int format : {3, 4}) {
        TestFrame src(8, 5, format), dst(8, 5, format), bytes(8, 5, 0), expected(8, 5, format);
        src.FillRandom(86);
        dst.FillRandom(87);
        const auto before = dst.Snapshot();
        ASSERT_TRUE(CDetails().Process(src, dst, 0.5f, 0.5f, 3, false, nullptr));
        ASSERT_TRUE(Processors::CColorSpaceConverter().Process(src, bytes));
        TestFrame filtered(8, 5, 0);
        ASSERT_TRUE(CDetails().Process(bytes, filtered, 0.5f, 0.5f, 3, false, nullptr));
        ASSERT_TRUE(Processors::CColorSpaceConverter().Process(filtered, expected));
        const int alpha = format == 4 ? 0 : 3;
        EXPECT_TRUE(FrameMatches(dst, Whole(dst), [&](int x, int y, int c) {
            return c == alpha ? TestFrame::Value(before, dst, x, y, c) : expected.Get(x, y, c);
        })) << format;
    }
    TestFrame a(4, 4, 3), b(4, 4, 4), g(4, 4, 6);
    EXPECT_FALSE(CDetails().Process(a, b, 0.5f, 0.5f, 3, false, nullptr));
    EXPECT_FALSE(CDetails().Process(g, g, 0.5f, 0.5f, 3, false, nullptr));
}

// ---- CBrightPass --------------------------------------------------------------------

TEST(CBrightPass, LightnessIsContinuousAndNearBlackIsDark)
{
    const float joint = 0.008856f;
    // The value just below the joint and the value at it must agree, or a smooth gradient would
    // show a jump there.
    EXPECT_NEAR(CBrightPass::Lightness(joint * 0.9999f), CBrightPass::Lightness(joint), 1e-4f);
    // Starting below zero lets the first sample pass; after that each step may stay level but not
    // fall.
    float last = -1.0f;
    for (int i = 0; i <= 1000; ++i) {
        const float l = CBrightPass::Lightness(i / 1000.0f);
        EXPECT_GE(l, last) << i;
        last = l;
    }
    EXPECT_NEAR(CBrightPass::Lightness(1.0f), 1.0f, 1e-6f);
    EXPECT_LT(CBrightPass::Lightness(0.005f), 0.05f);
}

// Linear light of a byte, as the pass computes it.
double Linear(double byte)
{
    const double x = byte / 255.0;
    return x < 0.081 ? x / 4.5 : std::pow((x + 0.099) / 1.099, 1.0 / 0.45);
}

// Inverse of Linear. The branch points correspond: 0.018 * 4.5 = 0.081, the limit used there.
double Encode(double x) { return x < 0.018 ? 4.5 * x : 1.099 * std::pow(x, 0.45) - 0.099; }

TEST(CBrightPass, KeepsBrightPixelsScaledAndBlanksTheRest)
{
    for (int format : {0, 1})
        for (float threshold : {0.0f, 0.3f, 0.6f})
            for (float exposure : {0.0f, 0.2f}) {
                TestFrame src(8, 4, format), dst(8, 4, format);
                src.FillRandom(88);
                // In format 1 these bytes are the three colours, giving one near-black pixel; in
                // format 0 they are green, red and alpha, and blue stays random.
                src.Set(0, 0, 1, 5);
                src.Set(0, 0, 2, 5);
                src.Set(0, 0, 3, 5);
                dst.FillRandom(89);
                const auto before = dst.Snapshot();
                CBrightPass::Process(src, dst, exposure, threshold);
                const int alpha = format == 1 ? 0 : 3;
                auto channel = [&](int x, int y, char name) {
                    const int i = name == 'r' ? (format == 1 ? 1 : 2) : name == 'g' ? (format == 1 ? 2 : 1) : (format == 1 ? 3 : 0);
                    return src.Get(x, y, i);
                };
                EXPECT_TRUE(FrameMatches(dst, Whole(dst), [&](int x, int y, int c) {
                    if (c == alpha)
                        return TestFrame::Value(before, dst, x, y, c);
                    // The weights add up to 1, so white has a luminance of 1. The decision is made
                    // once per pixel from all three colours, so a pixel is kept or blanked as a
                    // whole.
                    const double yl = 0.2126 * Linear(channel(x, y, 'r')) + 0.7152 * Linear(channel(x, y, 'g'))
                                      + 0.0722 * Linear(channel(x, y, 'b'));
                    if (CBrightPass::Lightness(static_cast<float>(yl)) < threshold)
                        return 0.0;
                    // Exposure is a power of ten applied to linear light: 0.2 multiplies by about
                    // 1.58 before encoding. Results above white are limited to 255, and the
                    // tolerance of one byte step absorbs differences in rounding.
                    const double v = Encode(Linear(src.Get(x, y, c)) * std::pow(10.0, exposure)) * 255.0;
                    return v >= 255.0 ? 255.0 : std::floor(v + 0.5);
                }, 1.0)) << format << " threshold " << threshold << " exposure " << exposure;
            }
}

TEST(CBrightPass, NearBlackDoesNotPassADimThreshold)
{
    // Bytes of 5 are linear Y = 0.0044: lightness 0.04 on the 0..1 scale.
    TestFrame src(1, 1, 0), dst(1, 1, 0);
    src.Fill([](int, int, int) { return 5; });
    // Starting from 99 tells a blanked pixel from a skipped one: the colour must turn to 0 while
    // alpha keeps its 99.
    dst.Fill([](int, int, int) { return 99; });
    CBrightPass::Process(src, dst, 0.0f, 0.05f);
    EXPECT_EQ(dst.Get(0, 0, 0), 0);
    EXPECT_EQ(dst.Get(0, 0, 3), 99);
}

// The lambda returns false because there is no result to pass on, which leaves the state of the
// destination as the evidence. Layouts 0 and 1 are each accepted, yet a pair that mixes them is
// left alone, as is a null source.
TEST(CBrightPass, OtherFramesAreLeftAlone)
{
    // The operation reports nothing: "refused" here means dst is untouched.
    EXPECT_TRUE(rbtest::RefusesLayouts(
        [](CFrame* s, CFrame* d) {
            CBrightPass::Process(s, d, 0.0f, 0.0f);
            return false;
        },
        {0, 1}));
    TestFrame a(2, 2, 0), b(2, 2, 1);
    const auto before = b.Snapshot();
    CBrightPass::Process(a, b, 0.0f, 0.0f);
    CBrightPass::Process(nullptr, b, 0.0f, 0.0f);
    EXPECT_TRUE(b.UnchangedOutside(before, Rect{}));
}

}  // namespace
