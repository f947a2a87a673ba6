/*
 * Checks the frame copy, fill and border operations by comparing destination samples with values
 * the tests work out themselves. The usual path is to build frames, fill them with known data,
 * take a snapshot, call Process, then compare the written area with the source or colour and
 * everything else with the snapshot. The snapshot has to come before Process, since it is the sole
 * record of the old samples once a frame is overwritten. Formats are bare numbers: 0 and 1 hold
 * four bytes per pixel, 3 and 4 four floats, 6 one byte and 7 one float, with depth counted in
 * bytes per pixel.
 */
#include "Processors/Copy.h"
#include "Processors/tests/FrameFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using rbtest::AllLayouts;
using rbtest::FrameMatches;
using rbtest::Rect;
using rbtest::TestFrame;
using rbtest::Whole;

// The float literal is widened to double, so products with it are rounded differently from
// products stored as float. Comparisons built on it therefore need a small tolerance.
constexpr double kInv255 = 0.003921569f;

TEST(CCopy, EveryLayoutOverTheCommonSize)
{
    for (auto const& l : AllLayouts()) {
        // The destination is larger in both directions, so a copy that runs past the 5 x 3 source
        // shows up in column 5 or row 3.
        TestFrame src(5, 3, l.format, l.depth), dst(7, 4, l.format, l.depth);
        src.FillRandom(1);
        dst.FillRandom(2);
        const auto before = dst.Snapshot();
        const bool ok = Processors::CCopy().Process(src, dst);
        EXPECT_EQ(ok, l.handled) << l.name;
        // For a refused layout this rectangle is empty, which turns the next check into "nothing
        // in the destination changed".
        const Rect common{0, 0, ok ? 5 : 0, ok ? 3 : 0};
        EXPECT_TRUE(dst.UnchangedOutside(before, common)) << l.name;
        if (ok) {
            EXPECT_TRUE(rbtest::FramesNear(dst, src, common)) << l.name;
        }
    }
}

TEST(CCopy, RefusesMixedDepthsAndEmptySizes)
{
    // With the default depths these are four bytes, four floats and one byte per pixel, so each
    // pairing below differs in pixel size.
    TestFrame b(3, 2, 0), f(3, 2, 3), g(3, 2, 6);
    EXPECT_FALSE(Processors::CCopy().Process(b, f));
    EXPECT_FALSE(Processors::CCopy().Process(f, b));
    EXPECT_FALSE(Processors::CCopy().Process(g, b));  // a byte plane into a four-channel frame
    TestFrame empty(0, 2, 0);
    EXPECT_FALSE(Processors::CCopy().Process(empty, b));  // the copy primitive refuses an empty region
    EXPECT_TRUE(f.SentinelsIntact());
    EXPECT_TRUE(b.SentinelsIntact());
    EXPECT_FALSE(Processors::CCopy().Process(nullptr, b.frame()));
}

TEST(CCopy, RectanglesAreCutToBothFrames)
{
    // One request and its expected outcome. The requested rectangle is in source coordinates, and
    // ok can be true even when written is empty.
    struct Case {
        int x, y, w, h, dstX, dstY;
        bool ok;
        Rect written;  // in the destination
        int srcX, srcY;  // source pixel of written.x, written.y
    };
    // In the third row the 9 x 9 request at (3, 0) has 5 - 3 = 2 columns and 4 rows left in the
    // source, and 6 - 4 = 2 columns and 4 - 1 = 3 rows left in the destination. The smaller of
    // each gives 2 x 3.
    const Case cases[] = {
        {1, 1, 2, 2, 2, 0, true, {2, 0, 2, 2}, 1, 1},
        {-1, 0, 3, 2, 0, 0, true, {0, 0, 3, 2}, 0, 0},   // the origin is raised to 0, the width is kept
        {3, 0, 9, 9, 4, 1, true, {4, 1, 2, 3}, 3, 0},    // cut to the source and to the destination
        {10, 0, 2, 2, 0, 0, true, {0, 0, 0, 0}, 0, 0},   // entirely outside the source: nothing to do
        {0, 0, 2, 2, 6, 0, true, {0, 0, 0, 0}, 0, 0},    // no room in the destination
        {0, 0, -3, 2, 0, 0, true, {0, 0, 0, 0}, 0, 0},
    };
    for (auto const& c : cases) {
        for (int format : {0, 4, 6, 7}) {
            TestFrame src(5, 4, format), dst(6, 4, format);
            src.FillRandom(3);
            dst.FillRandom(4);
            const auto before = dst.Snapshot();
            EXPECT_EQ(Processors::CCopy().Process(src, c.x, c.y, c.w, c.h, dst, c.dstX, c.dstY), c.ok);
            EXPECT_TRUE(dst.UnchangedOutside(before, c.written)) << c.x << "," << c.y << " format " << format;
            // Maps a destination pixel back to its source. In the first row, destination (3, 1)
            // reads source (1 + 3 - 2, 1 + 1 - 0) = (2, 2).
            EXPECT_TRUE(FrameMatches(dst, c.written, [&](int x, int y, int ch) {
                return src.Get(c.srcX + x - c.written.x, c.srcY + y - c.written.y, ch);
            })) << c.x << "," << c.y << " format " << format;
        }
    }
    TestFrame a(4, 4, 0), f(4, 4, 3);
    EXPECT_FALSE(Processors::CCopy().Process(a, 0, 0, 2, 2, f, 0, 0));
    EXPECT_TRUE(Processors::CCopy().Process(a, 9, 9, 2, 2, f, 0, 0));  // empty comes before the depth test
    TestFrame gpu(4, 4, 8);
    EXPECT_FALSE(Processors::CCopy().Process(gpu, 0, 0, 2, 2, a, 0, 0));
}

