#include "Platform/ipp/ippcore.h"
#include "Processors/Blur.h"
#include "Processors/tests/FrameFixtures.h"
#include "Processors/tests/PlainKernels.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using Processors::CBlur;
using rbtest::TestFrame;

// The blur from its definition: a tent of n taps (1, 2, .., half, .., 2, 1)
// down the columns, then along the rows, each pass reading its input with
// rows and columns limited to [inset, size - 1 - inset] (inset 2, or 0 for
// frames under 5 pixels), bytes truncated after each pass.
struct Tent {
    std::vector<int> k;
    int sum = 0;
    explicit Tent(int n)
    {
        const int half = (n + 1) / 2;
        for (int i = 0; i < n; ++i) {
            k.push_back(i < half ? i + 1 : n - i);
            sum += k.back();
        }
    }
};

double ExpectedBlur(TestFrame const& src, int nx, int ny, int x, int y, int c, bool isFloat)
{
    const int w = src.width(), h = src.height();
    const int e = (w < 5 || h < 5) ? 0 : 2;
    auto cx = [&](int v) { return std::min(std::max(v, e), w - 1 - e); };
    auto cy = [&](int v) { return std::min(std::max(v, e), h - 1 - e); };
    const Tent tx(nx), ty(ny);
    auto vertical = [&](int r, int col) {
        double s = 0;
        for (int k = 0; k < ny; ++k)
            s += ty.k[k] * src.Get(cx(col), cy(r + ny / 2 - k), c);
        return isFloat ? s / ty.sum : std::floor(s / ty.sum);
    };
    double s = 0;
    for (int k = 0; k < nx; ++k)
        s += tx.k[k] * vertical(cy(y), cx(x + nx / 2 - k));
    return isFloat ? s / tx.sum : std::floor(s / tx.sum);
}

struct BlurCase {
    int format;
    int width;
    int height;
};

class BlurLayouts : public ::testing::TestWithParam<BlurCase> {};

// Both the running-sum path and its plain twin against the definition, over
// sizes odd and even, with and without alpha, on padded rows.
TEST_P(BlurLayouts, MatchesTheDefinition)
{
    const BlurCase bc = GetParam();
    const int sizes[][2] = {{1, 1}, {2, 3}, {3, 3}, {4, 5}, {5, 2}, {8, 8}, {31, 4}, {32, 33}};
    for (bool direct : {false, true})
        for (auto const& sz : sizes)
            for (bool blurAlpha : {true, false}) {
                TestFrame src(bc.width, bc.height, bc.format);
                src.FillRandom(static_cast<unsigned>(sz[0] * 31 + sz[1] + bc.width));
                TestFrame dst(bc.width, bc.height, bc.format);
                CBlur blur;
                const bool ok = direct ? blur.ProcessDirect(src, dst, static_cast<float>(sz[0]), static_cast<float>(sz[1]), nullptr, blurAlpha)
                                       : blur.Process(src, dst, static_cast<float>(sz[0]), static_cast<float>(sz[1]), nullptr, blurAlpha);
                ASSERT_TRUE(ok);
                const bool isFloat = src.isFloat();
                const int alpha = src.channels() == 4 ? (bc.format == 1 || bc.format == 4 ? 0 : 3) : -1;
                EXPECT_TRUE(rbtest::FrameMatches(dst, rbtest::Whole(dst), [&](int x, int y, int c) {
                    if (c == alpha && !blurAlpha)
                        return src.Get(x, y, c);
                    return ExpectedBlur(src, sz[0], sz[1], x, y, c, isFloat);
                }, isFloat ? 1e-5 : 0.0))
                    << (direct ? "direct" : "running sums") << " size " << sz[0] << "x" << sz[1] << " blurAlpha " << blurAlpha;
                EXPECT_TRUE(dst.SentinelsIntact());
                EXPECT_TRUE(src.SentinelsIntact());
            }
}

