/*
 * Checks the smoothing filter CSmooth against the same arithmetic written out plainly. The table
 * tests recompute the distance, range and contrast tables entry by entry and expect exact
 * equality. The render tests run CSmooth first and then work from the tables that run left in the
 * object, so ReferencePasses checks the passes apart from the tables. The Process tests compare
 * whole calls with the same steps done by hand or without working frames, and check that frames it
 * cannot use stay as they were.
 */
#include "Common/VKMath.h"
#include "Processors/ColorSpace.h"
#include "Processors/Smooth.h"
#include "Processors/tests/FrameFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

using Processors::CSmooth;
using rbtest::FrameMatches;
using rbtest::Rect;
using rbtest::TestFrame;
using rbtest::Whole;

// The decay of the tables with its single-precision coefficients.
float Decay(float x)
{
    // The reciprocal of the series of e^x up to the fifth power, so close to e^-x: Decay(1) = 1 /
    // 2.716667 = 0.3681. The tables are compared exactly, so a call to std::exp here would differ
    // in some entries. At 6.25, for example, the series gives 0.00475 and e^-x only 0.00193.
    const float x2 = x * x, x3 = x2 * x, x4 = x2 * x2, x5 = x4 * x;
    return 1.0f / (1.0f + x + x2 * 0.5f + x3 * 0.16666667f + x4 * 0.041666668f + x5 * 0.008333333f);
}

// ---- tables ----------------------------------------------------------------------

TEST(CSmoothTables, TapsFromHeightAndRadius)
{
    // The count is 2 * r + 1 with r = trunc(height / 240 * radius * 15), and true doubles r to 30
    // in the next line.
    EXPECT_EQ(CSmooth::Taps(240, 1.0f, false), 31);  // r = 15
    EXPECT_EQ(CSmooth::Taps(240, 1.0f, true), 61);
    // A radius of 0 still gives one tap on each side of the centre.
    EXPECT_EQ(CSmooth::Taps(240, 0.0f, false), 3);
    // 120 / 240 * 15 = 7.5 is cut to 7, hence 2 * 7 + 1 = 15.
    EXPECT_EQ(CSmooth::Taps(120, 1.0f, false), 15);  // 120 / 240 counts as a half
    // Unlimited, r would be 6250 here; the count stops at 619, which is r = 309.
    EXPECT_EQ(CSmooth::Taps(100000, 1.0f, false), 619);
    // A negative radius and a NaN both end at the smallest count instead of reaching the
    // conversion to int.
    EXPECT_EQ(CSmooth::Taps(240, -5.0f, false), 3);
    EXPECT_EQ(CSmooth::Taps(240, std::nanf(""), false), 3);
}

TEST(CSmoothTables, GaussKernelIsSymmetricWithTheCentreFullAndSumsToAbout256)
{
    // The counts must be odd and at most 31, the size of raw below.
    for (int taps : {3, 7, 31})
        for (float shape : {0.2f, 0.6f}) {
            CSmooth s;
            s.FillGaussKernel(taps, shape);
            const float squared = shape * shape;
            const float b = 0.5f / squared;
            // Spreads the taps evenly from -(1.1 - shape) / 2 to +(1.1 - shape) / 2. With 3 taps
            // and shape 0.6 the step is 0.25 and the first tap lies at -0.25.
            const float step = (1.1f - shape) / static_cast<float>(taps - 1);
            unsigned raw[31] = {}, half = 0;
            for (int i = 0; i < taps / 2; ++i) {
                const float p = -(1.1f - shape) / 2.0f + static_cast<float>(i) * step;
                // Only the left half is computed and then mirrored, so rounding cannot make the
                // two sides differ.
                raw[i] = raw[taps - 1 - i] = static_cast<unsigned>(Decay(p * p * b) * 65025.0f + 0.5f);
                half += raw[i];
            }
            raw[taps / 2] = 65025;
            // Dividing by a 256th of the total brings the sum to about 256, which the >> 8 of the
            // passes takes out again. With 3 taps and shape 0.6 the raw values are about 59600,
            // 65025 and 59600, the divisor is 719 and the kernel is 82, 90, 82.
            const unsigned divisor = (2 * half + 65025) >> 8;
            unsigned sum = 0;
            for (int i = 0; i < taps; ++i) {
                EXPECT_EQ(s.m_nKernel[i], raw[i] / divisor) << taps << " " << shape << " tap " << i;
                EXPECT_EQ(s.m_nKernel[i], s.m_nKernel[taps - 1 - i]);
                sum += s.m_nKernel[i];
            }
            EXPECT_EQ(s.m_nKernel[taps / 2], 65025 / divisor);
            // Each division drops less than one, so the error grows with the number of taps; 82 +
            // 90 + 82 = 254 is within 3 of 256.
            EXPECT_NEAR(sum, 256.0, static_cast<double>(taps));
        }
}

