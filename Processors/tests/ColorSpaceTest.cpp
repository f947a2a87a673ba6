/*
 * Runs the colour-space, depth, packing and grey converters on small frames and compares each
 * result with a formula recomputed here per pixel and channel. Formats are plain codes: 0 and 1
 * are byte frames with alpha last and alpha first, 3 and 4 are their float counterparts, 6 and 7
 * are single-channel byte and float. Destinations are usually filled and snapshotted before the
 * call, so that samples a converter must leave alone can be compared afterwards. Where the two
 * frames differ in size, only their common rectangle may change, and a refused conversion shrinks
 * that rectangle to nothing.
 */
#include "Processors/ColorSpace.h"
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

// 1/255 rounded to single precision. Expected floats are formed by a float multiplication with it,
// because dividing by 255.0 in double can differ in the last bits.
constexpr float kInv255 = 0.003921569f;

double ToByte(double x) { return x > 1.0 ? 255.0 : (x < 0.0 || std::isnan(x) ? 0.0 : static_cast<int>(static_cast<float>(x) * 255.0f + 0.5f)); }

// Tries all 49 ordered pairs of seven formats. Ten are accepted, six that mirror the channel order
// and four that only change the depth. The others, a format paired with itself included, must
// return false and leave the destination as it was.
TEST(CColorSpaceConverter, EveryFormatPair)
{
    const int formats[] = {0, 1, 3, 4, 6, 7, 8};
    for (int from : formats) {
        for (int to : formats) {
            TestFrame src(4, 3, from), dst(3, 3, to);
            src.FillRandom(1);
            // Inside the 3x3 common area these values run from -0.2 at (0, 0) channel 0 to 1.1 at
            // (2, 2) channel 3, so both saturating ends of the float-to-byte path are reached.
            if (src.isFloat())  // out-of-range floats and a NaN too
                src.Fill([&](int x, int y, int c) { return x == 3 && y == 0 ? std::numeric_limits<double>::quiet_NaN() : (x + 4 * y + c) * 0.1 - 0.2; });
            dst.FillRandom(2);
            const auto before = dst.Snapshot();
            // Alpha-last and alpha-first layouts are mirror images in memory, B G R A against A R
            // G B, so destination channel c comes from source channel 3 - c.
            const bool reversed = (from == 0 && to == 4) || (from == 4 && to == 0) || (from == 0 && to == 1) || (from == 1 && to == 0)
                                  || (from == 3 && to == 4) || (from == 4 && to == 3);
            const bool same = (from == 0 && to == 3) || (from == 1 && to == 4) || (from == 3 && to == 0) || (from == 4 && to == 1);
            const bool ok = Processors::CColorSpaceConverter().Process(src, dst);
            EXPECT_EQ(ok, reversed || same) << from << " -> " << to;
            // With an empty rectangle, UnchangedOutside covers the whole frame and FrameMatches
            // has nothing to compare, so the same two checks serve accepted and refused pairs.
            const Rect common{0, 0, ok ? 3 : 0, ok ? 3 : 0};
            EXPECT_TRUE(dst.UnchangedOutside(before, common)) << from << " -> " << to;
            EXPECT_TRUE(FrameMatches(dst, common, [&](int x, int y, int c) {
                const double v = src.Get(x, y, reversed ? 3 - c : c);
                // Between two frames of the same sample type the value is only moved. Floats below
                // 0 or above 1 therefore pass from format 3 to 4 unclamped; saturation belongs to
                // the step down to bytes.
                if (src.isFloat() == dst.isFloat())
                    return v;
                return dst.isFloat() ? static_cast<double>(static_cast<float>(v) * kInv255) : ToByte(v);
            })) << from << " -> " << to;
        }
    }
}