INSTANTIATE_TEST_SUITE_P(All, BlurLayouts,
                         ::testing::Values(BlurCase{0, 5, 5}, BlurCase{1, 6, 7}, BlurCase{6, 17, 9}, BlurCase{3, 17, 9},
                                           BlurCase{4, 6, 7}, BlurCase{7, 5, 5}, BlurCase{0, 3, 2}, BlurCase{7, 1, 4},
                                           BlurCase{0, 40, 3}));

TEST(Blur, InPlaceEqualsOutOfPlace)
{
    for (int format : {0, 1, 3, 4, 6, 7})
        for (bool blurAlpha : {true, false}) {
            TestFrame src(23, 11, format);
            src.FillRandom(7);
            TestFrame out(23, 11, format);
            ASSERT_TRUE(CBlur().Process(src, out, 9, 6, nullptr, blurAlpha));
            ASSERT_TRUE(CBlur().Process(src, src, 9, 6, nullptr, blurAlpha));
            EXPECT_TRUE(rbtest::FramesNear(src, out, rbtest::Whole(out))) << "format " << format;
            TestFrame again(23, 11, format);
            again.FillRandom(7);
            ASSERT_TRUE(CBlur().ProcessDirect(again, again, 9, 6, nullptr, blurAlpha));
            EXPECT_TRUE(rbtest::FramesNear(again, out, rbtest::Whole(out), again.isFloat() ? 1e-5 : 0.0))
                << "direct, format " << format;
        }
}

// An ARGB source into a BGRA destination (and back) is blurred in the
// destination's order; with blurAlpha false the alpha moves to its place.
TEST(Blur, SwappedLayoutsConvertToTheDestinationOrder)
{
    const int pairs[][2] = {{1, 0}, {0, 1}, {4, 3}, {3, 4}};
    for (auto const& p : pairs)
        for (bool direct : {false, true}) {
            TestFrame src(9, 8, p[0]);
            src.FillRandom(3);
            TestFrame dst(9, 8, p[1]);
            const bool ok = direct ? CBlur().ProcessDirect(src, dst, 3, 4, nullptr, false)
                                   : CBlur().Process(src, dst, 3, 4, nullptr, false);
            ASSERT_TRUE(ok);
            const int dstAlpha = (p[1] == 1 || p[1] == 4) ? 0 : 3;
            EXPECT_TRUE(rbtest::FrameMatches(dst, rbtest::Whole(dst), [&](int x, int y, int c) {
                if (c == dstAlpha)
                    return src.Get(x, y, 3 - c);
                return ExpectedBlur(src, 3, 4, x, y, 3 - c, src.isFloat());
            }, src.isFloat() ? 1e-5 : 0.0)) << p[0] << " to " << p[1] << (direct ? " direct" : "");
        }
}

// Only the common rectangle changes, at the destination's origin, on both paths.
TEST(Blur, LargerDestinationsGetTheResultAtTheirOrigin)
{
    for (bool direct : {false, true}) {
        TestFrame src(8, 6, 0), dst(30, 20, 0);
        src.FillRandom(21);
        dst.FillRandom(22);
        const auto before = dst.Snapshot();
        const bool ok = direct ? CBlur().ProcessDirect(src, dst, 5, 3, nullptr, true) : CBlur().Process(src, dst, 5, 3, nullptr, true);
        ASSERT_TRUE(ok);
        EXPECT_TRUE(rbtest::FrameMatches(dst, rbtest::Rect{0, 0, 8, 6}, [&](int x, int y, int c) {
            return ExpectedBlur(src, 5, 3, x, y, c, false);
        })) << direct;
        EXPECT_TRUE(dst.UnchangedOutside(before, rbtest::Rect{0, 0, 8, 6}));
    }
}

TEST(Blur, SmallSizesCopyAndLargeSizesAreLimited)
{
    TestFrame src(12, 7, 0);
    src.FillRandom(5);
    for (float size : {0.9f, 0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN()}) {
        TestFrame dst(12, 7, 0);
        EXPECT_TRUE(CBlur().Process(src, dst, size, 10, nullptr, true));
        EXPECT_TRUE(rbtest::FramesNear(dst, src, rbtest::Whole(src))) << size;
    }
    TestFrame a(12, 7, 0), b(12, 7, 0);
    ASSERT_TRUE(CBlur().Process(src, a, 5000, 1e30f, nullptr, true));
    ASSERT_TRUE(CBlur().Process(src, b, 1000, 1000, nullptr, true));
    EXPECT_TRUE(rbtest::FramesNear(a, b, rbtest::Whole(a)));
}

