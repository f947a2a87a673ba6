/*
 * Checks the arithmetic operators against expected values recomputed one sample at a time. The
 * tests that loop over layouts run an operator on each one, compare its result with what that
 * layout should give, and then look at the pixels. Snapshots taken before the call supply the
 * inputs of in-place operators, which overwrite them, and show what must not have changed. An
 * empty Rect in UnchangedOutside means that no pixel at all may differ.
 */
#include "Processors/Arithmetic.h"
#include "Processors/tests/FrameFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using rbtest::AllLayouts;
using rbtest::FrameMatches;
using rbtest::Rect;
using rbtest::TestFrame;
using rbtest::Whole;

// The clamp and multiply tests take their expectation from the fixture's own flag; the later tests
// spell out format and depth, since their operators accept fewer layouts.
bool Consistent(rbtest::LayoutCase const& l) { return l.handled; }

TEST(CClamp, EveryValueOfEveryHandledLayoutAlphaIncluded)
{
    for (auto const& l : AllLayouts()) {
        TestFrame f(4, 3, l.format, l.depth);
        // The values fall on both sides of the bounds and between them: with four channels, floats
        // run from -0.3 to 1.1 and bytes from 0 to 223, against bounds of 0.25..0.5 and 63..127.
        f.Fill([&](int x, int y, int c) { return f.isFloat() ? (x + 4 * y + c) * 0.1 - 0.3 : (x + 4 * y) * 20 + c; });
        const auto before = f.Snapshot();
        const bool ok = Processors::CClamp().Process(f, 0.25f, 0.5f);
        EXPECT_EQ(ok, Consistent(l)) << l.name;
        // Placed before the early exit so that it covers refused layouts as well.
        EXPECT_TRUE(f.SentinelsIntact());
        if (!ok) {
            EXPECT_TRUE(f.UnchangedOutside(before, Rect{}));
            continue;
        }
        // Bytes: 0.25 -> 63 and 0.5 -> 127 (times 255, truncated).
        const double lo = f.isFloat() ? 0.25 : 63, hi = f.isFloat() ? 0.5 : 127;
        EXPECT_TRUE(FrameMatches(f, Whole(f), [&](int x, int y, int c) {
            const double v = TestFrame::Value(before, f, x, y, c);
            return v < lo ? lo : (v > hi ? hi : v);
        })) << l.name;
    }
    TestFrame bytes(3, 2, 0);
    bytes.FillRandom(1);
    const auto before = bytes.Snapshot();
    EXPECT_TRUE(Processors::CClamp().Process(bytes, -0.5f, 2.0f));  // bounds 0 and 255
    EXPECT_TRUE(bytes.UnchangedOutside(before, Rect{}));
    // A NaN lower bound has to act as 0: the call succeeds and the bytes keep their values.
    EXPECT_TRUE(Processors::CClamp().Process(bytes, std::numeric_limits<float>::quiet_NaN(), 1.0f));
    EXPECT_TRUE(bytes.UnchangedOutside(before, Rect{}));
    EXPECT_FALSE(Processors::CClamp().Process(nullptr, 0.0f, 1.0f));
}

