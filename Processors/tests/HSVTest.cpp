/*
 * Checks the conversions between colour and HSVA, the saturation change and the tinted monochrome,
 * for bytes and floats with alpha last or first. Helper functions compute the expected value of
 * one channel of one pixel from reference formulas, and the tests hand them to FrameMatches as
 * lambdas. Conversions are also chained, run in place and repeated with plain kernels forced, to
 * show that the different routes agree. As in the helpers, an HSVA frame holds H, S, V, A in that
 * memory order whatever its layout, while colour frames follow their format.
 */
#include "Processors/HSV.h"
#include "Processors/Saturation.h"
#include "Processors/tests/FrameFixtures.h"
#include "Processors/tests/HsvReference.h"
#include "Processors/tests/PlainKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

using Processors::CHSVToRGB;
using Processors::CMonoChrome;
using Processors::CRGBToHSV;
using Processors::CSaturation;
using rbtest::FrameMatches;
using rbtest::Rect;
using rbtest::TestFrame;
using rbtest::Whole;

// Alpha-first layouts are the exact reverse of the others: alpha 0, red 1, green 2, blue 3.
// ColourIndex is therefore its own inverse, since 3 - (3 - i) = i, and serves both to find a
// colour in memory and to tell which colour a memory index holds.
bool AlphaFirst(int format) { return format == 1 || format == 4; }

// Memory index of colour i (0 = blue member, 1 = green, 2 = red) and of alpha.
int ColourIndex(int format, int i) { return AlphaFirst(format) ? 3 - i : i; }
int AlphaOf(int format) { return AlphaFirst(format) ? 0 : 3; }

// HSVA of pixel (x, y) of a frame in any layout, in BGRA member order
// (H, S, V, A in memory), by the model's formula.
double HsvaReference(TestFrame const& f, int x, int y, int c)
{
    // Here c counts in HSVA order, so 3 means alpha even where the source keeps its alpha at index
    // 0.
    if (c == 3)
        return f.Get(x, y, AlphaOf(f.format()));
    if (f.isFloat()) {
        float hsv[3];
        rbtest::ReferenceHsv(static_cast<float>(f.Get(x, y, ColourIndex(f.format(), 0))),
                             static_cast<float>(f.Get(x, y, ColourIndex(f.format(), 1))),
                             static_cast<float>(f.Get(x, y, ColourIndex(f.format(), 2))), hsv[0], hsv[1], hsv[2]);
        return hsv[c];
    }
    // Bytes have a reference of their own because every stage truncates to whole levels; rounding
    // the float result afterwards could differ by one.
    const int in[3] = {static_cast<int>(f.Get(x, y, ColourIndex(f.format(), 0))),
                       static_cast<int>(f.Get(x, y, ColourIndex(f.format(), 1))),
                       static_cast<int>(f.Get(x, y, ColourIndex(f.format(), 2)))};
    int out[3];
    rbtest::ReferenceHsvBytes(in, out);
    return out[c];
}

// Colour of an HSVA pixel (BGRA member order in memory), written in the
// layout of `format`.
double RgbaReference(TestFrame const& hsv, int format, int x, int y, int c)
{
    // Here c is the memory index in the output layout, whereas the HSVA frame is read at fixed
    // indices. For format 1, c = 0 reads alpha from index 3, and c = 1 gives i = 2, red.
    if (c == AlphaOf(format))
        return hsv.Get(x, y, 3);
    const int i = ColourIndex(format, c);
    if (hsv.isFloat()) {
        float p[3];
        rbtest::ReferenceRgb(static_cast<float>(hsv.Get(x, y, 0)), static_cast<float>(hsv.Get(x, y, 1)),
                             static_cast<float>(hsv.Get(x, y, 2)), p[0], p[1], p[2]);
        return p[i];
    }
    const int in[3] = {static_cast<int>(hsv.Get(x, y, 0)), static_cast<int>(hsv.Get(x, y, 1)),
                       static_cast<int>(hsv.Get(x, y, 2))};
    int out[3];
    rbtest::ReferenceRgbBytes(in, out);
    return out[i];
}

