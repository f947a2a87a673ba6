// The HSV primitives and the byte colour twist against the model's formulas,
// on small images with padded rows and sentinel bytes around them.
#include "Platform/ipp/ipp.h"
#include "Processors/tests/FrameFixtures.h"
#include "Processors/tests/HsvReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using rbtest::FrameMatches;
using rbtest::TestFrame;
using rbtest::Whole;

IppiSize Roi(TestFrame const& f) { return IppiSize{f.width(), f.height()}; }

using Convert = IppStatus (*)(const Ipp8u*, int, Ipp8u*, int, IppiSize);
using Reference = void (*)(const int*, int*);

// Pairs a primitive with the integer reference for the same direction, so one loop body can serve
// both directions. The reference takes and returns three values only; the fourth byte is judged by
// the tests themselves.
struct HsvCase {
    const char* name;
    Convert convert;
    Reference reference;
};

const HsvCase kHsvCases[] = {
    {"RGBToHSV", ippiRGBToHSV_8u_AC4R, rbtest::ReferenceHsvBytes},
    {"HSVToRGB", ippiHSVToRGB_8u_AC4R, rbtest::ReferenceRgbBytes},
};

TEST(IppiHSV, ThreeBytesThroughTheModelTheFourthUntouched)
{
    for (auto const& c : kHsvCases) {
        for (bool inPlace : {false, true}) {
            TestFrame src(7, 4, 0), dst(7, 4, 0, -1, 20);
            src.FillRandom(11);
            dst.FillRandom(12);
            // In place, the output aliases the source and dst goes unused. Both snapshots must be
            // taken before the call: the conversion overwrites src in that case, so the expected
            // values can only come from the saved input.
            TestFrame& out = inPlace ? src : dst;
            const auto before = out.Snapshot();
            const auto input = src.Snapshot();
            ASSERT_EQ(c.convert(src.data(), src.stride(), out.data(), out.stride(), Roi(src)), ippStsNoErr) << c.name;
            EXPECT_TRUE(FrameMatches(out, Whole(out), [&](int x, int y, int ch) {
                // The fourth byte is compared with what the output held before the call, not with
                // the source. As src and dst are filled from different seeds, a primitive that
                // copied the source's fourth byte across would be caught when the frames are
                // separate.
                if (ch == 3)
                    return TestFrame::Value(before, out, x, y, 3);
                const int in[3] = {static_cast<int>(TestFrame::Value(input, src, x, y, 0)),
                                   static_cast<int>(TestFrame::Value(input, src, x, y, 1)),
                                   static_cast<int>(TestFrame::Value(input, src, x, y, 2))};
                int ref[3];
                c.reference(in, ref);
                return static_cast<double>(ref[ch]);
            })) << c.name << (inPlace ? " in place" : "");
            EXPECT_TRUE(out.SentinelsIntact()) << c.name;
        }
    }
}

TEST(IppiHSV, PureRedOfMemoryOrderIsTwoThirdsOfATurn)
{
    // Bytes 0, 1, 2 are read as R, G, B: (0, 0, 255) is pure blue to the
    // primitive, h = 240 degrees, 170 of 255.
    TestFrame f(1, 1, 0);
    // The fourth byte is set to 255 too, and both checks below expect it to stay there through the
    // two in-place conversions.
    f.Fill([](int, int, int c) { return c >= 2 ? 255 : 0; });
    ASSERT_EQ(ippiRGBToHSV_8u_AC4R(f.data(), f.stride(), f.data(), f.stride(), Roi(f)), ippStsNoErr);
    EXPECT_TRUE(FrameMatches(f, Whole(f), [](int, int, int c) { return c == 0 ? 170.0 : 255.0; }));
    // The way back is exact because hue 170 loses nothing to rounding: 170 * 360 / 255 is 240
    // degrees again, so the blue byte returns to 255 and the other two to 0.
    ASSERT_EQ(ippiHSVToRGB_8u_AC4R(f.data(), f.stride(), f.data(), f.stride(), Roi(f)), ippStsNoErr);
    EXPECT_TRUE(FrameMatches(f, Whole(f), [](int, int, int c) { return c >= 2 ? 255.0 : 0.0; }));
}

TEST(IppiHSV, ArgumentErrors)
{
    TestFrame a(3, 2, 0), b(3, 2, 0);
    for (auto const& c : kHsvCases) {
        EXPECT_EQ(c.convert(nullptr, a.stride(), b.data(), b.stride(), Roi(a)), ippStsNullPtrErr) << c.name;
        EXPECT_EQ(c.convert(a.data(), a.stride(), b.data(), b.stride(), IppiSize{0, 2}), ippStsSizeErr) << c.name;
        // Three pixels of four bytes need a 12-byte row, so a step of 11 is one byte short. Each
        // call in this loop has a single fault, which ties the status to one check.
        EXPECT_EQ(c.convert(a.data(), 11, b.data(), b.stride(), Roi(a)), ippStsStepErr) << c.name;
    }
    EXPECT_TRUE(b.SentinelsIntact());
}

// ---- byte colour twist -------------------------------------------------------

