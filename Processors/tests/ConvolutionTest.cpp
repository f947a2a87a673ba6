/*
 * Compares the row, column and square convolutions, the lens blur, the Wiener filter and the
 * elliptical dilation and erosion with sums or extrema computed directly for each pixel. The
 * convolutions and the Wiener filter write only a region for which the kernel fits in the source,
 * so these tests also check where that region lands and that the rest stays unchanged. Morphology
 * fills the whole frame by repeating its edge pixels outwards, and its expected masks come from
 * membership formulas that differ between dilation, two-size erosion and circular erosion.
 */
#include "Common/VKMath.h"
#include "Processors/Convolution.h"
#include "Processors/Morphology.h"
#include "Processors/tests/FrameFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

using namespace Processors;
using rbtest::Rect;
using rbtest::TestFrame;

// out(x) = sum over k of kernel[k] * in(x + anchor - k), with the source
// pointer at the margin and the anchor.
TEST(FilterColumnRow, PlaceTheRegionAndConvolve)
{
    // Uneven weights, so a kernel applied in the wrong direction gives another result. They add up
    // to 8, the divisor passed below, so a flat area keeps its level.
    const int kernel[3] = {1, 2, 5};
    struct Case {
        bool column;
        int dstW, dstH;
        // The column offsets are half the spare room, rounded down: for 9 x 20 they are (9 - 8) /
        // 2 = 0 and (20 - 9) / 2 = 5. In a row destination of width 20 the region starts at 5, not
        // at (20 - 8) / 2 = 6.
        int atX, atY;  // where the region lands
    };
    // src 10 x 12; column: region 8 x 9 from (1, 1); row: region 8 x 10 from (1, 1).
    const Case cases[] = {
        {true, 10, 12, 1, 1}, {true, 8, 9, 0, 0}, {true, 9, 20, 0, 5},
        // A row region of an odd kernel is not kernelSize narrower than a
        // same-size destination, so it lands at column 0.
        {false, 10, 12, 0, 1}, {false, 8, 10, 0, 0}, {false, 20, 12, 5, 1},
    };
    for (Case const& c : cases) {
        TestFrame src(10, 12, 6);
        src.FillRandom(1);
        TestFrame dst(c.dstW, c.dstH, 6);
        dst.FillRandom(2);
        const auto before = dst.Snapshot();
        // After the kernel come its size, the anchor, the margin, the divisor and whether alpha is
        // filtered too.
        const bool ok = c.column ? CFilterColumn().Process(src, dst, kernel, 3, 1, 1, 8, true)
                                 : CFilterRow().Process(src, dst, kernel, 3, 1, 1, 8, true);
        ASSERT_TRUE(ok);
        const int rw = std::min(8, c.dstW), rh = std::min(c.column ? 9 : 10, c.dstH);
        const Rect region{c.atX, c.atY, rw, rh};
        EXPECT_TRUE(rbtest::FrameMatches(dst, region, [&](int x, int y, int) {
            // Goes back from a destination pixel to the source: wherever the region lands, its
            // first pixel stands for source pixel (1, 1).
            const int sx = 1 + x - c.atX, sy = 1 + y - c.atY;
            int sum = 0;
            // With anchor 1 the sum is 1 * in(+1) + 2 * in(0) + 5 * in(-1), so the first weight
            // belongs to the pixel after the current one.
            for (int k = 0; k < 3; ++k)
                sum += kernel[k] * (c.column ? src.Get(sx, sy + 1 - k, 0) : src.Get(sx + 1 - k, sy, 0));
            // Integer division truncates, so a sum of 15 gives 1 and not 2.
            return std::min(255, sum / 8);
        })) << (c.column ? "column " : "row ") << c.dstW << "x" << c.dstH;
        EXPECT_TRUE(dst.UnchangedOutside(before, region));
    }
}

