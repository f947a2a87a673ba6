/*
 * Checks the 5x5 colour-matrix algebra, then the 3x4 twist built from contrast, brightness,
 * saturation, hue and a tint colour, and last the twist applied to frames. The 5x5 matrices act on
 * row vectors, so row 4 holds the translation and a step appended on the right happens later. The
 * 3x4 twist is laid out the other way round: a row per output channel, a column per input channel
 * and the offset in column 3. The frame tests take their expected twist from GetMatrix itself, so
 * they prove only its application; its values are checked separately.
 */
#include "Processors/ColorTwist.h"
#include "Processors/tests/FrameFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using Processors::CColorTwist;
using rbtest::AllLayouts;
using rbtest::FrameMatches;
using rbtest::Rect;
using rbtest::TestFrame;
using rbtest::Whole;

using Matrix = float[5][5];

void Identity(Matrix& m)
{
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            m[i][j] = i == j ? 1.0f : 0.0f;
}

// A matrix without symmetries, its fifth column (0, 0, 0, 0, 1).
void Sample(Matrix& m, float seed)
{
    // The sine keeps the entries of the first four columns within [-1, 1], so products stay small
    // enough for an absolute tolerance of 1e-5.
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j)
            m[i][j] = std::sin(seed + 1.7f * i + 0.6f * j);
    for (int i = 0; i < 5; ++i)
        m[i][4] = i == 4 ? 1.0f : 0.0f;
}

::testing::AssertionResult Near(Matrix const& a, Matrix const& b, float tolerance)
{
    // The comparison is written as a negated <=, so a NaN in either matrix counts as a mismatch. A
    // tolerance of 0 asks for equal values.
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            if (!(std::fabs(a[i][j] - b[i][j]) <= tolerance))
                return ::testing::AssertionFailure() << "[" << i << "][" << j << "]: " << a[i][j] << " vs " << b[i][j];
    return ::testing::AssertionSuccess();
}

// Plain product of two matrices whose fifth column is (0, 0, 0, 0, 1).
void Product(Matrix const& a, Matrix const& b, Matrix& out)
{
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) {
            // Sums in double and rounds once at the end, which makes the reference more exact than
            // a float product.
            double s = 0.0;
            for (int k = 0; k < 5; ++k)
                s += static_cast<double>(a[i][k]) * b[k][j];
            out[i][j] = static_cast<float>(s);
        }
}

// ---- algebra ---------------------------------------------------------------

TEST(CColorTwistAlgebra, MultiplyTakesTheSideFromOrderAndKeepsTheFifthColumn)
{
    Matrix a, b, ab, ba;
    Sample(a, 0.3f);
    Sample(b, 2.1f);
    // Differs from the usual 0 to show that the target's fifth column survives. It still counts as
    // an input when b is the left factor: row 2 of b * a gains 7 * a[4][j].
    b[2][4] = 7.0f;
    Product(a, b, ab);
    Product(b, a, ba);
    // The fifth column of the target is never written.
    for (int i = 0; i < 5; ++i)
        ab[i][4] = ba[i][4] = b[i][4];
    Matrix left, right;
    std::memcpy(left, b, sizeof(b));
    std::memcpy(right, b, sizeof(b));
    // Order 1 stores a * target and order 0 stores target * a. For row vectors this means that
    // order 1 applies `a` before what the target already does, and order 0 applies it after.
    EXPECT_TRUE(CColorTwist::Multiply(a, left, 1));
    EXPECT_TRUE(CColorTwist::Multiply(a, right, 0));
    EXPECT_TRUE(Near(left, ab, 1e-5f));
    EXPECT_TRUE(Near(right, ba, 1e-5f));
}