// Some pixels grey, some with a channel at 0 or at full scale.
void FillColours(TestFrame& f, unsigned seed)
{
    f.FillRandom(seed);
    const double full = f.isFloat() ? 1.0 : 255.0;
    // Every third pixel of row 0 takes one value for its four channels, alpha included. The value
    // comes from row 1, or from row 0 itself in a frame one row high, where the modulo keeps the
    // index valid.
    for (int x = 0; x < f.width(); x += 3)
        for (int c = 0; c < 4; ++c)
            f.Set(x, 0, c, f.Get(x, 1 % f.height(), 0));
    // Columns 1 and 2 are skipped by the grey loop, so these settings do not undo it. The frame
    // must be at least three pixels wide.
    f.Set(1, 0, 1, full);
    f.Set(2, 0, 2, 0.0);
}

TEST(HSV, EdgeCasesOfTheModel)
{
    const VideoSample red{0, 0, 255, 255};
    // The result reuses the colour struct: blue holds the hue, green the saturation and red the
    // value. A hue of 240 degrees is stored as 240 / 360 * 255 = 170.
    const VideoSample hsv = CRGBToHSV::HSVAFromBGRA(red);
    EXPECT_EQ(hsv.blue, 170);  // h = 240 degrees: the blue member plays red
    EXPECT_EQ(hsv.green, 255);
    EXPECT_EQ(hsv.red, 255);
    EXPECT_EQ(hsv.alpha, 255);
    const VideoSample back = CHSVToRGB::BGRAFromHSVA(hsv);
    EXPECT_EQ(back.blue, 0);
    EXPECT_EQ(back.green, 0);
    EXPECT_EQ(back.red, 255);
    EXPECT_EQ(back.alpha, 255);

    // With equal channels there is no hue to compute; hue and saturation must come out as exactly
    // 0, not as the result of a division by zero.
    const VideoSampleFloat grey = CRGBToHSV::HSVAFromBGRA(VideoSampleFloat{0.5f, 0.5f, 0.5f, 1.0f});
    EXPECT_EQ(grey.blue, 0.0f);
    EXPECT_EQ(grey.green, 0.0f);
    EXPECT_EQ(grey.red, 0.5f);
    EXPECT_EQ(grey.alpha, 1.0f);

    // ARGB pixels are taken in BGRA member order too; the Swap forms keep the layout.
    const VideoSampleSwapped argb{200, 30, 60, 90};
    // The swapped struct lists alpha, red, green, blue, so {200, 30, 60, 90} is the same colour as
    // the BGRA sample {90, 60, 30, 200} and must give the same four bytes.
    const VideoSample viaArgb = CRGBToHSV::HSVAFromARGB(argb);
    const VideoSample viaBgra = CRGBToHSV::HSVAFromBGRA(VideoSample{90, 60, 30, 200});
    EXPECT_EQ(std::memcmp(&viaArgb, &viaBgra, 4), 0);
    // The Swap form returns the same H, S and V under the same member names, but stored in the
    // alpha-first order.
    const VideoSampleSwapped swapped = CRGBToHSV::HSVAFromARGBSwap(argb);
    EXPECT_EQ(swapped.blue, viaBgra.blue);
    EXPECT_EQ(swapped.red, viaBgra.red);
    EXPECT_EQ(swapped.alpha, 200);
    const VideoSampleSwapped again = CHSVToRGB::BGRAFromHSVASwap(viaBgra);
    const VideoSampleSwapped same = CHSVToRGB::ARGBFromHSVA(viaBgra);
    EXPECT_EQ(std::memcmp(&again, &same, 4), 0);

    // A hue outside every sector (NaN) gives black.
    const VideoSampleFloat nan = CHSVToRGB::BGRAFromHSVA(VideoSampleFloat{std::nanf(""), 0.5f, 0.5f, 1.0f});
    // Adding the channels also catches a NaN in one of them, because the sum would then be NaN and
    // compare unequal to 0.
    EXPECT_EQ(nan.blue + nan.green + nan.red, 0.0f);
}