TEST(FilterColumnRow, AlphaAndRefusals)
{
    const int kernel[3] = {1, 2, 1};
    const float fk[3] = {0.25f, 0.5f, 0.25f};
    // BGRA without alpha filtering leaves the destination's alpha unwritten;
    // ARGB copies the source's alpha afterwards.
    for (int format : {0, 1, 3, 4}) {
        TestFrame src(6, 6, format), dst(6, 6, format);
        src.FillRandom(3);
        dst.FillRandom(4);
        const auto before = dst.Snapshot();
        // The kernel is passed as an untyped pointer and its element type must follow the frame:
        // int weights for bytes, float weights for floats. The compiler cannot catch a mismatch.
        const void* k = src.isFloat() ? static_cast<const void*>(fk) : kernel;
        ASSERT_TRUE(CFilterRow().Process(src, dst, k, 3, 1, 0, 4, false));
        if (format == 0 || format == 3)
            EXPECT_TRUE(dst.ChannelUnchanged(before, 3)) << format;
        else
            EXPECT_TRUE(rbtest::FrameMatches(dst, rbtest::Whole(dst), [&](int x, int y, int) { return src.Get(x, y, 0); }, 0.0, 1))
                << format;
    }
    TestFrame a(6, 6, 0), b(6, 6, 0), f(6, 6, 3);
    EXPECT_FALSE(CFilterRow().Process(a, b, kernel, 3, 3, 0, 4, true));    // anchor not below the size
    EXPECT_FALSE(CFilterRow().Process(a, b, kernel, 3, 0, 0, 4, true));    // window would start left of the frame
    EXPECT_FALSE(CFilterColumn().Process(a, b, kernel, 3, 0, 0, 4, true)); // and above it
    EXPECT_FALSE(CFilterColumn().Process(a, f, kernel, 3, 0, 1, 4, true)); // mixed depths
    EXPECT_FALSE(CFilterColumn().Process(a, b, nullptr, 3, 0, 1, 4, true));
    EXPECT_FALSE(CFilterColumn().Process(a, b, kernel, 7, 0, 3, 4, true)); // a kernel taller than the frame
}

TEST(FilterColumnRow, SwappedRowKernelsFollowTheirFormula)
{
    TestFrame src(9, 7, 1), dst(9, 7, 1);
    src.FillRandom(5);
    const int kernel[3] = {1, 2, 5};
    // Rows 2..4 and columns 2..6, so that the window stays inside the frame.
    auto* s = src.Row<VideoSampleSwapped>(2) + 2;
    auto* d = dst.Row<VideoSampleSwapped>(2) + 2;
    // The pointer overloads count their row step in pixels, so the byte stride is divided by the
    // pixel size, 4 here and 16 for the float frames below.
    const int step = src.stride() / 4;
    // The weights add up to 8 but the divisor is 4, which doubles the level: a flat 200 would give
    // 400, so the limit at 255 matters.
    ASSERT_TRUE(CFilterRow().Process(s, d, step, dst.stride() / 4, 5, 3, kernel, 3, 1, 4, false));
    EXPECT_TRUE(rbtest::FrameMatches(dst, Rect{2, 2, 5, 3}, [&](int x, int y, int c) {
        if (c == 0)
            return src.Get(x, y, 0);
        int sum = 0;
        // The index reduces to x - 1 + k, so here the first weight belongs to the pixel before the
        // current one. This is the reverse of the frame overload of CFilterRow, and an asymmetric
        // kernel cannot be passed unchanged from one to the other.
        for (int k = 0; k < 3; ++k)
            sum += kernel[k] * static_cast<int>(src.Get(x + 1 - 3 + 1 + k, y, c));
        return static_cast<double>(std::min(255, sum / 4));
    }));
    TestFrame fs(5, 9, 4, -1, 32), fd(5, 9, 4, -1, 32);  // strides of whole pixels
    fs.FillRandom(6);
    const float fk[2] = {0.5f, -1.0f};
    ASSERT_TRUE(CFilterColumn().Process(fs.Row<VideoSampleSwappedFloat>(2), fd.Row<VideoSampleSwappedFloat>(2), fs.stride() / 16,
                                        fd.stride() / 16, 5, 5, fk, 2, 1, true));
    // The same index rule with size 2 and anchor 1 reduces to y + k, so each output row uses its
    // own source row and the next one. Rows 2 to 6 therefore read down to row 7 of 9.
    EXPECT_TRUE(rbtest::FrameMatches(fd, Rect{0, 2, 5, 5}, [&](int x, int y, int c) {
        return 0.5f * static_cast<float>(fs.Get(x, y, c)) + -1.0f * static_cast<float>(fs.Get(x, y + 1, c));
    }, 1e-6));
}