TEST(CColorTwistAlgebra, ElementaryMatricesLandInTheirCells)
{
    Matrix m;
    Identity(m);
    CColorTwist::Translate(m, 1.0f, 2.0f, 3.0f, 4.0f);
    EXPECT_EQ(m[4][0], 3.0f);  // the first and third arguments go to channels 2 and 0
    EXPECT_EQ(m[4][1], 2.0f);
    EXPECT_EQ(m[4][2], 1.0f);
    EXPECT_EQ(m[4][3], 4.0f);
    float v[4] = {0.5f, 0.25f, 1.0f, 1.0f};
    CColorTwist::ScaleColors(m, 2.0f, 2.0f, 2.0f, 1.0f);
    CColorTwist::TransformVector(m, v);  // translate, then scale
    // Channel 0 goes from 0.5 to (0.5 + 3) * 2 = 7, channel 1 to (0.25 + 2) * 2 = 4.5 and channel
    // 2 to (1 + 1) * 2 = 4. Scaling before translating would have given 4 for channel 0.
    EXPECT_FLOAT_EQ(v[0], 7.0f);
    EXPECT_FLOAT_EQ(v[1], 4.5f);
    EXPECT_FLOAT_EQ(v[2], 4.0f);
    EXPECT_FLOAT_EQ(v[3], 5.0f);

    Identity(m);
    EXPECT_TRUE(CColorTwist::ShearRed(m, 0.5f, 0.25f, 1));
    // Red is channel 2, so both amounts land in column 2: the first is the share taken from
    // channel 0, the second the share from channel 1. The diagonal stays 1 and red keeps its own
    // value.
    EXPECT_EQ(m[0][2], 0.5f);
    EXPECT_EQ(m[1][2], 0.25f);
    EXPECT_EQ(m[2][2], 1.0f);
    Identity(m);
    EXPECT_TRUE(CColorTwist::ShearGreen(m, 0.5f, 0.25f, 0));
    EXPECT_EQ(m[0][1], 0.5f);
    EXPECT_EQ(m[2][1], 0.25f);
    Identity(m);
    EXPECT_TRUE(CColorTwist::ShearBlue(m, 0.5f, 0.25f, 0));
    EXPECT_EQ(m[1][0], 0.5f);
    EXPECT_EQ(m[2][0], 0.25f);

    // Saturation 0: every row of colour gives its weight to every channel.
    Identity(m);
    CColorTwist::SetSaturation(m, 0.0f);
    // The weights add up to 1, so a grey input keeps its level. The row is the input channel here,
    // hence w[i] in all three columns.
    const float w[3] = {0.3086f, 0.6094f, 0.082f};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_FLOAT_EQ(m[i][j], w[i]) << i << "," << j;
}

TEST(CColorTwistAlgebra, RotationsTurnTheirTwoChannels)
{
    struct Case {
        bool (*rotate)(float (&)[5][5], float, int);
        int a, b;
    };
    // `a` and `b` are the two channels that mix, and the colour in the function's name is the axis
    // left alone: RotateRed turns channels 1 and 0 and leaves 2. At 90 degrees, input b moves to
    // output a, and input a moves to output b with its sign changed.
    const Case cases[] = {{CColorTwist::RotateRed, 1, 0}, {CColorTwist::RotateGreen, 0, 2}, {CColorTwist::RotateBlue, 2, 1}};
    for (auto const& c : cases) {
        Matrix m;
        Identity(m);
        ASSERT_TRUE(c.rotate(m, 90.0f, 1));
        EXPECT_NEAR(m[c.a][c.a], 0.0f, 1e-6f);
        EXPECT_NEAR(m[c.b][c.a], 1.0f, 1e-6f);
        EXPECT_NEAR(m[c.a][c.b], -1.0f, 1e-6f);
    }
    // Indices outside the matrix are refused and change nothing.
    Matrix m, before;
    Sample(m, 1.0f);
    // Sample is deterministic, so a second call with the same seed serves as the copy from before
    // the refused calls.
    Sample(before, 1.0f);
    EXPECT_FALSE(CColorTwist::RotateColor(m, 30.0f, 5, 0, 1));
    EXPECT_FALSE(CColorTwist::RotateColor(m, 30.0f, 0, -1, 1));
    EXPECT_FALSE(CColorTwist::ShearColor(m, 7, 0, 1.0f, 1, 1.0f, 1));
    EXPECT_TRUE(Near(m, before, 0.0f));
}