TEST(CColorSpaceConverter, KnownValues)
{
    TestFrame b(1, 1, 0), f(1, 1, 4);
    b.Fill([](int, int, int c) { const int v[4] = {10, 20, 30, 255}; return v[c]; });
    ASSERT_TRUE(Processors::CColorSpaceConverter().Process(b, f));
    // The bytes 10, 20, 30, 255 come out mirrored and scaled: 255/255 = 1, then 30/255 = 0.1176,
    // 20/255 = 0.0784 and 10/255 = 0.0392.
    const double argb[4] = {1.0, 0.11764706, 0.078431375, 0.039215688};
    EXPECT_TRUE(FrameMatches(f, Whole(f), [&](int, int, int c) { return argb[c]; }, 1e-7));

    TestFrame g(1, 1, 3), h(1, 1, 0);
    // One value for each branch of the byte conversion: 1.2 saturates to 255, 0.5 rounds up to
    // 128, -0.1 becomes 0 and 0.25 gives 64.
    g.Fill([](int, int, int c) { const double v[4] = {1.2, 0.5, -0.1, 0.25}; return v[c]; });
    ASSERT_TRUE(Processors::CColorSpaceConverter().Process(g, h));
    EXPECT_TRUE(FrameMatches(h, Whole(h), [](int, int, int c) { const int v[4] = {255, 128, 0, 64}; return v[c]; }));

    TestFrame same(1, 1, 0), other(1, 1, 0);
    EXPECT_FALSE(Processors::CColorSpaceConverter().Process(same, other));
    // The fourth constructor argument is the pixel size in bytes. Format 3 normally takes 16, so a
    // frame that declares 4 is refused although its format code would be accepted.
    TestFrame badDepth(1, 1, 3, 4);
    EXPECT_FALSE(Processors::CColorSpaceConverter().Process(b, badDepth));
}

TEST(CColorSpaceConverter, R4flOfWhiteAndRoundTrips)
{
    // In place, as the frame service uses it; alpha is never written.
    TestFrame white(2, 2, 4);
    white.Fill([](int, int, int) { return 1.0; });
    ASSERT_TRUE(Processors::CColorSpaceConverter().ARGB32ToAppleR4FL(white.ref(), white.ref()));
    // 0.85882354 is 219/255 and 0.5019608 is 128/255: white has full luma and no chroma, so both
    // chroma channels rest at their midpoint. The leading 1.0 is the alpha from the fill, which
    // the conversion skips.
    const double expected[4] = {1.0, 0.85882354, 0.5019608, 0.5019608};
    EXPECT_TRUE(FrameMatches(white, Whole(white), [&](int, int, int c) { return expected[c]; }, 1e-6));
    ASSERT_TRUE(Processors::CColorSpaceConverter().AppleR4FLToARGB32(white.ref(), white.ref()));
    EXPECT_TRUE(FrameMatches(white, Whole(white), [](int, int, int) { return 1.0; }, 1e-5));

    TestFrame colours(5, 4, 4), there(5, 4, 4), again(5, 4, 4);
    colours.FillRandom(3);
    // Both destinations get random contents of their own, so a conversion that copied the source's
    // alpha would show up as a change in channel 0.
    there.FillRandom(4);
    again.FillRandom(5);
    const auto thereBefore = there.Snapshot();
    const auto againBefore = again.Snapshot();
    ASSERT_TRUE(Processors::CColorSpaceConverter().ARGB32ToAppleR4FL(colours.ref(), there.ref()));
    EXPECT_TRUE(there.ChannelUnchanged(thereBefore, 0));
    ASSERT_TRUE(Processors::CColorSpaceConverter().AppleR4FLToARGB32(there.ref(), again.ref()));
    EXPECT_TRUE(again.ChannelUnchanged(againBefore, 0));
    // The inverse matrix is given to three decimals, so the round trip holds to about 1e-3.
    EXPECT_TRUE(FrameMatches(again, Whole(again), [&](int x, int y, int c) {
        // Alpha is expected from the old contents of `again`, not from `colours`, because neither
        // conversion carries it across.
        return c == 0 ? TestFrame::Value(againBefore, again, x, y, 0) : colours.Get(x, y, c);
    }, 2e-3));
    EXPECT_TRUE(again.SentinelsIntact());
    EXPECT_TRUE(there.SentinelsIntact());
}

