/*
 * Google Test cases that run the resizer, the affine, quadrangle and perspective warps and the
 * displacement classes on small frames with known contents. The usual pattern is to fill a source
 * by formula or by seed, make one Process call, and compare the result with the source, a
 * closed-form value or a second run. To show that a call writes only part of a destination, a test
 * fills and snapshots that frame first, so a stray write turns up as a changed pixel. Refusals are
 * checked through the boolean the call returns.
 */
#include "Processors/Displace.h"
#include "Processors/Resize.h"
#include "Processors/Warp.h"
#include "Processors/tests/FrameFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace Processors;
using rbtest::Rect;
using rbtest::TestFrame;

TEST(Resize, SameSizeIsTheIdentityAndFlatStaysFlat)
{
    // Byte layouts must match exactly; float layouts get a tolerance of 1e-6 for rounding in the
    // weights.
    for (int format : {0, 1, 3, 4, 6, 7})
        for (int code : {0, 1, 2, 3}) {
            TestFrame src(9, 7, format), dst(9, 7, format);
            src.FillRandom(static_cast<unsigned>(code + 1));
            ASSERT_TRUE(CResize().Process(src, dst, code)) << format << " " << code;
            EXPECT_TRUE(rbtest::FramesNear(dst, src, rbtest::Whole(src), src.isFloat() ? 1e-6 : 0.0)) << format << " " << code;
            TestFrame flat(9, 7, format), big(23, 4, format);
            // The four channels get different constants (30, 60, 90, 120 in bytes), so swapped
            // channels would fail as well as weights that do not add up to one. Going from 9 x 7
            // to 23 x 4 enlarges across and shrinks down in the same call.
            flat.Fill([&](int, int, int c) { return flat.isFloat() ? 0.125 * (c + 1) : 30.0 * (c + 1); });
            ASSERT_TRUE(CResize().Process(flat, big, code));
            EXPECT_TRUE(rbtest::FrameMatches(big, rbtest::Whole(big), [&](int, int, int c) { return flat.Get(0, 0, c); },
                                             flat.isFloat() ? 1e-6 : 0.0)) << format << " " << code;
            EXPECT_TRUE(big.SentinelsIntact());
        }
}

TEST(Resize, ZeroFactorsFollowTheRectanglesAndCodesMap)
{
    // A ramp of slope 2 along x and 1 along y, 100 x 50 into 200 x 200: the
    // factors become 2 and 4, so the slopes become 1 and 1/4.
    TestFrame src(100, 50, 7), dst(200, 200, 7);
    // The fill rises by 2 per column and 1000 per row. At a factor of 4 down, neighbouring output
    // rows are therefore 1000 / 4 = 250 apart, and at 2 across, neighbouring columns are 2 / 2 = 1
    // apart.
    src.Fill([](int x, int y, int) { return 2.0 * x + 1000.0 * y; });
    // The trailing zeros leave the scale to the rectangle sizes: 200 / 100 = 2 across and 200 / 50
    // = 4 down.
    ASSERT_TRUE(CResize().Process(src, dst, tagRECT{0, 0, 100, 50}, tagRECT{0, 0, 200, 200}, 1, 0, 0, 0, 0));
    // Differences in the middle of the frame are compared, not values, so a constant sampling
    // offset cancels out and the edges play no part.
    EXPECT_NEAR(dst.Get(101, 100, 0) - dst.Get(100, 100, 0), 1.0, 1e-3);
    // The values here are near 25000, where neighbouring floats are about 0.002 apart, hence the
    // wider tolerance.
    EXPECT_NEAR(dst.Get(100, 101, 0) - dst.Get(100, 100, 0), 250.0, 1e-2);
    // Unknown codes resize linearly.
    TestFrame a(37, 21, 0), b(37, 21, 0);
    // 37 / 17 and 21 / 9 are not whole factors, so output pixels fall between source pixels, where
    // the interpolation codes give different results.
    TestFrame in(17, 9, 0);
    in.FillRandom(3);
    ASSERT_TRUE(CResize().Process(in, a, 7));
    ASSERT_TRUE(CResize().Process(in, b, 1));
    EXPECT_TRUE(rbtest::FramesNear(a, b, rbtest::Whole(a)));
    // The destination rectangle is placed; nothing else changes.
    TestFrame placed(20, 20, 3);
    placed.FillRandom(4);
    const auto before = placed.Snapshot();
    TestFrame fsrc(6, 6, 3);
    fsrc.FillRandom(5);
    ASSERT_TRUE(CResize().Process(fsrc, placed, tagRECT{1, 1, 5, 6}, tagRECT{3, 4, 15, 9}, 2, 0, 0, 0, 0));
    // tagRECT holds edges while Rect holds origin and size, so {3, 4, 15, 9} becomes {3, 4, 12,
    // 5}.
    EXPECT_TRUE(placed.UnchangedOutside(before, Rect{3, 4, 12, 5}));
    EXPECT_TRUE(fsrc.SentinelsIntact());
}

