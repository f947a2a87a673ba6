// Every vectorised kernel against its plain twin: the same operation with the
// plain loops forced must give the same bytes, for widths around the vector
// block sizes and for values at the edges of each rule.
#include "Platform/ipp/ippcore.h"
#include "Processors/Channels.h"
#include "Processors/ColorSpace.h"
#include "Processors/Copy.h"
#include "Processors/Mix.h"
#include "Processors/tests/FrameFixtures.h"
#include "Processors/tests/PlainKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>

namespace {

using rbtest::Rect;
using rbtest::TestFrame;
using rbtest::Whole;

using rbtest::PlainKernels;

// Row lengths around every vector block (4, 8 and 16 pixels): 95 runs one
// block of each width and a plain tail.
const int kWidths[] = {1, 3, 4, 5, 7, 8, 15, 16, 17, 31, 33, 64, 95};

// Bytes with 0 and 255 among them; floats with NaN, infinities, negatives,
// values above 1 and exact halves.
void FillEdgy(TestFrame& f, unsigned seed)
{
    f.FillRandom(seed);
    if (f.isFloat()) {
        const double specials[] = {std::numeric_limits<double>::quiet_NaN(), INFINITY, -INFINITY, -0.25, 1.5, 0.5 / 255.0,
                                   1.5 / 255.0, 0.0, 1.0};
        int i = 0;
        for (int y = 0; y < f.height(); ++y)
            for (int x = 0; x < f.width(); ++x)
                if ((x + y + static_cast<int>(seed)) % 3 == 0)
                    f.Set(x, y, (x + y) % f.channels(), specials[(i++) % 9]);
    } else {
        for (int y = 0; y < f.height(); ++y)
            for (int x = 0; x < f.width(); ++x)
                if ((x * 7 + y + static_cast<int>(seed)) % 5 == 0)
                    f.Set(x, y, x % f.channels(), (x + y) % 2 ? 255 : 0);
    }
}

// The frame's rows, padding included. Not Snapshot(): where the rows start
// inside the storage depends on the storage's own alignment, which may differ
// between two frames of one size.
std::vector<unsigned char> Rows(TestFrame const& f)
{
    const std::size_t bytes = static_cast<std::size_t>(f.stride()) * static_cast<std::size_t>(f.height());
    return std::vector<unsigned char>(f.data(), f.data() + bytes);
}

// Runs op on fresh frames twice, vectorised and plain, and compares every
// byte of the destination's rows (padding included; the guards are checked
// for their sentinels).
void ExpectTwinsAgree(std::string const& name, int srcFormat, int dstFormat,
                      std::function<bool(CFrame* a, CFrame* b, CFrame* d)> const& op)
{
    for (int width : kWidths) {
        std::vector<unsigned char> results[2];
        bool oks[2];
        for (int plain = 0; plain < 2; ++plain) {
            TestFrame a(width, 3, srcFormat), b(width, 3, srcFormat), d(width, 3, dstFormat);
            FillEdgy(a, 1);
            FillEdgy(b, 2);
            FillEdgy(d, 3);
            PlainKernels force(plain != 0);
            oks[plain] = op(a, b, d);
            results[plain] = Rows(d);
            EXPECT_TRUE(d.SentinelsIntact()) << name << " width " << width;
        }
        EXPECT_TRUE(oks[0]) << name << " width " << width;
        EXPECT_EQ(oks[0], oks[1]) << name << " width " << width;
        EXPECT_TRUE(results[0] == results[1]) << name << ": vectorised and plain results differ at width " << width;
    }
}

// The kernels of each width (AVX-512, AVX2, SSE2; each runs the widest it
// may first and leaves the rest of a row to the narrower ones).
class FastPathWidths : public ::testing::TestWithParam<int> {};

TEST_P(FastPathWidths, MixAndCompositingAgreeWithTheirPlainTwins)
{
    const rbtest::KernelWidth kernels(GetParam());
    if (!kernels.Missing().empty())
        GTEST_SKIP() << kernels.Missing();
    const float weights[][2] = {{0.5f, 0.5f}, {0.3f, 0.6f}, {1.0f, 1.0f}, {0.9f, 0.2f}};
    for (int format : {0, 1, 6, 3}) {
        for (auto const& w : weights) {
            ExpectTwinsAgree("CMix " + std::to_string(format), format, format,
                             [&](CFrame* a, CFrame* b, CFrame* d) { return Processors::CMix().Process(a, b, d, w[0], w[1]); });
        }
    }
    for (int format : {0, 1, 3, 4}) {
        for (bool premul : {false, true}) {
            ExpectTwinsAgree("CAlphaBlend " + std::to_string(format), format, format,
                             [&](CFrame* a, CFrame* b, CFrame* d) { return Processors::CAlphaBlend().Process(a, b, d, premul); });
            ExpectTwinsAgree("CAlphaBlend in place " + std::to_string(format), format, format,
                             [&](CFrame* a, CFrame* b, CFrame*) { return Processors::CAlphaBlend().Process(a, b, a, premul); });
        }
        ExpectTwinsAgree("CAlphaPremul " + std::to_string(format), format, format,
                         [&](CFrame* a, CFrame*, CFrame* d) { return Processors::CAlphaPremul().Process(*a, *d); });
    }
}

// Every pair of 8-bit alphas (src1's alpha along x, src2's along y), with
// colours at and around the alphas and at 0 and 255: the compositing kernels
// hold the plain rounding and limits for all of them, and the mix for byte
// weights whose sum stays below 256, reaches it and exceeds it.
TEST_P(FastPathWidths, EveryAlphaPairAgreesWithThePlainTwin)
{
    const rbtest::KernelWidth kernels(GetParam());
    if (!kernels.Missing().empty())
        GTEST_SKIP() << kernels.Missing();
    auto fill = [](TestFrame& f, bool first) {
        const int alpha = f.format() == 1 ? 0 : 3;
        for (int y = 0; y < f.height(); ++y)
            for (int x = 0; x < f.width(); ++x) {
                const int a = first ? x : y;
                const int colours[3] = {a, (x * 7 + y * 13 + (first ? 0 : 101)) & 255,
                                        (x + y) % 3 == 0 ? 255 : std::max(0, a - 1)};
                int c = 0;
                for (int ch = 0; ch < 4; ++ch)
                    f.Set(x, y, ch, ch == alpha ? a : colours[c++]);
            }
    };
    auto run = [&](std::string const& name, int format, std::function<bool(CFrame*, CFrame*, CFrame*)> const& op) {
        std::vector<unsigned char> results[2];
        for (int plain = 0; plain < 2; ++plain) {
            TestFrame a(256, 256, format), b(256, 256, format), d(256, 256, format);
            fill(a, true);
            fill(b, false);
            d.FillRandom(5);
            PlainKernels force(plain != 0);
            EXPECT_TRUE(op(a, b, d)) << name;
            results[plain] = Rows(d);
            EXPECT_TRUE(d.SentinelsIntact()) << name;
        }
        EXPECT_TRUE(results[0] == results[1]) << name << ": vectorised and plain results differ";
    };
    for (int format : {0, 1}) {
        const std::string f = " format " + std::to_string(format);
        for (bool premul : {false, true})
            run("CAlphaBlend" + f + (premul ? " premultiplied" : ""), format,
                [&](CFrame* a, CFrame* b, CFrame* d) { return Processors::CAlphaBlend().Process(a, b, d, premul); });
        run("CAlphaPremul" + f, format, [](CFrame* a, CFrame*, CFrame* d) { return Processors::CAlphaPremul().Process(*a, *d); });
        for (float w2 : {0.0f, 0.2f, 0.5f, 1.0f})
            run("CMix" + f + " 0.5/" + std::to_string(w2), format,
                [&](CFrame* a, CFrame* b, CFrame* d) { return Processors::CMix().Process(a, b, d, 0.5f, w2); });
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, FastPathWidths, ::testing::ValuesIn(rbtest::kKernelWidths), rbtest::KernelWidthName);

// Float destinations of 16 MB and more are written with streaming stores
// (rows aligned for them here, and one row whose end is left to the plain
// loop): the same values as the plain loops.
TEST(FastPaths, LargeFloatFramesAgreeWithThePlainTwins)
{
    constexpr int kWidth = 1023, kHeight = 1026, kPadding = 48;  // rows of 16416 bytes, 16.8 MB
    TestFrame a3(kWidth, kHeight, 3, -1, kPadding), b3(kWidth, kHeight, 3, -1, kPadding);
    TestFrame a4(kWidth, kHeight, 4, -1, kPadding), b4(kWidth, kHeight, 4, -1, kPadding);
    FillEdgy(a3, 1);
    FillEdgy(b3, 2);
    FillEdgy(a4, 1);
    FillEdgy(b4, 2);
    auto run = [&](std::string const& name, int format, std::function<bool(CFrame*, CFrame*, CFrame*)> const& op) {
        std::vector<unsigned char> results[2];
        for (int plain = 0; plain < 2; ++plain) {
            TestFrame& a = format == 3 ? a3 : a4;
            TestFrame& b = format == 3 ? b3 : b4;
            TestFrame d(kWidth, kHeight, format, -1, kPadding);
            PlainKernels force(plain != 0);
            EXPECT_TRUE(op(a, b, d)) << name;
            results[plain] = Rows(d);
            EXPECT_TRUE(d.SentinelsIntact()) << name;
        }
        EXPECT_TRUE(results[0] == results[1]) << name << ": vectorised and plain results differ";
    };
    for (auto const& w : {std::pair<float, float>(0.3f, 0.6f), std::pair<float, float>(0.9f, 0.7f)})
        run("CMix", 3, [&](CFrame* a, CFrame* b, CFrame* d) { return Processors::CMix().Process(a, b, d, w.first, w.second); });
    for (int format : {3, 4})
        for (bool premul : {false, true})
            run("CAlphaBlend " + std::to_string(format), format,
                [&](CFrame* a, CFrame* b, CFrame* d) { return Processors::CAlphaBlend().Process(a, b, d, premul); });
}

TEST(FastPaths, ConversionsAgreeWithTheirPlainTwins)
{
    const int pairs[][2] = {{0, 3}, {1, 4}, {0, 4}, {3, 0}, {4, 1}, {4, 0}, {0, 1}, {3, 4}};
    for (auto const& p : pairs) {
        ExpectTwinsAgree("CColorSpaceConverter " + std::to_string(p[0]) + "->" + std::to_string(p[1]), p[0], p[1],
                         [](CFrame* a, CFrame*, CFrame* d) { return Processors::CColorSpaceConverter().Process(a, d); });
    }
    const int scales[][2] = {{0, 3}, {3, 0}, {6, 7}, {7, 6}};
    for (auto const& p : scales) {
        ExpectTwinsAgree("CConvert8u32f " + std::to_string(p[0]) + "->" + std::to_string(p[1]), p[0], p[1],
                         [](CFrame* a, CFrame*, CFrame* d) { return Processors::CConvert8u32f().Process(a, d); });
    }
    ExpectTwinsAgree("ARGB32ToAppleR4FL", 4, 4, [](CFrame* a, CFrame*, CFrame* d) {
        return Processors::CColorSpaceConverter().ARGB32ToAppleR4FL(*a, *d);
    });
    ExpectTwinsAgree("AppleR4FLToARGB32", 4, 4, [](CFrame* a, CFrame*, CFrame* d) {
        return Processors::CColorSpaceConverter().AppleR4FLToARGB32(*a, *d);
    });
    ExpectTwinsAgree("ARGB32ToAppleR4FL in place", 4, 4, [](CFrame* a, CFrame*, CFrame*) {
        return Processors::CColorSpaceConverter().ARGB32ToAppleR4FL(*a, *a);
    });
}

TEST(FastPaths, ChannelOperationsAgreeWithTheirPlainTwins)
{
    for (int format : {0, 1}) {
        ExpectTwinsAgree("CChannelReverse", format, format,
                         [](CFrame* a, CFrame*, CFrame* d) { return Processors::CChannelReverse().Process(a, d); });
        for (int channel = 0; channel < 4; ++channel) {
            ExpectTwinsAgree("CCopyPlane " + std::to_string(channel), format, format, [&](CFrame* a, CFrame*, CFrame* d) {
                return Processors::CCopyPlane().Process(a, d, channel, 3 - channel);
            });
            ExpectTwinsAgree("CSetChannelColor " + std::to_string(channel), format, format, [&](CFrame*, CFrame*, CFrame* d) {
                return Processors::CSetChannelColor().Process(d, static_cast<unsigned>(channel), 0x5A);
            });
            ExpectTwinsAgree("CInvertChannel " + std::to_string(channel), format, format,
                             [&](CFrame*, CFrame*, CFrame* d) { return Processors::CInvertChannel().Process(d, channel); });
        }
        ExpectTwinsAgree("CSetColor", format, format,
                         [](CFrame*, CFrame*, CFrame* d) { return Processors::CSetColor().Process(d, 0x11223344u); });
    }
}

}  // namespace
