/*
 * Checks the blend operations by recomputing every expected pixel with small scalar rules that
 * follow the same integer or float arithmetic, truncation included. Frames are filled from fixed
 * seeds and often differ in size, so a blend has to confine itself to the area all of them share.
 * A snapshot of the destination, taken after the fill and before the call, supplies the values
 * that must survive: alpha where it is not blended and everything outside that area. Extreme
 * pixels are planted where a rule has a special branch, and fixed worked values guard the rules
 * themselves.
 */
#include "Processors/BlendModes.h"
#include "Processors/Blends.h"
#include "Processors/tests/FrameFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

namespace {

using Processors::CBlendChannel;
using Processors::CBlends;
using Processors::CCosineBlend;
using Processors::CDodgeBlend;
using Processors::CGlowBlend;
using Processors::CScreenBlend;
using rbtest::FrameMatches;
using rbtest::Rect;
using rbtest::TestFrame;
using rbtest::Whole;

// Formats 1 and 4 store alpha first, with red at index 1 and green at 2. The other four-channel
// formats here end with alpha and hold red at 2 and green at 1.
bool AlphaFirst(int format) { return format == 1 || format == 4; }
int AlphaOf(int format) { return AlphaFirst(format) ? 0 : 3; }
int RedOf(int format) { return AlphaFirst(format) ? 1 : 2; }

// First source divided by the inverse of the second, limited to full scale. A full-scale b is
// answered before the division, which would otherwise divide by zero. The float branch narrows to
// float before each step, and the byte branch truncates: a = 200, b = 100 gives 51200 / 155 = 330,
// limited to 255.
double DodgeValue(bool isFloat, double a, double b)
{
    if (isFloat) {
        if (static_cast<float>(b) == 1.0f)
            return 1.0;
        const float v = static_cast<float>(a) / (1.0f - static_cast<float>(b));
        return v > 1.0f ? 1.0f : v;
    }
    return b == 255 ? 255 : std::min(255, static_cast<int>(a) * 256 / (255 - static_cast<int>(b)));
}

// Inverse of the product of the inverses. Bytes truncate the quotient before subtracting: for 128
// and 128, 127 * 127 / 255 is 63, and 255 - 63 = 192. In float the product is formed in double and
// narrowed once. It exceeds 1 for inputs out of range, such as -0.5 and -0.5 giving 2.25, and the
// result is then 0.
double ScreenValue(bool isFloat, double a, double b)
{
    if (isFloat) {
        const float p = static_cast<float>((1.0 - static_cast<float>(a)) * (1.0 - static_cast<float>(b)));
        return p > 1.0f ? 0.0f : 1.0f - p;
    }
    return 255 - (255 - static_cast<int>(a)) * (255 - static_cast<int>(b)) / 255;
}

using BlendOp = std::function<bool(CFrame*, CFrame*, CFrame*, bool)>;
using ValueRule = double (*)(bool, double, double);

// The colour channels (and, for screen without monochrome, alpha) through the
// rule; monochrome takes red and writes it to the three colours.
void ExpectBlend(std::string const& name, BlendOp const& op, ValueRule rule, bool blendsAlpha)
{
    for (int format : {0, 1, 3, 4})
        for (bool mono : {false, true}) {
            // No frame has the common size by itself: the width 5 comes from b and the height 3
            // from a, so an operation that trusts a single frame's dimensions fails.
            TestFrame a(6, 3, format), b(5, 4, format), d(7, 4, format);
            a.FillRandom(41);
            b.FillRandom(42);
            const double full = a.isFloat() ? 1.0 : 255.0;
            // Full scale takes the branch of the dodge rule that avoids dividing by zero; zero is
            // the opposite end. Red is chosen because monochrome reads that channel.
            b.Set(0, 0, RedOf(format), full);  // b at full scale
            b.Set(1, 0, RedOf(format), 0.0);
            d.FillRandom(43);
            const auto before = d.Snapshot();
            ASSERT_TRUE(op(a, b, d, mono)) << name << " " << format;
            const Rect common{0, 0, 5, 3};
            EXPECT_TRUE(FrameMatches(d, common, [&](int x, int y, int c) {
                // Monochrome leaves alpha alone even for a blend that otherwise includes it.
                if (c == AlphaOf(format))
                    return blendsAlpha && !mono ? rule(a.isFloat(), a.Get(x, y, c), b.Get(x, y, c))
                                                : TestFrame::Value(before, d, x, y, c);
                // In monochrome all three colours are computed from the red inputs, so they come
                // out equal.
                const int from = mono ? RedOf(format) : c;
                return rule(a.isFloat(), a.Get(x, y, from), b.Get(x, y, from));
            })) << name << " format " << format << (mono ? " monochrome" : "");
            EXPECT_TRUE(d.UnchangedOutside(before, common)) << name;
        }
}

TEST(CDodgeBlend, ColourChannelsOfEveryLayout)
{
    ExpectBlend("dodge", [](CFrame* a, CFrame* b, CFrame* d, bool m) { return CDodgeBlend().Process(a, b, d, m); }, DodgeValue,
                false);
    EXPECT_EQ(DodgeValue(false, 100, 100), 165);  // 100 * 256 / 155
}

// One-channel bytes (format 6) follow the same byte rule with no alpha to spare, and b = 255 must
// give 255 there too. Formats 7, 8 and 9 are refused, as are a destination of another depth and a
// null second source.
TEST(CDodgeBlend, SingleChannelBytesAndRefusedLayouts)
{
    TestFrame a(4, 2, 6), b(4, 2, 6), d(4, 2, 6);
    a.FillRandom(44);
    b.FillRandom(45);
    b.Set(0, 0, 0, 255);
    ASSERT_TRUE(CDodgeBlend().Process(a, b, d, false));
    EXPECT_TRUE(FrameMatches(d, Whole(d), [&](int x, int y, int) { return DodgeValue(false, a.Get(x, y, 0), b.Get(x, y, 0)); }));
    EXPECT_EQ(d.Get(0, 0, 0), 255);
    for (int format : {7, 8, 9}) {
        TestFrame p(2, 2, format), q(2, 2, format), r(2, 2, format);
        EXPECT_FALSE(CDodgeBlend().Process(p, q, r, false)) << format;
    }
    TestFrame bytes(2, 2, 0), floats(2, 2, 3);
    EXPECT_FALSE(CDodgeBlend().Process(bytes, bytes, floats, false));
    EXPECT_FALSE(CDodgeBlend().Process(bytes, nullptr, bytes, false));
}

// Screen blends alpha as well, unless monochrome is set. Unlike dodge, it refuses single-channel
// bytes.
TEST(CScreenBlend, EveryChannelOrColoursFromRed)
{
    ExpectBlend("screen", [](CFrame* a, CFrame* b, CFrame* d, bool m) { return CScreenBlend().Process(a, b, d, m); },
                ScreenValue, true);
    EXPECT_EQ(ScreenValue(false, 128, 128), 192);
    TestFrame p(2, 2, 6);
    EXPECT_FALSE(CScreenBlend().Process(p, p, p, false));
}

// The row overloads take strides counted in pixels, hence the division by 16, the bytes in four
// floats. Each frame is constructed with a different last argument, so that one stride cannot
// stand in for another.
TEST(BlendRowKernels, StepInPixels)
{
    TestFrame a(3, 2, 3, -1, 16), b(3, 2, 3, -1, 32), d(3, 2, 3, -1, 48);
    a.FillRandom(46);
    b.FillRandom(47);
    ASSERT_TRUE(CScreenBlend().Process(a.Row<VideoSampleFloat>(0), b.Row<VideoSampleFloat>(0), d.Row<VideoSampleFloat>(0), 3, 2,
                                       a.stride() / 16, b.stride() / 16, d.stride() / 16, false));
    EXPECT_TRUE(FrameMatches(d, Whole(d), [&](int x, int y, int c) { return ScreenValue(true, a.Get(x, y, c), b.Get(x, y, c)); }));
    // The flag comes before the strides here but after them in the screen call. Integers and bool
    // convert to each other silently, so a mix-up may well compile.
    ASSERT_TRUE(CDodgeBlend().Process(a.Row<VideoSampleFloat>(0), b.Row<VideoSampleFloat>(0), d.Row<VideoSampleFloat>(0), 3, 2,
                                      false, a.stride() / 16, b.stride() / 16, d.stride() / 16));
    EXPECT_TRUE(FrameMatches(d, Whole(d), [&](int x, int y, int c) {
        // The dodge ran on the frame the screen call had just filled and does not touch alpha, so
        // channel 3 still holds the screen result. The order of the two calls matters for this
        // check.
        return c == 3 ? ScreenValue(true, a.Get(x, y, 3), b.Get(x, y, 3)) : DodgeValue(true, a.Get(x, y, c), b.Get(x, y, c));
    }));
    EXPECT_TRUE(d.SentinelsIntact());
}

// ---- cosine and glow ----------------------------------------------------------------

int CosineTable(int i)
{
    // Index 0..255 becomes an angle from 0 to just under pi; the factor is very nearly 1/255. The
    // product is rounded in float first, and the rest is done in double.
    const double x = static_cast<double>(static_cast<float>(i) * 3.1415f) * 0.003921568859368563;
    // The cast truncates towards zero, so the added 0.5 does not round negative values to nearest.
    // At 255 the cosine is about -1, and -63.5 becomes -63, giving 127 and not 128.
    return 64 - static_cast<int>(std::cos(x) * 64.0 + 0.5);
}

// A half sine wave raised by 64: 64 at index 0, a peak of 128 near the middle and back to 64 at
// 255. Two entries therefore add up to between 128 and 256.
int GlowTable(int i)
{
    const double x = static_cast<double>(static_cast<float>(i) * 3.1415f) * 0.003921568859368563;
    return static_cast<int>(std::sin(x) * 64.0 + 0.5) + 64;
}

TEST(TableBlends, CosineAndGlowOnBytesZeroToTwo)
{
    EXPECT_EQ(CosineTable(0), 0);
    EXPECT_EQ(CosineTable(255), 127);
    EXPECT_EQ(GlowTable(0), 64);
    EXPECT_EQ(GlowTable(128), 128);
    struct Case {
        const char* name;
        BlendOp op;
        int (*table)(int);
    };
    const Case cases[] = {
        {"cosine", [](CFrame* a, CFrame* b, CFrame* d, bool m) { return CCosineBlend().Process(a, b, d, m); }, CosineTable},
        {"glow", [](CFrame* a, CFrame* b, CFrame* d, bool m) { return CGlowBlend().Process(a, b, d, m); }, GlowTable},
    };
    for (auto const& c : cases)
        for (int format : {0, 1})
            for (bool mono : {false, true}) {
                // The extra column of d lies outside the common area and must come through
                // unchanged.
                TestFrame a(5, 3, format), b(5, 3, format), d(6, 3, format);
                a.FillRandom(48);
                b.FillRandom(49);
                d.FillRandom(50);
                const auto before = d.Snapshot();
                ASSERT_TRUE(c.op(a, b, d, mono));
                const Rect common{0, 0, 5, 3};
                EXPECT_TRUE(FrameMatches(d, common, [&](int x, int y, int ch) {
                    // Byte 3 is the one left out even in format 1, where alpha is byte 0. In that
                    // layout alpha goes through the table and the last colour stays as it was.
                    if (ch == 3)
                        return TestFrame::Value(before, d, x, y, 3);  // whatever the format
                    // Monochrome reads byte 2 in both formats, so this is a fixed position and not
                    // RedOf(format).
                    const int from = mono ? 2 : ch;
                    // The limit matters for glow, whose sum can reach 256. Two cosine entries make
                    // at most 127 + 127 = 254.
                    return static_cast<double>(std::min(255, c.table(static_cast<int>(a.Get(x, y, from)))
                                                                 + c.table(static_cast<int>(b.Get(x, y, from)))));
                })) << c.name << " " << format << (mono ? " monochrome" : "");
                EXPECT_TRUE(d.UnchangedOutside(before, common));
            }
    // Black and white pixels.
    TestFrame black(1, 1, 0), white(1, 1, 0), out(1, 1, 0);
    black.Fill([](int, int, int) { return 0; });
    white.Fill([](int, int, int) { return 255; });
    ASSERT_TRUE(CCosineBlend().Process(black, black, out, false));
    EXPECT_EQ(out.Get(0, 0, 0), 0);
    ASSERT_TRUE(CCosineBlend().Process(white, white, out, false));
    EXPECT_EQ(out.Get(0, 0, 0), 254);
    ASSERT_TRUE(CGlowBlend().Process(black, black, out, false));
    EXPECT_EQ(out.Get(0, 0, 0), 128);
}

// The odd frame takes each position in turn: second source, first source and destination.
TEST(TableBlends, FramesOfOtherDepthsAreRefused)
{
    // Every frame is read as four bytes per pixel: one-channel and float
    // frames would be read past their rows.
    for (int format : {3, 6, 7}) {
        TestFrame a(3, 2, 0), odd(3, 2, format), d(3, 2, 0);
        EXPECT_FALSE(CCosineBlend().Process(a, odd, d, false)) << format;
        EXPECT_FALSE(CGlowBlend().Process(odd, a, d, false)) << format;
        EXPECT_FALSE(CGlowBlend().Process(a, a, odd, false)) << format;
        EXPECT_TRUE(odd.SentinelsIntact());
    }
}

// ---- CBlendChannel ----------------------------------------------------------------------

TEST(CBlendChannel, PaintsTheColourThroughTheMask)
{
    const unsigned colour = 0x40C08020u;  // red 0x20, green 0x80, blue 0xC0 (alpha unused)
    for (int format : {0, 1, 3, 4})
        for (bool flip : {false, true}) {
            const bool isFloat = format >= 3;
            // The mask has to match the image's depth: format 7 for float images, 6 for bytes. It
            // is smaller than the image and is placed at (2, 1), so a border remains on every side
            // to catch stray writes.
            TestFrame mask(3, 2, isFloat ? 7 : 6), src(6, 5, format), dst(6, 5, format);
            mask.FillRandom(51);
            mask.Set(0, 0, 0, 0.0);
            mask.Set(1, 0, 0, isFloat ? 1.0 : 255.0);
            if (isFloat)
                mask.Set(2, 1, 0, 1.5);  // limited to 1
            src.FillRandom(52);
            dst.FillRandom(53);
            const auto before = dst.Snapshot();
            EXPECT_TRUE(CBlendChannel().Process(mask, 2, 1, src, dst, colour, flip));
            const Rect region{2, 1, 3, 2};
            EXPECT_TRUE(FrameMatches(dst, region, [&](int x, int y, int c) {
                // Region row y reads mask row y - 1. When flipped, the two rows swap: y = 1 reads
                // mask row 1 and y = 2 reads row 0.
                const int my = flip ? 1 - (y - 1) : y - 1;
                const double m = mask.Get(x - 2, my, 0);
                const double sa = src.Get(x, y, AlphaOf(format));
                if (isFloat) {
                    // The mask value is limited to 0..1 before use, so the planted 1.5 acts as
                    // full cover.
                    const float k = std::min(1.0f, std::max(0.0f, static_cast<float>(m)));
                    if (c == AlphaOf(format))
                        return static_cast<double>(std::min(1.0f, k + static_cast<float>(sa)));
                    // Red must be tested first. Index 2 is red in format 3 but green in format 4,
                    // and index 1 is the reverse; once red is ruled out, whichever of 1 and 2
                    // remains is green.
                    const int byte = c == RedOf(format) ? 0x20 : (c == 1 || c == 2) ? 0x80 : 0xC0;
                    const float col = static_cast<float>(byte / 255.0);
                    // The source is multiplied by its own alpha as well as by the uncovered share,
                    // while the painted colour is weighted by the mask alone.
                    const float v = (col * k + (1.0f - k) * static_cast<float>(src.Get(x, y, c)) * static_cast<float>(sa));
                    return static_cast<double>(std::min(1.0f, std::max(0.0f, v)));
                }
                // Both divisions truncate, the inner one first. With colour 192, mask 100, source
                // 200 and alpha 128: 155 * 200 * 128 / 255 = 15560, plus 19200 is 34760, and over
                // 255 that gives 136. The largest product, 255 cubed, fits in an int.
                const int k = static_cast<int>(m), a = static_cast<int>(sa);
                if (c == AlphaOf(format))
                    return static_cast<double>(std::min(255, k + a));
                const int col = c == RedOf(format) ? 0x20 : (c == 1 || c == 2) ? 0x80 : 0xC0;
                return static_cast<double>(
                    std::min(255, (col * k + ((255 - k) * static_cast<int>(src.Get(x, y, c)) * a) / 255) / 255));
            }, 1e-6)) << format << (flip ? " flipped" : "");
            EXPECT_TRUE(dst.UnchangedOutside(before, region));
        }
}

TEST(CBlendChannel, EdgeValuesOfTheMask)
{
    // Two pixels show both ends. With mask 0 the source becomes 200 * 128 / 255 = 100. With mask
    // 255 its share is zero, so the colour arrives exact, and alpha would be 383 before the limit.
    TestFrame mask(2, 1, 6), src(2, 1, 0), dst(2, 1, 0);
    mask.Set(0, 0, 0, 0);
    mask.Set(1, 0, 0, 255);
    src.Fill([](int, int, int c) { return c == 3 ? 128 : 200; });
    ASSERT_TRUE(CBlendChannel().Process(mask, 0, 0, src, dst, 0xFF102030u, false));
    // Mask 0: the source colour times its alpha, alpha kept.
    EXPECT_EQ(dst.Get(0, 0, 0), 200 * 128 / 255);
    EXPECT_EQ(dst.Get(0, 0, 3), 128);
    // Full mask: the colour (red in the low byte), alpha limited to 255.
    EXPECT_EQ(dst.Get(1, 0, 2), 0x30);
    EXPECT_EQ(dst.Get(1, 0, 1), 0x20);
    EXPECT_EQ(dst.Get(1, 0, 0), 0x10);
    EXPECT_EQ(dst.Get(1, 0, 3), 255);
}

TEST(CBlendChannel, UnpairedLayoutsAndRegionsPastTheImageWriteNothingOutside)
{
    TestFrame byteMask(3, 3, 6), floatMask(3, 3, 7), wrongMask(3, 3, 0), bytes(4, 4, 0), floats(4, 4, 3), grey(4, 4, 6);
    byteMask.FillRandom(54);
    floatMask.FillRandom(55);
    const auto bytesBefore = bytes.Snapshot();
    const auto floatsBefore = floats.Snapshot();
    // Always true; nothing written when mask and image do not pair.
    EXPECT_TRUE(CBlendChannel().Process(wrongMask, 0, 0, bytes, bytes, 0u, false));
    EXPECT_TRUE(CBlendChannel().Process(byteMask, 0, 0, grey, grey, 0u, false));
    EXPECT_TRUE(CBlendChannel().Process(floatMask, 0, 0, bytes, bytes, 0u, false));
    EXPECT_TRUE(CBlendChannel().Process(byteMask, 0, 0, floats, floats, 0u, false));
    EXPECT_TRUE(bytes.UnchangedOutside(bytesBefore, Rect{}));
    EXPECT_TRUE(floats.UnchangedOutside(floatsBefore, Rect{}));
    // A region that reaches past the image is cut to it.
    const int places[][2] = {{3, 3}, {-2, -2}, {2, -1}, {100, 0}};
    for (auto const& p : places) {
        TestFrame src(4, 4, 0), dst(4, 4, 0);
        src.FillRandom(56);
        const auto before = dst.Snapshot();
        EXPECT_TRUE(CBlendChannel().Process(byteMask, p[0], p[1], src, dst, 0xFFFFFFFFu, true));
        const int x0 = std::max(0, p[0]), y0 = std::max(0, p[1]);
        // The outer max turns a negative extent into an empty rectangle: for x = 100 the width
        // would be 4 - 100 = -96.
        const Rect inside{x0, y0, std::max(0, std::min(4, p[0] + 3) - x0), std::max(0, std::min(4, p[1] + 3) - y0)};
        EXPECT_TRUE(dst.UnchangedOutside(before, inside)) << p[0] << "," << p[1];
    }
}

// ---- CBlends and its modes ---------------------------------------------------------

TEST(BlendModes, ValuesOfEveryModeFunction)
{
    struct Case {
        int (*bytes)(int, int);
        float (*floats)(float, float);
        int a, b, expectBytes;
        float fa, fb, expectFloats;
    };
    // Byte modes scale by 256, not 255, so they can miss the ends of the range that the float
    // versions hit. The pop rows fit 2a + b less full scale: 200 + 100 - 256 = 44, and 0.8 + 0.5 -
    // 1 = 0.3. The burn row is 255 - 55 * 256 / 128 = 145, with b = 0 answered separately as 0.
    // Negation folds back past full scale: 200 + 100 overshoots 255 by 45, giving 210.
    const Case cases[] = {
        {ModePop8u, ModePop32f, 200, 250, 255, 0.8f, 0.5f, 1.0f},
        {ModePop8u, ModePop32f, 50, 100, 0, 0.1f, 0.3f, 0.0f},
        {ModePop8u, ModePop32f, 100, 100, 44, 0.4f, 0.5f, 0.3f},
        {ModeScreen8u, ModeScreen32f, 128, 128, 192, 0.5f, 0.5f, 0.75f},
        {ModeScreen8u, ModeScreen32f, 0, 0, 1, 0.0f, 0.0f, 0.0f},  // (255 * 255) >> 8 is 254
        {ModeMultiply8u, ModeMultiply32f, 255, 255, 254, 1.0f, 1.0f, 1.0f},
        {ModeMultiply8u, ModeMultiply32f, 128, 64, 32, 0.5f, 0.25f, 0.125f},
        {ModeLighten8u, ModeLighten32f, 10, 20, 20, 0.1f, 0.2f, 0.2f},
        {ModeDarken8u, ModeDarken32f, 10, 20, 10, 0.1f, 0.2f, 0.1f},
        {ModeColorDodge8u, ModeColorDodge32f, 100, 255, 255, 0.4f, 1.0f, 1.0f},
        {ModeColorDodge8u, ModeColorDodge32f, 100, 100, 165, 0.25f, 0.5f, 0.5f},
        {ModeColorDodge8u, ModeColorDodge32f, 200, 200, 255, 0.8f, 0.8f, 1.0f},
        {ModeColorBurn8u, ModeColorBurn32f, 100, 0, 0, 0.4f, 0.0f, 0.0f},
        {ModeColorBurn8u, ModeColorBurn32f, 200, 128, 145, 0.75f, 0.5f, 0.5f},
        {ModeColorBurn8u, ModeColorBurn32f, 10, 20, 0, 0.1f, 0.2f, 0.0f},
        {ModeNegation8u, ModeNegation32f, 100, 100, 200, 0.25f, 0.5f, 0.75f},
        {ModeNegation8u, ModeNegation32f, 200, 100, 210, 0.75f, 0.5f, 0.75f},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(c.bytes(c.a, c.b), c.expectBytes) << c.a << ", " << c.b;
        EXPECT_FLOAT_EQ(c.floats(c.fa, c.fb), c.expectFloats) << c.fa << ", " << c.fb;
    }
}

TEST(CBlends, ModesOnTheColourChannelsOfEveryLayout)
{
    // The position in these arrays is the mode number passed to Process, so both lists must keep
    // the same order as the modes.
    int (*bytes[])(int, int) = {ModePop8u,     ModeScreen8u,     ModeMultiply8u,  ModeLighten8u,
                                ModeDarken8u,  ModeColorDodge8u, ModeColorBurn8u, ModeNegation8u};
    float (*floats[])(float, float) = {ModePop32f,    ModeScreen32f,     ModeMultiply32f,  ModeLighten32f,
                                       ModeDarken32f, ModeColorDodge32f, ModeColorBurn32f, ModeNegation32f};
    for (int format : {0, 1, 3, 4})
        for (int mode = 0; mode < 8; ++mode) {
            // src2 smaller than src1: the common size, not src1's, is blended.
            TestFrame a(6, 4, format), b(4, 3, format), d(6, 4, format);
            a.FillRandom(57);
            b.FillRandom(58);
            d.FillRandom(59);
            const auto before = d.Snapshot();
            ASSERT_TRUE(CBlends().Process(a, b, d, mode));
            const Rect common{0, 0, 4, 3};
            EXPECT_TRUE(FrameMatches(d, common, [&](int x, int y, int c) {
                if (c == AlphaOf(format))
                    return TestFrame::Value(before, d, x, y, c);
                return a.isFloat() ? static_cast<double>(floats[mode](static_cast<float>(a.Get(x, y, c)),
                                                                      static_cast<float>(b.Get(x, y, c))))
                                   : static_cast<double>(bytes[mode](static_cast<int>(a.Get(x, y, c)),
                                                                     static_cast<int>(b.Get(x, y, c))));
            })) << "format " << format << " mode " << mode;
            EXPECT_TRUE(d.UnchangedOutside(before, common));
            EXPECT_TRUE(b.SentinelsIntact());
        }
}

// Mode 8 needs no destination: it writes into the second source, which is why the old values come
// from a snapshot. Bytes 1 to 3 of b must not change, and float frames are refused.
TEST(CBlends, ModeEightMixesByteZeroOfTheSecondSource)
{
    TestFrame a(5, 3, 0), b(4, 3, 0);
    a.FillRandom(60);
    b.FillRandom(61);
    const auto before = b.Snapshot();
    ASSERT_TRUE(CBlends().Process(a, b, nullptr, 8));
    EXPECT_TRUE(FrameMatches(b, Whole(b), [&](int x, int y, int c) {
        const double old = TestFrame::Value(before, b, x, y, c);
        if (c != 0)
            return old;
        // The weight is byte 3 of the first pixel in the row, and it applies to the entire row.
        // With weight 128, a 200 over an old 100 gives (25600 + 12700) >> 8 = 149. The shift
        // divides by 256 although the weights add up to 255, so results can fall slightly short.
        const int e = static_cast<int>(a.Get(0, y, 3));
        return static_cast<double>((static_cast<int>(a.Get(x, y, 0)) * e + static_cast<int>(old) * (255 - e)) >> 8);
    }));
    EXPECT_TRUE(b.SentinelsIntact());
    TestFrame f(4, 3, 3);
    EXPECT_FALSE(CBlends().Process(f, f, nullptr, 8));
}

// Valid modes run from 0 to 8, so the values just outside both ends are tried. Mode 2 serves for
// the layout check, where the four-channel layouts 0, 1, 3 and 4 are the accepted ones.
TEST(CBlends, UnknownModesAndLayoutsAreRefused)
{
    TestFrame a(2, 2, 0), d(2, 2, 0);
    const auto before = d.Snapshot();
    EXPECT_FALSE(CBlends().Process(a, a, d, 9));
    EXPECT_FALSE(CBlends().Process(a, a, d, -1));
    EXPECT_TRUE(d.UnchangedOutside(before, Rect{}));
    EXPECT_TRUE(rbtest::RefusesLayouts([](CFrame* s, CFrame* t) { return CBlends().Process(s, s, t, 2); }, {0, 1, 3, 4}));
    // Two white pixels multiplied: 65025 >> 8.
    TestFrame w(1, 1, 0), out(1, 1, 0);
    w.Fill([](int, int, int) { return 255; });
    ASSERT_TRUE(CBlends().Process(w, w, out, 2));
    EXPECT_EQ(out.Get(0, 0, 0), 254);
}

}  // namespace