TEST(CMultPlane, FactorsPerChannelInEveryLayout)
{
    // One factor each for halving, keeping, clearing and exceeding 1. The last separates the
    // layouts: four-channel floats really double, while bytes limit the factor to 1.
    float factors[4] = {0.5f, 1.0f, 0.0f, 2.0f};
    for (auto const& l : AllLayouts()) {
        for (bool inPlace : {false, true}) {
            // src is one column wider than dst, so the copying form works on the common 3 x 3 and
            // the in-place form on the whole 4 x 3.
            TestFrame src(4, 3, l.format, l.depth), dst(3, 3, l.format, l.depth);
            src.FillRandom(2);
            dst.FillRandom(3);
            TestFrame& out = inPlace ? src : dst;
            const auto before = out.Snapshot();
            const bool ok = inPlace ? Processors::CMultPlaneInPlace().Process(src, factors)
                                    : Processors::CMultPlane().Process(src, dst, factors);
            EXPECT_EQ(ok, Consistent(l)) << l.name << (inPlace ? " in place" : "");
            if (!ok) {
                EXPECT_TRUE(out.UnchangedOutside(before, Rect{}));
                continue;
            }
            const Rect region = inPlace ? Whole(src) : Rect{0, 0, 3, 3};
            EXPECT_TRUE(out.UnchangedOutside(before, region));
            EXPECT_TRUE(FrameMatches(out, region, [&](int x, int y, int c) {
                // In place, src already holds the products, so the input has to come from the
                // snapshot.
                const double v = inPlace ? TestFrame::Value(before, src, x, y, c) : src.Get(x, y, c);
                if (out.isFloat()) {
                    // A one-float frame uses the first factor; the copying form clamps it to 0..1.
                    const float k = out.channels() == 1 ? (inPlace ? factors[0] : std::min(factors[0], 1.0f)) : factors[c];
                    // The product is formed in single precision, so that the expected value
                    // carries float rounding rather than double.
                    return static_cast<double>(static_cast<float>(v) * k);
                }
                const int bytes[4] = {127, 255, 0, 255};  // factor times 255, truncated; 2 is limited to 255
                const int k = out.channels() == 1 ? bytes[0] : bytes[c];
                // Rounds to nearest: a byte of 100 with k = 127 gives 49.8, so 50.
                return std::floor(v * k / 255.0 + 0.5);
            })) << l.name;
        }
    }
    TestFrame f(2, 2, 0);
    // In a byte frame NaN and -1e30 must act as 0 and 1e30 as 1, which clears channels 0 and 2 and
    // keeps 1 and 3. Casting such floats to an integer without limiting them first would be
    // undefined behaviour.
    float nan[4] = {std::numeric_limits<float>::quiet_NaN(), 1e30f, -1e30f, 1.0f};
    f.FillRandom(4);
    const auto before = f.Snapshot();
    ASSERT_TRUE(Processors::CMultPlaneInPlace().Process(f, nan));
    EXPECT_TRUE(FrameMatches(f, Whole(f), [&](int x, int y, int c) {
        return c == 1 || c == 3 ? TestFrame::Value(before, f, x, y, c) : 0.0;
    }));
    EXPECT_FALSE(Processors::CMultPlaneInPlace().Process(f, nullptr));
}