TEST(Resize, RefusesRectanglesOutsideTheFramesAndOddLayouts)
{
    TestFrame src(10, 10, 0), dst(10, 10, 0), floats(10, 10, 3);
    const tagRECT whole{0, 0, 10, 10};
    // Three ways for a rectangle to be invalid: a right edge one past the width of 10, a negative
    // left edge, and a left edge equal to the right one, which leaves no columns.
    EXPECT_FALSE(CResize().Process(src, dst, tagRECT{0, 0, 11, 10}, whole, 1, 0, 0, 0, 0));
    EXPECT_FALSE(CResize().Process(src, dst, whole, tagRECT{-1, 0, 5, 5}, 1, 0, 0, 0, 0));
    EXPECT_FALSE(CResize().Process(src, dst, tagRECT{3, 3, 3, 8}, whole, 1, 0, 0, 0, 0));
    // Both layouts are supported on their own, but the resize does not convert from bytes to
    // floats.
    EXPECT_FALSE(CResize().Process(src, floats, 1));
    TestFrame wrong(10, 10, 3, 4);  // format 3 with depth 4
    EXPECT_FALSE(CResize().Process(wrong, dst, 1));
    EXPECT_FALSE(CResize().Process(nullptr, dst, 1));
}

// The bytes of a rectangle of a frame, row by row.
std::vector<unsigned char> BytesOf(TestFrame& f, tagRECT r)
{
    // Raw bytes are compared because a float comparison would find NaN unequal to itself and -0.0
    // equal to 0.0. Only the pixels between left and right are taken, so row padding does not
    // enter the result.
    std::vector<unsigned char> out;
    for (int y = r.top; y < r.bottom; ++y) {
        const unsigned char* row = f.data() + static_cast<std::ptrdiff_t>(y) * f.stride();
        out.insert(out.end(), row + r.left * f.depth(), row + r.right * f.depth());
    }
    return out;
}

// A part of a resize is the whole resize's pixels there, bit for bit (NaNs
// too), whatever the source holds beyond what Reads names; nothing else of
// the destination is written.
TEST(Resize, PartsAreTheWholeResizesPixels)
{
    // 34 x 24 pixels go to 51 x 33, factors of 1.5 and 1.375. Neither rectangle starts at the
    // origin, so a part computed relative to the frame instead of its rectangle would come out
    // shifted.
    const tagRECT srcRect{3, 2, 37, 26}, dstRect{1, 2, 52, 35};
    // On the grid of four pixels from dstRect's left edge, or ending at its
    // right edge.
    const tagRECT parts[] = {{1, 2, 9, 10}, {13, 5, 25, 35}, {45, 2, 52, 35}, {1, 20, 52, 22}, {5, 34, 52, 35}};
    // These are the layouts and codes that ProcessPart is expected to take; the next test has it
    // refuse code 1 and format 6.
    for (int format : {0, 1, 3, 4})
        for (int code : {0, 2, 3}) {
            TestFrame src(41, 29, format), whole(53, 37, format);
            src.FillRandom(static_cast<unsigned>(format + 7));
            if (src.isFloat())
                for (int y = 0; y < src.height(); ++y)
                    for (int x = 0; x < src.width(); ++x) {
                        // Three pixels in 17 along a row get a special value, in the channel
                        // numbered k. In row 0, x = 0 gives k = 0 and NaN in channel 0, x = 6
                        // gives 18 % 17 = 1 and minus infinity in channel 1, and x = 12 gives 36 %
                        // 17 = 2 and -0.0 in channel 2.
                        const int k = (3 * x + 5 * y) % 17;
                        if (k < 3)
                            src.Set(x, y, k, k == 0 ? std::nan("") : k == 1 ? -HUGE_VAL : -0.0);
                    }
            // The whole and the part destination start from different seeds, so equal bytes must
            // come from the resize and not from the fill.
            whole.FillRandom(1);
            ASSERT_TRUE(CResize().Process(src, whole, srcRect, dstRect, code, 0, 0, 0, 0));
            for (tagRECT const& part : parts) {
                SCOPED_TRACE(testing::Message() << "format " << format << " code " << code << " part " << part.left << ","
                                                << part.top << "," << part.right << "," << part.bottom);
                TestFrame dst(53, 37, format);
                dst.FillRandom(2);
                const auto before = dst.Snapshot();
                ASSERT_TRUE(CResize().ProcessPart(src, dst, srcRect, dstRect, part, code));
                EXPECT_TRUE(BytesOf(dst, part) == BytesOf(whole, part));
                EXPECT_TRUE(dst.UnchangedOutside(before, Rect{part.left, part.top, part.right - part.left,
                                                              part.bottom - part.top}));
                // What lies beyond the pixels it reads does not matter.
                const tagRECT reads = CResize::Reads(srcRect, dstRect, part);
                // Seed 9 differs from the source's format + 7 for all four formats (7, 8, 10, 11),
                // so this frame agrees with the source by design only inside the rectangle that
                // Reads returns.
                TestFrame other(41, 29, format);
                other.FillRandom(9);
                // Samples are copied as raw bytes, which keeps the bits of NaN and the sign of
                // -0.0 for the bitwise comparison below.
                for (int y = reads.top; y < reads.bottom; ++y)
                    for (int x = reads.left; x < reads.right; ++x)
                        for (int c = 0; c < 4; ++c)
                            std::memcpy(other.data() + y * other.stride() + x * other.depth() + c * other.SampleSize(),
                                        src.data() + y * src.stride() + x * src.depth() + c * src.SampleSize(),
                                        static_cast<std::size_t>(src.SampleSize()));
                TestFrame again(53, 37, format);
                ASSERT_TRUE(CResize().ProcessPart(other, again, srcRect, dstRect, part, code));
                EXPECT_TRUE(BytesOf(again, part) == BytesOf(whole, part));
            }
        }
}