// A plane can go from four channels to one, from one to four, or between two four-channel frames,
// provided both sides have the same sample type. One channel to one channel is refused.
TEST(CCopyPlane, ExtractInsertAndBetweenByFormatAndDepths)
{
    struct Case {
        int srcFormat, srcDepth, dstFormat, dstDepth, srcCh, dstCh;
        bool ok;
    };
    // Valid channels of a four-channel frame are 0 to 3, so the rows with 4 and -1 fail on the
    // index alone. The later failures come from mixing bytes with floats or from a format and
    // depth that do not go together.
    const Case cases[] = {
        {0, 4, 6, 1, 2, 0, true},    {1, 4, 6, 1, 0, 0, true},   {6, 1, 0, 4, 0, 1, true},
        {0, 4, 1, 4, 3, 0, true},    {3, 16, 7, 4, 1, 0, true},  {7, 4, 4, 16, 0, 2, true},
        {4, 16, 3, 16, 0, 3, true},  {0, 4, 6, 1, 4, 0, false},  {6, 1, 0, 4, 0, 4, false},
        {3, 16, 3, 16, 4, 0, false}, {3, 16, 3, 16, 0, -1, false}, {0, 4, 3, 16, 0, 0, false},
        {3, 4, 7, 4, 0, 0, false},   {8, 4, 6, 1, 0, 0, false},  {6, 1, 6, 1, 0, 0, false},
        {0, 3, 6, 1, 0, 0, false},
    };
    for (auto const& c : cases) {
        TestFrame src(4, 3, c.srcFormat, c.srcDepth), dst(5, 3, c.dstFormat, c.dstDepth);
        src.FillRandom(5);
        dst.FillRandom(6);
        const auto before = dst.Snapshot();
        const bool ok = Processors::CCopyPlane().Process(src, dst, c.srcCh, c.dstCh);
        const std::string name = std::to_string(c.srcFormat) + "/" + std::to_string(c.srcDepth) + " -> " +
                                 std::to_string(c.dstFormat) + "/" + std::to_string(c.dstDepth) + " ch " +
                                 std::to_string(c.srcCh) + "," + std::to_string(c.dstCh);
        EXPECT_EQ(ok, c.ok) << name;
        if (!ok) {
            EXPECT_TRUE(dst.UnchangedOutside(before, Rect{})) << name;
            continue;
        }
        // A single-channel frame has only sample 0. The accepted rows already pass 0 for such a
        // side, so this matters only when a row with another index is added.
        const int srcCh = src.channels() == 1 ? 0 : c.srcCh;
        const int dstCh = dst.channels() == 1 ? 0 : c.dstCh;
        EXPECT_TRUE(dst.UnchangedOutside(before, Rect{0, 0, 4, 3})) << name;
        // Inside the copied area just the target channel may change; the other three must still
        // hold their snapshot values.
        EXPECT_TRUE(FrameMatches(dst, Rect{0, 0, 4, 3}, [&](int x, int y, int ch) {
            return ch == dstCh ? src.Get(x, y, srcCh) : TestFrame::Value(before, dst, x, y, ch);
        })) << name;
    }
}