TEST(CColorSpaceConverter, ColourStepsTouchOnlyTheThreeChannelsAfterAlpha)
{
    TestFrame src(3, 2, 4), dst(3, 2, 4);
    src.FillRandom(4);
    dst.FillRandom(5);
    const auto before = dst.Snapshot();
    // Three different factors, so that a constant applied to the wrong channel is noticed. Alpha
    // sits at channel 0, which is why channel c uses k[c - 1].
    const float k[3] = {2.0f, 3.0f, 4.0f};
    ASSERT_TRUE(Processors::CColorSpaceConverter().ProcessMulC32f(src.ref(), dst.ref(), k));
    EXPECT_TRUE(FrameMatches(dst, Whole(dst), [&](int x, int y, int c) {
        return c == 0 ? TestFrame::Value(before, dst, x, y, 0) : static_cast<double>(static_cast<float>(src.Get(x, y, c)) * k[c - 1]);
    }));
    EXPECT_TRUE(dst.SentinelsIntact());  // the last pixel's channels end at the row's last float
    // The addition runs in place on the output of the multiplication, and alpha must still equal
    // the snapshot taken before both steps.
    ASSERT_TRUE(Processors::CColorSpaceConverter().ProcessAddC32f(dst.ref(), dst.ref(), k));
    EXPECT_TRUE(dst.ChannelUnchanged(before, 0));
    TestFrame bgra(3, 2, 3);
    EXPECT_FALSE(Processors::CColorSpaceConverter().ProcessMulC32f(bgra.ref(), dst.ref(), k));
    // A frame of zero width counts as a failure here, whereas CRGB24ToRGB32 reports success for
    // one. Callers cannot treat the two results alike.
    TestFrame empty(0, 2, 4);
    EXPECT_FALSE(Processors::CColorSpaceConverter().ProcessAddC32f(empty.ref(), dst.ref(), k));
    // The 'r4fl' pair reports true even for frames its steps refuse, and writes nothing.
    const auto bgraBefore = bgra.Snapshot();
    EXPECT_TRUE(Processors::CColorSpaceConverter().ARGB32ToAppleR4FL(dst.ref(), bgra.ref()));
    EXPECT_TRUE(bgra.UnchangedOutside(bgraBefore, Rect{}));
}

TEST(CConvert8u32f, ScalesBetweenBytesAndUnitFloats)
{
    struct Case {
        int from, to;
        bool ok;
    };
    // Only the sample type may change: channel order and channel count must agree. That is why 0
    // -> 4 and 3 -> 1, which CColorSpaceConverter accepts when mirrored or not at all, fail here,
    // as does grey to colour with 6 -> 3.
    const Case cases[] = {{3, 0, true}, {4, 1, true}, {7, 6, true}, {0, 3, true}, {1, 4, true}, {6, 7, true},
                          {0, 4, false}, {3, 1, false}, {0, 0, false}, {8, 3, false}, {6, 3, false}};
    for (auto const& c : cases) {
        // The source is wider and the destination taller, so neither contains the other and the
        // conversion has to clip in both directions to 3x3.
        TestFrame src(4, 3, c.from), dst(3, 4, c.to);
        src.FillRandom(6);
        dst.FillRandom(7);
        const auto before = dst.Snapshot();
        const bool ok = Processors::CConvert8u32f().Process(src, dst);
        EXPECT_EQ(ok, c.ok) << c.from << " -> " << c.to;
        const Rect common{0, 0, ok ? 3 : 0, ok ? 3 : 0};
        EXPECT_TRUE(dst.UnchangedOutside(before, common));
        EXPECT_TRUE(FrameMatches(dst, common, [&](int x, int y, int ch) {
            const double v = src.Get(x, y, ch);
            return dst.isFloat() ? v / 255.0 : ToByte(v);
        }, 1e-7)) << c.from << " -> " << c.to;
    }
    // The ends of the scale are compared exactly. The 1e-7 tolerance used above would let
    // 0.99999994 pass for a full 255.
    TestFrame b(2, 1, 6), f(2, 1, 7);
    b.Fill([](int x, int, int) { return x ? 255 : 0; });
    ASSERT_TRUE(Processors::CConvert8u32f().Process(b, f));
    EXPECT_EQ(f.Get(0, 0, 0), 0.0);
    EXPECT_EQ(f.Get(1, 0, 0), 1.0);
    EXPECT_FALSE(Processors::CConvert8u32f().Process(nullptr, f.frame()));
}

TEST(CSwapFormat, ReversesInPlaceOrIntoAnotherFrame)
{
    TestFrame f(3, 2, 3), g(3, 2, 4);
    f.FillRandom(8);
    const auto before = f.Snapshot();
    ASSERT_TRUE(Processors::CSwapFormat().Process(f));
    EXPECT_TRUE(FrameMatches(f, Whole(f), [&](int x, int y, int c) { return TestFrame::Value(before, f, x, y, 3 - c); }));
    // `f` was already reversed in place, so writing it to `g` reverses it a second time. The
    // expected channel is therefore c of the original snapshot, not 3 - c.
    ASSERT_TRUE(Processors::CSwapFormat().Process(f, g));
    EXPECT_TRUE(FrameMatches(g, Whole(g), [&](int x, int y, int c) { return TestFrame::Value(before, f, x, y, c); }));
    TestFrame grey(3, 2, 6);
    EXPECT_FALSE(Processors::CSwapFormat().Process(grey));
}