TEST(CSmoothTables, RangeTableAndItsScale)
{
    CSmooth s;
    // With scale 0 the difference does not matter: all 511 entries, for differences from -255 to
    // 255, have full weight.
    s.PrepareMaskLookupTable(0.0f);
    for (int i = 0; i <= 510; ++i)
        EXPECT_EQ(s.m_nMaskLookup[i], 255u) << i;
    const float scale = 2.5f;
    s.PrepareMaskLookupTable(scale);
    for (int d = 0; d < 256; ++d) {
        // The difference d is stored at 255 + d. At scale 2.5 a difference of 102 gives x = 1, so
        // the weight is trunc(0.3681 * 255 + 0.5) = 94.
        const double x = d * static_cast<double>(scale) * 0.003921569f;
        const unsigned want = static_cast<unsigned>(Decay(static_cast<float>(x * x)) * 255.0f + 0.5f);
        EXPECT_EQ(s.m_nMaskLookup[255 + d], want) << d;
        EXPECT_EQ(s.m_nMaskLookup[255 - d], want) << d;
        // At d = 0 the entry before is the one for -1, on the rising side, so the falling order is
        // checked from 1 on.
        if (d > 0) {
            EXPECT_LE(s.m_nMaskLookup[255 + d], s.m_nMaskLookup[254 + d]);
        }
    }
    // Tolerance 0: 10000 / sqrt 2, so that only equal values weigh anything.
    EXPECT_DOUBLE_EQ(CSmooth::RangeScale(0.0f), 10000.0 / std::sqrt(2.0));
    EXPECT_DOUBLE_EQ(CSmooth::RangeScale(0.5f), 8.0 / std::sqrt(2.0));
    // At this scale a difference of 1 already gives x of about 27.7, and the decay of its square
    // rounds to 0.
    s.PrepareMaskLookupTable(static_cast<float>(CSmooth::RangeScale(0.0f)));
    for (int i = 0; i <= 510; ++i)
        EXPECT_EQ(s.m_nMaskLookup[i], i == 255 ? 255u : 0u) << i;
}

TEST(CSmoothTables, ContrastCurve)
{
    CSmooth s;
    // Contrast 0 must be the identity; the render tests that pass it rely on that.
    s.PrepareContrastTable(0.0f);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(s.m_ucContrast[i], i) << i;
    // 20 and -1 push values past both ends of a byte, so the clamping is tested as well.
    for (float c : {0.3f, 1.0f, -1.0f, 20.0f}) {
        s.PrepareContrastTable(c);
        for (int i = 0; i < 256; ++i) {
            const float v = i * 0.003921569f;
            const float curve = 0.5f * VKMath::FastSin((v - 0.5f) * 3.1415927f) + 0.5f;
            // The lift 5 * c is cut to an int apart from the curve: 0.3 adds 1, not 1.5, and 20
            // adds 100. Adding before the cut would change some entries by one.
            const int value = static_cast<int>(5.0f * c) + static_cast<int>(((1.0f - c) * v + curve * c) * 255.0f + 0.5f);
            EXPECT_EQ(s.m_ucContrast[i], std::min(255, std::max(0, value))) << c << " at " << i;
        }
    }
}

// ---- rendering ---------------------------------------------------------------------

// The two passes written out for one channel at a byte offset, from the
// object's tables after a render: positions past the ends take the first or
// last sample; w = kernel * range >> 8, output contrast[sum / (1 + sum w)].
void ReferencePasses(CSmooth const& s, int taps, TestFrame const& src, int offset, int depth, std::vector<int>& out)
{
    const int w = src.width(), h = src.height(), half = taps / 2;
    auto at = [&](std::vector<int> const& img, int x, int y) { return img[static_cast<std::size_t>(y * w + x)]; };
    std::vector<int> in(static_cast<std::size_t>(w * h)), mid(in.size());
    out.assign(in.size(), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            in[static_cast<std::size_t>(y * w + x)] = static_cast<int>(src.Get(x, y, offset % depth));
    auto pass = [&](std::vector<int> const& from, std::vector<int>& to, bool horizontal) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int c = at(from, x, y);
                // norm starts at 1, so the division is defined even when no tap has weight. It
                // also pulls results down a little: 200 with weights summing to 250 gives 50000 /
                // 251 = 199.
                std::uint32_t sum = 0, norm = 1;
                for (int k = -half; k <= half; ++k) {
                    const int v = horizontal ? at(from, std::min(w - 1, std::max(0, x + k)), y)
                                             : at(from, x, std::min(h - 1, std::max(0, y + k)));
                    // Both samples are bytes, so the index stays within 0 to 510.
                    const std::uint32_t wt = (s.m_nKernel[k + half] * s.m_nMaskLookup[255 + v - c]) >> 8;
                    sum += static_cast<std::uint32_t>(v) * wt;
                    norm += wt;
                }
                // The contrast table is applied at the end of each pass, so it acts twice on every
                // sample.
                to[static_cast<std::size_t>(y * w + x)] = s.m_ucContrast[sum / norm];
            }
    };
    pass(in, mid, true);
    // The vertical pass reads the finished horizontal result, including its contrast, not the
    // input.
    pass(mid, out, false);
}

