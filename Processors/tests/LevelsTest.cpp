/*
 * Holds level adjustment against two reference curves computed here, ByteCurve for 8-bit samples
 * and FloatCurve for float ones. Both stretch the input points to 0..1, raise the result to the
 * power of the gamma setting and scale it into the output range; the byte form also truncates at
 * its table index and at the end. The tests reach the class through whole frames, row pointers and
 * single samples, and the masked form applies the byte curve to luma and blends the change in.
 */
#include "Processors/Levels.h"
#include "Processors/tests/FrameFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using Processors::CAdjustLevels;
using rbtest::FrameMatches;
using rbtest::Rect;
using rbtest::TestFrame;
using rbtest::Whole;

// The points are bytes and gamma is a setting, not an exponent; Power turns it into one. Black
// above white is legal on both the input and the output side. The tests list the values in this
// field order.
struct Levels {
    int inBlack;
    float gamma;
    int inWhite, outBlack, outWhite;
};

// The two branches meet at gamma 0, where both give 1: 0 * 99 + 1 and 1 * 0.9 + 0.1. The ends are
// 0.1 at -1 and 100 at 1.
double PowerOf(float gamma)
{
    return gamma >= 0.0f ? std::pow(gamma, 6.0) * 99.0 + 1.0 : (gamma + 1.0) * 0.9 + 0.1;
}

// The byte curve as defined: table index by truncating integer division,
// then trunc(min(outWhite, max(outBlack, r))).
int ByteCurve(int v, Levels const& l)
{
    int index;
    // Equal points would divide by zero below, so just the point itself maps to the top entry.
    // Reversed points need no case of their own: for 200 and 50 the value 125 gives -75 * 255 /
    // -150, which truncates to 127.
    if (l.inBlack == l.inWhite)
        index = v == l.inWhite ? 255 : 0;
    else
        index = std::min(255, std::max(0, (v - l.inBlack) * 255 / (l.inWhite - l.inBlack)));
    const float table = static_cast<float>(std::pow(index / 255.0, static_cast<double>(CAdjustLevels::Power(l.gamma))));
    const float r = static_cast<float>(l.outWhite - l.outBlack) * table + static_cast<float>(l.outBlack);
    // outWhite is applied last and wins when the two are reversed: with 200 and 60 the inner max
    // gives at least 200 and the min then 60.
    return static_cast<int>(std::min<float>(l.outWhite, std::max<float>(l.outBlack, r)));
}

double FloatCurve(double v, Levels const& l)
{
    const double ib = static_cast<float>(l.inBlack / 255.0), iw = static_cast<float>(l.inWhite / 255.0);
    const double ob = static_cast<float>(l.outBlack / 255.0), ow = static_cast<float>(l.outWhite / 255.0);
    double t;
    // Neighbouring byte points lie 1/255, about 0.0039, apart, so just equal ones take the other
    // branch, where v must match the float-rounded point exactly.
    if (std::fabs(iw - ib) >= 1e-6)
        t = std::min(1.0, std::max(0.0, (v - ib) / (iw - ib)));
    else
        t = v == ib ? 1.0 : 0.0;
    return std::min(ow, std::max(ob, std::pow(t, PowerOf(l.gamma)) * (ow - ob) + ob));
}

bool AlphaFirst(int format) { return format == 1 || format == 4; }