TEST(Resize, PartsOffTheGridOrOfOtherKindsAreRefused)
{
    TestFrame src(20, 20, 0), dst(30, 30, 0), gray(20, 20, 6), grayDst(30, 30, 6);
    // With the left edge at 2 the grid of four runs 2, 6, 10, 14 and so on, so a part is aligned
    // to the rectangle and not to the frame's column 0.
    const tagRECT srcRect{0, 0, 20, 20}, dstRect{2, 0, 30, 30};
    EXPECT_TRUE(CResize().ProcessPart(src, dst, srcRect, dstRect, tagRECT{6, 0, 14, 5}, 2));
    EXPECT_TRUE(CResize().ProcessPart(src, dst, srcRect, dstRect, tagRECT{26, 0, 30, 5}, 2));
    // In order: a left edge off the grid, a right edge off the grid and short of 30, a part
    // starting left of the rectangle, one ending right of it, one without rows, and one ending a
    // row below it.
    for (tagRECT part : {tagRECT{4, 0, 14, 5}, tagRECT{6, 0, 13, 5}, tagRECT{0, 0, 6, 5}, tagRECT{6, 0, 34, 5},
                         tagRECT{6, 5, 14, 5}, tagRECT{6, 28, 14, 31}})
        EXPECT_FALSE(CResize().ProcessPart(src, dst, srcRect, dstRect, part, 2))
            << part.left << "," << part.top << "," << part.right << "," << part.bottom;
    // Process accepts both codes, taking 7 as linear like 1, but parts are refused for them.
    for (int code : {1, 7})
        EXPECT_FALSE(CResize().ProcessPart(src, dst, srcRect, dstRect, tagRECT{6, 0, 14, 5}, code)) << code;
    EXPECT_FALSE(CResize().ProcessPart(gray, grayDst, srcRect, dstRect, tagRECT{6, 0, 14, 5}, 2));
    EXPECT_FALSE(CResize().ProcessPart(nullptr, dst, srcRect, dstRect, tagRECT{6, 0, 14, 5}, 2));
}