TEST(HSV, FramesOfEveryLayoutToHSVAAndBack)
{
    for (int format : {0, 1, 3, 4}) {
        // The three sizes differ on purpose: conversions cover only the common 7 x 3 pixels, and
        // the spare column of hsv and spare row of rgb must keep their random fill.
        TestFrame src(7, 3, format), hsv(8, 3, format), rgb(7, 4, format);
        FillColours(src, 5);
        hsv.FillRandom(6);
        rgb.FillRandom(7);
        const auto hsvBefore = hsv.Snapshot();
        const auto rgbBefore = rgb.Snapshot();
        const Rect common{0, 0, 7, 3};
        ASSERT_TRUE(CRGBToHSV().Process(src, hsv)) << format;
        EXPECT_TRUE(FrameMatches(hsv, common, [&](int x, int y, int c) { return HsvaReference(src, x, y, c); })) << format;
        EXPECT_TRUE(hsv.UnchangedOutside(hsvBefore, common)) << format;
        ASSERT_TRUE(CHSVToRGB().Process(hsv, rgb)) << format;
        // The reference starts from the HSVA frame just produced and not from src, so what the
        // first conversion lost in truncation does not count against the second.
        EXPECT_TRUE(FrameMatches(rgb, common, [&](int x, int y, int c) { return RgbaReference(hsv, format, x, y, c); }))
            << format;
        EXPECT_TRUE(rgb.UnchangedOutside(rgbBefore, common)) << format;
    }
}

TEST(HSV, InPlaceAndThePrimitivePathAgreeWithTheOwnLoops)
{
    // Format 0 goes through the primitives, format 1 through the own loops:
    // the same colours give the same HSVA bytes.
    TestFrame bgra(9, 2, 0), argb(9, 2, 1);
    FillColours(bgra, 8);
    // Reversing the channel index stores the same colours alpha first.
    argb.Fill([&](int x, int y, int c) { return bgra.Get(x, y, 3 - c); });
    const auto original = bgra.Snapshot();
    ASSERT_TRUE(CRGBToHSV().Process(bgra, bgra));
    ASSERT_TRUE(CRGBToHSV().Process(argb, argb));
    // No reversal is needed here, because both frames now hold H, S, V, A at the same memory
    // indices.
    EXPECT_TRUE(rbtest::FramesNear(argb, bgra, Whole(bgra)));
    ASSERT_TRUE(CHSVToRGB().Process(bgra, bgra));
    // The HSVA in bgra has just been overwritten in place, but argb still holds the same values
    // and serves as the input of the reference. Alpha is checked against the snapshot taken before
    // the first conversion.
    EXPECT_TRUE(FrameMatches(bgra, Whole(bgra), [&](int x, int y, int c) {
        return c == 3 ? TestFrame::Value(original, bgra, x, y, 3) : RgbaReference(argb, 0, x, y, c);
    }));
    EXPECT_TRUE(bgra.SentinelsIntact());
}

TEST(HSV, RowKernelsStepInPixels)
{
    // Row spans of whole pixels, which steps in pixels can express.
    TestFrame src(4, 3, 4, -1, 16), hsv(4, 3, 3, -1, 32), back(4, 3, 4, -1, 48);
    src.FillRandom(9);
    // The row pointers fix the layouts: alpha-first floats in, HSVA in the alpha-last struct, and
    // alpha-first floats out again.
    auto* s = src.Row<VideoSampleSwappedFloat>(0);
    auto* h = hsv.Row<VideoSampleFloat>(0);
    auto* b = back.Row<VideoSampleSwappedFloat>(0);
    // The steps count pixels, so the byte stride is divided by 16, the size of four floats. A
    // stride that is not a multiple of 16 would be cut short and later rows would start in the
    // wrong place.
    ASSERT_TRUE(CRGBToHSV().Process(s, h, 4, 3, src.stride() / 16, hsv.stride() / 16));
    EXPECT_TRUE(FrameMatches(hsv, Whole(hsv), [&](int x, int y, int c) { return HsvaReference(src, x, y, c); }));
    ASSERT_TRUE(CHSVToRGB().Process(h, b, 4, 3, hsv.stride() / 16, back.stride() / 16));
    EXPECT_TRUE(FrameMatches(back, Whole(back), [&](int x, int y, int c) { return RgbaReference(hsv, 4, x, y, c); }));
    EXPECT_TRUE(back.SentinelsIntact());
}

