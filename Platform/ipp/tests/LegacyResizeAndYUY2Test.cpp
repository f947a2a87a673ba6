// The legacy factor resize against the square-pixel resize and hand values,
// and the four-channel 4:2:2 conversions against the three-channel pair, on
// small frames with padded rows and sentinel bytes around them.
#include "Platform/ipp/ippi_color.h"
#include "Platform/ipp/ippi_resize.h"
#include "Processors/tests/FrameFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using rbtest::FrameMatches;
using rbtest::TestFrame;
using rbtest::Whole;

Ipp8u* U8(TestFrame& f) { return f.data(); }
Ipp32f* F32(TestFrame& f) { return reinterpret_cast<Ipp32f*>(f.data()); }

// ---- legacy resize -------------------------------------------------------

IppStatus Legacy(TestFrame& src, IppiRect roi, TestFrame& dst, double xf, double yf, int mode)
{
    const IppiSize size{src.width(), src.height()}, dstSize{dst.width(), dst.height()};
    if (src.isFloat())
        return ippiResize_32f_C4R(F32(src), size, src.stride(), roi, F32(dst), dst.stride(), dstSize, xf, yf, mode);
    return ippiResize_8u_C4R(U8(src), size, src.stride(), roi, U8(dst), dst.stride(), dstSize, xf, yf, mode);
}

IppStatus SqrPixel(TestFrame& src, TestFrame& dst, double xf, double yf, int mode)
{
    Ipp8u buffer[64];
    const IppiSize size{src.width(), src.height()};
    const IppiRect srcROI{0, 0, src.width(), src.height()}, dstROI{0, 0, dst.width(), dst.height()};
    if (src.isFloat())
        return ippiResizeSqrPixel_32f_C4R(F32(src), size, src.stride(), srcROI, F32(dst), dst.stride(), dstROI, xf, yf,
                                          0.0, 0.0, mode, buffer);
    return ippiResizeSqrPixel_8u_C4R(U8(src), size, src.stride(), srcROI, U8(dst), dst.stride(), dstROI, xf, yf, 0.0,
                                     0.0, mode, buffer);
}

// The legacy resize of a region equals the square-pixel resize without shift
// of a tight copy of that region: the region's corner maps onto the
// destination's, and nothing outside the region is read (it holds NaN or
// 255s that would show). Pixels whose centre maps beyond the region keep
// their values.
TEST(LegacyResize, ResizesTheRegionLikeTheSquarePixelResizeOfItsCopy)
{
    struct Case {
        int srcW, srcH;
        IppiRect roi;
        IppiRect cut;  // roi cut to the image
        int dstW, dstH;
        double xf, yf;
    };
    const Case cases[] = {
        {5, 4, {0, 0, 5, 4}, {0, 0, 5, 4}, 11, 7, 11.0 / 5, 7.0 / 4},     // whole image up
        {13, 9, {0, 0, 13, 9}, {0, 0, 13, 9}, 6, 5, 6.0 / 13, 5.0 / 9},  // whole image down
        {12, 9, {3, 2, 6, 5}, {3, 2, 6, 5}, 12, 10, 2.0, 2.0},            // inner region
        {12, 9, {4, 3, 5, 4}, {4, 3, 5, 4}, 9, 9, 1.5, 1.25},             // more room than the factors fill
        {6, 5, {-2, -1, 6, 4}, {0, 0, 4, 3}, 8, 6, 2.0, 2.0},             // region cut to the image
    };
    for (int format : {0, 3}) {
        for (int mode : {IPPI_INTER_NN, IPPI_INTER_LINEAR, IPPI_INTER_CUBIC}) {
            for (Case const& c : cases) {
                SCOPED_TRACE("format " + std::to_string(format) + " mode " + std::to_string(mode) + " "
                             + std::to_string(c.srcW) + "x" + std::to_string(c.srcH) + " roi " + std::to_string(c.roi.x)
                             + "," + std::to_string(c.roi.y));
                const bool isFloat = format == 3;
                TestFrame src(c.srcW, c.srcH, format), part(c.cut.width, c.cut.height, format, -1, 0);
                TestFrame dst(c.dstW, c.dstH, format), want(c.dstW, c.dstH, format);
                part.FillRandom(static_cast<unsigned>(mode + format));
                const double outside = isFloat ? std::numeric_limits<double>::quiet_NaN() : 255.0;
                src.Fill([&](int x, int y, int ch) {
                    const int px = x - c.cut.x, py = y - c.cut.y;
                    const bool in = px >= 0 && py >= 0 && px < c.cut.width && py < c.cut.height;
                    return in ? part.Get(px, py, ch) * (isFloat ? 1.0 : 0.5) : outside;
                });
                part.Fill([&](int x, int y, int ch) { return src.Get(x + c.cut.x, y + c.cut.y, ch); });
                dst.Fill([](int, int, int) { return 7.0; });
                want.Fill([](int, int, int) { return 7.0; });
                const auto before = dst.Snapshot();
                ASSERT_EQ(Legacy(src, c.roi, dst, c.xf, c.yf, mode), ippStsNoErr);
                ASSERT_EQ(SqrPixel(part, want, c.xf, c.yf, mode), ippStsNoErr);
                EXPECT_TRUE(FrameMatches(dst, Whole(dst), [&](int x, int y, int ch) { return want.Get(x, y, ch); }, 0.0));
                EXPECT_TRUE(dst.UnchangedOutside(before, Whole(dst)));
            }
        }
    }
}