TEST(CColorTwistAlgebra, HueRotationsUndoEachOther)
{
    Matrix id, m;
    Identity(id);
    Identity(m);
    CColorTwist::RotateHue(m, 0.0f);
    EXPECT_TRUE(Near(m, id, 1e-5f));
    for (float degrees : {30.0f, 123.0f, -200.0f}) {
        Sample(m, 0.7f);
        Matrix before;
        Sample(before, 0.7f);
        CColorTwist::RotateHue(m, degrees);
        // Without this check a RotateHue that did nothing would pass the undo test below.
        EXPECT_FALSE(Near(m, before, 1e-3f)) << degrees;
        CColorTwist::RotateHue(m, -degrees);
        EXPECT_TRUE(Near(m, before, 1e-5f)) << degrees;
    }
}

// ---- the twist of the settings -----------------------------------------------

float Contrast(float c)
{
    // Two straight pieces that meet at c = 0.5, where both give f = 0.4575. The curve then runs
    // from 0.2 at c = 0 to 4.0 at c = 1 and passes 3.8 * 0.4575 * 0.4575 + 0.2 = 0.995364 in the
    // middle.
    const float f = c >= 0.5f ? 1.0f - 2.0f * 0.5425f * (1.0f - c) : 2.0f * 0.4575f * c;
    return 3.8f * f * f + 0.2f;
}

TEST(CColorTwistMatrix, NeutralSettingsScaleByTheNeutralContrastOnly)
{
    // The neutral factor is slightly below 1, so neutral settings are not the identity: a byte of
    // 255 becomes 253.8.
    const float t = Contrast(0.5f);
    EXPECT_NEAR(t, 0.995364f, 1e-6f);
    for (int format : {0, 3}) {
        float twist[3][4];
        ASSERT_TRUE(CColorTwist::GetMatrix(0.5f, 0.5f, 0.5f, 0.5f, static_cast<PixelFormat>(format), twist, true));
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j)
                EXPECT_NEAR(twist[i][j], i == j ? t : 0.0f, 2e-5f) << format << " [" << i << "][" << j << "]";
    }
}

TEST(CColorTwistMatrix, BrightnessAndColourOffsetsScaleWithTheFormat)
{
    const float t = Contrast(0.5f);
    float twist[3][4];
    // Brightness 1 adds one full step before the contrast scale.
    CColorTwist::GetMatrix(0.5f, 1.0f, 0.5f, 0.5f, PixelFormatBGRA8, twist, true);
    // Offsets are in the units of the samples, a full step being 255 for bytes and 1 for floats.
    // Contrast is applied after brightness and so multiplies the offset as well.
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(twist[i][3], 255.0f * t, 2e-3f);
    CColorTwist::GetMatrix(0.5f, 1.0f, 0.5f, 0.5f, PixelFormatARGB32F, twist, true);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(twist[i][3], t, 1e-5f);
    // Colour 0x0000FF (red) at full amount: red up by half a step, the others down.
    CColorTwist::GetMatrix(0.5f, 0.5f, 0.5f, 0.5f, 0x0000FFu, 1.0f, PixelFormatBGRA8, twist, true);
    // The tint moves each channel by its component minus half the scale: red by 255 - 127.5 and
    // the other two by 0 - 127.5. Red is the low byte of the colour but row 2 of the twist.
    EXPECT_NEAR(twist[0][3], -127.5f * t, 2e-3f);
    EXPECT_NEAR(twist[1][3], -127.5f * t, 2e-3f);
    EXPECT_NEAR(twist[2][3], 127.5f * t, 2e-3f);
    // keepOrder false swaps channels 0 and 2 on both sides.
    float kept[3][4], swapped[3][4];
    CColorTwist::GetMatrix(0.8f, 0.3f, 0.7f, 0.1f, 0x203040u, 0.9f, PixelFormatBGRA8, kept, true);
    CColorTwist::GetMatrix(0.8f, 0.3f, 0.7f, 0.1f, 0x203040u, 0.9f, PixelFormatBGRA8, swapped, false);
    const int swap[3] = {2, 1, 0};
    for (int i = 0; i < 3; ++i) {
        // The entries are only moved, not computed again, so they are compared exactly. Both the
        // row and the column are swapped, while the offset column follows the row alone.
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(swapped[i][j], kept[swap[i]][swap[j]]) << i << "," << j;
        EXPECT_EQ(swapped[i][3], kept[swap[i]][3]);
    }
}