TEST(Filter, ConvolvesFromTheOffsetAndClipsToTheDestination)
{
    // Nine weights stored row by row that add up to 1, without symmetry, so a flipped or
    // transposed kernel is noticed.
    float kernel[9] = {0.0f, 0.1f, 0.2f, 0.05f, 0.3f, 0.0f, 0.15f, 0.1f, 0.1f};
    for (bool atOrigin : {false, true})
        for (int format : {6, 3}) {
            TestFrame src(8, 7, format);
            src.FillRandom(7);
            TestFrame dst(8, 7, format);
            const auto before = dst.Snapshot();
            ASSERT_TRUE(CFilter().Process(src, dst, kernel, 3, atOrigin));
            const int off = atOrigin ? 0 : 1;
            // A 3x3 window fits an 8x7 frame at 8 - 3 + 1 = 6 by 7 - 3 + 1 = 5 positions. The flag
            // decides only whether this block is written at (0, 0) or one pixel in from the
            // corner.
            const Rect region{off, off, 6, 5};
            EXPECT_TRUE(rbtest::FrameMatches(dst, region, [&](int x, int y, int c) {
                // The kernel is turned by 180 degrees: its first weight goes to the lower right
                // pixel of the window and its last to the upper left.
                double sum = 0;
                for (int j = 0; j < 3; ++j)
                    for (int i = 0; i < 3; ++i)
                        sum += kernel[j * 3 + i] * src.Get(x - off + 2 - i, y - off + 2 - j, c);
                return src.isFloat() ? sum : std::min(255.0, std::floor(sum + 0.5));
            }, src.isFloat() ? 1e-5 : 1.0)) << format << " " << atOrigin;
            EXPECT_TRUE(dst.UnchangedOutside(before, region));
        }
    // A destination smaller than the region gets only what it holds.
    TestFrame src(8, 7, 0), small(4, 3, 0);
    src.FillRandom(8);
    EXPECT_TRUE(CFilter().Process(src, small, kernel, 3, false));
    EXPECT_TRUE(small.SentinelsIntact());
    // A 9x9 window does not fit a source of 8x7. The array holds only 3x3 weights, so the refusal
    // has to come before the kernel is read.
    EXPECT_FALSE(CFilter().Process(src, small, kernel, 9, false));
}

TEST(LensBlur, SmallSizesCopyAndFlatFramesStayFlat)
{
    TestFrame src(12, 9, 0), dst(12, 9, 0);
    src.FillRandom(9);
    EXPECT_TRUE(CLensBlur().Process(src, dst, 1.5f, nullptr));
    EXPECT_TRUE(rbtest::FramesNear(dst, src, rbtest::Whole(src)));
    for (float size : {3.0f, 8.0f, 60.0f}) {
        TestFrame flat(12, 9, 3), out(12, 9, 3);
        flat.Fill([](int, int, int c) { return 0.25 * (c + 1); });
        EXPECT_TRUE(CLensBlur().Process(flat, out, size, nullptr));
        // The kernel sums to k*k/(k*k + 1) of the value (the sum starts at 1/(k*k)).
        const int k = std::min(50, static_cast<int>(size)) & ~1;
        EXPECT_TRUE(rbtest::FrameMatches(out, rbtest::Whole(out), [&](int, int, int c) {
            double weights = 0;
            // For size 3, k is 2 and g is 1. With exact roots the four weights are 1, 1, 1 and
            // 0.414, so a flat value comes back multiplied by 3.414 / (3.414 + 0.25), about 0.93.
            const int g = static_cast<int>(size >= 50 ? 50 : size) / 2;
            for (int r = 0; r < k; ++r)
                for (int q = 0; q < k; ++q) {
                    const float x = static_cast<float>(q - g), y = static_cast<float>(r - g);
                    // The root comes from VKMath::FastSqrt and not std::sqrt because the weight
                    // jumps at distance g: a result slightly above g turns a weight of 1 into
                    // nearly 0, so the reference needs the same rounding.
                    const float v = VKMath::FastSqrt(x * x + y * y) - static_cast<float>(g);
                    weights += v <= 0 ? 1.0 : (v < 1 ? v : 0.0);
                }
            return 0.25 * (c + 1) * weights / (weights + 1.0 / (k * k));
        }, 1e-4)) << size;
        EXPECT_TRUE(out.SentinelsIntact());
    }
    // The 2x2 frame is smaller than the 4-wide kernel, so every window reaches past the edges.
    // Only success and intact surroundings are asked for, not particular values.
    TestFrame tiny(2, 2, 6), tinyOut(2, 2, 6);
    tiny.FillRandom(10);
    EXPECT_TRUE(CLensBlur().Process(tiny, tinyOut, 4.0f, nullptr));
    EXPECT_TRUE(tinyOut.SentinelsIntact());
    TestFrame floats(12, 9, 3);
    EXPECT_FALSE(CLensBlur().Process(src, floats, 4.0f, nullptr));
}