// Hand values: doubling with nearest neighbour repeats each pixel of the
// region twice; linear doubling samples at (X + 0.5) / 2 - 0.5 from the
// region's corner, with the edge pixel repeated beyond it; a constant frame
// stays constant through every kernel.
TEST(LegacyResize, FollowsTheCentreAlignedMappingFromTheRegionCorner)
{
    TestFrame src(6, 5, 3), nn(6, 4, 3), lin(6, 4, 3);
    src.Fill([](int x, int y, int c) { return x * 10.0 + y * 100.0 + c; });
    const IppiRect roi{2, 1, 3, 2};
    ASSERT_EQ(Legacy(src, roi, nn, 2.0, 2.0, IPPI_INTER_NN), ippStsNoErr);
    EXPECT_TRUE(FrameMatches(nn, Whole(nn), [&](int x, int y, int c) { return src.Get(2 + x / 2, 1 + y / 2, c); }, 0.0));
    ASSERT_EQ(Legacy(src, roi, lin, 2.0, 2.0, IPPI_INTER_LINEAR), ippStsNoErr);
    EXPECT_TRUE(FrameMatches(lin, Whole(lin), [&](int x, int y, int c) {
        const double sx = std::min(std::max((x + 0.5) / 2 - 0.5, 0.0), 2.0);
        const double sy = std::min(std::max((y + 0.5) / 2 - 0.5, 0.0), 1.0);
        return (2 + sx) * 10.0 + (1 + sy) * 100.0 + c;
    }, 1e-4));

    TestFrame flat(7, 3, 0), out(10, 8, 0);
    flat.Fill([](int, int, int c) { return 40.0 + 50 * c; });
    for (int mode : {IPPI_INTER_NN, IPPI_INTER_LINEAR, IPPI_INTER_CUBIC, IPPI_INTER_LANCZOS}) {
        ASSERT_EQ(Legacy(flat, IppiRect{0, 0, 7, 3}, out, 10.0 / 7, 8.0 / 3, mode), ippStsNoErr);
        EXPECT_TRUE(FrameMatches(out, Whole(out), [](int, int, int c) { return 40.0 + 50 * c; }, 0.0)) << mode;
        EXPECT_TRUE(out.SentinelsIntact());
    }
}