TEST(CColorTwistMatrix, SaturationZeroGivesTheWeightedGrey)
{
    const float t = Contrast(0.5f);
    float twist[3][4];
    CColorTwist::GetMatrix(0.5f, 0.5f, 0.0f, 0.5f, PixelFormatBGRA32F, twist, true);
    const float w[3] = {0.3086f, 0.6094f, 0.082f};
    // The same weights as in the 5x5 matrix, but now indexed by column, because a twist has its
    // inputs along the columns.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(twist[i][j], w[j] * t, 2e-5f);
}

// ---- frames ------------------------------------------------------------------

struct Settings {
    // In the argument order of Process and GetMatrix. The first four settings are neutral at 0.5.
    float contrast, brightness, saturation, hue;
    unsigned colour;
    float amount;
};

// The twist applied in BGRA member order: bytes rounded half up and
// saturated, floats limited to [0, 1]; alpha is the source's.
double Reference(TestFrame const& src, int x, int y, int c, float const (&tw)[3][4])
{
    const bool argb = src.format() == 1 || src.format() == 4;
    const int alpha = argb ? 0 : 3;
    if (c == alpha)
        return src.Get(x, y, c);
    // Mirrors the index for alpha-first frames, so colour(0) is blue in either layout and one
    // twist in B, G, R order serves all four formats.
    auto colour = [&](int i) { return static_cast<float>(src.Get(x, y, argb ? 3 - i : i)); };
    const int channel = argb ? 3 - c : c;
    const float v = tw[channel][0] * colour(0) + tw[channel][1] * colour(1) + tw[channel][2] * colour(2) + tw[channel][3];
    if (src.isFloat())
        return v < 0.0f ? 0.0 : v > 1.0f ? 1.0 : v;
    return v <= 0.0f ? 0.0 : v >= 255.0f ? 255.0 : std::floor(v + 0.5);
}

TEST(CColorTwistProcess, EveryLayoutAgainstTheTwistOfItsSettings)
{
    const Settings settings[] = {{0.5f, 0.5f, 0.5f, 0.5f, 0xFFFFFFFFu, 0.5f},
                                 {0.8f, 0.4f, 0.9f, 0.2f, 0x102030u, 0.7f},
                                 {0.2f, 0.7f, 0.0f, 0.9f, 0xFF00FFu, 0.1f}};
    MemoryAllocator allocator(nullptr);
    for (int format : {0, 1, 3, 4}) {
        for (auto const& s : settings) {
            // Taller than one band of the alpha-first scratch frames.
            TestFrame src(5, 37, format), dst(6, 38, format);
            src.FillRandom(7);
            dst.FillRandom(8);
            const auto before = dst.Snapshot();
            ASSERT_TRUE(CColorTwist().Process(src, dst, s.contrast, s.brightness, s.saturation, s.hue, s.colour, s.amount,
                                              allocator))
                << format;
            float tw[3][4];
            // keepOrder is true for the alpha-first formats as well; Reference does the mirroring
            // for them. Bytes are then compared with tolerance 0, so the rounding has to agree
            // exactly, while floats may differ by 1e-6.
            CColorTwist::GetMatrix(s.contrast, s.brightness, s.saturation, s.hue, s.colour, s.amount,
                                   static_cast<PixelFormat>(format), tw, true);
            const Rect common{0, 0, 5, 37};
            EXPECT_TRUE(FrameMatches(dst, common, [&](int x, int y, int c) { return Reference(src, x, y, c, tw); },
                                     src.isFloat() ? 1e-6 : 0.0))
                << "format " << format << " contrast " << s.contrast;
            EXPECT_TRUE(dst.UnchangedOutside(before, common)) << format;
        }
    }
}