TEST(WarpAffine, SettersComposeInCallOrder)
{
    CWarpAffine warp;
    // The order shows in the result: scaling first gives 1 * 2 + 10 = 12, while moving first would
    // give (1 + 10) * 2 = 22.
    warp.SetScale(2);
    warp.SetTranspose(10, 0);
    double const (*c)[3] = warp.m_matrix.GetCoefficients();
    // (1, 1) scales to (2, 2) and moves to (12, 2).
    EXPECT_DOUBLE_EQ(c[0][0] * 1 + c[0][1] * 1 + c[0][2], 12.0);
    EXPECT_DOUBLE_EQ(c[1][0] * 1 + c[1][1] * 1 + c[1][2], 2.0);
    // After Reset the matrix is the identity again, so the warp has to reproduce its source.
    // Without it the later translation would be composed with the scale.
    warp.Reset();
    for (int format : {0, 3, 6, 7}) {
        TestFrame src(8, 6, format), dst(8, 6, format);
        src.FillRandom(6);
        ASSERT_TRUE(warp.Process(src, dst));
        EXPECT_TRUE(rbtest::FramesNear(dst, src, rbtest::Whole(src))) << format;
    }
    // A translation by one pixel: column 0 has no source and keeps its value.
    warp.SetTranspose(1, 0);
    TestFrame src(8, 6, 0), dst(8, 6, 0);
    src.FillRandom(7);
    dst.FillRandom(8);
    const auto before = dst.Snapshot();
    ASSERT_TRUE(warp.Process(src, dst, 1));
    // Columns 1 to 7 come from source columns 0 to 6; source column 7 would land at 8, outside the
    // frame.
    EXPECT_TRUE(rbtest::FrameMatches(dst, Rect{1, 0, 7, 6}, [&](int x, int y, int c) { return src.Get(x - 1, y, c); }));
    EXPECT_TRUE(dst.UnchangedOutside(before, Rect{1, 0, 7, 6}));
    EXPECT_FALSE(warp.Process(src, dst, 3));
    TestFrame floats(8, 6, 3);
    EXPECT_FALSE(warp.Process(src, floats));
}

TEST(WarpQuad, NullQuadranglesCopyAndOnlyBytesAreTaken)
{
    TestFrame src(9, 7, 1), dst(12, 5, 1);
    src.FillRandom(9);
    CWarpQuad quad;
    // Without quadrangles the warp copies without scaling, so only the common 9 x 5 pixels are
    // compared.
    ASSERT_TRUE(quad.Process(src, dst, nullptr, nullptr));
    EXPECT_TRUE(rbtest::FrameMatches(dst, Rect{0, 0, 9, 5}, [&](int x, int y, int c) { return src.Get(x, y, c); }));
    double q[4][2];
    // Here 0 means success. The third corner is (8, 6) for a 9 x 7 frame: corners are the centres
    // of the outermost pixels, width - 1 and height - 1.
    EXPECT_EQ(quad.GetAffineQuad(src, q), 0);
    EXPECT_DOUBLE_EQ(q[2][0], 8.0);
    EXPECT_DOUBLE_EQ(q[2][1], 6.0);
    // A fourth vertex off the affine image of the first three is a failure.
    double from[4][2] = {{0, 0}, {8, 0}, {8, 6}, {0, 6}};
    // The first three pairs define the identity, which would leave (0, 6) in place, but the fourth
    // target is (1, 6).
    double to[4][2] = {{0, 0}, {8, 0}, {8, 6}, {1, 6}};
    EXPECT_FALSE(quad.Process(src, dst, from, to));
    TestFrame gray(9, 7, 6), grayOut(9, 7, 6);
    EXPECT_FALSE(quad.Process(gray, grayOut, nullptr, nullptr));
    TestFrame floats(9, 7, 3), floatsOut(9, 7, 3);
    EXPECT_FALSE(quad.Process(floats, floatsOut, nullptr, nullptr));
}

TEST(WarpPerspective, CornerQuadrangleIsTheIdentity)
{
    for (int format : {0, 4}) {
        TestFrame src(10, 6, format), dst(10, 6, format);
        src.FillRandom(10);
        // The corners are those of the last pixels, 9 and 5 in a 10 x 6 frame. Using 10 and 6
        // would stretch the image slightly instead of keeping it.
        double quad[4][2] = {{0, 0}, {9, 0}, {9, 5}, {0, 5}};
        ASSERT_TRUE(CWarpPerspective().Process(src, dst, quad, 2));
        EXPECT_TRUE(rbtest::FramesNear(dst, src, rbtest::Whole(src), 1e-5)) << format;
        // Unlike the quadrangle warp, which copies when given null, this one needs its quadrangle.
        EXPECT_FALSE(CWarpPerspective().Process(src, dst, nullptr, 2));
    }
    TestFrame gray(10, 6, 6), grayOut(10, 6, 6);
    double quad[4][2] = {{0, 0}, {9, 0}, {9, 5}, {0, 5}};
    EXPECT_FALSE(CWarpPerspective().Process(gray, grayOut, quad, 2));
}

