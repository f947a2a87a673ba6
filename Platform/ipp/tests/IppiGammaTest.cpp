// The BT.709 transfer pair and the alpha-keeping byte/float scaling against
// their formulas, on small images with padded rows and sentinel bytes.
#include "Platform/ipp/ipp.h"
#include "Processors/tests/FrameFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

using rbtest::FrameMatches;
using rbtest::TestFrame;
using rbtest::Whole;

IppiSize Roi(TestFrame const& f) { return IppiSize{f.width(), f.height()}; }
// Only the pointer type changes; the steps passed along with it remain the frame's stride in
// bytes.
Ipp32f* F32(TestFrame& f) { return reinterpret_cast<Ipp32f*>(f.data()); }

// The linear branch also takes negative input, for which pow with a fractional exponent would give
// NaN. The branches nearly meet at the break: 4.5 * 0.018 is 0.081, and the power branch gives
// about 0.0812. Both sides therefore fall on the matching side of the break in Inverse, which
// picks the branch that undoes the one used here.
double Forward(double x) { return x < 0.018 ? 4.5 * x : 1.099 * std::pow(x, 0.45) - 0.099; }
double Inverse(double x) { return x < 0.081 ? x / 4.5 : std::pow((x + 0.099) / 1.099, 1.0 / 0.45); }

TEST(IppiGamma, ForwardAndInverseOverARangeLeaveTheFourthSample)
{
    struct Case {
        IppStatus (*gamma)(const Ipp32f*, int, Ipp32f*, int, IppiSize, Ipp32f, Ipp32f);
        double (*reference)(double);
    };
    const Case cases[] = {{ippiGammaFwd_32f_AC4R, Forward}, {ippiGammaInv_32f_AC4R, Inverse}};
    const float ranges[][2] = {{0.0f, 1.0f}, {0.0f, 255.0f}, {-1.0f, 3.0f}};
    for (auto const& c : cases)
        for (auto const& r : ranges) {
            TestFrame src(5, 3, 3), dst(5, 3, 3, -1, 20);
            src.FillRandom(61);
            // Stretches the random samples over the range under test, s becoming lo + (hi - lo) *
            // s; for -1..3, a sample of 0.5 turns into 1.
            src.Fill([&](int x, int y, int ch) { return r[0] + (r[1] - r[0]) * src.Get(x, y, ch); });
            // This sample normalises to -0.5, so the forward curve must give -2.25 of the span,
            // measured from the lower bound: for 0..255 that is -573.75. A primitive that clamped
            // to the range would fail here.
            src.Set(0, 0, 0, r[0] - 0.5 * (r[1] - r[0]));  // below the range: the linear part
            dst.FillRandom(62);
            const auto before = dst.Snapshot();
            ASSERT_EQ(c.gamma(F32(src), src.stride(), F32(dst), dst.stride(), Roi(src), r[0], r[1]), ippStsNoErr);
            const double span = r[1] - r[0];
            EXPECT_TRUE(FrameMatches(dst, Whole(dst), [&](int x, int y, int ch) {
                if (ch == 3)
                    return TestFrame::Value(before, dst, x, y, 3);
                // The curve is defined on 0..1, so the sample is normalised, passed through the
                // reference and scaled back. The tolerance grows with the span for the same
                // reason: for 0..255 it is about 5e-4.
                return r[0] + c.reference((src.Get(x, y, ch) - r[0]) / span) * span;
            }, 2e-6 * span)) << r[0] << ".." << r[1];
            EXPECT_TRUE(dst.SentinelsIntact());
        }
}