TEST(Blur, RefusesMixedDepthsAndMissingFrames)
{
    TestFrame bytes(6, 6, 0), floats(6, 6, 3), odd(6, 6, 8);
    EXPECT_FALSE(CBlur().Process(bytes, floats, 3, 3, nullptr, true));
    EXPECT_FALSE(CBlur().Process(nullptr, bytes, 3, 3, nullptr, true));
    EXPECT_FALSE(CBlur().Process(bytes, nullptr, 3, 3, nullptr, true));
    EXPECT_FALSE(CBlur().Process(odd, odd, 3, 3, nullptr, true));
    EXPECT_FALSE(CBlur().ProcessDirect(bytes, floats, 3, 3, nullptr, true));
}

// A unit impulse far from the edges spreads as the product of the two tents.
TEST(Blur, ImpulseResponseIsTheTentProduct)
{
    TestFrame src(41, 37, 7, -1, 0);
    src.Fill([](int x, int y, int) { return x == 20 && y == 18 ? 1.0 : 0.0; });
    TestFrame dst(41, 37, 7, -1, 0);
    ASSERT_TRUE(CBlur().Process(src, dst, 9, 6, nullptr, true));
    const Tent tx(9), ty(6);
    EXPECT_TRUE(rbtest::FrameMatches(dst, rbtest::Whole(dst), [&](int x, int y, int) {
        const int kx = x + 4 - 20, ky = y + 3 - 18;  // the tap that reaches the impulse
        if (kx < 0 || kx >= 9 || ky < 0 || ky >= 6)
            return 0.0;
        return static_cast<double>(tx.k[kx]) / tx.sum * ty.k[ky] / ty.sum;
    }, 1e-7));
}

// Non-finite floats stay where a direct convolution puts them instead of
// running along the rest of the row.
TEST(Blur, NonFiniteFloatsStayLocal)
{
    TestFrame src(30, 9, 7);
    src.Fill([](int x, int y, int) { return x == 4 && y == 4 ? std::numeric_limits<double>::infinity() : 0.5; });
    TestFrame dst(30, 9, 7);
    ASSERT_TRUE(CBlur().Process(src, dst, 3, 3, nullptr, true));
    EXPECT_TRUE(std::isinf(dst.Get(4, 4, 0)));
    EXPECT_FLOAT_EQ(dst.Get(20, 4, 0), 0.5f);
}

TEST(Blur, ParallelBandsGiveTheSameBytesAsOneThread)
{
    for (int format : {0, 3}) {
        TestFrame src(700, 301, format);
        src.FillRandom(11);
        TestFrame one(700, 301, format), many(700, 301, format);
        const int threads = cv::getNumThreads();
        cv::setNumThreads(1);
        ASSERT_TRUE(CBlur().Process(src, one, 61, 40, nullptr, false));
        cv::setNumThreads(std::max(4, threads));
        ASSERT_TRUE(CBlur().Process(src, many, 61, 40, nullptr, false));
        cv::setNumThreads(threads);
        EXPECT_TRUE(rbtest::FramesNear(many, one, rbtest::Whole(one))) << format;
    }
}

using rbtest::PlainKernels;