// The bytes lose at most: 1 from V, 1 from S and 6 * (max - min) / 255 from
// H (a 1/255 turn is 6/255 of a sector), plus the final truncation.
TEST(HSV, ByteRoundTripStaysWithinTheTruncationBound)
{
    int worst = 0;
    // Steps of 3 include both 0 and 255 and give 86 levels per channel, about 636,000 colours.
    for (int b = 0; b < 256; b += 3)
        for (int g = 0; g < 256; g += 3)
            for (int r = 0; r < 256; r += 3) {
                const VideoSample p{static_cast<unsigned char>(b), static_cast<unsigned char>(g),
                                    static_cast<unsigned char>(r), 77};
                const VideoSample q = CHSVToRGB::BGRAFromHSVA(CRGBToHSV::HSVAFromBGRA(p));
                const int spread = std::max({b, g, r}) - std::min({b, g, r});
                // Adding 254 before dividing rounds up. For a spread of 220, (1320 + 254) / 255 =
                // 6, so the bound is 8; a grey has spread 0 and may lose 2.
                const int bound = 2 + (6 * spread + 254) / 255;
                const int errors[3] = {std::abs(q.blue - b), std::abs(q.green - g), std::abs(q.red - r)};
                for (int e : errors) {
                    worst = std::max(worst, e);
                    ASSERT_LE(e, bound) << b << "," << g << "," << r;
                }
                ASSERT_EQ(q.alpha, 77);
            }
    // A lower limit on the largest error shows that the bound above is needed and that the loss is
    // real. If a more exact conversion brought the error under 6, this line would fail.
    EXPECT_GE(worst, 6);  // saturated colours do lose that much
    // One of them: (0, 220, 119) comes back as (0, 220, 113).
    const VideoSample q = CHSVToRGB::BGRAFromHSVA(CRGBToHSV::HSVAFromBGRA(VideoSample{0, 220, 119, 0}));
    // This colour is tested by itself because 220 and 119 are not multiples of 3, so the loops
    // above skip it. Its loss of 6 is within the bound of 8.
    EXPECT_EQ(q.red, 113);
}

TEST(HSV, FloatRoundTrip)
{
    TestFrame f(16, 16, 3);
    f.FillRandom(10);
    const auto original = f.Snapshot();
    ASSERT_TRUE(CRGBToHSV().Process(f, f));
    ASSERT_TRUE(CHSVToRGB().Process(f, f));
    // Floats are not cut to 255 levels, so the round trip is held to 1e-6 where the byte version
    // may lose several levels.
    EXPECT_TRUE(FrameMatches(f, Whole(f), [&](int x, int y, int c) { return TestFrame::Value(original, f, x, y, c); }, 1e-6));
}

TEST(HSV, OtherLayoutsAreRefused)
{
    // The list names the four layouts that are accepted; the helper checks the refusals for the
    // rest.
    EXPECT_TRUE(rbtest::RefusesLayouts([](CFrame* a, CFrame* d) { return CRGBToHSV().Process(a, d); }, {0, 1, 3, 4}));
    EXPECT_TRUE(rbtest::RefusesLayouts([](CFrame* a, CFrame* d) { return CHSVToRGB().Process(a, d); }, {0, 1, 3, 4}));
    TestFrame a(3, 2, 0), f(3, 2, 3);
    // Bytes to floats is refused although both layouts are accepted when source and destination
    // match.
    EXPECT_FALSE(CRGBToHSV().Process(a, f));
    EXPECT_FALSE(CHSVToRGB().Process(nullptr, f));
}

