// The pointwise primitives against plain reference loops, on small images
// with padded rows and sentinel bytes around them.
#include "Platform/ipp/ipp.h"
#include "Processors/tests/FrameFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using rbtest::FrameMatches;
using rbtest::Rect;
using rbtest::TestFrame;
using rbtest::Whole;

// Checks image primitives sample by sample: a test fills small frames, calls the primitive,
// requires the expected status, then compares the result with a lambda that recomputes each sample
// from the inputs. Where a primitive writes only some channels or pixels, the destination is
// filled and snapshotted before the call, so that the rest can be compared with their old values.
// The frames are built from format numbers: 0 and 3 are used as four-channel bytes and floats, 6
// and 7 as single-channel bytes and floats. The odd width and height give the images a middle
// column and row.
constexpr int kW = 5;
constexpr int kH = 3;

Ipp8u* U8(TestFrame& f) { return f.data(); }
// The cast changes the unit of pointer arithmetic: F32(f) + 1 is one float further on, while
// stride() still counts bytes. The frame must have a float format, as nothing here checks it.
Ipp32f* F32(TestFrame& f) { return reinterpret_cast<Ipp32f*>(f.data()); }
IppiSize Roi(TestFrame const& f) { return IppiSize{f.width(), f.height()}; }

// ---- copies and fills ----------------------------------------------------

TEST(IppiCopy, WholeImagesOfEveryTypeAndChannelCount)
{
    // The format number and the lambda belong together: the lambda casts the frame's data to the
    // sample type of its primitive, so a mismatched pair would read the rows with the wrong size.
    // The lambdas capture nothing, which lets them convert to plain function pointers.
    struct Case {
        int format;
        IppStatus (*run)(TestFrame&, TestFrame&);
    };
    const Case cases[] = {
        {6, [](TestFrame& s, TestFrame& d) { return ippiCopy_8u_C1R(U8(s), s.stride(), U8(d), d.stride(), Roi(s)); }},
        {0, [](TestFrame& s, TestFrame& d) { return ippiCopy_8u_C4R(U8(s), s.stride(), U8(d), d.stride(), Roi(s)); }},
        {7, [](TestFrame& s, TestFrame& d) { return ippiCopy_32f_C1R(F32(s), s.stride(), F32(d), d.stride(), Roi(s)); }},
        {3, [](TestFrame& s, TestFrame& d) { return ippiCopy_32f_C4R(F32(s), s.stride(), F32(d), d.stride(), Roi(s)); }},
    };
    for (auto const& c : cases) {
        // The two frames get different row padding, so their strides differ. A copy that used one
        // step for both images would put the rows after the first in the wrong place.
        TestFrame src(kW, kH, c.format, -1, 8), dst(kW, kH, c.format, -1, 20);
        src.FillRandom(1);
        ASSERT_EQ(c.run(src, dst), ippStsNoErr) << "format " << c.format;
        EXPECT_TRUE(rbtest::FramesNear(dst, src, Whole(dst))) << "format " << c.format;
        EXPECT_TRUE(dst.SentinelsIntact()) << "format " << c.format;
    }
}

TEST(IppiCopy, EmptyRegionsNullPointersAndShortStepsAreErrors)
{
    TestFrame a(kW, kH, 0), b(kW, kH, 0);
    // Width and height are zeroed in separate calls, so that a check of only one of them cannot
    // pass.
    EXPECT_EQ(ippiCopy_8u_C4R(U8(a), a.stride(), U8(b), b.stride(), IppiSize{0, 3}), ippStsSizeErr);
    EXPECT_EQ(ippiCopy_8u_C4R(U8(a), a.stride(), U8(b), b.stride(), IppiSize{2, 0}), ippStsSizeErr);
    EXPECT_EQ(ippiCopy_8u_C4R(nullptr, a.stride(), U8(b), b.stride(), Roi(a)), ippStsNullPtrErr);
    // A row of five 4-byte pixels takes 20 bytes; a step of 19 is the largest one that is too
    // short.
    EXPECT_EQ(ippiCopy_8u_C4R(U8(a), kW * 4 - 1, U8(b), b.stride(), Roi(a)), ippStsStepErr);
    EXPECT_TRUE(b.SentinelsIntact());
}

TEST(IppiCopy, ChannelExtractInsertAndBetweenForEveryChannel)
{
    // For each channel the byte half extracts ch from a four-channel image and inserts it into
    // another at 3 - ch. The float half does the same, and also copies ch directly between two
    // four-channel images.
    for (int ch = 0; ch < 4; ++ch) {
        TestFrame four(kW, kH, 0), one(kW, kH, 6), other(kW, kH, 0);
        four.FillRandom(2);
        other.FillRandom(3);
        // The primitive has no channel argument. Moving the base pointer by ch samples picks the
        // channel, and the four-sample pixel pitch then keeps every read on it.
        ASSERT_EQ(ippiCopy_8u_C4C1R(U8(four) + ch, four.stride(), U8(one), one.stride(), Roi(four)), ippStsNoErr);
        EXPECT_TRUE(FrameMatches(one, Whole(one), [&](int x, int y, int) { return four.Get(x, y, ch); }));

        // Taken before the insertion, because the three channels that are not written must still
        // hold these values afterwards.
        const auto before = other.Snapshot();
        // 3 - ch never equals ch for a whole number, so the channel always changes place: channel
        // 1 goes to channel 2, channel 0 to channel 3. An insertion that ignored the pointer
        // offset would hit the wrong channel.
        ASSERT_EQ(ippiCopy_8u_C1C4R(U8(one), one.stride(), U8(other) + (3 - ch), other.stride(), Roi(one)), ippStsNoErr);
        EXPECT_TRUE(FrameMatches(other, Whole(other), [&](int x, int y, int c) {
            return c == 3 - ch ? one.Get(x, y, 0) : rbtest::TestFrame::Value(before, other, x, y, c);
        }));
        EXPECT_TRUE(one.SentinelsIntact());
        EXPECT_TRUE(other.SentinelsIntact());

        TestFrame f4(kW, kH, 3), f4b(kW, kH, 3), f1(kW, kH, 7);
        f4.FillRandom(4);
        f4b.FillRandom(5);
        const auto fb = f4b.Snapshot();
        // Both pointers carry the same offset, so channel ch lands on channel ch and the other
        // three of f4b keep their random values.
        ASSERT_EQ(ippiCopy_32f_C4CR(F32(f4) + ch, f4.stride(), F32(f4b) + ch, f4b.stride(), Roi(f4)), ippStsNoErr);
        EXPECT_TRUE(FrameMatches(f4b, Whole(f4b), [&](int x, int y, int c) {
            return c == ch ? f4.Get(x, y, c) : rbtest::TestFrame::Value(fb, f4b, x, y, c);
        }));
        ASSERT_EQ(ippiCopy_32f_C4C1R(F32(f4) + ch, f4.stride(), F32(f1), f1.stride(), Roi(f4)), ippStsNoErr);
        EXPECT_TRUE(FrameMatches(f1, Whole(f1), [&](int x, int y, int) { return f4.Get(x, y, ch); }));
        // The offset counts floats, not bytes, because F32 has already been applied: for ch 0 the
        // pointer moves three samples, to the last channel.
        ASSERT_EQ(ippiCopy_32f_C1C4R(F32(f1), f1.stride(), F32(f4b) + 3 - ch, f4b.stride(), Roi(f1)), ippStsNoErr);
        EXPECT_TRUE(FrameMatches(f4b, Whole(f4b), [&](int x, int y, int c) { return c == 3 - ch ? f1.Get(x, y, 0) : f4b.Get(x, y, c); }));
        EXPECT_TRUE(f4b.SentinelsIntact());
        EXPECT_TRUE(f1.SentinelsIntact());
    }
}