// Frames wide and tall enough for the vectorised kernels, with sizes that
// leave a tail after every block (and an unpaired last row): the running
// sums, vectorised and with the plain loops forced, against the plain twin
// (bytes exact, floats within 1e-5), and the two kernel sets against each
// other (the same samples, floats included: both run the same operations in
// the same order).
TEST(Blur, VectorisedAndPlainKernelsMatchThePlainTwin)
{
    struct Case {
        int srcFormat, dstFormat, width, height, nx, ny;
        bool blurAlpha, inPlace;
    };
    const Case cases[] = {
        {0, 0, 83, 41, 17, 12, true, false},  {1, 1, 70, 33, 64, 5, false, false}, {0, 0, 45, 38, 200, 300, false, true},
        {1, 0, 61, 26, 6, 9, false, false},   {0, 1, 37, 21, 5, 4, true, false},   {3, 3, 67, 29, 9, 31, true, false},
        {4, 4, 50, 35, 40, 7, false, true},   {4, 3, 43, 19, 8, 3, false, false},  {3, 3, 30, 90, 1000, 2, true, false},
        {6, 6, 131, 27, 25, 8, true, false},  {6, 6, 40, 33, 3, 50, true, true},   {7, 7, 97, 23, 12, 13, true, false},
        {7, 7, 36, 41, 2, 7, true, true},
    };
    for (auto const& c : cases) {
        const bool isFloat = rbtest::IsFloatFormat(c.srcFormat);
        const float sx = static_cast<float>(c.nx), sy = static_cast<float>(c.ny);
        TestFrame src(c.width, c.height, c.srcFormat);
        src.FillRandom(static_cast<unsigned>(c.width * 7 + c.nx));
        TestFrame twin(c.width, c.height, c.dstFormat);
        ASSERT_TRUE(CBlur().ProcessDirect(src, twin, sx, sy, nullptr, c.blurAlpha));
        TestFrame out[2] = {TestFrame(c.width, c.height, c.dstFormat), TestFrame(c.width, c.height, c.dstFormat)};
        for (int plain = 0; plain < 2; ++plain) {
            PlainKernels force(plain == 1);
            TestFrame& o = out[plain];
            if (c.inPlace) {
                o.FillRandom(static_cast<unsigned>(c.width * 7 + c.nx));
                ASSERT_TRUE(CBlur().Process(o, o, sx, sy, nullptr, c.blurAlpha));
            } else {
                ASSERT_TRUE(CBlur().Process(src, o, sx, sy, nullptr, c.blurAlpha));
            }
            EXPECT_TRUE(rbtest::FramesNear(o, twin, rbtest::Whole(twin), isFloat ? 1e-5 : 0.0))
                << c.srcFormat << " to " << c.dstFormat << " " << c.width << "x" << c.height << " size " << c.nx << "x"
                << c.ny << (plain ? " plain" : " vectorised") << (c.inPlace ? " in place" : "");
            EXPECT_TRUE(o.SentinelsIntact());
        }
        EXPECT_TRUE(rbtest::FramesNear(out[0], out[1], rbtest::Whole(twin)))
            << "kernel sets differ: " << c.srcFormat << " " << c.width << "x" << c.height << " size " << c.nx << "x" << c.ny;
        EXPECT_TRUE(src.SentinelsIntact());
    }
}

// A destination that shares rows with its source (a view a few rows lower in
// the same buffer) receives the blur of the source as it was.
TEST(Blur, OverlappingFramesBlurTheSourceAsItWas)
{
    for (int format : {0, 3}) {
        TestFrame buffer(40, 30, format);
        buffer.FillRandom(17);
        TestFrame copy(40, 25, format);
        copy.FillRandom(17);  // the same first 25 rows
        TestFrame expected(40, 25, format);
        ASSERT_TRUE(CBlur().ProcessDirect(copy, expected, 7, 5, nullptr, false));
        CFrame src, dst;
        ASSERT_TRUE(src.Init(buffer.frame(), 0, 0, 40, 25, false));
        ASSERT_TRUE(dst.Init(buffer.frame(), 0, 3, 40, 25, false));
        ASSERT_TRUE(CBlur().Process(&src, &dst, 7, 5, nullptr, false));
        EXPECT_TRUE(rbtest::FrameMatches(expected, rbtest::Whole(expected), [&](int x, int y, int c) {
            return buffer.Get(x, y + 3, c);
        }, buffer.isFloat() ? 1e-5 : 0.0)) << format;
    }
}