TEST(LegacyResize, RefusesBadArgumentsAndWritesNothing)
{
    TestFrame src(4, 3, 0), dst(8, 6, 0);
    src.FillRandom(1);
    dst.FillRandom(2);
    const auto before = dst.Snapshot();
    const IppiSize size{4, 3}, dstSize{8, 6};
    const IppiRect roi{0, 0, 4, 3};
    auto run = [&](Ipp8u const* s, IppiSize ss, int sStep, IppiRect r, Ipp8u* d, int dStep, IppiSize ds, double xf,
                   double yf, int mode) { return ippiResize_8u_C4R(s, ss, sStep, r, d, dStep, ds, xf, yf, mode); };
    const int ss = src.stride(), ds = dst.stride();
    EXPECT_EQ(run(nullptr, size, ss, roi, U8(dst), ds, dstSize, 2, 2, IPPI_INTER_NN), ippStsNullPtrErr);
    EXPECT_EQ(run(U8(src), size, ss, roi, nullptr, ds, dstSize, 2, 2, IPPI_INTER_NN), ippStsNullPtrErr);
    EXPECT_EQ(run(U8(src), size, ss, roi, U8(dst), ds, IppiSize{0, 6}, 2, 2, IPPI_INTER_NN), ippStsSizeErr);
    EXPECT_EQ(run(U8(src), size, ss, IppiRect{4, 0, 2, 3}, U8(dst), ds, dstSize, 2, 2, IPPI_INTER_NN), ippStsSizeErr);
    EXPECT_EQ(run(U8(src), size, 15, roi, U8(dst), ds, dstSize, 2, 2, IPPI_INTER_NN), ippStsStepErr);
    EXPECT_EQ(run(U8(src), size, -ss, roi, U8(dst), ds, dstSize, 2, 2, IPPI_INTER_NN), ippStsStepErr);
    EXPECT_EQ(run(U8(src), size, ss, roi, U8(dst), 31, dstSize, 2, 2, IPPI_INTER_NN), ippStsStepErr);
    EXPECT_EQ(run(U8(src), size, ss, roi, U8(dst), ds, dstSize, 0, 2, IPPI_INTER_NN), ippStsBadArgErr);
    EXPECT_EQ(run(U8(src), size, ss, roi, U8(dst), ds, dstSize, 2, std::nan(""), IPPI_INTER_NN), ippStsBadArgErr);
    EXPECT_EQ(run(U8(src), size, ss, roi, U8(dst), ds, dstSize, 2, 2, 3), ippStsNotSupportedModeErr);
    EXPECT_TRUE(dst.UnchangedOutside(before, rbtest::Rect{0, 0, 0, 0}));
}

// ---- four-channel 4:2:2 --------------------------------------------------

// The three-channel pair over the same data: R, G, B of the three-channel
// form are R, G, B of the B, G, R, A form.
TEST(YUY2FourChannel, AgreesWithTheThreeChannelPairAndSetsAlpha)
{
    constexpr int w = 6, h = 3;
    TestFrame yuy2(w, h, 0, 2), bgra(w, h, 0), rgb(w, h, 0, 3);
    yuy2.FillRandom(5);
    bgra.Fill([](int, int, int) { return 1.0; });
    ASSERT_EQ(ippiYCbCr422ToBGR_8u_C2C4R(U8(yuy2), yuy2.stride(), U8(bgra), bgra.stride(), IppiSize{w, h}, 0x5C),
              ippStsNoErr);
    ASSERT_EQ(ippiYCbCr422ToRGB_8u_C2C3R(U8(yuy2), yuy2.stride(), U8(rgb), rgb.stride(), IppiSize{w, h}), ippStsNoErr);
    EXPECT_TRUE(FrameMatches(bgra, Whole(bgra), [&](int x, int y, int c) { return c == 3 ? 0x5C : rgb.Get(x, y, 2 - c); }, 0.0));
    EXPECT_TRUE(bgra.SentinelsIntact());

    // And back: alpha is never read.
    TestFrame opaque(w, h, 0), clear(w, h, 0), packed(w, h, 0, 3), a(w, h, 0, 2), b(w, h, 0, 2), c(w, h, 0, 2);
    opaque.FillRandom(6);
    clear.Fill([&](int x, int y, int ch) { return ch == 3 ? 0.0 : opaque.Get(x, y, ch); });
    packed.Fill([&](int x, int y, int ch) { return opaque.Get(x, y, 2 - ch); });
    ASSERT_EQ(ippiBGRToYCbCr422_8u_AC4C2R(U8(opaque), opaque.stride(), U8(a), a.stride(), IppiSize{w, h}), ippStsNoErr);
    ASSERT_EQ(ippiBGRToYCbCr422_8u_AC4C2R(U8(clear), clear.stride(), U8(b), b.stride(), IppiSize{w, h}), ippStsNoErr);
    ASSERT_EQ(ippiRGBToYCbCr422_8u_C3C2R(U8(packed), packed.stride(), U8(c), c.stride(), IppiSize{w, h}), ippStsNoErr);
    EXPECT_TRUE(FrameMatches(a, Whole(a), [&](int x, int y, int ch) { return c.Get(x, y, ch); }, 0.0));
    EXPECT_TRUE(FrameMatches(b, Whole(b), [&](int x, int y, int ch) { return c.Get(x, y, ch); }, 0.0));
    EXPECT_TRUE(a.SentinelsIntact());
}