// Floats with NaN, infinities, negatives, values above 1 and ties between
// channels; bytes with 0, 255 and ties.
void FillEdgy(TestFrame& f, unsigned seed)
{
    f.FillRandom(seed);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double floats[] = {nan, INFINITY, -INFINITY, -0.25, 1.5, 0.0, 1.0, 0.5, 2.0 / 3.0};
    const double bytes[] = {0, 255, 128, 1, 254};
    int i = 0;
    for (int y = 0; y < f.height(); ++y)
        for (int x = 0; x < f.width(); ++x) {
            // One pixel in three along a row gets a special value. The channel moves with x + y,
            // so alpha is hit too. The counter advances only when a value is used, which walks
            // through the list in order instead of tying a value to a column.
            if ((x + y + static_cast<int>(seed)) % 3 == 0)
                f.Set(x, y, (x + y) % 4, f.isFloat() ? floats[i++ % 9] : bytes[i++ % 5]);
            // This comes after the special values so that it can copy one of them: a NaN or
            // infinity in channel 2 then becomes a tie with channel 1.
            if ((x + 2 * y) % 5 == 0)
                f.Set(x, y, 1, f.Get(x, y, 2));
        }
}

// Each path's frames: a source, its HSVA, that back to colour, and the
// source itself taken as HSVA values and converted in place.
struct HsvRun {
    TestFrame src, hsv, rgb;
    HsvRun(int width, int format) : src(width, 3, format), hsv(width, 3, format), rgb(width, 3, format) {}
    void Run(bool plain)
    {
        // The object lives until Run returns, so the three conversions below take the same path.
        rbtest::PlainKernels force(plain);
        // Seeding with the width gives the fast and the plain run of one size identical input;
        // without that the comparison would mean nothing.
        FillEdgy(src, static_cast<unsigned>(src.width()));
        ASSERT_TRUE(CRGBToHSV().Process(src, hsv));
        ASSERT_TRUE(CHSVToRGB().Process(hsv, rgb));
        // This must come last because it overwrites src, which the first conversion reads. Taking
        // raw fill values as HSVA feeds the kernel hues and saturations that a real conversion
        // would not produce, such as -0.25 or infinity. A failed ASSERT here leaves only Run, and
        // the calling test goes on.
        ASSERT_TRUE(CHSVToRGB().Process(src, src));
    }
};

TEST(HSV, VectorKernelsMatchTheirPlainTwins)
{
    // The widths include multiples of four and their neighbours, so pixels left over after full
    // groups are covered, as are rows of 1 and 3 pixels that are shorter than a group of four.
    for (int format : {0, 1, 3, 4})
        for (int width : {1, 3, 4, 5, 8, 9, 17}) {
            HsvRun fast(width, format), plain(width, format);
            fast.Run(false);
            plain.Run(true);
            const std::string where = "format " + std::to_string(format) + " width " + std::to_string(width);
            EXPECT_TRUE(rbtest::FramesNear(fast.hsv, plain.hsv, Whole(fast.hsv))) << where;
            EXPECT_TRUE(rbtest::FramesNear(fast.rgb, plain.rgb, Whole(fast.rgb))) << where;
            EXPECT_TRUE(rbtest::FramesNear(fast.src, plain.src, Whole(fast.src))) << where;
            // src is checked as well because Run converts it in place.
            for (TestFrame* f : {&fast.hsv, &fast.rgb, &fast.src})
                EXPECT_TRUE(f->SentinelsIntact()) << where;
        }
}

// ---- CSaturation --------------------------------------------------------------

// The saturation byte table or its float form.
double SaturationReference(TestFrame const& src, int x, int y, int c, float amount)
{
    const int format = src.format();
    if (c == AlphaOf(format))
        return src.Get(x, y, c);
    auto at = [&](int i) { return src.Get(x, y, ColourIndex(format, i)); };
    if (src.isFloat()) {
        float h, s, v, p[3];
        rbtest::ReferenceHsv(static_cast<float>(at(0)), static_cast<float>(at(1)), static_cast<float>(at(2)), h, s, v);
        // Negative amounts scale the saturation down, to 0 at -1; positive ones close part of the
        // gap to 1. From s = 0.4, an amount of -0.6 gives 0.16 and 0.35 gives 0.4 + 0.6 * 0.35 =
        // 0.61. A grey with s = 0 ends at the amount itself, so it does not stay grey.
        s = amount < 0.0f ? s * (amount + 1.0f) : s + (1.0f - s) * amount;
        rbtest::ReferenceRgb(h, s, v, p[0], p[1], p[2]);
        // ColourIndex is used in reverse here, turning the memory index c into a colour number.
        return p[ColourIndex(format, c)];
    }
    const int in[3] = {static_cast<int>(at(0)), static_cast<int>(at(1)), static_cast<int>(at(2))};
    int hsv[3], rgb[3];
    rbtest::ReferenceHsvBytes(in, hsv);
    const int i = hsv[1];
    // The change is rounded to the nearest level by adding 0.5. For i = 100 and an amount of 0.35,
    // 155 * 0.35 = 54.25 becomes 54 and the result is 154; i = 255 has no gap left and stays put.
    hsv[1] = amount < 0.0f ? static_cast<int>(i * (amount + 1.0f) + 0.5f) : i + static_cast<int>((255 - i) * amount + 0.5f);
    rbtest::ReferenceRgbBytes(hsv, rgb);
    return rgb[ColourIndex(format, c)];
}