// Samples that running sums would carry along the rest of a column or row
// (NaN, and magnitudes beyond 2^20 that swallow the small values added
// after them), wherever they sit among the rows and columns the blur reads,
// give the plain twin's result.
TEST(Blur, UnsafeFloatsAnywhereGiveThePlainTwinsResult)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Spot {
        int x, y;
        double value;
    };
    const Spot spots[] = {{2, 2, nan}, {57, 37, nan}, {30, 2, 1e30}, {2, 20, -3e7}, {57, 20, 1e30}};
    for (int format : {3, 7})
        for (auto const& spot : spots) {
            TestFrame src(60, 40, format);
            src.FillRandom(5);
            src.Set(spot.x, spot.y, 0, spot.value);
            TestFrame fast(60, 40, format), twin(60, 40, format);
            ASSERT_TRUE(CBlur().Process(src, fast, 9, 11, nullptr, true));
            ASSERT_TRUE(CBlur().ProcessDirect(src, twin, 9, 11, nullptr, true));
            EXPECT_TRUE(rbtest::FramesNear(fast, twin, rbtest::Whole(twin), 1e-5))
                << "format " << format << " value " << spot.value << " at " << spot.x << "," << spot.y;
        }
}

// Strips and bands follow the thread count; the samples do not, for every
// layout, in place and out of place.
TEST(Blur, ThreadCountDoesNotChangeAnyLayout)
{
    for (int format : {1, 4, 6, 7})
        for (bool inPlace : {false, true}) {
            TestFrame results[2] = {TestFrame(517, 123, format), TestFrame(517, 123, format)};
            const int threads = cv::getNumThreads();
            for (int i = 0; i < 2; ++i) {
                cv::setNumThreads(i == 0 ? 1 : std::max(5, threads));
                TestFrame src(517, 123, format);
                src.FillRandom(23);
                if (inPlace) {
                    results[i].FillRandom(23);
                    ASSERT_TRUE(CBlur().Process(results[i], results[i], 45, 30, nullptr, false));
                } else {
                    ASSERT_TRUE(CBlur().Process(src, results[i], 45, 30, nullptr, false));
                }
            }
            cv::setNumThreads(threads);
            EXPECT_TRUE(rbtest::FramesNear(results[1], results[0], rbtest::Whole(results[0]))) << format << " " << inPlace;
        }
}

}  // namespace

// The AVX-512 kernels and the AVX2 ones each give the bytes of the plain
// loops, in place and apart, for frames whose widths leave every tail of the
// column groups and whose heights leave part of a block of rows, with sizes
// from one tap to the limit, on one thread and on several.
class BlurWidths : public ::testing::TestWithParam<int> {};

TEST_P(BlurWidths, GiveTheBytesOfThePlainLoops)
{
    const rbtest::KernelWidth width(GetParam());
    if (!width.Missing().empty())
        GTEST_SKIP() << width.Missing();
    struct Case {
        int srcFormat, dstFormat, width, height, nx, ny;
        bool blurAlpha, inPlace;
    };
    const Case cases[] = {
        {3, 3, 83, 75, 17, 12, true, false},  {4, 4, 70, 33, 64, 5, false, false},  {3, 3, 45, 38, 200, 300, false, true},
        {4, 3, 61, 70, 6, 9, false, false},   {3, 4, 37, 21, 5, 4, true, false},    {3, 3, 131, 29, 1, 2, true, false},
        {7, 7, 97, 68, 12, 13, true, false},  {7, 7, 36, 41, 2, 7, true, true},     {3, 3, 30, 90, 1000, 1000, true, false},
        {0, 0, 83, 75, 17, 12, true, false},  {1, 0, 61, 70, 6, 9, false, false},   {3, 3, 4, 3, 3, 3, true, false},
        {3, 3, 6, 200, 3, 33, false, false},  {4, 4, 300, 5, 99, 2, true, true},
    };
    const int threads = cv::getNumThreads();
    for (auto const& c : cases)
        for (int t : {1, std::max(4, threads)}) {
            cv::setNumThreads(t);
            std::vector<unsigned char> results[2];
            for (int plain = 0; plain < 2; ++plain) {
                PlainKernels force(plain == 1);
                TestFrame src(c.width, c.height, c.srcFormat), out(c.width, c.height, c.dstFormat);
                src.FillRandom(static_cast<unsigned>(c.width * 7 + c.nx));
                if (c.inPlace) {
                    out.FillRandom(static_cast<unsigned>(c.width * 7 + c.nx));
                    ASSERT_TRUE(CBlur().Process(out, out, static_cast<float>(c.nx), static_cast<float>(c.ny), nullptr,
                                                c.blurAlpha));
                } else {
                    ASSERT_TRUE(CBlur().Process(src, out, static_cast<float>(c.nx), static_cast<float>(c.ny), nullptr,
                                                c.blurAlpha));
                }
                EXPECT_TRUE(out.SentinelsIntact());
                results[plain] = out.PixelBytes();
            }
            EXPECT_TRUE(results[0] == results[1])
                << "the kernels and the plain loops differ: " << c.srcFormat << " to " << c.dstFormat << " " << c.width
                << "x" << c.height << " size " << c.nx << "x" << c.ny << " threads " << t;
        }
    cv::setNumThreads(threads);
}