TEST(CCopyPlane, PlacedFormIsCutToTheDestination)
{
    TestFrame plane(4, 3, 6), four(5, 4, 0);
    plane.FillRandom(7);
    four.FillRandom(8);
    const auto before = four.Snapshot();
    // At (3, 2) only 2 x 2 of the 4 x 3 plane fit.
    ASSERT_TRUE(Processors::CCopyPlane().Process(plane, four, 0, 1, 3, 2));
    EXPECT_TRUE(four.UnchangedOutside(before, Rect{3, 2, 2, 2}));
    EXPECT_TRUE(FrameMatches(four, Rect{3, 2, 2, 2}, [&](int x, int y, int ch) {
        return ch == 1 ? plane.Get(x - 3, y - 2, 0) : TestFrame::Value(before, four, x, y, ch);
    }));
    // Extraction in the placed form: channel 2 of the float frame lands at (1, 1), where all 4 x 3
    // pixels fit, so no cutting is involved.
    TestFrame out(6, 5, 7), floats(4, 3, 3);
    floats.FillRandom(9);
    const auto outBefore = out.Snapshot();
    ASSERT_TRUE(Processors::CCopyPlane().Process(floats, out, 2, 0, 1, 1));
    EXPECT_TRUE(out.UnchangedOutside(outBefore, Rect{1, 1, 4, 3}));
    EXPECT_TRUE(FrameMatches(out, Rect{1, 1, 4, 3}, [&](int x, int y, int) { return floats.Get(x - 1, y - 1, 2); }));

    TestFrame other(5, 4, 0);
    EXPECT_FALSE(Processors::CCopyPlane().Process(four, other, 0, 1, 0, 0));  // channel to channel is not offered here
    // Unlike the rectangle form of CCopy, a negative position is refused instead of raised to 0,
    // and a position with no overlap returns false instead of true.
    EXPECT_FALSE(Processors::CCopyPlane().Process(plane, four, 0, 1, -1, 0));
    EXPECT_FALSE(Processors::CCopyPlane().Process(plane, four, 0, 1, 5, 0));  // nothing of it inside
    EXPECT_FALSE(Processors::CCopyPlane().Process(plane, four, 0, 7, 0, 0));
}

TEST(CSetColor, PackedColourInEveryLayout)
{
    const unsigned colour = 0x80FF0000u;  // alpha 0x80, red 0xFF
    struct Case {
        int format, depth;
        bool ok;
        std::vector<double> samples;
    };
    const float half = 0x80 * 0.003921569f;
    // Samples are listed in memory order: format 0 stores blue, green, red, alpha, and format 1
    // the reverse. An accepted row needs one entry per channel, because the comparison indexes the
    // list by channel.
    const Case cases[] = {
        {0, 4, true, {0x00, 0x00, 0xFF, 0x80}},
        {1, 4, true, {0x80, 0xFF, 0x00, 0x00}},
        {3, 16, true, {0.0, 0.0, 1.0, half}},
        {4, 16, true, {half, 1.0, 0.0, 0.0}},
        {6, 1, true, {0.0}},
        {7, 4, true, {0.0}},
        {3, 4, true, {0.0}},  // a float frame of depth 4 takes the blue byte
        {8, 4, false, {}},
        {0, 3, false, {}},
        {8, 1, true, {0.0}},  // any frame of depth 1 takes the blue byte
    };
    for (auto const& c : cases) {
        TestFrame f(3, 2, c.format, c.depth);
        f.FillRandom(10);
        const auto before = f.Snapshot();
        EXPECT_EQ(Processors::CSetColor().Process(f, colour), c.ok) << c.format << "/" << c.depth;
        if (c.ok) {
            EXPECT_TRUE(FrameMatches(f, Whole(f), [&](int, int, int ch) { return c.samples[static_cast<std::size_t>(ch)]; }));
            EXPECT_TRUE(f.SentinelsIntact());
        } else {
            EXPECT_TRUE(f.UnchangedOutside(before, Rect{}));
        }
    }
    // Blue is 0 in the colour above, so those single-channel rows cannot show how the byte is
    // scaled. This one uses blue 0xFF.
    TestFrame grey(2, 2, 7);
    ASSERT_TRUE(Processors::CSetColor().Process(grey, 0x000000FFu));
    EXPECT_EQ(grey.Get(1, 1, 0), 1.0);  // 255 * (1/255) is exactly 1
}