TEST(IppiSet, FillsPixelsAndSingleChannels)
{
    TestFrame b4(kW, kH, 0), b1(kW, kH, 6), f4(kW, kH, 3), f1(kW, kH, 7);
    const Ipp8u bytes[4] = {1, 2, 3, 4};
    // These values, like the 0.75 and 0.125 below, are exact in binary, so the comparisons need no
    // tolerance for conversion between float and double.
    const Ipp32f floats[4] = {0.25f, -1.0f, 2.0f, 0.5f};
    ASSERT_EQ(ippiSet_8u_C4R(bytes, U8(b4), b4.stride(), Roi(b4)), ippStsNoErr);
    EXPECT_TRUE(FrameMatches(b4, Whole(b4), [&](int, int, int c) { return bytes[c]; }));
    // Writes over the result of the previous fill on purpose: the pixel must become 1, 2, 77, 4,
    // which shows that the single-channel fill leaves its neighbours alone.
    ASSERT_EQ(ippiSet_8u_C4CR(77, U8(b4) + 2, b4.stride(), Roi(b4)), ippStsNoErr);
    EXPECT_TRUE(FrameMatches(b4, Whole(b4), [&](int, int, int c) { return c == 2 ? 77 : bytes[c]; }));
    ASSERT_EQ(ippiSet_8u_C1R(9, U8(b1), b1.stride(), Roi(b1)), ippStsNoErr);
    EXPECT_TRUE(FrameMatches(b1, Whole(b1), [](int, int, int) { return 9; }));
    ASSERT_EQ(ippiSet_32f_C4R(floats, F32(f4), f4.stride(), Roi(f4)), ippStsNoErr);
    // Works on the frame just filled, so one comparison covers both calls: 0.25, -1 and 2 come
    // from the first, 0.75 from the second.
    ASSERT_EQ(ippiSet_32f_C4CR(0.75f, F32(f4) + 3, f4.stride(), Roi(f4)), ippStsNoErr);
    EXPECT_TRUE(FrameMatches(f4, Whole(f4), [&](int, int, int c) { return c == 3 ? 0.75f : floats[c]; }));
    ASSERT_EQ(ippiSet_32f_C1R(0.125f, F32(f1), f1.stride(), Roi(f1)), ippStsNoErr);
    EXPECT_TRUE(FrameMatches(f1, Whole(f1), [](int, int, int) { return 0.125; }));
    for (TestFrame* f : {&b4, &b1, &f4, &f1})
        EXPECT_TRUE(f->SentinelsIntact());
}

// ---- borders -------------------------------------------------------------

TEST(IppiBorder, ReplicateAndConstantAroundAPlacedImage)
{
    // A 3x2 image in a 6x5 destination leaves 1 column on the left, 2 on the right, 2 rows above
    // and 1 below. The sides of each pair differ, so swapping left with right or top with bottom
    // would show.
    const int top = 2, left = 1;
    TestFrame src(3, 2, 0), dst(6, 5, 0);
    src.FillRandom(6);
    ASSERT_EQ(ippiCopyReplicateBorder_8u_C4R(U8(src), src.stride(), Roi(src), U8(dst), dst.stride(), Roi(dst), top, left), ippStsNoErr);
    EXPECT_TRUE(FrameMatches(dst, Whole(dst), [&](int x, int y, int c) {
        // Shifts to source coordinates and clamps them to the image, which repeats the edge pixels
        // outwards. Destination (5, 0) gives 4 and -2, clamped to source (2, 0), the top right
        // corner.
        const int sx = std::min(std::max(x - left, 0), 2), sy = std::min(std::max(y - top, 0), 1);
        return src.Get(sx, sy, c);
    }));
    EXPECT_TRUE(dst.SentinelsIntact());

    const Ipp8u value[4] = {10, 20, 30, 40};
    TestFrame cdst(6, 5, 0);
    ASSERT_EQ(ippiCopyConstBorder_8u_C4R(U8(src), src.stride(), Roi(src), U8(cdst), cdst.stride(), Roi(cdst), top, left, value),
              ippStsNoErr);
    EXPECT_TRUE(FrameMatches(cdst, Whole(cdst), [&](int x, int y, int c) {
        // Inside the placed rectangle the source pixel shows through; elsewhere each channel takes
        // its own entry of value, so a border filled with one byte for all four channels would
        // fail.
        return Rect{left, top, 3, 2}.Contains(x, y) ? src.Get(x - left, y - top, c) : value[c];
    }));
    EXPECT_TRUE(cdst.SentinelsIntact());

    TestFrame s1(2, 2, 6), d1(4, 3, 6);
    s1.FillRandom(7);
    // With top 0 and left 1 the 2x2 image fills columns 1..2 and rows 0..1 of a 4x3 destination.
    // No border lies above it, which covers the case of an empty side; the last argument, 5, is
    // the border value.
    ASSERT_EQ(ippiCopyConstBorder_8u_C1R(U8(s1), s1.stride(), Roi(s1), U8(d1), d1.stride(), Roi(d1), 0, 1, 5), ippStsNoErr);
    EXPECT_TRUE(FrameMatches(d1, Whole(d1), [&](int x, int y, int) { return Rect{1, 0, 2, 2}.Contains(x, y) ? s1.Get(x - 1, y, 0) : 5; }));
    // Two rows above plus the two image rows need four, but the destination has three, so the
    // image does not fit.
    EXPECT_EQ(ippiCopyReplicateBorder_8u_C1R(U8(s1), s1.stride(), Roi(s1), U8(d1), d1.stride(), Roi(d1), 2, 0), ippStsSizeErr);
    EXPECT_EQ(ippiCopyReplicateBorder_8u_C1R(U8(s1), s1.stride(), Roi(s1), U8(d1), d1.stride(), Roi(d1), -1, 0), ippStsSizeErr);
}