TEST(CInPlaceFloat, SquareSquareRootAndThresholdTakeFloatFourChannelFramesOnly)
{
    const float thresholds[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    for (auto const& l : AllLayouts()) {
        // Format alone does not decide: a float format must also come with 16 bytes per pixel.
        const bool ok = (l.format == 3 || l.format == 4) && l.depth == 16;
        // Each operator overwrites its frame, so each gets its own.
        TestFrame a(3, 2, l.format, l.depth), b(3, 2, l.format, l.depth), c(3, 2, l.format, l.depth);
        for (TestFrame* f : {&a, &b, &c})
            f->FillRandom(5);
        const auto before = a.Snapshot(), beforeB = b.Snapshot(), beforeC = c.Snapshot();
        EXPECT_EQ(Processors::CSqrInPlace().Process(a), ok) << l.name;
        // A negative sample would make this call fail, as the next test shows, so the random fill
        // must hold none in the float layouts.
        EXPECT_EQ(Processors::CSqrtInPlace().Process(b), ok) << l.name;
        EXPECT_EQ(Processors::CThresholdLTInPlace().Process(c, thresholds), ok) << l.name;
        if (!ok) {
            EXPECT_TRUE(a.UnchangedOutside(before, Rect{}));
            continue;
        }
        EXPECT_TRUE(FrameMatches(a, Whole(a), [&](int x, int y, int ch) {
            const float v = static_cast<float>(TestFrame::Value(before, a, x, y, ch));
            return static_cast<double>(v * v);
        }));
        EXPECT_TRUE(FrameMatches(b, Whole(b), [&](int x, int y, int ch) {
            return static_cast<double>(std::sqrt(static_cast<float>(TestFrame::Value(beforeB, b, x, y, ch))));
        }));
        EXPECT_TRUE(FrameMatches(c, Whole(c), [&](int x, int y, int ch) {
            const double v = TestFrame::Value(beforeC, c, x, y, ch);
            // Samples below their channel's threshold are raised to it: with 0.2, 0.15 becomes 0.2
            // and 0.7 stays. Thresholds are indexed by position in memory, not by colour.
            return v < thresholds[ch] ? static_cast<double>(thresholds[ch]) : v;
        }));
    }
    // A frame of zero width is refused in the same way as a null one.
    TestFrame empty(0, 2, 3);
    EXPECT_FALSE(Processors::CSqrInPlace().Process(empty));
    EXPECT_FALSE(Processors::CSqrtInPlace().Process(nullptr));
    TestFrame f(2, 2, 3);
    EXPECT_FALSE(Processors::CThresholdLTInPlace().Process(f, nullptr));
}

TEST(CSqrtInPlace, ANegativeValueBecomesNaNAndFails)
{
    TestFrame f(2, 1, 4);
    // One sample of eight is negative. The call must report failure and still do its work: the bad
    // sample turns into NaN, and a 4 in the other pixel becomes 2.
    f.Fill([](int x, int, int c) { return x == 1 && c == 2 ? -1.0 : 4.0; });
    EXPECT_FALSE(Processors::CSqrtInPlace().Process(f));
    EXPECT_TRUE(std::isnan(f.Get(1, 0, 2)));
    EXPECT_EQ(f.Get(0, 0, 0), 2.0);
}

TEST(CMinMax, SquareMaskLeavesAMarginAndAlphaAndRefusesARGB)
{
    for (auto const& l : AllLayouts()) {
        for (bool maximum : {false, true}) {
            TestFrame src(7, 6, l.format, l.depth), dst(6, 6, l.format, l.depth);
            src.FillRandom(6);
            dst.FillRandom(7);
            const auto before = dst.Snapshot();
            const bool ok = maximum ? Processors::CMax().Process(src, dst, 3) : Processors::CMin().Process(src, dst, 3);
            // Both accepted formats store alpha last, which is why channel 3 stands for alpha in
            // the checks below.
            const bool expected = (l.format == 0 && l.depth == 4) || (l.format == 3 && l.depth == 16);
            EXPECT_EQ(ok, expected) << l.name;
            if (!ok) {
                EXPECT_TRUE(dst.UnchangedOutside(before, Rect{}));
                continue;
            }
            // The common size is 6 x 6; a margin of 1 stays as it was.
            const Rect inner{1, 1, 4, 4};
            EXPECT_TRUE(dst.UnchangedOutside(before, inner));
            EXPECT_TRUE(dst.ChannelUnchanged(before, 3));
            EXPECT_TRUE(FrameMatches(dst, inner, [&](int x, int y, int c) {
                // Alpha is expected to be dst's earlier value, not the one in src.
                if (c == 3)
                    return TestFrame::Value(before, dst, x, y, c);
                // The 3 x 3 neighbourhood stays inside src: x and y run from 1 to 4, so the reads
                // cover 0 to 5.
                double v = src.Get(x, y, c);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        v = maximum ? std::max(v, src.Get(x + dx, y + dy, c)) : std::min(v, src.Get(x + dx, y + dy, c));
                return v;
            })) << l.name;
        }
    }
    TestFrame a(2, 2, 0), b(2, 2, 0);
    EXPECT_FALSE(Processors::CMin().Process(a, b, 3));  // nothing left inside the margins
    // A mask size of 0 is refused too.
    EXPECT_FALSE(Processors::CMax().Process(a, b, 0));
}

TEST(CPrefill, RampAndZonePlateInFourChannelLayouts)
{
    for (auto const& l : AllLayouts()) {
        for (unsigned ramp : {0u, 1u}) {
            TestFrame f(20, 12, l.format, l.depth);
            f.FillRandom(8);
            const auto before = f.Snapshot();
            const bool expected = ((l.format == 0 || l.format == 1) && l.depth == 4) || ((l.format == 3 || l.format == 4) && l.depth == 16);
            EXPECT_EQ(Processors::CPrefill().Process(f, ramp), expected) << l.name;
            EXPECT_TRUE(f.SentinelsIntact());
            if (!expected) {
                EXPECT_TRUE(f.UnchangedOutside(before, Rect{}));
                continue;
            }
            if (ramp) {  // 0.01 * x * y along both axes
                // The far corner gives 0.01 * 19 * 11 = 2.09, which a byte holds as 2. Channel 2
                // is a colour in both orders: red when alpha is last, green when it is first.
                EXPECT_NEAR(f.Get(19, 11, 2), f.isFloat() ? 2.09 : 2.0, 1e-5) << l.name;
            }
        }
    }
}

}  // namespace