TEST(CRGBPackers, ThreeBytePixelsToFourAndBack)
{
    TestFrame rgb(3, 2, 0, 3), rgba(4, 2, 0, 4), back(3, 3, 0, 3);
    // Gives every sample a distinct value, from 1 up to 63, so a wrong pixel step or channel
    // offset cannot match by chance.
    rgb.Fill([](int x, int y, int c) { return 1 + c + 10 * x + 40 * y; });
    ASSERT_TRUE(Processors::CRGB24ToRGB32().Process(rgb, rgba, 200));
    EXPECT_TRUE(FrameMatches(rgba, Rect{0, 0, 3, 2}, [&](int x, int y, int c) { return c == 3 ? 200 : rgb.Get(x, y, 2 - c); }));
    EXPECT_EQ(rgba.Get(0, 0, 0), 3);  // 1, 2, 3 -> 3, 2, 1, 200
    EXPECT_EQ(rgba.Get(0, 0, 2), 1);
    EXPECT_TRUE(rgba.SentinelsIntact());
    // Unpacking mirrors the three colour bytes again and drops the fourth, which restores the
    // original order.
    ASSERT_TRUE(Processors::CRGB32ToRGB24().Process(rgba, back));
    EXPECT_TRUE(FrameMatches(back, Rect{0, 0, 3, 2}, [&](int x, int y, int c) { return rgb.Get(x, y, c); }));
    EXPECT_TRUE(back.SentinelsIntact());

    // Depths are checked: a three-byte frame is not a four-byte one.
    TestFrame wrong(3, 2, 0, 4);
    EXPECT_FALSE(Processors::CRGB24ToRGB32().Process(wrong, rgba, 1));
    EXPECT_FALSE(Processors::CRGB32ToRGB24().Process(rgba, wrong));
    EXPECT_FALSE(Processors::CRGB24ToRGB32().Process(nullptr, rgba.frame(), 1));
    TestFrame empty(0, 2, 0, 3);
    EXPECT_TRUE(Processors::CRGB24ToRGB32().Process(empty, rgba, 1));
}

TEST(CRGBToGray, WeightsByLayoutAndGreyPlanesOfTheRightKind)
{
    struct Case {
        int format, depth, dstFormat, dstDepth;
        bool ok;
    };
    // The first row is accepted and the second refused. Byte colour needs a byte grey plane (6)
    // and float colour a float one (7); the sample type is not converted on the way.
    const Case cases[] = {
        {0, 4, 6, 1, true},  {1, 4, 6, 1, true},  {3, 16, 7, 4, true}, {4, 16, 7, 4, true}, {0, 3, 6, 1, true},
        {0, 4, 0, 4, false}, {8, 4, 6, 1, false}, {0, 4, 7, 4, false}, {3, 16, 6, 1, false}, {6, 1, 6, 1, false},
    };
    for (auto const& c : cases) {
        TestFrame src(4, 3, c.format, c.depth), dst(3, 3, c.dstFormat, c.dstDepth);
        src.FillRandom(9);
        dst.FillRandom(10);
        const auto before = dst.Snapshot();
        const bool ok = Processors::CRGBToGray().Process(src.ref(), dst.ref(), nullptr);
        EXPECT_EQ(ok, c.ok) << c.format << "/" << c.depth << " -> " << c.dstFormat << "/" << c.dstDepth;
        const Rect common{0, 0, ok ? 3 : 0, ok ? 3 : 0};
        EXPECT_TRUE(dst.UnchangedOutside(before, common));
        EXPECT_TRUE(FrameMatches(dst, common, [&](int x, int y, int) {
            double r, g, b;
            // Three-byte pixels are read as R, G, B from byte 0 even though their format code is
            // 0. Alpha-first pixels hold the same order from channel 1, and alpha-last ones hold
            // it backwards.
            if (c.depth == 3 || c.format == 1 || c.format == 4) {
                const int o = c.depth == 3 ? 0 : 1;
                r = src.Get(x, y, o); g = src.Get(x, y, o + 1); b = src.Get(x, y, o + 2);
            } else {
                b = src.Get(x, y, 0); g = src.Get(x, y, 1); r = src.Get(x, y, 2);
            }
            // The weights add up to 1, so white stays at 255 and no saturation is needed. Pure red
            // gives 0.299 * 255 = 76.2, which becomes 76; the tolerance of one level leaves room
            // for another rounding.
            const double v = 0.299 * r + 0.587 * g + 0.114 * b;
            return dst.isFloat() ? v : std::floor(v + 0.5);
        }, dst.isFloat() ? 1e-6 : 1.0));
    }
}