TEST(IppiBorder, ReplicateInPlaceFromAnImageInsideTheDestination)
{
    TestFrame f(7, 6, 6);
    f.FillRandom(8);
    TestFrame copy(7, 6, 6);
    // The primitive overwrites f, the frame that also holds its source, so the expected values
    // have to come from a copy made before the call.
    copy.Fill([&](int x, int y, int c) { return f.Get(x, y, c); });
    const int top = 2, left = 3;  // the image: columns 3..4, rows 2..3
    // The source pointer is offset by the same top and left that are passed as border sizes, and
    // both steps are the same. Each image pixel therefore maps onto itself, and only the border
    // around it gets new values.
    ASSERT_EQ(ippiCopyReplicateBorder_8u_C1R(U8(f) + top * f.stride() + left, f.stride(), IppiSize{2, 2}, U8(f), f.stride(),
                                             Roi(f), top, left),
              ippStsNoErr);
    EXPECT_TRUE(FrameMatches(f, Whole(f), [&](int x, int y, int) {
        // The clamp is in destination coordinates, since source and destination are one frame:
        // pixel (0, 5) takes the value of (3, 3), the lower left corner of the image.
        return copy.Get(std::min(std::max(x, left), left + 1), std::min(std::max(y, top), top + 1), 0);
    }));
    EXPECT_TRUE(f.SentinelsIntact());
}

// ---- channel order and mirroring -------------------------------------------

TEST(IppiSwapChannels, ReordersInPlaceAndRefusesEntriesPastThree)
{
    // o[c] names the source channel for output channel c. The third order uses channel 2 twice and
    // drops channel 3. Working in place, the primitive must read a whole pixel before it stores
    // any of it, or the later outputs would pick up replaced samples.
    const int orders[][4] = {{3, 2, 1, 0}, {0, 1, 2, 3}, {2, 2, 0, 1}};
    for (auto const& o : orders) {
        TestFrame f(kW, kH, 0), ref(kW, kH, 0);
        f.FillRandom(9);
        // Built before the call, while f still holds the original order.
        ref.Fill([&](int x, int y, int c) { return f.Get(x, y, o[c]); });
        ASSERT_EQ(ippiSwapChannels_8u_C4IR(U8(f), f.stride(), Roi(f), o), ippStsNoErr);
        EXPECT_TRUE(rbtest::FramesNear(f, ref, Whole(f)));
        EXPECT_TRUE(f.SentinelsIntact());
    }
    TestFrame f(kW, kH, 0);
    f.FillRandom(10);
    const auto before = f.Snapshot();
    // Three entries are valid and only the third is out of range, so a check of the first entry
    // alone would miss it.
    const int bad[4] = {0, 1, 4, 3};
    EXPECT_EQ(ippiSwapChannels_8u_C4IR(U8(f), f.stride(), Roi(f), bad), ippStsChannelOrderErr);
    // The excluded rectangle is empty, so the whole frame is compared: the order must be refused
    // before the first pixel is written.
    EXPECT_TRUE(f.UnchangedOutside(before, Rect{}));
}

TEST(IppiMirror, EveryAxisInPlaceAndIntoAnotherImage)
{
    for (IppiAxis axis : {ippAxsHorizontal, ippAxsVertical, ippAxsBoth}) {
        for (int format : {0, 3}) {
            TestFrame src(kW, kH, format), dst(kW, kH, format, -1, 4), inPlace(kW, kH, format);
            src.FillRandom(11);
            // Starts as a copy of src, which neither call writes, so one expected lambda serves
            // both the in-place result and the separate one.
            inPlace.Fill([&](int x, int y, int c) { return src.Get(x, y, c); });
            auto expected = [&](int x, int y, int c) {
                // The axis is the line the image is flipped about. Horizontal keeps x and reverses
                // the rows, so (1, 0) reads (1, 2); vertical keeps y and reverses the columns, so
                // (1, 0) reads (3, 0); both does the two together, reading (3, 2).
                const int sx = axis == ippAxsHorizontal ? x : kW - 1 - x;
                const int sy = axis == ippAxsVertical ? y : kH - 1 - y;
                return src.Get(sx, sy, c);
            };
            if (format == 0) {
                ASSERT_EQ(ippiMirror_8u_C4R(U8(src), src.stride(), U8(dst), dst.stride(), Roi(src), axis), ippStsNoErr);
                ASSERT_EQ(ippiMirror_8u_C4IR(U8(inPlace), inPlace.stride(), Roi(src), axis), ippStsNoErr);
            } else {
                // Mirroring moves samples without computing on them, so the 32-bit integer
                // primitive serves for float pixels: it carries the same four bytes per sample.
                auto* s = reinterpret_cast<Ipp32s*>(src.data());
                ASSERT_EQ(ippiMirror_32s_C4R(s, src.stride(), reinterpret_cast<Ipp32s*>(dst.data()), dst.stride(), Roi(src), axis), ippStsNoErr);
                ASSERT_EQ(ippiMirror_32s_C4IR(reinterpret_cast<Ipp32s*>(inPlace.data()), inPlace.stride(), Roi(src), axis), ippStsNoErr);
            }
            EXPECT_TRUE(FrameMatches(dst, Whole(dst), expected)) << "axis " << axis << " format " << format;
            EXPECT_TRUE(FrameMatches(inPlace, Whole(inPlace), expected)) << "axis " << axis << " format " << format;
            EXPECT_TRUE(dst.SentinelsIntact());
            EXPECT_TRUE(inPlace.SentinelsIntact());
        }
    }
}