TEST(CSmoothRender, BothPassesOverTheColourBytesOfEveryByteLayout)
{
    // 7 rows and radius 12: 2 * trunc(7 / 240 * 12 * 15) + 1 = 11 taps,
    // wider than the frame, so both ends repeat their last sample.
    for (int format : {0, 1, 6}) {
        // The destination is one column wider than the source, so a write outside the common area
        // shows up.
        TestFrame src(6, 7, format), dst(7, 7, format);
        src.FillRandom(71);
        dst.FillRandom(72);
        const auto before = dst.Snapshot();
        CSmooth s;
        if (format == 6)
            s.Render_8u_C1R(src, dst, nullptr, nullptr, 0.5f, 0.6f, 12.0f, 0.2f, false);
        else
            s.Render_8u_AC4R(src, dst, nullptr, nullptr, 0.5f, 0.6f, 12.0f, 0.2f, false);
        const int taps = CSmooth::Taps(7, 12.0f, false);
        ASSERT_EQ(taps, 11);
        const int depth = format == 6 ? 1 : 4;
        // Format 1 keeps alpha in byte 0 and its colours in bytes 1 to 3; format 0 has the colours
        // first and alpha in byte 3.
        const int first = format == 1 ? 1 : 0;
        const Rect common{0, 0, 6, 7};
        for (int c = 0; c < (format == 6 ? 1 : 3); ++c) {
            std::vector<int> want;
            ReferencePasses(s, taps, src, first + c, depth, want);
            // The other channels are compared with themselves, so each round judges one colour
            // byte only.
            EXPECT_TRUE(FrameMatches(dst, common, [&](int x, int y, int ch) {
                return ch == first + c ? want[static_cast<std::size_t>(y * 6 + x)] : dst.Get(x, y, ch);
            })) << "format " << format << " byte " << first + c;
        }
        // Alpha is never written.
        if (format != 6) {
            EXPECT_TRUE(dst.ChannelUnchanged(before, format == 1 ? 0 : 3));
        }
        EXPECT_TRUE(dst.UnchangedOutside(before, common));
    }
}

TEST(CSmoothRender, ToleranceZeroAveragesOnlyEqualValues)
{
    // A constant frame keeps nothing but its own value in the weights: the
    // output is contrast[v * S / (1 + S)] with S the kernel's weights times 255 >> 8.
    TestFrame src(5, 4, 6), dst(5, 4, 6);
    src.Fill([](int x, int, int) { return x < 2 ? 40.0 : 200.0; });
    CSmooth s;
    // Height 4 and radius 1 give r = trunc(0.25) = 0, which the minimum raises to 3 taps.
    s.Render_8u_C1R(src, dst, nullptr, nullptr, 0.5f, 0.0f, 1.0f, 0.0f, false);
    // Rows do not differ, so in the vertical pass all three taps keep the full range weight of
    // 255.
    unsigned weights = 0;
    for (int k = 0; k < 3; ++k)
        weights += (s.m_nKernel[k] * 255u) >> 8;
    EXPECT_TRUE(FrameMatches(dst, Whole(dst), [&](int x, int, int) {
        // The edge between 40 and 200 is kept: each side sees only its own value.
        const unsigned v = x < 2 ? 40 : 200;
        unsigned horizontal = 0, count = 0;
        for (int k = -1; k <= 1; ++k) {
            const int xx = std::min(4, std::max(0, x + k));
            // At column 1 the right neighbour is 200 and drops out, so the sum covers two taps
            // there and three at column 0, where the clamped sample counts again.
            if ((xx < 2) == (x < 2))
                horizontal += (s.m_nKernel[k + 1] * 255u) >> 8, ++count;
        }
        const unsigned h = v * horizontal / (1 + horizontal);
        // Each pass loses a little to the 1 in the divisor: with weights summing to 253, 200
        // becomes 199 and then 198.
        return static_cast<double>(h * weights / (1 + weights));
    }));
}