TEST(CAdjustLevels, ThePowerOfTheGammaSetting)
{
    EXPECT_FLOAT_EQ(CAdjustLevels::Power(-1.0f), 0.1f);
    EXPECT_FLOAT_EQ(CAdjustLevels::Power(-0.5f), 0.55f);
    EXPECT_FLOAT_EQ(CAdjustLevels::Power(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(CAdjustLevels::Power(0.5f), 99.0f / 64.0f + 1.0f);
    EXPECT_FLOAT_EQ(CAdjustLevels::Power(1.0f), 100.0f);
}

TEST(CAdjustLevels, EveryLayoutThroughTheCurveAlphaCopied)
{
    const Levels cases[] = {{0, 0.0f, 255, 0, 255}, {30, 0.4f, 220, 10, 240}, {200, -0.6f, 50, 0, 255},
                            {128, 0.0f, 128, 20, 230}, {0, 0.3f, 255, 200, 60}};
    for (int format : {0, 1, 3, 4})
        for (auto const& l : cases) {
            TestFrame src(6, 3, format), dst(7, 4, format);
            src.FillRandom(21);
            // Channel 1 is a colour in all four layouts, whether alpha sits at 0 or 3.
            src.Set(0, 0, 1, src.isFloat() ? l.inWhite / 255.0 : l.inWhite);  // hits the equal-points case
            dst.FillRandom(22);
            const auto before = dst.Snapshot();
            ASSERT_TRUE(CAdjustLevels().Process(src, dst, static_cast<unsigned char>(l.inBlack), l.gamma,
                                                static_cast<unsigned char>(l.inWhite), static_cast<unsigned char>(l.outBlack),
                                                static_cast<unsigned char>(l.outWhite)));
            const Rect common{0, 0, 6, 3};
            const int alpha = AlphaFirst(format) ? 0 : 3;
            EXPECT_TRUE(FrameMatches(dst, common, [&](int x, int y, int c) {
                const double v = src.Get(x, y, c);
                if (c == alpha)
                    return v;
                return src.isFloat() ? FloatCurve(v, l) : ByteCurve(static_cast<int>(v), l);
            }, src.isFloat() ? 1e-6 : 0.0)) << "format " << format << " points " << l.inBlack << "-" << l.inWhite;
            EXPECT_TRUE(dst.UnchangedOutside(before, common));
        }
}

TEST(CAdjustLevels, EdgeCasesOfTheByteCurve)
{
    float table[256];
    CAdjustLevels::FillTable(1.0f, table);
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(CAdjustLevels::ProcessColor(static_cast<unsigned char>(v), 0, table, 255, 0, 255), v);
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(CAdjustLevels::ProcessColor(static_cast<unsigned char>(v), 128, table, 128, 10, 240), v == 128 ? 240 : 10);
    // An output white below the output black gives that white everywhere.
    for (int v : {0, 77, 255})
        EXPECT_EQ(CAdjustLevels::ProcessColor(static_cast<unsigned char>(v), 0, table, 255, 200, 60), 60);
    // Float points closer than 1e-6: the black point maps to 1, the rest to 0.
    EXPECT_EQ(CAdjustLevels::ProcessColor(0.5f, 0.5f, 2.0f, 0.5f, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(CAdjustLevels::ProcessColor(0.4f, 0.5f, 2.0f, 0.5f, 0.0f, 1.0f), 0.0f);
    // A NaN gamma never turns into a byte past the output range.
    CAdjustLevels::FillTable(CAdjustLevels::Power(std::nanf("")), table);
    // A NaN put through ByteCurve's clamps gives the same 30: std::max(outBlack, NaN) returns its
    // first argument because the comparison is false.
    EXPECT_EQ(CAdjustLevels::ProcessColor(100, 0, table, 255, 30, 220), 30);
}

TEST(CAdjustLevels, RowKernelsStepInBytes)
{
    TestFrame src(5, 2, 1), dst(5, 2, 1, -1, 20);
    src.FillRandom(23);
    const Levels l{20, 0.2f, 230, 5, 250};
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's argument list.
    ASSERT_TRUE((CAdjustLevels().Process<VideoSampleSwapped, unsigned char>(
        src.Row<VideoSampleSwapped>(0), dst.Row<VideoSampleSwapped>(0), 5, 2, src.stride(), dst.stride(), 20, 0.2f, 230, 5, 250)));
    EXPECT_TRUE(FrameMatches(dst, Whole(dst), [&](int x, int y, int c) {
        return c == 0 ? src.Get(x, y, 0) : ByteCurve(static_cast<int>(src.Get(x, y, c)), l);
    }));
    EXPECT_TRUE(dst.SentinelsIntact());
}

TEST(CAdjustLevels, OtherLayoutsAreRefused)
{
    EXPECT_TRUE(rbtest::RefusesLayouts([](CFrame* s, CFrame* d) { return CAdjustLevels().Process(s, d, 0, 0.0f, 255, 0, 255); },
                                       {0, 1, 3, 4}));
    TestFrame a(2, 2, 0), b(2, 2, 3);
    EXPECT_FALSE(CAdjustLevels().Process(a, b, 0, 0.0f, 255, 0, 255));
    EXPECT_FALSE(CAdjustLevels().Process(nullptr, b, 0, 0.0f, 255, 0, 255));
}

// ---- luma and mask -------------------------------------------------------------

TEST(CAdjustLevels, MaskBlendsTheLumaChange)
{
    // The call below repeats these numbers as literals, so the two have to change together.
    const Levels l{40, -0.3f, 200, 0, 255};
    for (bool invert : {false, true}) {
        TestFrame src(6, 3, 0), mask(7, 3, 6), dst(6, 4, 0);
        src.FillRandom(24);
        mask.FillRandom(25);
        mask.Set(0, 0, 0, 0);
        mask.Set(1, 0, 0, 255);
        dst.FillRandom(26);
        const auto before = dst.Snapshot();
        ASSERT_TRUE(CAdjustLevels().Process(src, mask, dst, 40, -0.3f, 200, 0, 255, invert));
        const Rect common{0, 0, 6, 3};
        EXPECT_TRUE(FrameMatches(dst, common, [&](int x, int y, int c) {
            if (c == 3)
                return src.Get(x, y, 3);
            const float luma = 0.299f * static_cast<float>(src.Get(x, y, 2)) + 0.587f * static_cast<float>(src.Get(x, y, 1))
                               + 0.114f * static_cast<float>(src.Get(x, y, 0));
            const int v = static_cast<int>(luma);
            // One change of luma is added to the three colours alike. It can be negative and can
            // push a channel out of range, so the clamp comes before the blend.
            const int delta = ByteCurve(v, l) - v;
            const int m = invert ? 255 - static_cast<int>(mask.Get(x, y, 0)) : static_cast<int>(mask.Get(x, y, 0));
            const int channel = static_cast<int>(src.Get(x, y, c));
            const int e = std::min(255, std::max(0, channel + delta));
            // The weights add up to 255 but the shift divides by 256, so mask 0 is no exact copy:
            // 200 * 255 >> 8 is 199.
            return static_cast<double>((channel * (255 - m) + m * e) >> 8);
        })) << (invert ? "inverted" : "plain");
        EXPECT_TRUE(dst.UnchangedOutside(before, common));
    }
}

TEST(CAdjustLevels, MaskFormRefusesOtherLayouts)
{
    TestFrame bgra(2, 2, 0), argb(2, 2, 1), grey(2, 2, 6), fgrey(2, 2, 7), out(2, 2, 0);
    const auto before = out.Snapshot();
    EXPECT_FALSE(CAdjustLevels().Process(argb, grey, out, 0, 0.0f, 255, 0, 255, false));
    EXPECT_FALSE(CAdjustLevels().Process(bgra, fgrey, out, 0, 0.0f, 255, 0, 255, false));
    EXPECT_FALSE(CAdjustLevels().Process(bgra, bgra, out, 0, 0.0f, 255, 0, 255, false));
    EXPECT_FALSE(CAdjustLevels().Process(bgra, grey, argb, 0, 0.0f, 255, 0, 255, false));
    EXPECT_FALSE(CAdjustLevels().Process(bgra, nullptr, out, 0, 0.0f, 255, 0, 255, false));
    EXPECT_TRUE(out.UnchangedOutside(before, Rect{}));
}

}  // namespace