TEST(CSetChannelColor, OneChannelOfFourChannelFramesOnly)
{
    for (auto const& l : AllLayouts()) {
        // The channel is a position in memory, not a colour, so the same number means alpha in one
        // layout and blue in another. Values 4 and 5 are there to be refused.
        for (unsigned channel = 0; channel < 6; ++channel) {
            TestFrame f(3, 2, l.format, l.depth);
            f.FillRandom(11);
            const auto before = f.Snapshot();
            // Repeats the acceptance rule independently of the code under test: a four-channel
            // format counts only with its full depth, 4 for bytes and 16 for floats.
            const bool four = (l.format == 0 || l.format == 1) ? l.depth == 4 : ((l.format == 3 || l.format == 4) && l.depth == 16);
            const bool ok = Processors::CSetChannelColor().Process(f, channel, 0x1FF);
            EXPECT_EQ(ok, four && channel <= 3) << l.name << " channel " << channel;
            if (!ok) {
                EXPECT_TRUE(f.UnchangedOutside(before, Rect{}));
                continue;
            }
            const double value = f.isFloat() ? 1.0 : 255.0;  // the low byte only; 255 * (1/255) is exactly 1
            EXPECT_TRUE(FrameMatches(f, Whole(f), [&](int x, int y, int ch) {
                return ch == static_cast<int>(channel) ? value : TestFrame::Value(before, f, x, y, ch);
            })) << l.name;
            EXPECT_TRUE(f.SentinelsIntact());
        }
    }
}

// Nearest pixel of the image at (left, top) of size w x h.
double Replicated(TestFrame const& image, std::vector<unsigned char> const& snapshot, Rect r, int x, int y, int c)
{
    // Clamps to the rectangle: with r = {2, 3, 3, 2}, pixel (6, 0) reads (4, 3). The rectangle
    // must be at least 1 x 1, or the upper bound falls below the lower one.
    const int sx = std::min(std::max(x, r.x), r.x + r.width - 1);
    const int sy = std::min(std::max(y, r.y), r.y + r.height - 1);
    return TestFrame::Value(snapshot, image, sx, sy, c);
}

TEST(CFillBorder, InPlaceFillsTheMarginsFromTheInnerImage)
{
    for (int format : {0, 1, 3, 4, 6, 7}) {
        TestFrame f(7, 8, format);
        f.FillRandom(12);
        const auto before = f.Snapshot();
        ASSERT_TRUE(Processors::CFillBorder().Process(f, f, 2, 3)) << format;
        // Borders are taken off both sides: 7 - 2 * 2 = 3 columns and 8 - 2 * 3 = 2 rows remain.
        // Expected values come from the snapshot because source and destination are the same
        // frame.
        const Rect inner{2, 3, 3, 2};
        EXPECT_TRUE(FrameMatches(f, Whole(f), [&](int x, int y, int c) { return Replicated(f, before, inner, x, y, c); }))
            << format;
        EXPECT_TRUE(f.SentinelsIntact());
    }
}

TEST(CFillBorder, PlacesASmallerSourceAndTreatsSameSizeFramesAsInPlace)
{
    for (int format : {0, 3, 6, 7}) {
        TestFrame src(3, 2, format), dst(6, 5, format);
        src.FillRandom(13);
        dst.FillRandom(14);
        // The borders give only the left and top margins here. The 3 x 2 image at (1, 2) leaves 6
        // - 1 - 3 = 2 columns on the right and 5 - 2 - 2 = 1 row below.
        ASSERT_TRUE(Processors::CFillBorder().Process(src, dst, 1, 2)) << format;
        EXPECT_TRUE(FrameMatches(dst, Whole(dst), [&](int x, int y, int c) {
            return src.Get(std::min(std::max(x - 1, 0), 2), std::min(std::max(y - 2, 0), 1), c);
        })) << format;
        EXPECT_TRUE(dst.SentinelsIntact());

        // With equal sizes the source is not shifted: its own outer ring is ignored and replaced
        // in b by copies of the inner 3 x 3 edge.
        TestFrame a(5, 5, format), b(5, 5, format);
        a.FillRandom(15);
        const auto snap = a.Snapshot();
        ASSERT_TRUE(Processors::CFillBorder().Process(a, b, 1, 1));
        EXPECT_TRUE(FrameMatches(b, Whole(b), [&](int x, int y, int c) { return Replicated(a, snap, Rect{1, 1, 3, 3}, x, y, c); }));
    }
}