// Studio-range values of a red and a blue pixel sharing one pair: Y 82 and
// 41, the chroma the rounded means of (90, 240) and (240, 110).
TEST(YUY2FourChannel, KnownColours)
{
    const Ipp8u pixels[8] = {0, 0, 255, 9, 255, 0, 0, 9};  // red, blue as B, G, R, A
    Ipp8u yuy2[4] = {};
    ASSERT_EQ(ippiBGRToYCbCr422_8u_AC4C2R(pixels, 8, yuy2, 4, IppiSize{2, 1}), ippStsNoErr);
    EXPECT_EQ(std::vector<int>(yuy2, yuy2 + 4), (std::vector<int>{82, 165, 41, 175}));
    const Ipp8u whiteBlack[4] = {235, 128, 16, 128};
    Ipp8u out[8] = {};
    ASSERT_EQ(ippiYCbCr422ToBGR_8u_C2C4R(whiteBlack, 4, out, 8, IppiSize{2, 1}, 255), ippStsNoErr);
    EXPECT_EQ(std::vector<int>(out, out + 8), (std::vector<int>{255, 255, 255, 255, 0, 0, 0, 255}));
}

// An odd width: the lone last pixel keeps to its own two bytes (Y, Cb) both
// ways. Its colour read back takes the Cr of the pair before it, neutral
// chroma-red in a one-pixel row. Rows without padding, so an overrun breaks a
// sentinel; one-row buffers of exactly the row's size for the sanitizer.
TEST(YUY2FourChannel, OddWidthsKeepToTheirRows)
{
    for (int w : {1, 3, 5}) {
        SCOPED_TRACE("width " + std::to_string(w));
        constexpr int h = 2;
        TestFrame bgra(w, h, 0, -1, 0), yuy2(w, h, 0, 2, 0), back(w, h, 0, -1, 0);
        bgra.FillRandom(static_cast<unsigned>(w));
        ASSERT_EQ(ippiBGRToYCbCr422_8u_AC4C2R(U8(bgra), bgra.stride(), U8(yuy2), yuy2.stride(), IppiSize{w, h}), ippStsNoErr);
        EXPECT_TRUE(yuy2.SentinelsIntact());
        ASSERT_EQ(ippiYCbCr422ToBGR_8u_C2C4R(U8(yuy2), yuy2.stride(), U8(back), back.stride(), IppiSize{w, h}, 0x33),
                  ippStsNoErr);
        EXPECT_TRUE(back.SentinelsIntact());

        // The pairs as an even width gives them; the last pixel from a pair
        // made of it twice (the same luma, its own chroma).
        for (int y = 0; y < h; ++y) {
            Ipp8u pair[8], encoded[4];
            for (int c = 0; c < 4; ++c)
                pair[c] = pair[4 + c] = static_cast<Ipp8u>(bgra.Get(w - 1, y, c));
            ASSERT_EQ(ippiBGRToYCbCr422_8u_AC4C2R(pair, 8, encoded, 4, IppiSize{2, 1}), ippStsNoErr);
            EXPECT_EQ(yuy2.Get(w - 1, y, 0), encoded[0]);
            EXPECT_EQ(yuy2.Get(w - 1, y, 1), encoded[1]);
            if (w > 1) {
                TestFrame even(w - 1, 1, 0, 2);
                ASSERT_EQ(ippiBGRToYCbCr422_8u_AC4C2R(bgra.Row<Ipp8u>(y), bgra.stride(), U8(even), even.stride(),
                                                      IppiSize{w - 1, 1}),
                          ippStsNoErr);
                for (int x = 0; x < w - 1; ++x)
                    for (int c = 0; c < 2; ++c)
                        EXPECT_EQ(yuy2.Get(x, y, c), even.Get(x, 0, c)) << x;
            }
            const Ipp8u cr = w > 1 ? static_cast<Ipp8u>(yuy2.Get(w - 2, y, 1)) : 128;
            const Ipp8u lone[4] = {static_cast<Ipp8u>(yuy2.Get(w - 1, y, 0)), static_cast<Ipp8u>(yuy2.Get(w - 1, y, 1)),
                                   static_cast<Ipp8u>(yuy2.Get(w - 1, y, 0)), cr};
            Ipp8u decoded[8];
            ASSERT_EQ(ippiYCbCr422ToBGR_8u_C2C4R(lone, 4, decoded, 8, IppiSize{2, 1}, 0x33), ippStsNoErr);
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(back.Get(w - 1, y, c), decoded[c]) << c;
        }

        // One row in buffers that end with it.
        std::vector<Ipp8u> row(static_cast<std::size_t>(w) * 4, 100), packed(static_cast<std::size_t>(w) * 2);
        ASSERT_EQ(ippiBGRToYCbCr422_8u_AC4C2R(row.data(), w * 4, packed.data(), w * 2, IppiSize{w, 1}), ippStsNoErr);
        ASSERT_EQ(ippiYCbCr422ToBGR_8u_C2C4R(packed.data(), w * 2, row.data(), w * 4, IppiSize{w, 1}, 1), ippStsNoErr);
        for (int x = 0; x < w; ++x)
            EXPECT_NEAR(row[static_cast<std::size_t>(x) * 4], 100, 1) << x;
    }
    // The three-channel pair still takes even widths only.
    TestFrame rgb(3, 1, 0, 3), yuy2(3, 1, 0, 2);
    EXPECT_EQ(ippiYCbCr422ToRGB_8u_C2C3R(U8(yuy2), yuy2.stride(), U8(rgb), rgb.stride(), IppiSize{3, 1}), ippStsSizeErr);
}