TEST(IppiGamma, TheInverseUndoesTheForward)
{
    TestFrame f(16, 4, 3);
    f.FillRandom(63);
    const auto original = f.Snapshot();
    ASSERT_EQ(ippiGammaFwd_32f_AC4R(F32(f), f.stride(), F32(f), f.stride(), Roi(f), 0.0f, 1.0f), ippStsNoErr);
    ASSERT_EQ(ippiGammaInv_32f_AC4R(F32(f), f.stride(), F32(f), f.stride(), Roi(f), 0.0f, 1.0f), ippStsNoErr);
    // Compares all four channels with the snapshot, as both calls ran in place and the original
    // samples are gone from the frame.
    EXPECT_TRUE(FrameMatches(f, Whole(f), [&](int x, int y, int c) { return TestFrame::Value(original, f, x, y, c); }, 2e-6));
    // Equal bounds leave a span of zero, by which no sample can be normalised, so the call has to
    // be refused.
    EXPECT_EQ(ippiGammaFwd_32f_AC4R(F32(f), f.stride(), F32(f), f.stride(), Roi(f), 1.0f, 1.0f), ippStsBadArgErr);
    EXPECT_EQ(ippiGammaInv_32f_AC4R(nullptr, f.stride(), F32(f), f.stride(), Roi(f), 0.0f, 1.0f), ippStsNullPtrErr);
}

TEST(IppiScaleAC4, BytesToFloatsAndBackKeepTheFourthSample)
{
    TestFrame bytes(5, 3, 0), floats(5, 3, 3), back(5, 3, 0);
    bytes.FillRandom(64);
    floats.FillRandom(65);
    back.FillRandom(66);
    const auto floatsBefore = floats.Snapshot();
    const auto backBefore = back.Snapshot();
    ASSERT_EQ(ippiScale_8u32f_AC4R(bytes.data(), bytes.stride(), F32(floats), floats.stride(), Roi(bytes), 0.0f, 1.0f),
              ippStsNoErr);
    EXPECT_TRUE(FrameMatches(floats, Whole(floats), [&](int x, int y, int c) {
        // Mirrors a float computation, multiplying by a rounded 1/255 instead of dividing in
        // double.
        return c == 3 ? TestFrame::Value(floatsBefore, floats, x, y, 3) : static_cast<double>(static_cast<float>(bytes.Get(x, y, c)) * (1.0f / 255.0f));
    }, 1e-7));
    // Planted only after the first check, which still needed the converted values. In bytes, 1.5
    // saturates to 255, -0.2 and NaN give 0, and 0.5 / 255 scales to a half and gives 1; the
    // branch for y == 0 below expects exactly these.
    floats.Set(0, 0, 0, 1.5);
    floats.Set(1, 0, 0, -0.2);
    floats.Set(2, 0, 0, std::numeric_limits<double>::quiet_NaN());
    floats.Set(3, 0, 0, 0.5 / 255.0);  // a half rounds up
    ASSERT_EQ(ippiScale_32f8u_AC4R(F32(floats), floats.stride(), back.data(), back.stride(), Roi(back), 0.0f, 1.0f),
              ippStsNoErr);
    EXPECT_TRUE(FrameMatches(back, Whole(back), [&](int x, int y, int c) {
        if (c == 3)
            return TestFrame::Value(backBefore, back, x, y, 3);
        if (y == 0 && c == 0 && x < 4)
            return x == 0 ? 255.0 : x == 3 ? 1.0 : 0.0;
        // Everywhere else the float error is far below half a level, so rounding must restore the
        // original byte exactly.
        return bytes.Get(x, y, c);
    }));
    EXPECT_TRUE(back.SentinelsIntact());
    // Bounds in reverse order are refused with a range status of their own.
    EXPECT_EQ(ippiScale_32f8u_AC4R(F32(floats), floats.stride(), back.data(), back.stride(), Roi(back), 1.0f, 0.0f),
              ippStsScaleRangeErr);
}

TEST(IppiMalloc, FourFloatsPerPixelAligned)
{
    int step = 0;
    Ipp32f* p = ippiMalloc_32f_AC4(33, 2, &step);
    ASSERT_NE(p, nullptr);
    // A pixel is four floats, or 16 bytes, so a row needs at least 528 bytes; the step may be
    // larger.
    EXPECT_GE(step, 33 * 16);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 64, 0u);
    ippiFree(p);
    // An empty width yields null, so there is nothing to free afterwards.
    EXPECT_EQ(ippiMalloc_32f_AC4(0, 2, &step), nullptr);
}

}  // namespace