TEST(CFillBorder, RefusesBadBordersAndLayouts)
{
    struct Case {
        int format, depth, bx, by;
    };
    const Case cases[] = {
        {0, 4, -1, 0}, {3, 16, 0, -2}, {0, 4, 3, 0},  // 2 * 3 leaves no inner image of a 6-wide frame
        {7, 4, 0, 3}, {8, 4, 1, 1}, {0, 3, 1, 1}, {3, 4, 1, 1},
    };
    for (auto const& c : cases) {
        TestFrame f(6, 6, c.format, c.depth);
        f.FillRandom(16);
        const auto before = f.Snapshot();
        // A format-3 frame of depth 4 is one float per pixel, which the float loop takes.
        const bool expected = c.format == 3 && c.depth == 4;
        EXPECT_EQ(Processors::CFillBorder().Process(f, f, c.bx, c.by), expected) << c.format << "/" << c.depth << " " << c.bx << "," << c.by;
        if (!expected) {
            EXPECT_TRUE(f.UnchangedOutside(before, Rect{}));
        }
    }
    TestFrame big(6, 6, 0), small(3, 3, 0);
    EXPECT_FALSE(Processors::CFillBorder().Process(big, small, 0, 0));  // the image does not fit
    TestFrame four(4, 4, 0), one(4, 4, 6);
    EXPECT_FALSE(Processors::CFillBorder().Process(four, one, 1, 1));
    EXPECT_FALSE(Processors::CFillBorder().Process(nullptr, four.frame(), 1, 1));
}

TEST(CCopyConstBorder, RectangleInAColouredFrame)
{
    // Four different bytes make any swap of channels visible: alpha 0x40, red 0x30, green 0x20,
    // blue 0x10.
    const unsigned colour = 0x40302010u;
    struct Case {
        int format;
        std::vector<double> border;
    };
    const Case cases[] = {
        {0, {0x10, 0x20, 0x30, 0x40}},
        {1, {0x10, 0x20, 0x30, 0x40}},  // the border value keeps blue, green, red, alpha order
        {3, {0x10 * kInv255, 0x20 * kInv255, 0x30 * kInv255, 0x40 * kInv255}},
        {4, {0x40 * kInv255, 0x30 * kInv255, 0x20 * kInv255, 0x10 * kInv255}},
        {6, {0x10}},
    };
    for (auto const& c : cases) {
        TestFrame src(4, 4, c.format), dst(6, 5, c.format);
        src.FillRandom(17);
        dst.FillRandom(18);
        ASSERT_TRUE(Processors::CCopyConstBorder().Process(src, 1, 1, 2, 3, dst, 3, 1, colour)) << c.format;
        EXPECT_TRUE(FrameMatches(dst, Whole(dst), [&](int x, int y, int ch) {
            // The rectangle moves from (1, 1) to (3, 1), so x shifts by 2 and y stays the same.
            // Pixels outside it must hold the border colour, not the old destination data.
            return Rect{3, 1, 2, 3}.Contains(x, y) ? src.Get(x - 2, y, ch) : c.border[static_cast<std::size_t>(ch)];
        }, 1e-7)) << c.format;
        EXPECT_TRUE(dst.SentinelsIntact());
    }
    TestFrame a(4, 4, 0), f(4, 4, 3), g(4, 4, 7);
    EXPECT_FALSE(Processors::CCopyConstBorder().Process(a, 0, 0, 2, 2, f, 0, 0, colour));
    // The one-float format is refused even though the one-byte format 6 is accepted above. The
    // next call shows that a negative source origin is refused, not raised to 0 as CCopy does.
    EXPECT_FALSE(Processors::CCopyConstBorder().Process(g, 0, 0, 2, 2, g, 0, 0, colour));
    EXPECT_FALSE(Processors::CCopyConstBorder().Process(a, -1, 0, 2, 2, a, 0, 0, colour));
}

}  // namespace