// ---- arithmetic -------------------------------------------------------------

TEST(IppiArith, MultiplyAndAddConstantsLeaveTheFourthSampleOfAC4)
{
    TestFrame src(kW, kH, 3), dst(kW, kH, 3), alphaGuard(kW, kH, 3);
    src.FillRandom(12);
    dst.FillRandom(13);
    // dst has its own random fill, so its fourth channel can be told apart from one copied or
    // scaled from src.
    const auto before = dst.Snapshot();
    const Ipp32f k4[4] = {2.0f, 0.5f, -1.0f, 3.0f};
    ASSERT_EQ(ippiMulC_32f_AC4R(F32(src), src.stride(), k4, F32(dst), dst.stride(), Roi(src)), ippStsNoErr);
    EXPECT_TRUE(FrameMatches(dst, Whole(dst), [&](int x, int y, int c) {
        // The product is formed in float and only then widened. Multiplying in double would keep
        // digits that the single-precision result cannot hold.
        return c < 3 ? static_cast<double>(static_cast<float>(src.Get(x, y, c)) * k4[c]) : TestFrame::Value(before, dst, x, y, c);
    }));
    // k4[3] is 3, so a fourth channel that was wrongly included would move by a clearly visible
    // amount. The same snapshot still applies, because neither call may touch that channel.
    ASSERT_EQ(ippiAddC_32f_AC4IR(k4, F32(dst), dst.stride(), Roi(dst)), ippStsNoErr);
    EXPECT_TRUE(dst.ChannelUnchanged(before, 3));
    ASSERT_EQ(ippiMulC_32f_C4IR(k4, F32(src), src.stride(), Roi(src)), ippStsNoErr);
    EXPECT_TRUE(dst.SentinelsIntact());
    EXPECT_TRUE(src.SentinelsIntact());

    TestFrame one(kW, kH, 7);
    // Whole numbers from 0 to 24, whose halves are exact in float.
    one.Fill([](int x, int y, int) { return x + 10 * y; });
    ASSERT_EQ(ippiMulC_32f_C1IR(0.5f, F32(one), one.stride(), Roi(one)), ippStsNoErr);
    EXPECT_TRUE(FrameMatches(one, Whole(one), [](int x, int y, int) { return 0.5 * (x + 10 * y); }));
}

TEST(IppiArith, MulCScaleRoundsAndKeepsDataAtFullScale)
{
    TestFrame f(16, 16, 6);
    // 16x16 pixels hold each byte value from 0 to 255 exactly once, so each multiplier is tried
    // against the full byte range.
    f.Fill([](int x, int y, int) { return x + 16 * y; });
    for (int value : {0, 1, 100, 128, 254, 255}) {
        TestFrame out(16, 16, 6);
        ASSERT_EQ(ippiMulCScale_8u_C1R(U8(f), f.stride(), static_cast<Ipp8u>(value), U8(out), out.stride(), Roi(f)), ippStsNoErr);
        EXPECT_TRUE(FrameMatches(out, Whole(out), [&](int x, int y, int) {
            // The product divided by 255, to the nearest integer: 128 * 128 / 255 is 64.25 and
            // gives 64. A tie cannot occur because 255 is odd, so the direction of rounding at one
            // half makes no difference.
            return std::floor(f.Get(x, y, 0) * value / 255.0 + 0.5);
        })) << "value " << value;
    }
    TestFrame four(kW, kH, 0);
    four.FillRandom(14);
    const auto before = four.Snapshot();
    // A factor of 255 is one at full scale: v * 255 / 255 is v. The in-place call must therefore
    // leave the frame exactly as it was, which the empty rectangle below checks over the whole
    // image.
    const Ipp8u full[4] = {255, 255, 255, 255};
    ASSERT_EQ(ippiMulCScale_8u_C4IR(full, U8(four), four.stride(), Roi(four)), ippStsNoErr);
    EXPECT_TRUE(four.UnchangedOutside(before, Rect{}));
}

TEST(IppiArith, AddSaturatesAndHalvesWithRoundingToEven)
{
    // Every pair of bytes, once with scale factor 0 and once with 1.
    TestFrame a(256, 256, 6), b(256, 256, 6), c(256, 256, 6);
    // a holds the column and b the row, so pixel (x, y) adds the pair x and y. The result goes
    // into the second operand, which is why c is filled with the rows again for the second call.
    a.Fill([](int x, int, int) { return x; });
    b.Fill([](int, int y, int) { return y; });
    c.Fill([](int, int y, int) { return y; });
    ASSERT_EQ(ippiAdd_8u_C1IRSfs(U8(a), a.stride(), U8(b), b.stride(), Roi(a), 0), ippStsNoErr);
    EXPECT_TRUE(FrameMatches(b, Whole(b), [](int x, int y, int) { return std::min(x + y, 255); }));
    ASSERT_EQ(ippiAdd_8u_C1IRSfs(U8(a), a.stride(), U8(c), c.stride(), Roi(a), 1), ippStsNoErr);
    // Scale factor 1 halves the sum, and nearbyint in its default mode sends ties to the even
    // neighbour: 1 gives 0.5 and then 0, 3 gives 1.5 and then 2. The largest sum, 510, halves to
    // 255, so nothing saturates if the sum is halved before it is narrowed to a byte.
    EXPECT_TRUE(FrameMatches(c, Whole(c), [](int x, int y, int) { return std::nearbyint((x + y) / 2.0); }));

    TestFrame f(kW, kH, 3), g(kW, kH, 3);
    f.FillRandom(15);
    g.FillRandom(16);
    TestFrame sum(kW, kH, 3);
    // Added in float, as the primitive does, and before the call, which replaces g with the sum.
    sum.Fill([&](int x, int y, int ch) { return static_cast<float>(f.Get(x, y, ch)) + static_cast<float>(g.Get(x, y, ch)); });
    ASSERT_EQ(ippiAdd_32f_C4IR(F32(f), f.stride(), F32(g), g.stride(), Roi(f)), ippStsNoErr);
    EXPECT_TRUE(rbtest::FramesNear(g, sum, Whole(g)));
    EXPECT_TRUE(g.SentinelsIntact());
}