TEST(Wiener, FlatFramesStayFlatAndNoiseIsReduced)
{
    for (int format : {0, 1, 3, 4, 6, 7}) {
        TestFrame flat(10, 8, format), out(10, 8, format);
        flat.Fill([&](int, int, int c) { return flat.isFloat() ? 0.5 : 100.0 + c; });
        const auto before = out.Snapshot();
        ASSERT_TRUE(CWiener().Process(flat, out, 3, nullptr)) << format;
        // The region starts at 3 / 2 = 1 and measures 10 - 3 by 8 - 3. That is one column and one
        // row less than a centred 3x3 window could reach, and those stay unwritten too.
        const Rect region{1, 1, 7, 5};
        // Frames with alpha last are compared in three channels only, because the filter leaves
        // the destination's alpha alone.
        const int channels = (format == 0 || format == 3) ? 3 : flat.channels();
        EXPECT_TRUE(rbtest::FrameMatches(out, region, [&](int x, int y, int c) { return flat.Get(x, y, c); }, 1e-6, channels));
        EXPECT_TRUE(out.UnchangedOutside(before, region));
        if (channels == 3) {
            EXPECT_TRUE(out.ChannelUnchanged(before, 3));
        }
    }
    // Noise around a level is pulled towards the local mean.
    TestFrame noisy(24, 24, 7), out(24, 24, 7);
    noisy.FillRandom(11);
    ASSERT_TRUE(CWiener().Process(noisy, out, 5, 5, nullptr));
    double before = 0, after = 0;
    // Stays three pixels away from the edges, where a 5x5 window does not fit and the output holds
    // no filtered values.
    for (int y = 3; y < 21; ++y)
        for (int x = 3; x < 21; ++x) {
            before += std::pow(noisy.Get(x, y, 0) - 0.5, 2);
            after += std::pow(out.Get(x, y, 0) - 0.5, 2);
        }
    EXPECT_LT(after, before * 0.5);
    TestFrame other(24, 24, 6);
    EXPECT_FALSE(CWiener().Process(noisy, other, 5, nullptr));
    EXPECT_FALSE(CWiener().Process(noisy, out, 30, nullptr));
}

TEST(Morphology, EllipticalMasks)
{
    // Dilating one bright pixel draws the mask; the degenerate axis of a
    // one-pixel-wide mask keeps its centre line.
    struct Case {
        int mw, mh;
        bool (*inside)(int x, int y);
    };
    // For 5x3, (2, 0) gives 4/4 + 0 = 1 and belongs to the mask, but (1, 1) gives 1/4 + 1 = 1.25
    // and does not. The mask is a row of five with one pixel above and one below its centre, seven
    // in all.
    const Case cases[] = {
        {5, 3, [](int x, int y) { return x * x / 4.0f + y * y / 1.0f <= 1.0f; }},
        {1, 5, [](int x, int y) { return x == 0 && y * y <= 4; }},
        {7, 7, [](int x, int y) { return (x * x + y * y) / 9.0f <= 1.0f; }},
    };
    for (Case const& c : cases) {
        TestFrame src(15, 11, 6), dst(15, 11, 6);
        src.Fill([](int x, int y, int) { return x == 7 && y == 5 ? 200.0 : 10.0; });
        ASSERT_TRUE(CDilateEllipse().Process(src, dst, c.mw, c.mh, nullptr));
        EXPECT_TRUE(rbtest::FrameMatches(dst, rbtest::Whole(dst), [&](int x, int y, int) {
            return c.inside(x - 7, y - 5) ? 200.0 : 10.0;
        })) << c.mw << "x" << c.mh;
    }
    // Erosion of one dark pixel: the two-size mask in integers, the circle.
    TestFrame src(15, 11, 3), dst(15, 11, 3);
    src.Fill([](int x, int y, int) { return x == 7 && y == 5 ? 0.0 : 1.0; });
    ASSERT_TRUE(CErodeEllipse().Process(src, dst, 5, 3, nullptr));
    EXPECT_TRUE(rbtest::FrameMatches(dst, rbtest::Whole(dst), [&](int x, int y, int) {
        const int dx = x - 7, dy = y - 5;
        // The integer division lets in more than the dilation mask of the same size: (1, 1) gives
        // 1 + 9 / 25 = 1 and counts, while (2, 1) gives 1 + 36 / 25 = 2 and does not. This 5x3
        // mask has eleven pixels against seven for dilation.
        const bool inside = std::abs(dx) <= 2 && std::abs(dy) <= 1 && dy * dy + (dx * dx * 9) / 25 <= 1;
        return inside ? 0.0 : 1.0;
    }));
    ASSERT_TRUE(CErodeEllipse().Process(src, dst, 5, nullptr));
    EXPECT_TRUE(rbtest::FrameMatches(dst, rbtest::Whole(dst), [&](int x, int y, int) {
        const int dx = x - 7, dy = y - 5;
        return dx * dx + dy * dy <= 4 ? 0.0 : 1.0;
    }));
    // A flat frame stays flat up to its edges (replicated border).
    TestFrame flat(6, 5, 0), flatOut(6, 5, 0);
    flat.Fill([](int, int, int c) { return 40.0 * c; });
    ASSERT_TRUE(CDilateEllipse().Process(flat, flatOut, 9, nullptr));
    EXPECT_TRUE(rbtest::FramesNear(flatOut, flat, rbtest::Whole(flat)));
    // Refusals: a destination smaller than the source, the circle on one float channel.
    TestFrame small(5, 5, 0), gray(6, 5, 7), grayOut(6, 5, 7);
    EXPECT_FALSE(CDilateEllipse().Process(flat, small, 3, nullptr));
    EXPECT_FALSE(CErodeEllipse().Process(gray, grayOut, 3, nullptr));
    EXPECT_TRUE(CErodeEllipse().Process(gray, grayOut, 3, 3, nullptr));
    EXPECT_FALSE(CDilateEllipse().Process(flat, flatOut, 0, 3, nullptr));
}

