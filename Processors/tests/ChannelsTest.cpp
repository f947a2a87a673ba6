/*
 * Checks in-place and frame-to-frame channel reversal, inversion and vertical flipping by
 * recomputing expected samples from the source or from a snapshot taken before the call. The tests
 * over all layouts derive from format and depth whether a call must succeed, then use that verdict
 * to choose the rectangle that may change. On refusal this rectangle is empty, so the same
 * comparison proves that nothing was written. In-place tests must take their snapshot before
 * Process, since the old samples are gone afterwards.
 */
#include "Processors/Channels.h"
#include "Processors/tests/FrameFixtures.h"

#include <gtest/gtest.h>

namespace {

using rbtest::AllLayouts;
using rbtest::FrameMatches;
using rbtest::Rect;
using rbtest::TestFrame;
using rbtest::Whole;

// Depth is bytes per pixel and has to agree with the format: 4 for formats 0 and 1, 16 for 3 and
// 4. Format 3 with depth 4 therefore doesn't count, and the reverse and flip tests expect it to be
// refused.
bool IsFourChannel(rbtest::LayoutCase const& l)
{
    return ((l.format == 0 || l.format == 1) && l.depth == 4) || ((l.format == 3 || l.format == 4) && l.depth == 16);
}

TEST(CChannelReverse, ReversesFourChannelLayoutsOverTheCommonSize)
{
    for (auto const& l : AllLayouts()) {
        TestFrame src(4, 3, l.format, l.depth), dst(5, 2, l.format, l.depth);
        src.FillRandom(1);
        // A different seed from the source's, so a destination left unwritten can't pass for a
        // correct result.
        dst.FillRandom(2);
        const auto before = dst.Snapshot();
        const bool ok = Processors::CChannelReverse().Process(src, dst);
        EXPECT_EQ(ok, IsFourChannel(l)) << l.name;
        // A 4x3 source and a 5x2 destination share 4x2, so column 4 of the destination must
        // survive.
        const Rect common{0, 0, ok ? 4 : 0, ok ? 2 : 0};
        EXPECT_TRUE(dst.UnchangedOutside(before, common)) << l.name;
        EXPECT_TRUE(FrameMatches(dst, common, [&](int x, int y, int c) { return src.Get(x, y, 3 - c); })) << l.name;
    }
    TestFrame b(2, 2, 0), f(2, 2, 3);
    EXPECT_FALSE(Processors::CChannelReverse().Process(b, f));
}

TEST(CChannelReverse, OneBufferIsReversedInPlaceOverItsWholeSize)
{
    for (int format : {1, 3}) {
        TestFrame f(4, 3, format);
        f.FillRandom(3);
        const auto before = f.Snapshot();
        CFrame smaller;
        smaller.Init(f.data(), 2, 1, f.stride(), f.depth(), static_cast<PixelFormat>(format), false);
        // Both frames start at the same pixel data, but the source claims only 2x1. The whole 4x3
        // must still be reversed, not just the common 2x1.
        ASSERT_TRUE(Processors::CChannelReverse().Process(&smaller, f.frame()));
        EXPECT_TRUE(FrameMatches(f, Whole(f), [&](int x, int y, int c) { return TestFrame::Value(before, f, x, y, 3 - c); }));
        EXPECT_TRUE(f.SentinelsIntact());
    }
}

TEST(CChannelReverse, ReordersInPlaceAndRefusesEntriesPastThree)
{
    struct Case {
        unsigned order[4];
        bool ok;
    };
    // Entry ch names the old channel that lands in ch: {1, 2, 3, 0} puts old channel 1 in channel
    // 0 and old 0 in channel 3. Repeats are accepted, so {0, 0, 0, 0} spreads channel 0 over all
    // four.
    const Case cases[] = {{{3, 2, 1, 0}, true}, {{1, 2, 3, 0}, true}, {{0, 0, 0, 0}, true}, {{0, 1, 4, 3}, false}, {{9, 1, 2, 3}, false}};
    for (int format : {0, 1, 3, 4, 6, 7}) {
        for (auto const& c : cases) {
            TestFrame f(3, 2, format);
            f.FillRandom(4);
            const auto before = f.Snapshot();
            unsigned order[4] = {c.order[0], c.order[1], c.order[2], c.order[3]};
            const bool four = format != 6 && format != 7;
            EXPECT_EQ(Processors::CChannelReverse().Process(f, order), c.ok && four) << format;
            if (c.ok && four) {
                EXPECT_TRUE(FrameMatches(f, Whole(f), [&](int x, int y, int ch) { return TestFrame::Value(before, f, x, y, static_cast<int>(c.order[ch])); }));
            } else {
                // A bad entry must be caught before the first write: {0, 1, 4, 3} may not leave
                // channels 0 and 1 already reordered.
                EXPECT_TRUE(f.UnchangedOutside(before, Rect{}));
            }
            EXPECT_TRUE(f.SentinelsIntact());
        }
    }
    TestFrame f(2, 2, 0);
    // The typed null selects the overload that takes an order array.
    EXPECT_FALSE(Processors::CChannelReverse().Process(f.frame(), static_cast<unsigned*>(nullptr)));
}

TEST(CInvertChannel, EveryLayoutAndChannelStaysInsideTheRows)
{
    for (auto const& l : AllLayouts()) {
        // Runs one step past both ends of the valid range 0 to 3.
        for (int channel = -1; channel <= 4; ++channel) {
            // A padded frame, and a view whose buffer ends right after its last pixel.
            for (int padding : {12, 0}) {
                TestFrame f(3, 2, l.format, l.depth, padding);
                f.FillRandom(5);
                const auto before = f.Snapshot();
                // Single-channel frames ignore the channel argument, so even -1 and 4 succeed on
                // them.
                const bool single = (l.format == 7 && l.depth == 4) || l.depth == 1;
                const bool channelled = IsFourChannel(l) || (l.depth == 4 && l.format != 3 && l.format != 4 && l.format != 7);
                const bool expected = single || (channelled && channel >= 0 && channel <= 3);
                EXPECT_EQ(Processors::CInvertChannel().Process(f, channel), expected) << l.name << " channel " << channel;
                EXPECT_TRUE(f.SentinelsIntact()) << l.name;
                if (!expected) {
                    EXPECT_TRUE(f.UnchangedOutside(before, Rect{}));
                    continue;
                }
                const double full = f.isFloat() ? 1.0 : 255.0;
                EXPECT_TRUE(FrameMatches(f, Whole(f), [&](int x, int y, int c) {
                    // Rounded to float because the subtraction runs in double, while float frames
                    // store the result in single precision.
                    const double old = TestFrame::Value(before, f, x, y, c);
                    return single || c == channel ? static_cast<double>(static_cast<float>(full - old)) : old;
                })) << l.name << " channel " << channel;
            }
        }
    }
}

TEST(CInvertChannel, RowKernelsInvertConsecutivePixels)
{
    unsigned char bytes[12] = {0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23};
    // Inverts channel 1 of three pixels, four bytes apart: 1, 11 and 21 become 254, 244 and 234.
    // The 999 has no effect on which bytes change.
    EXPECT_TRUE(Processors::CInvertChannel().Process(bytes, 1, 999, 3, 1));
    EXPECT_EQ(bytes[1], 254);
    EXPECT_EQ(bytes[5], 244);
    EXPECT_EQ(bytes[9], 234);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_FALSE(Processors::CInvertChannel().Process(bytes, 4, 0, 3, 1));
    float floats[8] = {0.25f, 0, 0, 0, 0.5f, 0, 0, 0};
    // The fourth argument sets how many pixels are inverted: with 1 there, the second pixel's 0.5
    // at index 4 stays, despite the 2 that follows.
    EXPECT_TRUE(Processors::CInvertChannel().Process(floats, 0, 0, 1, 2));
    EXPECT_EQ(floats[0], 0.75f);
    EXPECT_EQ(floats[4], 0.5f);
}

TEST(CInvert, AllChannelsOfEveryLayout)
{
    for (auto const& l : AllLayouts()) {
        TestFrame src(4, 3, l.format, l.depth), dst(3, 4, l.format, l.depth);
        src.FillRandom(6);
        dst.FillRandom(7);
        const auto before = dst.Snapshot();
        // Formats 3 and 4 of depth 4 do not match their format; every other frame of depth 4 or 1 is taken as bytes.
        const bool expected = l.depth != 3 && !(l.format == 3 && l.depth == 4);
        EXPECT_EQ(Processors::CInvert().Process(src, dst), expected) << l.name;
        // The 4x3 source and 3x4 destination overlap in 3x3, which leaves the destination's last
        // row untouched.
        const Rect common{0, 0, expected ? 3 : 0, expected ? 3 : 0};
        EXPECT_TRUE(dst.UnchangedOutside(before, common)) << l.name;
        const double full = src.isFloat() ? 1.0 : 255.0;
        EXPECT_TRUE(FrameMatches(dst, common, [&](int x, int y, int c) { return static_cast<float>(full - src.Get(x, y, c)); })) << l.name;
    }
}

TEST(CFlip, RowsUpsideDownInPlaceAndIntoAnotherFrame)
{
    for (auto const& l : AllLayouts()) {
        TestFrame f(3, 4, l.format, l.depth), src(3, 3, l.format, l.depth), dst(4, 4, l.format, l.depth);
        f.FillRandom(8);
        src.FillRandom(9);
        dst.FillRandom(10);
        const auto fBefore = f.Snapshot();
        const auto dBefore = dst.Snapshot();
        const bool four = IsFourChannel(l);
        EXPECT_EQ(Processors::CFlip().Process(f), four) << l.name;
        EXPECT_EQ(Processors::CFlip().Process(src, dst), four) << l.name;
        if (!four) {
            EXPECT_TRUE(f.UnchangedOutside(fBefore, Rect{}));
            EXPECT_TRUE(dst.UnchangedOutside(dBefore, Rect{}));
            continue;
        }
        // With four rows, row 0 trades places with row 3 and row 1 with row 2, so the expected
        // values come from the snapshot.
        EXPECT_TRUE(FrameMatches(f, Whole(f), [&](int x, int y, int c) { return TestFrame::Value(fBefore, f, x, 3 - y, c); }));
        // Rows mirror within the three copied rows, not the destination's four: source row 2 lands
        // in row 0, and destination row 3 and column 3 keep their contents.
        EXPECT_TRUE(FrameMatches(dst, Rect{0, 0, 3, 3}, [&](int x, int y, int c) { return src.Get(x, 2 - y, c); }));
        EXPECT_TRUE(dst.UnchangedOutside(dBefore, Rect{0, 0, 3, 3}));
        EXPECT_TRUE(f.SentinelsIntact());
    }
}

}  // namespace