TEST(IppiArith, SquareRootOfANegativeValueGivesNaNAndAWarning)
{
    TestFrame f(2, 2, 3);
    // Exactly one sample is negative; the others run from 0 to 10. This shows that one bad sample
    // is enough to change the status.
    f.Fill([](int x, int y, int c) { return (x == 1 && y == 1 && c == 2) ? -4.0 : (x + y + c) * 2.0; });
    TestFrame sq(2, 2, 3);
    // The square test needs the original values, so they are copied before the root replaces them
    // in f.
    sq.Fill([&](int x, int y, int c) { return f.Get(x, y, c); });
    EXPECT_EQ(ippiSqrt_32f_C4IR(F32(f), f.stride(), Roi(f)), ippStsSqrtNegArg);
    // The status reports the negative sample, yet the image is still processed: the other samples
    // must hold their roots. As NaN never equals itself, this relies on FrameMatches accepting NaN
    // where NaN is expected.
    EXPECT_TRUE(FrameMatches(f, Whole(f), [](int x, int y, int c) {
        return (x == 1 && y == 1 && c == 2) ? std::numeric_limits<double>::quiet_NaN()
                                            : static_cast<double>(std::sqrt(static_cast<float>((x + y + c) * 2.0)));
    }));
    // -4 squares to 16 like any other value, so the same data brings no warning here.
    EXPECT_EQ(ippiSqr_32f_C4IR(F32(sq), sq.stride(), Roi(sq)), ippStsNoErr);
    EXPECT_TRUE(FrameMatches(sq, Whole(sq), [](int x, int y, int c) {
        const double v = (x == 1 && y == 1 && c == 2) ? -4.0 : (x + y + c) * 2.0;
        return v * v;
    }));
}

TEST(IppiArith, ThresholdsReplaceValuesBeyondTheirBounds)
{
    TestFrame b(16, 16, 6);
    b.Fill([](int x, int y, int) { return x + 16 * y; });
    // The arguments come as level and replacement, first for the low side and then for the high
    // one. The levels themselves are kept: 9 becomes 1, 10 stays, 200 stays, 201 becomes 250.
    ASSERT_EQ(ippiThreshold_LTValGTVal_8u_C1IR(U8(b), b.stride(), Roi(b), 10, 1, 200, 250), ippStsNoErr);
    EXPECT_TRUE(FrameMatches(b, Whole(b), [](int x, int y, int) {
        const int v = x + 16 * y;
        return v < 10 ? 1 : (v > 200 ? 250 : v);
    }));
    // A lower level of 20 above an upper level of 10 would put some values beyond both bounds, so
    // the call is refused.
    EXPECT_EQ(ippiThreshold_LTValGTVal_8u_C1IR(U8(b), b.stride(), Roi(b), 20, 1, 10, 250), ippStsThresholdErr);

    TestFrame f(kW, kH, 3);
    // Runs from -1 to about 1.23, so each channel has samples on both sides of its own level.
    f.Fill([](int x, int y, int c) { return (x - 2) * 0.5 + y * 0.1 + c * 0.01; });
    TestFrame orig(kW, kH, 3);
    orig.Fill([&](int x, int y, int c) { return f.Get(x, y, c); });
    const Ipp32f t[4] = {0.0f, 0.1f, 0.2f, 0.3f}, v[4] = {-5.0f, -6.0f, -7.0f, -8.0f};
    ASSERT_EQ(ippiThreshold_LTVal_32f_C4IR(F32(f), f.stride(), Roi(f), t, v), ippStsNoErr);
    EXPECT_TRUE(FrameMatches(f, Whole(f), [&](int x, int y, int c) {
        const float o = static_cast<float>(orig.Get(x, y, c));
        // Each channel has its own level and replacement, and the test is strict. At (2, 0)
        // channel 0 holds 0, which is not below 0 and stays; channel 1 holds 0.01, which is below
        // 0.1 and becomes -6.
        return o < t[c] ? v[c] : o;
    }));
    ASSERT_EQ(ippiThreshold_GTVal_32f_C4IR(F32(orig), orig.stride(), Roi(orig), t, v), ippStsNoErr);
    TestFrame one(3, 1, 7);
    one.Fill([](int x, int, int) { return x == 1 ? std::numeric_limits<double>::quiet_NaN() : x * 2.0; });
    // With each replacement equal to its level this is a clamp to 0.5..3: 0 becomes 0.5 and 4
    // becomes 3. NaN compares false with both levels and passes through.
    ASSERT_EQ(ippiThreshold_LTValGTVal_32f_C1IR(F32(one), one.stride(), Roi(one), 0.5f, 0.5f, 3.0f, 3.0f), ippStsNoErr);
    EXPECT_TRUE(FrameMatches(one, Whole(one), [](int x, int, int) {
        return x == 0 ? 0.5 : (x == 1 ? std::numeric_limits<double>::quiet_NaN() : 3.0);
    }));
}

// ---- alpha -----------------------------------------------------------------------

TEST(IppiAlpha, CompositingMatchesTheIntegerOverFormulaAndWritesAlpha)
{
    // 4096 random pixel pairs, enough to mix many alphas and colours, unlike the 15 pixels of the
    // small frames.
    const int n = 64;
    TestFrame a(n, n, 0), b(n, n, 0);
    a.FillRandom(17);
    b.FillRandom(18);
    for (bool premul : {false, true}) {
        TestFrame d(n, n, 0);
        ASSERT_EQ(ippiAlphaComp_8u_AC4R(U8(a), a.stride(), U8(b), b.stride(), U8(d), d.stride(), Roi(a),
                                        premul ? ippAlphaOverPremul : ippAlphaOver),
                  ippStsNoErr);
        EXPECT_TRUE(FrameMatches(d, Whole(d), [&](int x, int y, int c) {
            // Converted to int so that the divisions below truncate; left as double they would
            // keep the fraction.
            const int a1 = static_cast<int>(a.Get(x, y, 3)), a2 = static_cast<int>(b.Get(x, y, 3));
            const int s1 = static_cast<int>(a.Get(x, y, c)), s2 = static_cast<int>(b.Get(x, y, c));
            // Premultiplied colours are not scaled by their own alpha again: 100 over 50 with a1
            // 128 gives 100 + 50 * 127 / 255 = 124. The random colours may exceed their alphas, so
            // a sum can pass 255 and the limit is needed.
            if (premul)
                return c == 3 ? std::min(255, a1 + (255 - a1) * a2 / 255) : std::min(255, s1 + s2 * (255 - a1) / 255);
            // The weight of the lower image is truncated before it is used, so the order of the
            // divisions matters. With a1 128 and a2 200, k is 25400 / 255 = 99; colours 100 and 50
            // give (12800 + 4950) / 255 = 69, and the alpha is 99 + 128 = 227. The colour is not
            // divided by that alpha.
            const int k = std::min(255, a2 * (255 - a1) / 255);
            return c == 3 ? std::min(255, k + a1) : std::min(255, (a1 * s1 + k * s2) / 255);
        })) << "premultiplied " << premul;
        EXPECT_TRUE(d.SentinelsIntact());
    }
    TestFrame d(n, n, 0);
    EXPECT_EQ(ippiAlphaComp_8u_AC4R(U8(a), a.stride(), U8(b), b.stride(), U8(d), d.stride(), Roi(a), ippAlphaXor), ippStsAlphaTypeErr);
}