TEST(CColorTwistProcess, FullBrightnessTurnsWhiteAndKeepsAlpha)
{
    MemoryAllocator allocator(nullptr);
    for (int format : {0, 1, 3, 4}) {
        TestFrame src(3, 2, format), dst(3, 2, format);
        src.FillRandom(9);
        ASSERT_TRUE(CColorTwist().Process(src, dst, 0.5f, 1.0f, 0.5f, 0.5f, allocator));
        const int alpha = format == 1 || format == 4 ? 0 : 3;
        // A unit sample x becomes about 0.995364 * (x + 1), which reaches white only from x =
        // 0.00466 upwards. A black byte would stop at 254, so the expectation depends on source
        // data without such dark samples.
        const double white = src.isFloat() ? 1.0 : 255.0;
        EXPECT_TRUE(FrameMatches(dst, Whole(dst), [&](int x, int y, int c) { return c == alpha ? src.Get(x, y, c) : white; }))
            << format;
    }
}

TEST(CColorTwistProcess, OtherLayoutsAreCopiedOrRefused)
{
    MemoryAllocator allocator(nullptr);
    for (auto const& l : AllLayouts()) {
        TestFrame src(3, 2, l.format, l.depth), dst(3, 2, l.format, l.depth);
        src.FillRandom(1);
        dst.FillRandom(2);
        const auto before = dst.Snapshot();
        const bool ok = CColorTwist().Process(src, dst, 0.7f, 0.6f, 0.3f, 0.2f, allocator);
        EXPECT_EQ(ok, l.handled) << l.name;
        // Single-channel frames have no colour to twist and are passed through as they are,
        // whatever the settings.
        if (l.format == 6 || l.format == 7) {
            EXPECT_TRUE(rbtest::FramesNear(dst, src, Whole(dst))) << l.name;
        }
        if (!l.handled) {
            EXPECT_TRUE(dst.UnchangedOutside(before, Rect{})) << l.name;
        }
    }
    // Mixed formats and null frames are refused.
    TestFrame a(2, 2, 0), b(2, 2, 1);
    EXPECT_FALSE(CColorTwist().Process(a, b, 0.5f, 0.5f, 0.5f, 0.5f, allocator));
    EXPECT_FALSE(CColorTwist().Process(nullptr, b, 0.5f, 0.5f, 0.5f, 0.5f, allocator));
}

TEST(CColorTwistProcess, ClampValuesOnFloatBGRAOnly)
{
    TestFrame f(3, 2, 3);
    const double values[] = {-0.5, 0.25, 1.5, std::numeric_limits<double>::quiet_NaN()};
    f.Fill([&](int x, int, int c) { return values[(x + c) % 4]; });
    ASSERT_TRUE(CColorTwist().ClampValues(f));
    EXPECT_TRUE(FrameMatches(f, Whole(f), [&](int x, int, int c) {
        const double v = values[(x + c) % 4];
        // NaN is tested first because std::max(0.0, v) returns 0.0 for it, while ClampValues has
        // to leave it in place.
        return std::isnan(v) ? v : std::min(1.0, std::max(0.0, v));
    }));
    TestFrame g(3, 2, 4);
    g.Fill([&](int x, int, int c) { return values[(x + c) % 4]; });
    const auto before = g.Snapshot();
    EXPECT_FALSE(CColorTwist().ClampValues(g));
    EXPECT_TRUE(g.UnchangedOutside(before, Rect{}));
    EXPECT_EQ(CColorTwist::Clamp32f(-1.0f), 0.0f);
    EXPECT_EQ(CColorTwist::Clamp32f(2.0f), 1.0f);
    EXPECT_TRUE(std::isnan(CColorTwist::Clamp32f(std::numeric_limits<float>::quiet_NaN())));
}

}  // namespace