// ErodeCircle stands for the erosion overload with a single size. It uses only the mask width, and
// RunMorph ignores the height for it.
enum class MorphShape { Dilate, Erode, ErodeCircle };

bool RunMorph(MorphShape shape, CFrame* src, CFrame* dst, int mw, int mh)
{
    switch (shape) {
    case MorphShape::Dilate: return CDilateEllipse().Process(src, dst, mw, mh, nullptr);
    case MorphShape::Erode: return CErodeEllipse().Process(src, dst, mw, mh, nullptr);
    default: return CErodeEllipse().Process(src, dst, mw, nullptr);
    }
}

// Membership of offset (x, y) from the mask's centre, from the formulas;
// only for masks whose squares fit an int.
bool MaskMember(MorphShape shape, int mw, int mh, int x, int y)
{
    // An even mask reaches one pixel further to the negative side: width 16 covers -8 to 7. The
    // box test is needed because the circle formula alone would also admit x = 8, where 64 <= 64.
    const int a = mw / 2, b = mh / 2;
    if (x < -a || x > mw - 1 - a || y < -b || y > mh - 1 - b)
        return false;
    switch (shape) {
    case MorphShape::Dilate: {
        // A mask one pixel wide has a half axis of 0, and dividing by it would give NaN at the
        // centre. The centre line counts as 0 instead, and anything beside it as 2, which is above
        // the limit of 1.
        const float qx = a == 0 ? (x == 0 ? 0.0f : 2.0f) : static_cast<float>(x * x) / static_cast<float>(a * a);
        const float qy = b == 0 ? (y == 0 ? 0.0f : 2.0f) : static_cast<float>(y * y) / static_cast<float>(b * b);
        return qx + qy <= 1.0f;
    }
    // The division is done in integers and rounds down, as the erosion rule requires. Computing
    // this in floating point would lose pixels near the rim.
    case MorphShape::Erode: return y * y + (x * x * mh * mh) / (mw * mw) <= b * b;
    default: return x * x + y * y <= b * b;
    }
}