TEST(IppiAlpha, PremultiplyTruncatesAndNeverWritesAlpha)
{
    TestFrame src(kW, kH, 0), dst(kW, kH, 0);
    src.FillRandom(19);
    dst.FillRandom(20);
    const auto before = dst.Snapshot();
    ASSERT_EQ(ippiAlphaPremul_8u_AC4R(U8(src), src.stride(), U8(dst), dst.stride(), Roi(src)), ippStsNoErr);
    EXPECT_TRUE(FrameMatches(dst, Whole(dst), [&](int x, int y, int c) {
        // Integer division drops the fraction: colour 200 with alpha 200 gives 40000 / 255 = 156,
        // where rounding would give 157. The alpha comes from the old destination, not from src.
        return c == 3 ? TestFrame::Value(before, dst, x, y, 3)
                      : static_cast<double>(static_cast<int>(src.Get(x, y, c)) * static_cast<int>(src.Get(x, y, 3)) / 255);
    }));
    EXPECT_TRUE(dst.SentinelsIntact());
}

// ---- colour ----------------------------------------------------------------------

TEST(IppiColor, TwistTouchesThreeSamplesInPlaceOrNot)
{
    // Row c produces output channel c: three weights for the input channels, then an offset. Row 1
    // passes its channel through unchanged, while rows 0 and 2 mix channels.
    const Ipp32f twist[3][4] = {{1, 2, 3, 0.5f}, {0, 1, 0, 0}, {-1, 0, 1, 0.25f}};
    TestFrame src(kW, kH, 3), dst(kW, kH, 3);
    src.FillRandom(21);
    dst.FillRandom(22);
    const auto before = dst.Snapshot();
    // Takes the source frame as a parameter because the in-place call below overwrites src and
    // must be checked against its copy.
    auto expected = [&](TestFrame const& s) {
        return [&](int x, int y, int c) {
            if (c == 3)
                return TestFrame::Value(before, dst, x, y, 3);
            const float a = static_cast<float>(s.Get(x, y, 0)), b = static_cast<float>(s.Get(x, y, 1)), d = static_cast<float>(s.Get(x, y, 2));
            return static_cast<double>(twist[c][0] * a + twist[c][1] * b + twist[c][2] * d + twist[c][3]);
        };
    };
    ASSERT_EQ(ippiColorTwist_32f_AC4R(F32(src), src.stride(), F32(dst), dst.stride(), Roi(src), twist), ippStsNoErr);
    EXPECT_TRUE(FrameMatches(dst, Whole(dst), expected(src), 1e-6));
    TestFrame again(kW, kH, 3);
    again.Fill([&](int x, int y, int c) { return src.Get(x, y, c); });
    // Each output may need all three inputs, so in place a pixel has to be read completely before
    // its first sample is stored.
    ASSERT_EQ(ippiColorTwist_32f_AC4IR(F32(src), src.stride(), Roi(src), twist), ippStsNoErr);
    EXPECT_TRUE(FrameMatches(src, Whole(src), [&](int x, int y, int c) {
        // The fourth channel is handled here, since expected would return that of dst; in place,
        // the one to keep is the source's own.
        return c == 3 ? again.Get(x, y, 3) : expected(again)(x, y, c);
    }, 1e-6));
    EXPECT_TRUE(src.SentinelsIntact());
    EXPECT_TRUE(dst.SentinelsIntact());
}

// Bytes twisted in float and rounded half up, held to 0..255; the fourth
// byte stays as the destination had it.
TEST(IppiColor, TwistOfBytesRoundsHalfUpAndSaturates)
{
    // Offsets are in byte units. Rows 0 and 1 each read a single channel, so the hand-set samples
    // below do not disturb each other's results; row 2 spans -20 to 362.5 and can leave the range
    // at both ends.
    const Ipp32f twist[3][4] = {{1.5f, 0, 0, 0.25f}, {0, -1, 0, 100}, {0.5f, 0.5f, 0.5f, -20}};
    TestFrame src(kW, kH, 0), dst(kW, kH, 0);
    src.FillRandom(23);
    // The hand-set samples must follow the random fill, which would otherwise replace them.
    src.Set(0, 0, 0, 1);   // 1.5 + 0.25 = 1.75: 2
    src.Set(1, 0, 0, 3);   // 4.75: 5
    src.Set(2, 0, 0, 200); // 300.25: 255
    src.Set(0, 0, 1, 150); // -50: 0
    dst.FillRandom(24);
    const auto before = dst.Snapshot();
    ASSERT_EQ(ippiColorTwist32f_8u_AC4R(U8(src), src.stride(), U8(dst), dst.stride(), Roi(src), twist), ippStsNoErr);
    EXPECT_TRUE(FrameMatches(dst, Whole(dst), [&](int x, int y, int c) {
        if (c == 3)
            return TestFrame::Value(before, dst, x, y, 3);
        const float a = static_cast<float>(src.Get(x, y, 0)), b = static_cast<float>(src.Get(x, y, 1)),
                    d = static_cast<float>(src.Get(x, y, 2));
        const float v = twist[c][0] * a + twist[c][1] * b + twist[c][2] * d + twist[c][3];
        // The limits are tested on the float before rounding, so the value converted to a byte is
        // already in range: 254.7 is below 255 and rounds up to it.
        return v <= 0.0f ? 0.0 : v >= 255.0f ? 255.0 : std::floor(v + 0.5f);
    }));
    // The four hand-worked results are checked apart from the formula above, so a mistake shared
    // by formula and primitive would still be noticed.
    EXPECT_EQ(dst.Get(0, 0, 0), 2);
    EXPECT_EQ(dst.Get(1, 0, 0), 5);
    EXPECT_EQ(dst.Get(2, 0, 0), 255);
    EXPECT_EQ(dst.Get(0, 0, 1), 0);
    EXPECT_TRUE(dst.SentinelsIntact());
    EXPECT_EQ(ippiColorTwist32f_8u_AC4R(U8(src), src.stride(), U8(dst), dst.stride(), Roi(src), nullptr),
              ippStsNullPtrErr);
}