// The blur has no kernels narrower than AVX2.
INSTANTIATE_TEST_SUITE_P(Kernels, BlurWidths, ::testing::Values(512, 256), rbtest::KernelWidthName);

// The blur handed over row by row is the blur written into a frame of the
// source's layout with the alpha blurred: every row once, for every layout,
// frames under five pixels, sizes that copy, and several threads.
TEST(Blur, RowsAreTheBlurOfTheFrame)
{
    struct Case {
        int format, width, height;
        float nx, ny;
    };
    const Case cases[] = {
        {0, 83, 75, 17, 12}, {1, 70, 33, 64, 5},  {3, 45, 38, 200, 300}, {4, 61, 70, 6, 9},   {6, 131, 29, 25, 8},
        {7, 97, 68, 12, 13}, {3, 4, 3, 3, 3},     {0, 2, 9, 4, 5},       {3, 40, 20, 0.5f, 9}, {1, 40, 20, 9, 0.0f},
        {4, 30, 90, 1000, 2},
    };
    const int threads = cv::getNumThreads();
    for (auto const& c : cases)
        for (int t : {1, std::max(4, threads)}) {
            cv::setNumThreads(t);
            TestFrame src(c.width, c.height, c.format), frame(c.width, c.height, c.format), rows(c.width, c.height, c.format);
            src.FillRandom(static_cast<unsigned>(c.width + c.format));
            ASSERT_TRUE(CBlur().Process(src, frame, c.nx, c.ny, nullptr, true));
            std::vector<std::atomic<int>> seen(static_cast<std::size_t>(c.height));
            const std::size_t rowBytes = static_cast<std::size_t>(c.width) * static_cast<std::size_t>(rows.depth());
            EXPECT_EQ(CBlur().ProcessRows(src, c.nx, c.ny,
                                          [&](int y, void const* row) {
                                              ++seen[static_cast<std::size_t>(y)];
                                              std::memcpy(rows.Row<unsigned char>(y), row, rowBytes);
                                          }),
                      CBlur::Rows::Done);
            for (int y = 0; y < c.height; ++y)
                EXPECT_EQ(seen[static_cast<std::size_t>(y)].load(), 1) << "row " << y;
            EXPECT_TRUE(rows.PixelBytes() == frame.PixelBytes())
                << c.format << " " << c.width << "x" << c.height << " size " << c.nx << "x" << c.ny << " threads " << t;
        }
    cv::setNumThreads(threads);
}

// Samples the running sums cannot carry: the rows decline, and a caller
// blurs into a frame (the plain twin's result); a frame without a layout of
// the blur fails.
TEST(Blur, RowsDeclineWhatOnlyThePlainTwinBlurs)
{
    TestFrame src(60, 40, 3);
    src.FillRandom(5);
    src.Set(30, 20, 1, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(CBlur().ProcessRows(src, 9, 11, [](int, void const*) {}), CBlur::Rows::Declined);
    TestFrame odd(10, 10, 3, 12);
    EXPECT_EQ(CBlur().ProcessRows(odd, 9, 11, [](int, void const*) {}), CBlur::Rows::Failed);
    EXPECT_EQ(CBlur().ProcessRows(nullptr, 9, 11, [](int, void const*) {}), CBlur::Rows::Failed);
}