TEST(Displacement, UniformMapResamplesInPlaceWithEightBitWeights)
{
    TestFrame src(16, 14, 0), map(16, 14, 6), dst(16, 14, 0);
    src.Fill([](int, int, int) { return 255.0; });
    map.Fill([](int, int, int) { return 90.0; });
    dst.FillRandom(11);
    const auto before = dst.Snapshot();
    ASSERT_TRUE(CDisplacement().Process(src, map, dst, 1.0f));
    const Rect inner{5, 5, 6, 4};
    // Over a uniform 255 exact weights would return 255 wherever they sample, so 253 pins down
    // what the integer weights lose. The written area is columns 5 to 10 and rows 5 to 8; the
    // border keeps its random fill.
    EXPECT_TRUE(rbtest::FrameMatches(dst, inner, [](int, int, int) { return 253.0; }));
    EXPECT_TRUE(dst.UnchangedOutside(before, inner));
    TestFrame argb(16, 14, 1);
    EXPECT_FALSE(CDisplacement().Process(argb, map, dst, 1.0f));
    EXPECT_FALSE(CDisplacement().Process(src, nullptr, dst, 1.0f));
}

TEST(Displacement, SmoothedFieldOfAFlatMapCopiesTheSource)
{
    for (int format : {0, 1, 3, 4}) {
        TestFrame src(12, 10, format), map(12, 10, format), dst(12, 10, format);
        src.FillRandom(12);
        // A constant map has no slope, so the field displaces nothing, whatever the level of the
        // map.
        map.Fill([&](int, int, int) { return map.isFloat() ? 0.5 : 128.0; });
        ASSERT_TRUE(CDisplacement().ProcessSmoothed(src, map, dst, 2.0f, 1.0f, 1.0f)) << format;
        EXPECT_TRUE(rbtest::FramesNear(dst, src, rbtest::Whole(src))) << format;
        EXPECT_FALSE(CDisplacement().ProcessSmoothed(src, map, dst, 2.0f, 1.0f, 0.0f));
    }
    // A ramp moves pixels but never reads outside the frames.
    TestFrame src(12, 10, 0), map(12, 10, 6), dst(12, 10, 0);
    src.FillRandom(13);
    // The ramp ends at 20 * 11 = 220, so it does not saturate a byte.
    map.Fill([](int x, int, int) { return 20.0 * x; });
    ASSERT_TRUE(CDisplacement().ProcessSmoothed(src, map, dst, 3.0f, 4.0f, 2.0f));
    EXPECT_TRUE(dst.SentinelsIntact());
}

TEST(Displace3D, HalfDepthSamplesTheScaledGrid)
{
    TestFrame src(9, 7, 3), map(9, 7, 6), dst(9, 7, 3);
    src.FillRandom(14);
    // The expected values below never use the map, so its random contents must not influence the
    // result at this depth.
    map.FillRandom(15);
    CDisplace3D().Process(src.ref(), map.ref(), dst.ref(), 0.5f);
    EXPECT_TRUE(rbtest::FrameMatches(dst, rbtest::Whole(dst), [&](int j, int i, int c) {
        // Grid positions run from -1 to 1, are scaled by the depth and shifted by 0.5, then
        // multiplied by width - 2 or height - 2. Column 0 gives 0, column 4 gives 3.5, halfway
        // between source columns 3 and 4, and column 8 gives 7, so x0 + 1 stays within the last
        // column, 8.
        const float x = ((2.0f * j / 8 - 1.0f) * 0.5f + 0.5f) * 7, y = ((2.0f * i / 6 - 1.0f) * 0.5f + 0.5f) * 5;
        const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
        const float fx = x - x0, fy = y - y0;
        const float top = static_cast<float>(src.Get(x0, y0, c)) * (1 - fx) + static_cast<float>(src.Get(x0 + 1, y0, c)) * fx;
        const float bottom = static_cast<float>(src.Get(x0, y0 + 1, c)) * (1 - fx) + static_cast<float>(src.Get(x0 + 1, y0 + 1, c)) * fx;
        return top * (1 - fy) + bottom * fy;
    }, 1e-5));
    // A map smaller than the frames limits the work instead of being overrun.
    TestFrame smallMap(4, 3, 0), bytes(9, 7, 0), out(9, 7, 0);
    bytes.FillRandom(16);
    out.FillRandom(17);
    const auto before = out.Snapshot();
    CDisplace3D().Process(bytes.ref(), smallMap.ref(), out.ref(), 0.8f);
    EXPECT_TRUE(out.UnchangedOutside(before, Rect{0, 0, 4, 3}));
    EXPECT_TRUE(smallMap.SentinelsIntact());
}

}  // namespace