TEST(IppiColor, GreyFromWeightsAndFromPackedRGB)
{
    TestFrame src(kW, kH, 0), grey(kW, kH, 6);
    src.FillRandom(23);
    // One weight per channel in memory order. They add up to 1, so a pixel with three equal
    // channels keeps its value as grey.
    const Ipp32f w[3] = {0.114f, 0.587f, 0.299f};
    ASSERT_EQ(ippiColorToGray_8u_AC4C1R(U8(src), src.stride(), U8(grey), grey.stride(), Roi(src), w), ippStsNoErr);
    EXPECT_TRUE(FrameMatches(grey, Whole(grey), [&](int x, int y, int) {
        // The reference works in double; the tolerance of 1 lets a result close to a rounding
        // boundary fall on either side.
        return std::floor(0.114 * src.Get(x, y, 0) + 0.587 * src.Get(x, y, 1) + 0.299 * src.Get(x, y, 2) + 0.5);
    }, 1.0));
    TestFrame rgb(kW, kH, 0, 3), g2(kW, kH, 6);
    rgb.FillRandom(24);
    ASSERT_EQ(ippiRGBToGray_8u_C3C1R(U8(rgb), rgb.stride(), U8(g2), g2.stride(), Roi(rgb)), ippStsNoErr);
    EXPECT_TRUE(FrameMatches(g2, Whole(g2), [&](int x, int y, int) {
        // The same weights in the opposite order, because this primitive takes the first sample as
        // red. The frame has three samples per pixel, so a four-sample pitch would drift off the
        // pixels.
        return std::floor(0.299 * rgb.Get(x, y, 0) + 0.587 * rgb.Get(x, y, 1) + 0.114 * rgb.Get(x, y, 2) + 0.5);
    }, 1.0));
    EXPECT_TRUE(g2.SentinelsIntact());
    EXPECT_TRUE(grey.SentinelsIntact());
}

TEST(IppiColor, StudioRangeYCbCrAndYUVOfKnownColours)
{
    struct Case {
        Ipp8u rgb[3];
        Ipp8u ycbcr[3];
        Ipp8u yuv[3];
    };
    // White and black show the two ranges: luma 235 and 16 in the studio form, 255 and 0 in the
    // other. Both have neutral chroma of 128; red and blue push the chroma to the far ends.
    const Case cases[] = {
        {{255, 255, 255}, {235, 128, 128}, {255, 128, 128}},
        {{0, 0, 0}, {16, 128, 128}, {0, 128, 128}},
        {{255, 0, 0}, {82, 90, 240}, {76, 90, 255}},
        {{0, 0, 255}, {41, 240, 110}, {29, 239, 103}},
    };
    for (auto const& c : cases) {
        TestFrame src(2, 1, 0), y(2, 1, 0), back(2, 1, 0), uv(2, 1, 0);
        // The source's fourth sample is 7 and the destinations' is 99, so a copied alpha can be
        // told from one left alone.
        src.Fill([&](int, int, int ch) { return ch < 3 ? c.rgb[ch] : 7; });
        y.Fill([](int, int, int) { return 99; });
        uv.Fill([](int, int, int) { return 99; });
        ASSERT_EQ(ippiRGBToYCbCr_8u_AC4R(U8(src), src.stride(), U8(y), y.stride(), Roi(src)), ippStsNoErr);
        EXPECT_TRUE(FrameMatches(y, Whole(y), [&](int, int, int ch) { return ch < 3 ? c.ycbcr[ch] : 99; }, 1.0));
        ASSERT_EQ(ippiYCbCrToRGB_8u_AC4R(U8(y), y.stride(), U8(back), back.stride(), Roi(y)), ippStsNoErr);
        // back is never filled, so its fourth sample must still be the sentinel a new frame starts
        // with. The tolerance is 2 rather than 1 because the input is itself a rounded conversion.
        EXPECT_TRUE(FrameMatches(back, Whole(back), [&](int, int, int ch) { return ch < 3 ? c.rgb[ch] : rbtest::kSentinel; }, 2.0));
        ASSERT_EQ(ippiRGBToYUV_8u_AC4R(U8(src), src.stride(), U8(uv), uv.stride(), Roi(src)), ippStsNoErr);
        EXPECT_TRUE(FrameMatches(uv, Whole(uv), [&](int, int, int ch) { return ch < 3 ? c.yuv[ch] : 99; }, 1.0));
    }
}

TEST(IppiColor, YUY2PairsShareTheirChroma)
{
    TestFrame rgb(4, 2, 0, 3), yuy2(4, 2, 0, 2), back(4, 2, 0, 3);
    // Columns 0 and 1 share one colour and columns 2 and 3 another: in row 0 these are (200, 40,
    // 40) and (90, 90, 180). The left colour changes with y, so mixed-up rows would show.
    rgb.Fill([](int x, int y, int c) { return (x / 2 == 0) ? (c == 0 ? 200 : 40 + 10 * y) : (c == 2 ? 180 : 90); });
    ASSERT_EQ(ippiRGBToYCbCr422_8u_C3C2R(U8(rgb), rgb.stride(), U8(yuy2), yuy2.stride(), Roi(rgb)), ippStsNoErr);
    ASSERT_EQ(ippiYCbCr422ToRGB_8u_C2C3R(U8(yuy2), yuy2.stride(), U8(back), back.stride(), Roi(yuy2)), ippStsNoErr);
    // Each pair holds one colour, so the round trip keeps it.
    EXPECT_TRUE(rbtest::FramesNear(back, rgb, Whole(rgb), 2.0));
    EXPECT_EQ(yuy2.Get(0, 0, 0), yuy2.Get(1, 0, 0));  // Y0 Cb Y1 Cr: one colour, Y0 == Y1
    EXPECT_TRUE(yuy2.SentinelsIntact());
    EXPECT_TRUE(back.SentinelsIntact());
    // Two pixels share one pair of chroma samples, so this primitive refuses a width of three.
    EXPECT_EQ(ippiRGBToYCbCr422_8u_C3C2R(U8(rgb), rgb.stride(), U8(yuy2), yuy2.stride(), IppiSize{3, 2}), ippStsSizeErr);
}