TEST(CSaturation, EveryLayoutThroughTheSaturationOfHSV)
{
    for (int format : {0, 1, 3, 4})
        for (float amount : {-0.6f, 0.35f, 1.0f}) {
            TestFrame src(5, 3, format), dst(6, 4, format);
            FillColours(src, 11);
            dst.FillRandom(12);
            const auto before = dst.Snapshot();
            const Rect common{0, 0, 5, 3};
            ASSERT_TRUE(CSaturation().Process(src, dst, amount)) << format;
            EXPECT_TRUE(FrameMatches(dst, common, [&](int x, int y, int c) { return SaturationReference(src, x, y, c, amount); }))
                << format << " amount " << amount;
            // Only the common rectangle goes through HSV and back.
            EXPECT_TRUE(dst.UnchangedOutside(before, common)) << format;
        }
}

TEST(CSaturation, MinusOneIsGreyZeroCopiesAndAmountsAreLimited)
{
    TestFrame src(6, 2, 0), grey(6, 2, 0), copy(6, 2, 0), three(6, 2, 0), one(6, 2, 0);
    FillColours(src, 13);
    ASSERT_TRUE(CSaturation().Process(src, grey, -1.0f));
    // With the saturation at 0 the three colours all equal V, the largest channel. The final
    // product is truncated, so the reference repeats the same constant and the same order of float
    // multiplications.
    EXPECT_TRUE(FrameMatches(grey, Whole(grey), [&](int x, int y, int c) {
        if (c == 3)
            return src.Get(x, y, 3);
        const int v = static_cast<int>(std::max({src.Get(x, y, 0), src.Get(x, y, 1), src.Get(x, y, 2)}));
        return static_cast<double>(static_cast<int>(static_cast<unsigned char>(v) * 0.003921569f * 255.0f));
    }));
    // An amount of 0 has to return the source itself. SaturationReference is no use here: it would
    // still go through byte HSV and back, which loses up to several levels.
    ASSERT_TRUE(CSaturation().Process(src, copy, 0.0f));
    EXPECT_TRUE(rbtest::FramesNear(copy, src, Whole(src)));
    // Amounts above 1 are held at 1. Without the limit, i + (255 - i) * 3 would run past 255.
    ASSERT_TRUE(CSaturation().Process(src, three, 3.0f));
    ASSERT_TRUE(CSaturation().Process(src, one, 1.0f));
    EXPECT_TRUE(rbtest::FramesNear(three, one, Whole(one)));
}

TEST(CSaturation, SingleChannelAndBrokenFramesAreRefused)
{
    EXPECT_TRUE(rbtest::RefusesLayouts([](CFrame* a, CFrame* d) { return CSaturation().Process(a, d, 0.5f); }, {0, 1, 3, 4}));
    TestFrame a(3, 2, 0);
    EXPECT_FALSE(CSaturation().Process(a, nullptr, 0.5f));
}

// ---- CMonoChrome --------------------------------------------------------------