TEST(IppiColorTwist8u, RoundsHalfUpSaturatesAndLeavesTheFourthByte)
{
    // Each row makes one output channel, its last entry being the offset. Row 0 peaks at 191.75
    // and never saturates, row 1 is 300 - s0 and passes 255 when s0 is below 45, and row 2 is 2 *
    // s2 - 10, which runs from -10 to 500 and so meets both limits. The weights are exact in
    // binary, so the float reference below has no rounding error of its own.
    const Ipp32f twist[3][4] = {{0.5f, 0.25f, 0.0f, 0.5f}, {-1.0f, 0.0f, 0.0f, 300.0f}, {0.0f, 0.0f, 2.0f, -10.0f}};
    for (bool inPlace : {false, true}) {
        TestFrame src(5, 3, 0), dst(5, 3, 0, -1, 16);
        src.FillRandom(3);
        src.Set(0, 0, 0, 0);  // channel 0 of pixel (0, 0) comes to exactly 0.5
        src.Set(0, 0, 1, 0);
        TestFrame& out = inPlace ? src : dst;
        // Taken after the two Set calls, so that the reference sees the zeros planted in pixel (0,
        // 0).
        const auto input = src.Snapshot();
        const auto before = out.Snapshot();
        ASSERT_EQ(ippiColorTwist32f_8u_AC4R(src.data(), src.stride(), out.data(), out.stride(), Roi(src), twist), ippStsNoErr);
        EXPECT_TRUE(FrameMatches(out, Whole(out), [&](int x, int y, int c) {
            if (c == 3)
                return TestFrame::Value(before, out, x, y, 3);
            const float s0 = static_cast<float>(TestFrame::Value(input, src, x, y, 0));
            const float s1 = static_cast<float>(TestFrame::Value(input, src, x, y, 1));
            const float s2 = static_cast<float>(TestFrame::Value(input, src, x, y, 2));
            const float v = twist[c][0] * s0 + twist[c][1] * s1 + twist[c][2] * s2 + twist[c][3];
            // Clamping comes first, then floor(v + 0.5) rounds what is left: 0.5 gives 1, 127.25
            // gives 127 and 254.5 gives 255.
            return v <= 0.0f ? 0.0 : v >= 255.0f ? 255.0 : std::floor(v + 0.5);
        }));
        EXPECT_EQ(out.Get(0, 0, 0), 1.0);  // a half rounds up
        EXPECT_TRUE(out.SentinelsIntact());
    }
    // NaN in the matrix gives 0; a null matrix is an error.
    TestFrame f(2, 2, 0);
    f.FillRandom(4);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Only row 0 holds the NaN, so channel 0 is not a number for every pixel, while the other two
    // rows copy their channels.
    const Ipp32f bad[3][4] = {{nan, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    ASSERT_EQ(ippiColorTwist32f_8u_AC4R(f.data(), f.stride(), f.data(), f.stride(), Roi(f), bad), ippStsNoErr);
    EXPECT_EQ(f.Get(1, 1, 0), 0.0);
    EXPECT_EQ(ippiColorTwist32f_8u_AC4R(f.data(), f.stride(), f.data(), f.stride(), Roi(f), nullptr), ippStsNullPtrErr);
    EXPECT_EQ(ippiColorTwist32f_8u_AC4R(f.data(), f.stride(), f.data(), f.stride(), IppiSize{2, 0}, twist), ippStsSizeErr);
}

TEST(IppiColorTwist8u, VectorKernelMatchesItsPlainTwin)
{
    // Weights that reach below 0, past 255 and exact halves.
    const Ipp32f twist[3][4] = {{0.5f, 0.5f, 0.0f, 0.0f}, {1.5f, -0.75f, 0.25f, -20.5f}, {0.0f, 0.3f, 0.8f, 40.0f}};
    // The widths sit on and beside multiples of 4 and 8, down to a single pixel, so that rows with
    // and without leftover pixels are compared; 33, for one, leaves a remainder of 1 for either.
    for (int width : {1, 3, 4, 5, 8, 9, 17, 33}) {
        TestFrame src(width, 3, 0), fast(width, 3, 0), plain(width, 3, 0);
        src.FillRandom(static_cast<unsigned>(width));
        // Both outputs start from the same seed, since the twist leaves the fourth byte alone:
        // with different fills the frames would differ there even if the kernels agreed.
        fast.FillRandom(2);
        plain.FillRandom(2);
        ASSERT_EQ(ippiColorTwist32f_8u_AC4R(src.data(), src.stride(), fast.data(), fast.stride(), Roi(src), twist), ippStsNoErr);
        // The switch stays set until it is cleared, so the status is kept and asserted only after
        // the reset. A failing ASSERT returns from the test at once and would otherwise leave the
        // plain loops forced for the tests that follow.
        ippStandInForcePlainKernels(1);
        const IppStatus st = ippiColorTwist32f_8u_AC4R(src.data(), src.stride(), plain.data(), plain.stride(), Roi(src), twist);
        ippStandInForcePlainKernels(0);
        ASSERT_EQ(st, ippStsNoErr);
        EXPECT_TRUE(rbtest::FramesNear(fast, plain, Whole(fast))) << "width " << width;
    }
}

}  // namespace