TEST(IppiColor, ScaleBetweenBytesAndFloatsSaturatesAndMapsNaNToZero)
{
    TestFrame f(8, 1, 7), b(8, 1, 6), back(8, 1, 7);
    // Covers values below, inside and above the range, both of its ends, and the two special
    // values that a plain conversion to an integer cannot represent.
    const float values[8] = {-1.0f, 0.0f, 0.5f, 0.25f, 1.0f, 2.0f, std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity()};
    f.Fill([&](int x, int, int) { return values[x]; });
    ASSERT_EQ(ippiScale_32f8u_C1R(F32(f), f.stride(), U8(b), b.stride(), Roi(f), 0.0f, 1.0f), ippStsNoErr);
    // The range 0..1 maps onto 0..255: 0.5 gives 127.5 and then 128, 0.25 gives 63.75 and then 64.
    // Values outside the range, infinity included, stop at the ends, and NaN becomes 0.
    const int expected[8] = {0, 0, 128, 64, 255, 255, 0, 255};
    EXPECT_TRUE(FrameMatches(b, Whole(b), [&](int x, int, int) { return expected[x]; }));
    ASSERT_EQ(ippiScale_8u32f_C1R(U8(b), b.stride(), F32(back), back.stride(), Roi(b), 0.0f, 1.0f), ippStsNoErr);
    EXPECT_EQ(back.Get(4, 0, 0), 1.0);
    EXPECT_EQ(back.Get(0, 0, 0), 0.0);
    // Equal bounds leave no range to scale into, so the call is refused.
    EXPECT_EQ(ippiScale_8u32f_C1R(U8(b), b.stride(), F32(back), back.stride(), Roi(b), 1.0f, 1.0f), ippStsScaleRangeErr);
}

// ---- min/max filters and test images -----------------------------------------------

TEST(IppiMinMax, SquareMaskOverTheRealNeighboursAlphaUntouched)
{
    const int mask = 3, half = 1;
    for (int format : {0, 3}) {
        for (bool maximum : {false, true}) {
            TestFrame src(6, 5, format), dst(6, 5, format);
            src.FillRandom(25 + format);
            dst.FillRandom(30);
            const auto before = dst.Snapshot();
            // The primitive reads a full 3x3 neighbourhood around each pixel. Leaving out one
            // pixel on each side gives a 4x3 region whose neighbourhoods all lie inside the 6x5
            // image.
            const IppiSize roi{6 - 2 * half, 5 - 2 * half};
            const IppiSize m{mask, mask};
            // The anchor is the place of the output pixel within the mask; (1, 1) centres the 3x3
            // square on it.
            const IppiPoint anchor{half, half};
            IppStatus s;
            if (format == 0) {
                const Ipp8u* from = U8(src) + half * src.stride() + half * 4;
                Ipp8u* to = U8(dst) + half * dst.stride() + half * 4;
                s = maximum ? ippiFilterMax_8u_AC4R(from, src.stride(), to, dst.stride(), roi, m, anchor)
                            : ippiFilterMin_8u_AC4R(from, src.stride(), to, dst.stride(), roi, m, anchor);
            } else {
                // stride() counts bytes, so it is divided by 4 to step in floats; half * 4 then
                // skips one pixel of four samples. Both pointers end at pixel (1, 1), the first of
                // the region.
                const Ipp32f* from = F32(src) + half * src.stride() / 4 + half * 4;
                Ipp32f* to = F32(dst) + half * dst.stride() / 4 + half * 4;
                s = maximum ? ippiFilterMax_32f_AC4R(from, src.stride(), to, dst.stride(), roi, m, anchor)
                            : ippiFilterMin_32f_AC4R(from, src.stride(), to, dst.stride(), roi, m, anchor);
            }
            ASSERT_EQ(s, ippStsNoErr);
            EXPECT_TRUE(FrameMatches(dst, Whole(dst), [&](int x, int y, int c) {
                // The one-pixel frame around the region and the fourth channel must keep the
                // destination's earlier values.
                if (c == 3 || x < half || y < half || x >= 6 - half || y >= 5 - half)
                    return TestFrame::Value(before, dst, x, y, c);
                double v = src.Get(x, y, c);
                for (int dy = -half; dy <= half; ++dy)
                    for (int dx = -half; dx <= half; ++dx)
                        v = maximum ? std::max(v, src.Get(x + dx, y + dy, c)) : std::min(v, src.Get(x + dx, y + dy, c));
                return v;
            })) << "format " << format << " maximum " << maximum;
            EXPECT_TRUE(dst.SentinelsIntact());
        }
    }
}

TEST(IppiPattern, RampAlongBothAxesAndZonePlateCentre)
{
    TestFrame r(kW, kH, 3);
    ASSERT_EQ(ippiImageRamp_32f_C4R(F32(r), r.stride(), Roi(r), 1.0f, 0.5f, ippAxsBoth), ippStsNoErr);
    // Along both axes the ramp grows with the product of x and y, not their sum: the first row and
    // column stay at 1, and the far corner (4, 2) reaches 1 + 0.5 * 8 = 5.
    EXPECT_TRUE(FrameMatches(r, Whole(r), [](int x, int y, int) { return 1.0 + 0.5 * x * y; }, 1e-6));
    TestFrame h(kW, kH, 0);
    ASSERT_EQ(ippiImageRamp_8u_C4R(U8(h), h.stride(), Roi(h), 10.0f, 100.0f, ippAxsHorizontal), ippStsNoErr);
    // The columns give 10, 110 and 210; the next two, 310 and 410, are held at 255.
    EXPECT_TRUE(FrameMatches(h, Whole(h), [](int x, int, int) { return std::min(255, 10 + 100 * x); }));
    TestFrame j(kW, kH, 0);
    ASSERT_EQ(ippiImageJaehne_8u_C4R(U8(j), j.stride(), Roi(j)), ippStsNoErr);
    // Only an odd width and height have a middle pixel; for 5x3 it is (2, 1).
    EXPECT_EQ(j.Get(2, 1, 0), 128);  // sin(0) at the centre
    EXPECT_TRUE(j.SentinelsIntact());
}

}  // namespace