double MonoReference(TestFrame const& src, int x, int y, int c, unsigned colour)
{
    const int format = src.format();
    if (c == AlphaOf(format))
        return src.Get(x, y, c);
    const float k = 0.003921569f;
    // The colour is packed with red in the low byte: 0x80C040 is blue 128, green 192, red 64. The
    // array follows the blue, green, red numbering of ColourIndex.
    const float tint[3] = {static_cast<float>((colour >> 16) & 0xFF), static_cast<float>((colour >> 8) & 0xFF),
                           static_cast<float>(colour & 0xFF)};  // blue, green, red
    auto at = [&](int i) { return static_cast<float>(src.Get(x, y, ColourIndex(format, i))); };
    const int i = ColourIndex(format, c);
    if (src.isFloat()) {
        // Float channels may exceed 1, so the luma is limited before it scales the tint. The tint
        // is brought to the range 0 to 1 by k.
        const float l = std::min(1.0f, 0.298f * at(2) + 0.586f * at(1) + 0.113f * at(0));
        return tint[i] * k * l;
    }
    // Bytes are scaled by k first, so the luma cannot exceed the weights' sum of 0.997 and needs
    // no limit. The tint stays in 0 to 255 and the product is truncated.
    const float l = 0.298f * (at(2) * k) + 0.586f * (at(1) * k) + 0.113f * (at(0) * k);
    return static_cast<int>(tint[i] * l);
}

TEST(CMonoChrome, LumaTimesTheColourInEveryLayout)
{
    const unsigned colours[] = {0x0000FFu, 0x80C040u, 0xFFFFFFu};
    for (int format : {0, 1, 3, 4})
        for (unsigned colour : colours) {
            TestFrame src(5, 3, format), dst(5, 4, format);
            src.FillRandom(14);
            // With 2.0 in the colours the luma would be 1.994 and is limited to 1. Alpha is set to
            // 2.0 as well and must pass through unlimited.
            src.Set(0, 0, 0, src.isFloat() ? 2.0 : 255.0);  // float luma above 1 is limited
            src.Set(0, 0, 1, src.isFloat() ? 2.0 : 255.0);
            src.Set(0, 0, 2, src.isFloat() ? 2.0 : 255.0);
            src.Set(0, 0, 3, src.isFloat() ? 2.0 : 255.0);
            dst.FillRandom(15);
            const auto before = dst.Snapshot();
            const Rect common{0, 0, 5, 3};
            ASSERT_TRUE(CMonoChrome().Process(src, dst, colour));
            EXPECT_TRUE(FrameMatches(dst, common, [&](int x, int y, int c) { return MonoReference(src, x, y, c, colour); },
                                     src.isFloat() ? 1e-7 : 0.0))
                << format << " colour " << colour;
            EXPECT_TRUE(dst.UnchangedOutside(before, common));
        }
}

TEST(CMonoChrome, WhiteInRedIsJustBelowFullRed)
{
    TestFrame src(1, 1, 0), dst(1, 1, 0);
    // Alpha differs from the colours, so a tinted or overwritten alpha would show.
    src.Fill([](int, int, int c) { return c == 3 ? 128 : 255; });
    ASSERT_TRUE(CMonoChrome().Process(src, dst, 0x0000FFu));
    // 255 * 0.997 is about 254.2, which truncates to 254.
    EXPECT_EQ(dst.Get(0, 0, 2), 254);  // the weights add up to 0.997
    EXPECT_EQ(dst.Get(0, 0, 1), 0);
    EXPECT_EQ(dst.Get(0, 0, 0), 0);
    EXPECT_EQ(dst.Get(0, 0, 3), 128);  // the source's alpha
}

TEST(CMonoChrome, RowKernelsAndRefusedLayouts)
{
    TestFrame src(3, 2, 1), dst(3, 2, 1);
    src.FillRandom(16);
    // The steps are in pixels here too: the stride is divided by 4, the size of a byte pixel.
    ASSERT_TRUE(CMonoChrome().Process(src.Row<VideoSampleSwapped>(0), dst.Row<VideoSampleSwapped>(0), 3, 2, 0x405060u,
                                      src.stride() / 4, dst.stride() / 4));
    EXPECT_TRUE(FrameMatches(dst, Whole(dst), [&](int x, int y, int c) { return MonoReference(src, x, y, c, 0x405060u); }));
    EXPECT_TRUE(rbtest::RefusesLayouts([](CFrame* a, CFrame* d) { return CMonoChrome().Process(a, d, 0xFFu); }, {0, 1, 3, 4}));
}

}  // namespace
