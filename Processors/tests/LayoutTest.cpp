/*
 * Checks that a frame's format, depth, row span and buffer are boiled down to the right layout
 * class, then the helpers that go with it: the class and size shared by several frames, packed
 * colours spread into channels, and float values turned into bytes. Frames come from TestFrame, or
 * from a hand-filled CFrame where a bad span or a null buffer is wanted. The last test turns to
 * the fixture itself, whose sentinels and snapshots show stray writes.
 */
#include "Processors/Layout.h"
#include "Processors/tests/FrameFixtures.h"

#include <gtest/gtest.h>

namespace {

using Processors::LayoutClass;
using rbtest::TestFrame;

struct LayoutCase {
    int format;
    int depth;
    LayoutClass expected;
};

TEST(Layout, AcceptsOnlyConsistentFormatDepthPairs)
{
    // The first six pairs are the accepted ones. {3, 4} and {0, 16} swap the two four-channel
    // depths, so neither the format nor the depth decides alone.
    const LayoutCase cases[] = {
        {0, 4, LayoutClass::Byte4},  {1, 4, LayoutClass::Byte4},   {3, 16, LayoutClass::Float4},
        {4, 16, LayoutClass::Float4}, {6, 1, LayoutClass::Byte1},  {7, 4, LayoutClass::Float1},
        {3, 4, LayoutClass::None},   {0, 16, LayoutClass::None},   {0, 3, LayoutClass::None},
        {6, 4, LayoutClass::None},   {7, 16, LayoutClass::None},   {2, 4, LayoutClass::None},
        {5, 16, LayoutClass::None},  {8, 4, LayoutClass::None},    {9, 4, LayoutClass::None},
    };
    for (auto const& c : cases) {
        TestFrame f(3, 2, c.format, c.depth);
        EXPECT_EQ(Processors::Layout(f.frame()), c.expected) << "format " << c.format << " depth " << c.depth;
    }
    EXPECT_EQ(Processors::Layout(nullptr), LayoutClass::None);
}

TEST(Layout, RefusesRowsThatDoNotHoldTheWidthAndMixedDepths)
{
    TestFrame f(4, 3, 0);
    CFrame narrow;
    narrow.Init(f.data(), 4, 3, 12, 4, PixelFormatBGRA8, false);  // a row of 16 bytes in a 12-byte span
    EXPECT_EQ(Processors::Layout(&narrow), LayoutClass::None);
    CFrame misaligned;
    // Two pixels of 16 bytes need 32, so the width fits in 34 and the refusal comes from 34 / 4
    // leaving a remainder.
    misaligned.Init(f.data(), 2, 2, 34, 16, PixelFormatBGRA32F, false);  // a float row span that is no whole float
    EXPECT_EQ(Processors::Layout(&misaligned), LayoutClass::None);
    CFrame noBuffer;
    noBuffer.Init(nullptr, 2, 2, 8, 4, PixelFormatBGRA8, false);
    EXPECT_EQ(Processors::Layout(&noBuffer), LayoutClass::None);

    TestFrame a(2, 2, 0), b(2, 2, 1), c(2, 2, 3);
    // Formats 0 and 1 share a class though their channel order differs, so a common layout says
    // nothing about where alpha sits.
    EXPECT_EQ(Processors::CommonLayout({a.frame(), b.frame()}), LayoutClass::Byte4);
    EXPECT_EQ(Processors::CommonLayout({a.frame(), c.frame()}), LayoutClass::None);
}

TEST(Layout, CommonSizeIsTheSmallestWidthAndHeight)
{
    TestFrame a(5, 2, 0), b(3, 7, 0);
    // The width comes from b and the height from a: the two minima are taken separately.
    const auto s = Processors::GetCommonSize({a.frame(), b.frame()});
    EXPECT_EQ(s.width, 3);
    EXPECT_EQ(s.height, 2);
    TestFrame empty(0, 4, 0);
    EXPECT_TRUE(Processors::GetCommonSize({a.frame(), empty.frame()}).Empty());
}

TEST(Layout, PackedColourInMemoryOrder)
{
    const unsigned colour = 0x80FF0000u;  // alpha 0x80, red 0xFF
    unsigned char bgra[4], argb[4];
    Processors::UnpackColour(colour, 0, bgra);
    Processors::UnpackColour(colour, 1, argb);
    EXPECT_EQ(std::vector<int>(bgra, bgra + 4), (std::vector<int>{0x00, 0x00, 0xFF, 0x80}));
    EXPECT_EQ(std::vector<int>(argb, argb + 4), (std::vector<int>{0x80, 0xFF, 0x00, 0x00}));
    float f[4];
    Processors::UnpackColour(colour, 3, f);
    EXPECT_EQ(f[0], 0.0f);
    EXPECT_EQ(f[1], 0.0f);
    EXPECT_EQ(f[2], 1.0f);
    EXPECT_FLOAT_EQ(f[3], 0.50196081f);
}

TEST(Layout, FloatToByteClampsFirstAndMapsNaNToZero)
{
    EXPECT_EQ(Processors::FloatToByte(1.2f), 255);
    EXPECT_EQ(Processors::FloatToByte(-0.1f), 0);
    EXPECT_EQ(Processors::FloatToByte(0.5f), 128);
    // 0.25 * 255 is 63.75, so 64 shows rounding where truncation would give 63.
    EXPECT_EQ(Processors::FloatToByte(0.25f), 64);
    EXPECT_EQ(Processors::FloatToByte(NAN), 0);
    EXPECT_EQ(Processors::FloatToByte(INFINITY), 255);
    EXPECT_EQ(Processors::FloatToByte(-INFINITY), 0);
    EXPECT_EQ(Processors::WeightToByteRounded(NAN), 0);
    EXPECT_EQ(Processors::WeightToByteRounded(1e30f), 255);
    EXPECT_EQ(Processors::WeightToByteTruncated(-3.0f), 0);
}

TEST(FrameFixtures, ReportsBrokenSentinelsAndChangesOutsideARectangle)
{
    TestFrame f(3, 2, 0);
    EXPECT_TRUE(f.SentinelsIntact());
    const auto before = f.Snapshot();
    f.Set(1, 1, 2, 7);
    EXPECT_TRUE(f.UnchangedOutside(before, rbtest::Rect{1, 1, 1, 1}));
    EXPECT_FALSE(f.UnchangedOutside(before, rbtest::Rect{0, 0, 1, 1}));
    f.data()[3 * 4] = 0;  // first padding byte of row 0
    EXPECT_FALSE(f.SentinelsIntact());
}

}  // namespace