// Masks larger than the frame reach past its edges into the replicated
// border: the result is the extremum over every member of the whole mask.
TEST(Morphology, MasksLargerThanTheFrameUseTheWholeMask)
{
    struct Case {
        MorphShape shape;
        int mw, mh;
    };
    // Each mask is larger than the 9x7 frame in at least one direction. The even sizes 30, 12, 40
    // and 16 also cover masks that are not symmetric about their centre.
    const Case cases[] = {
        {MorphShape::Dilate, 21, 3},  {MorphShape::Dilate, 3, 17},  {MorphShape::Dilate, 30, 12},
        {MorphShape::Dilate, 1, 23},  {MorphShape::Erode, 25, 19},  {MorphShape::Erode, 40, 5},
        {MorphShape::Erode, 7, 31},   {MorphShape::ErodeCircle, 23, 23}, {MorphShape::ErodeCircle, 16, 16},
    };
    for (int format : {6, 3}) {
        for (Case const& c : cases) {
            SCOPED_TRACE(::testing::Message() << "format " << format << " shape " << static_cast<int>(c.shape)
                                              << " mask " << c.mw << "x" << c.mh);
            TestFrame src(9, 7, format), dst(9, 7, format);
            src.FillRandom(static_cast<unsigned>(c.mw * 31 + c.mh));
            ASSERT_TRUE(RunMorph(c.shape, src, dst, c.mw, c.mh));
            const bool dilate = c.shape == MorphShape::Dilate;
            const int mh = c.shape == MorphShape::ErodeCircle ? c.mw : c.mh;
            EXPECT_TRUE(rbtest::FrameMatches(dst, rbtest::Whole(dst), [&](int px, int py, int ch) {
                double best = dilate ? -1e30 : 1e30;
                // The loops scan about twice the mask in each direction and leave the exact limits
                // to MaskMember.
                for (int y = -mh; y <= mh; ++y)
                    for (int x = -c.mw; x <= c.mw; ++x) {
                        if (!MaskMember(c.shape, c.mw, mh, x, y))
                            continue;
                        // Clamping the coordinates to 0..8 and 0..6 repeats the edge pixels
                        // outwards without end, so an offset far outside still picks a real
                        // sample.
                        const double v = src.Get(std::clamp(px + x, 0, 8), std::clamp(py + y, 0, 6), ch);
                        best = dilate ? std::max(best, v) : std::min(best, v);
                    }
                return best;
            }));
        }
    }
}

// Sizes whose squares leave 32 bits (and, for the two-size erosion, whose
// products leave 64) still give the ellipse: one pixel that differs, at
// (15, 5), spreads over exactly the offsets inside it.
TEST(Morphology, HugeMasksGiveTheEllipse)
{
    const int kMax = std::numeric_limits<int>::max();
    struct Case {
        MorphShape shape;
        int mw, mh;
        bool (*reached)(int dx, int dy);
    };
    // The sizes sit at or beyond overflow limits. 92682 has a half axis of 46341, the first whole
    // number whose square (2147488281) exceeds a 32-bit int, and 65536 squared is 2^32, which
    // would wrap to 0 in 32 bits.
    const Case cases[] = {
        {MorphShape::Dilate, 92682, 1, [](int, int dy) { return dy == 0; }},
        // In single precision 1 + x * x / (50000 * 50000) stays 1 up to |x| = 12.
        {MorphShape::Dilate, 100000, 3, [](int dx, int dy) { return dy == 0 || (std::abs(dx) <= 12 && std::abs(dy) == 1); }},
        {MorphShape::Dilate, 9, 2000000001, [](int dx, int) { return std::abs(dx) <= 4; }},
        {MorphShape::Dilate, kMax, kMax, [](int, int) { return true; }},
        {MorphShape::Erode, 9, 2000000001, [](int dx, int) { return std::abs(dx) <= 4; }},
        {MorphShape::Erode, kMax, kMax, [](int, int) { return true; }},
        {MorphShape::ErodeCircle, 65536, 65536, [](int, int) { return true; }},
        {MorphShape::ErodeCircle, kMax, kMax, [](int, int) { return true; }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << "shape " << static_cast<int>(c.shape) << " mask " << c.mw << "x" << c.mh);
        const bool dilate = c.shape == MorphShape::Dilate;
        // Dilation keeps the maximum and erosion the minimum, so the single pixel must be brighter
        // than its surroundings for the one and darker for the other in order to spread.
        const double base = dilate ? 10.0 : 200.0, spot = dilate ? 200.0 : 10.0;
        TestFrame src(31, 11, 6), dst(31, 11, 6);
        src.Fill([&](int x, int y, int) { return x == 15 && y == 5 ? spot : base; });
        ASSERT_TRUE(RunMorph(c.shape, src, dst, c.mw, c.mh));
        // The offset is taken from the output pixel to the spot, the direction in which the mask
        // is searched. In this 31x11 frame it stays within 15 columns and 5 rows, so a mask of the
        // largest int size reaches the spot from everywhere.
        EXPECT_TRUE(rbtest::FrameMatches(dst, rbtest::Whole(dst),
                                         [&](int x, int y, int) { return c.reached(15 - x, 5 - y) ? spot : base; }));
    }
}

}  // namespace
