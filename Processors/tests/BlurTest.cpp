#include "Processors/Blur.h"
#include "Processors/tests/FrameFixtures.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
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

}  // namespace