TEST(CGrayToRGB, GreyInTheColourChannelsAndOpaqueAlpha)
{
    for (int format : {0, 1}) {
        TestFrame grey(3, 2, 6), rgba(3, 2, format);
        grey.FillRandom(11);
        ASSERT_TRUE(Processors::CGrayToRGB().Process(grey.ref(), rgba.ref()));
        const int alpha = format == 0 ? 3 : 0;
        EXPECT_TRUE(FrameMatches(rgba, Whole(rgba), [&](int x, int y, int c) { return c == alpha ? 255 : grey.Get(x, y, 0); }));
    }
    TestFrame greyF(3, 2, 7), rgbaF(3, 2, 3);
    greyF.FillRandom(12);
    ASSERT_TRUE(Processors::CGrayToRGB().Process(greyF.ref(), rgbaF.ref()));
    EXPECT_TRUE(FrameMatches(rgbaF, Whole(rgbaF), [&](int x, int y, int c) { return c == 3 ? 1.0 : greyF.Get(x, y, 0); }));
    TestFrame bytes(3, 2, 6);
    EXPECT_FALSE(Processors::CGrayToRGB().Process(bytes.ref(), rgbaF.ref()));
}

TEST(CByteConversions, FourByteFramesOnlyAndTheFourthByteUntouched)
{
    using Op = bool (*)(CFrame*, CFrame*);
    const Op ops[] = {
        [](CFrame* s, CFrame* d) { return Processors::CRGBToYCbCr().Process(s, d); },
        [](CFrame* s, CFrame* d) { return Processors::CYCbCrToRGB().Process(s, d); },
        [](CFrame* s, CFrame* d) { return Processors::CRGBToYUV().Process(s, d); },
        [](CFrame* s, CFrame* d) { return Processors::CYUVToRGB().Process(s, d); },
    };
    // Every operation runs on every layout. Refused layouts must leave the destination untouched;
    // accepted ones may write only the common 3x3 area and only the first three bytes of each
    // pixel.
    for (Op op : ops) {
        for (auto const& l : AllLayouts()) {
            TestFrame src(4, 3, l.format, l.depth), dst(3, 3, l.format, l.depth);
            src.FillRandom(13);
            dst.FillRandom(14);
            const auto before = dst.Snapshot();
            const bool ok = op(src, dst);
            EXPECT_EQ(ok, l.depth == 4) << l.name;  // the depth decides, as for the primitives
            if (!ok) {
                EXPECT_TRUE(dst.UnchangedOutside(before, Rect{}));
                continue;
            }
            EXPECT_TRUE(dst.UnchangedOutside(before, Rect{0, 0, 3, 3}));
            EXPECT_TRUE(dst.ChannelUnchanged(before, 3));
        }
    }
    // The first three bytes in memory are taken as R, G, B: on a BGRA frame blue and red swap roles.
    TestFrame blue(1, 1, 0), out(1, 1, 0);
    blue.Fill([](int, int, int c) { return c == 0 ? 255 : 0; });
    ASSERT_TRUE(Processors::CRGBToYUV().Process(blue, out));
    EXPECT_NEAR(out.Get(0, 0, 0), 76, 1);  // the luma of red
}

TEST(CYUY2, RoundTripThroughPacked24BitAndEvenWidths)
{
    TestFrame rgb(4, 2, 0, 3), yuy2(4, 2, 0, 2), back(4, 2, 0, 3);
    // Columns 0 and 1 share one colour and columns 2 and 3 another. 4:2:2 keeps one chroma pair
    // for two neighbouring pixels, so with equal pairs the subsampling loses nothing and the
    // tolerance of 2 covers only rounding.
    rgb.Fill([](int x, int, int c) { return x < 2 ? 30 + 40 * c : 200 - 30 * c; });
    ASSERT_TRUE(Processors::CRGB24ToYUY2().Process(rgb, yuy2));
    ASSERT_TRUE(Processors::CYUY2ToRGB24().Process(yuy2, back));
    EXPECT_TRUE(rbtest::FramesNear(back, rgb, Whole(rgb), 2.0));
    TestFrame odd(3, 2, 0, 3), oddOut(3, 2, 0, 2);
    EXPECT_FALSE(Processors::CRGB24ToYUY2().Process(odd, oddOut));
    EXPECT_FALSE(Processors::CYUY2ToRGB24().Process(rgb, back));  // a 3-byte source is no 4:2:2 frame
    EXPECT_FALSE(Processors::CYUY2ToRGB24().Process(nullptr, back.frame()));
}

}  // namespace