TEST(CSmoothProcess, OtherLayoutsGoThroughBGRAAndKeepTheDestinationAlpha)
{
    for (int format : {1, 3, 4}) {
        TestFrame src(6, 5, format), dst(6, 5, format), viaSrc(6, 5, 0), viaDst(6, 5, 0), expected(6, 5, format);
        src.FillRandom(73);
        dst.FillRandom(74);
        // The same seed as dst, so both frames hold the same bytes before anything is written.
        expected.FillRandom(74);
        const auto before = dst.Snapshot();
        CSmooth().Process(src, dst, nullptr, nullptr, 0.5f, 0.6f, 12.0f, 0.1f, false, nullptr, nullptr);
        // The same steps by hand.
        ASSERT_TRUE(Processors::CColorSpaceConverter().Process(src, viaSrc));
        CSmooth().Render_8u_AC4R(viaSrc, viaDst, nullptr, nullptr, 0.5f, 0.6f, 12.0f, 0.1f, false);
        ASSERT_TRUE(Processors::CColorSpaceConverter().Process(viaDst, expected));
        const int alpha = format == 3 ? 3 : 0;
        EXPECT_TRUE(FrameMatches(dst, Whole(dst), [&](int x, int y, int c) {
            // Alpha is compared with the snapshot, because the hand-made conversion into expected
            // need not keep it.
            return c == alpha ? TestFrame::Value(before, dst, x, y, c) : expected.Get(x, y, c);
        })) << format;
        EXPECT_TRUE(dst.SentinelsIntact());
    }
}

TEST(CSmoothProcess, WorkingFramesAreUsedOnlyWhenTheyFit)
{
    TestFrame src(6, 5, 3), plain(6, 5, 3), viaWork(6, 5, 3);
    src.FillRandom(75);
    plain.FillRandom(76);
    viaWork.FillRandom(76);
    // The result without working frames is what each combination below has to match.
    CSmooth().Process(src, plain, nullptr, nullptr, 0.4f, 0.5f, 10.0f, 0.0f, true, nullptr, nullptr);
    // A fitting BGRA frame, one of another format and one too small.
    const std::pair<int, int> works[][2] = {{{0, 6}, {0, 7}}, {{1, 6}, {1, 6}}, {{0, 3}, {0, 3}}};
    for (auto const& w : works) {
        // The pairs hold the format first and the width second, the other way round from the
        // TestFrame arguments.
        TestFrame srcWork(w[0].second, 5, w[0].first), dstWork(w[1].second, 5, w[1].first);
        CSmooth().Process(src, viaWork, nullptr, nullptr, 0.4f, 0.5f, 10.0f, 0.0f, true, srcWork, dstWork);
        EXPECT_TRUE(rbtest::FramesNear(viaWork, plain, Whole(plain))) << w[0].first << " " << w[0].second;
        EXPECT_TRUE(srcWork.SentinelsIntact());
        EXPECT_TRUE(dstWork.SentinelsIntact());
    }
    // The temp frame too: one of another layout or too small is not used.
    TestFrame temp(6, 5, 0), shortTemp(6, 2, 0), bytesIn(6, 5, 0), a(6, 5, 0), b(6, 5, 0);
    bytesIn.FillRandom(77);
    CSmooth().Render_8u_AC4R(bytesIn, a, nullptr, nullptr, 0.4f, 0.5f, 10.0f, 0.0f, false);
    CSmooth().Render_8u_AC4R(bytesIn, b, shortTemp, nullptr, 0.4f, 0.5f, 10.0f, 0.0f, false);
    EXPECT_TRUE(rbtest::FramesNear(a, b, Whole(a)));
    EXPECT_TRUE(shortTemp.SentinelsIntact());
    CSmooth().Render_8u_AC4R(bytesIn, b, temp, nullptr, 0.4f, 0.5f, 10.0f, 0.0f, false);
    EXPECT_TRUE(rbtest::FramesNear(a, b, Whole(a)));
}

TEST(CSmoothProcess, FramesItCannotWorkOnAreLeftAlone)
{
    // Nothing is reported: "refused" here means dst is untouched.
    EXPECT_TRUE(rbtest::RefusesLayouts(
        [](CFrame* s, CFrame* d) {
            // Process gives no answer to pass on, so the lambda always says false and the check
            // rests on the destination's bytes.
            CSmooth().Process(s, d, nullptr, nullptr, 0.5f, 0.5f, 1.0f, 0.0f, false, nullptr, nullptr);
            return false;
        },
        {0, 1, 3, 4, 6}));
    TestFrame grey(4, 3, 6), bytes(4, 3, 0);
    const auto before = bytes.Snapshot();
    CSmooth().Process(grey, bytes, nullptr, nullptr, 0.5f, 0.5f, 1.0f, 0.0f, false, nullptr, nullptr);
    CSmooth().Process(nullptr, bytes, nullptr, nullptr, 0.5f, 0.5f, 1.0f, 0.0f, false, nullptr, nullptr);
    // An empty rectangle allows no change at all, in any byte.
    EXPECT_TRUE(bytes.UnchangedOutside(before, Rect{}));
}

}  // namespace