TEST(YUY2FourChannel, RefusesBadArguments)
{
    TestFrame bgra(4, 2, 0), yuy2(4, 2, 0, 2);
    const IppiSize roi{4, 2};
    EXPECT_EQ(ippiYCbCr422ToBGR_8u_C2C4R(nullptr, yuy2.stride(), U8(bgra), bgra.stride(), roi, 0), ippStsNullPtrErr);
    EXPECT_EQ(ippiYCbCr422ToBGR_8u_C2C4R(U8(yuy2), yuy2.stride(), U8(bgra), bgra.stride(), IppiSize{0, 2}, 0), ippStsSizeErr);
    EXPECT_EQ(ippiYCbCr422ToBGR_8u_C2C4R(U8(yuy2), 7, U8(bgra), bgra.stride(), roi, 0), ippStsStepErr);
    EXPECT_EQ(ippiYCbCr422ToBGR_8u_C2C4R(U8(yuy2), yuy2.stride(), U8(bgra), 15, roi, 0), ippStsStepErr);
    EXPECT_EQ(ippiBGRToYCbCr422_8u_AC4C2R(U8(bgra), bgra.stride(), nullptr, yuy2.stride(), roi), ippStsNullPtrErr);
    EXPECT_EQ(ippiBGRToYCbCr422_8u_AC4C2R(U8(bgra), -bgra.stride(), U8(yuy2), yuy2.stride(), roi), ippStsStepErr);
    EXPECT_EQ(ippiBGRToYCbCr422_8u_AC4C2R(U8(bgra), bgra.stride(), U8(yuy2), yuy2.stride(), IppiSize{4, -1}), ippStsSizeErr);
    EXPECT_TRUE(bgra.SentinelsIntact());
    EXPECT_TRUE(yuy2.SentinelsIntact());
}

}  // namespace
