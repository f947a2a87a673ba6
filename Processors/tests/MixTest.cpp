/*
 * Tests the operations that combine frames: weighted mix, sum, alpha OVER, premultiplication, fade
 * and minimum, plus the timing curve of a cross-fade. A typical test fills frames from fixed seeds
 * or formulas, takes a snapshot of the destination, runs Process, then compares the common
 * rectangle with a value computed here and the rest with the snapshot. MixReference and
 * OverReference restate the arithmetic for bytes and floats; PixelOf and Channel translate between
 * memory order and named channels around OverReference. Several loops over AllLayouts also expect
 * a refusal to leave the destination as it was.
 */
#include "Processors/Mix.h"
#include "Processors/tests/FrameFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using rbtest::AllLayouts;
using rbtest::FrameMatches;
using rbtest::Rect;
using rbtest::TestFrame;
using rbtest::Whole;

constexpr float kInv255 = 0.003921569f;

// ---- CMix ------------------------------------------------------------------

double MixReference(bool isFloat, double a, double b, float w1, float w2)
{
    // The weights are clamped before use, and the sum is limited to 1 just when they could carry
    // it past 1. With 0.5 and 0.4 a float sample above 1 is therefore not cut.
    if (isFloat) {
        const float c1 = std::min(std::max(w1, 0.0f), 1.0f), c2 = std::min(std::max(w2, 0.0f), 1.0f);
        const float v = static_cast<float>(a) * c1 + static_cast<float>(b) * c2;
        return c1 + c2 > 1.0f ? std::min(v, 1.0f) : v;
    }
    // Weights become rounded bytes: 0.5 gives 128, 0.4 gives 102, and 1.5 and -1 are clamped to
    // 255 and 0. Two halves thus weigh 256 in total, one more than the divisor.
    const int b1 = std::min(std::max(static_cast<int>(w1 * 255.0f + 0.5f), 0), 255);
    const int b2 = std::min(std::max(static_cast<int>(w2 * 255.0f + 0.5f), 0), 255);
    const int v = (static_cast<int>(a) * b1 + static_cast<int>(b) * b2) / 255;
    // With weights up to 255 in total the quotient cannot pass 255 * 255 / 255, so the limit
    // matters from 256 on.
    return b1 + b2 >= 256 ? std::min(v, 255) : v;
}

TEST(CMix, WeightedSumOfEveryChannelInEveryLayout)
{
    // The pairs cover two halves, which exceed 255 as bytes but not 1 as floats, then a total
    // below 1, weights out of range, a total above 1, and zero.
    const float weights[][2] = {{0.5f, 0.5f}, {0.5f, 0.4f}, {1.5f, -1.0f}, {0.25f, 1.0f}, {0.0f, 0.0f}};
    for (auto const& l : AllLayouts()) {
        for (auto const& w : weights) {
            TestFrame a(5, 3, l.format, l.depth), b(4, 4, l.format, l.depth), d(6, 3, l.format, l.depth);
            a.FillRandom(1);
            b.FillRandom(2);
            d.FillRandom(3);
            const auto before = d.Snapshot();
            const bool ok = Processors::CMix().Process(a, b, d, w[0], w[1]);
            EXPECT_EQ(ok, l.handled) << l.name;
            // After a refusal the rectangle is empty, so UnchangedOutside then covers the whole
            // frame and FrameMatches has no pixel to compare.
            const Rect common{0, 0, ok ? 4 : 0, ok ? 3 : 0};
            EXPECT_TRUE(d.UnchangedOutside(before, common)) << l.name;
            EXPECT_TRUE(FrameMatches(d, common, [&](int x, int y, int c) {
                return MixReference(d.isFloat(), a.Get(x, y, c), b.Get(x, y, c), w[0], w[1]);
            })) << l.name << " weights " << w[0] << ", " << w[1];
        }
    }
}

TEST(CMix, ByteWeightsLimitOnlyWhenTheyCanOverflow)
{
    TestFrame a(1, 1, 0), b(1, 1, 0), d(1, 1, 0);
    a.Fill([](int, int, int) { return 255; });
    b.Fill([](int, int, int) { return 255; });
    ASSERT_TRUE(Processors::CMix().Process(a, b, d, 0.5f, 0.5f));  // 128 + 128: (255 * 256) / 255 = 256, limited
    EXPECT_EQ(d.Get(0, 0, 0), 255);
    ASSERT_TRUE(Processors::CMix().Process(a, b, d, 0.5f, 0.4f));  // 128 + 102 = 230
    EXPECT_EQ(d.Get(0, 0, 0), 230);
    // Float weights 1.5 and -1 become 1 and 0: a copy of src1.
    TestFrame fa(3, 2, 4), fb(3, 2, 4), fd(3, 2, 4);
    fa.FillRandom(4);
    fb.FillRandom(5);
    ASSERT_TRUE(Processors::CMix().Process(fa, fb, fd, 1.5f, -1.0f));
    EXPECT_TRUE(rbtest::FramesNear(fd, fa, Whole(fd)));
    // NaN weights count as 0.
    ASSERT_TRUE(Processors::CMix().Process(a, b, d, std::numeric_limits<float>::quiet_NaN(), 1.0f));
    // The 255 comes from b alone. MixReference cannot supply this value, since its cast of a NaN
    // to int is undefined.
    EXPECT_EQ(d.Get(0, 0, 0), 255);
}

TEST(CMix, InPlaceAndRefusesMixedLayouts)
{
    TestFrame a(3, 2, 0), d(3, 2, 0);
    a.FillRandom(6);
    d.FillRandom(7);
    const auto before = d.Snapshot();
    // d is both second source and destination, so its old samples are gone after the call and the
    // expected value reads them from the snapshot.
    ASSERT_TRUE(Processors::CMix().Process(a, d, d, 0.25f, 0.75f));
    EXPECT_TRUE(FrameMatches(d, Whole(d), [&](int x, int y, int c) {
        return MixReference(false, a.Get(x, y, c), TestFrame::Value(before, d, x, y, c), 0.25f, 0.75f);
    }));
    TestFrame f(3, 2, 3), g(3, 2, 6);
    EXPECT_FALSE(Processors::CMix().Process(a, f, d, 0.5f, 0.5f));
    EXPECT_FALSE(Processors::CMix().Process(a, d, g, 0.5f, 0.5f));
    EXPECT_TRUE(d.SentinelsIntact());
}

// ---- CAdd ------------------------------------------------------------------

TEST(CAdd, SumsLimitFloatFourChannelsOnly)
{
    struct Case {
        int format;
        double a, b, sum;
    };
    // The same 0.75 + 0.5 stops at 1 in format 3 and reaches 1.25 in format 7. The float inputs
    // are exact in binary, so the sums can be compared without a tolerance.
    const Case cases[] = {{0, 200, 100, 255}, {1, 20, 30, 50}, {3, 0.75, 0.5, 1.0}, {4, 0.25, 0.5, 0.75},
                          {6, 250, 10, 255}, {7, 0.75, 0.5, 1.25}};
    for (auto const& c : cases) {
        TestFrame a(3, 2, c.format), d(4, 2, c.format);
        a.Fill([&](int, int, int) { return c.a; });
        d.Fill([&](int, int, int) { return c.b; });
        const auto before = d.Snapshot();
        ASSERT_TRUE(Processors::CAdd().Process(a, d)) << c.format;
        EXPECT_TRUE(FrameMatches(d, Rect{0, 0, 3, 2}, [&](int, int, int) { return c.sum; })) << c.format;
        EXPECT_TRUE(d.UnchangedOutside(before, Rect{0, 0, 3, 2}));
    }
    for (auto const& l : AllLayouts()) {
        TestFrame a(2, 2, l.format, l.depth), d(2, 2, l.format, l.depth);
        EXPECT_EQ(Processors::CAdd().Process(a, d), l.handled) << l.name;
        EXPECT_EQ(Processors::CAdd().Process(a, d, 100, 100), l.handled) << l.name;
    }
}

TEST(CAdd, WeightedSumsAndTheHalfAndHalfAverage)
{
    // Float frames: 128 and 128 is the average; 255 and 255 the plain sum (255 * 1/255 is exactly 1).
    TestFrame a(3, 2, 3), d(3, 2, 3);
    a.Fill([](int x, int, int c) { return 0.1 * x + 0.2 * c; });
    d.Fill([](int, int y, int) { return 0.3 + 0.1 * y; });
    // Scaling with 128/255 would take 0.50196 of each sample; the value expected here is half of
    // the sum.
    ASSERT_TRUE(Processors::CAdd().Process(a, d, 128, 128));
    EXPECT_TRUE(FrameMatches(d, Whole(d), [](int x, int y, int c) {
        return (static_cast<float>(0.1 * x + 0.2 * c) + static_cast<float>(0.3 + 0.1 * y)) * 0.5f;
    }));
    TestFrame a2(3, 2, 4), d2(3, 2, 4);
    a2.Fill([](int x, int, int) { return 0.25 * x; });
    d2.Fill([](int, int, int) { return 0.125; });
    ASSERT_TRUE(Processors::CAdd().Process(a2, d2, 255, 300));  // 300 is limited to 255
    EXPECT_TRUE(FrameMatches(d2, Whole(d2), [](int x, int, int) { return 0.25 * x + 0.125; }));
    EXPECT_TRUE(FrameMatches(a2, Whole(a2), [](int x, int, int) { return 0.25 * x; }));  // scaled by 1: unchanged

    // Bytes: 128 and 128 is the average rounded half to even; others scale then add with saturation.
    TestFrame b(4, 1, 0), e(4, 1, 0);
    b.Fill([](int x, int, int) { return x * 50 + 1; });
    e.Fill([](int, int, int) { return 100; });
    ASSERT_TRUE(Processors::CAdd().Process(b, e, 128, 128));
    // The sums are odd, so each average is a tie: 50.5 goes to 50, 75.5 to 76, 100.5 to 100 and
    // 125.5 to 126. nearbyint does the same in the default rounding mode.
    EXPECT_TRUE(FrameMatches(e, Whole(e), [](int x, int, int) { return std::nearbyint((x * 50 + 1 + 100) / 2.0); }));
    TestFrame g(2, 1, 6), h(2, 1, 6);
    g.Fill([](int x, int, int) { return 200 + x; });
    h.Fill([](int, int, int) { return 200; });
    ASSERT_TRUE(Processors::CAdd().Process(g, h, 51, 255));
    // The source is scaled in place: 200 * 51 / 255 = 40 (rounded), 201 * 51 / 255 = 40.2 -> 40.
    EXPECT_EQ(g.Get(0, 0, 0), 40);
    // h keeps its 200, as a weight of 255 is a factor of 1, and gains the scaled 40. A caller that
    // still needs the source samples has to copy them before a weighted add.
    EXPECT_EQ(h.Get(0, 0, 0), 240);
    TestFrame m(2, 1, 7), n(2, 1, 7);
    m.Fill([](int, int, int) { return 1.0; });
    n.Fill([](int, int, int) { return 1.0; });
    ASSERT_TRUE(Processors::CAdd().Process(m, n, 255, 255));
    EXPECT_EQ(n.Get(1, 0, 0), 2.0);  // single-channel float sums are not limited
}

// ---- CAlphaBlend ------------------------------------------------------------

// The logical (channel-named) OVER of the tables, computed from the formula.
struct Rgba {
    // Samples keep the scale of their frame, 0..255 for bytes and 0..1 for floats, and are named
    // by colour, so OverReference needs no knowledge of channel order.
    double r, g, b, a;
};

// Lays s1 over s2. Without premul the sources are multiplied by their own alpha inside the formula
// and the result is not divided by the new alpha, so the output is premultiplied in both modes.
Rgba OverReference(bool isFloat, bool premul, Rgba s1, Rgba s2)
{
    if (isFloat) {
        const float a1 = static_cast<float>(s1.a), inv = 1.0f - a1;
        if (premul)
            return {static_cast<float>(s1.r) + inv * static_cast<float>(s2.r), static_cast<float>(s1.g) + inv * static_cast<float>(s2.g),
                    static_cast<float>(s1.b) + inv * static_cast<float>(s2.b), a1 + inv * static_cast<float>(s2.a)};
        const float k = inv * static_cast<float>(s2.a);
        return {a1 * static_cast<float>(s1.r) + k * static_cast<float>(s2.r), a1 * static_cast<float>(s1.g) + k * static_cast<float>(s2.g),
                a1 * static_cast<float>(s1.b) + k * static_cast<float>(s2.b), a1 + k};
    }
    const int a1 = static_cast<int>(s1.a), a2 = static_cast<int>(s2.a), inv = 255 - a1;
    auto c = [&](double x1, double x2) {
        const int v1 = static_cast<int>(x1), v2 = static_cast<int>(x2);
        if (premul)
            return std::min(255, v1 + v2 * inv / 255);
        // The order of the truncating divisions decides the last digit, so k is cut to a whole
        // number before it meets the colour. For alphas 128 and 128 it is 128 * 127 / 255 = 63.
        const int k = std::min(255, a2 * inv / 255);
        return std::min(255, (a1 * v1 + k * v2) / 255);
    };
    const int alpha = premul ? std::min(255, a1 + inv * a2 / 255) : std::min(255, std::min(255, a2 * inv / 255) + a1);
    return {static_cast<double>(c(s1.r, s2.r)), static_cast<double>(c(s1.g, s2.g)), static_cast<double>(c(s1.b, s2.b)),
            static_cast<double>(alpha)};
}

Rgba PixelOf(TestFrame const& f, int x, int y)
{
    // Formats 1 and 4 are read as alpha, red, green, blue and the rest as blue, green, red, alpha,
    // so f must have four channels.
    const bool alphaFirst = f.format() == 1 || f.format() == 4;
    if (alphaFirst)
        return {f.Get(x, y, 1), f.Get(x, y, 2), f.Get(x, y, 3), f.Get(x, y, 0)};
    return {f.Get(x, y, 2), f.Get(x, y, 1), f.Get(x, y, 0), f.Get(x, y, 3)};
}

double Channel(Rgba p, int format, int c)
{
    // Undoes PixelOf for one channel: index 2 is red in format 0 and green in format 1. c must be
    // 0 to 3.
    const bool alphaFirst = format == 1 || format == 4;
    const double byIndex[4] = {alphaFirst ? p.a : p.b, alphaFirst ? p.r : p.g, alphaFirst ? p.g : p.r, alphaFirst ? p.b : p.a};
    return byIndex[c];
}

TEST(CAlphaBlend, OverInEveryFourChannelLayoutWithAndWithoutPremultiplication)
{
    // Corner values of alpha and colour, then random pixels.
    const double bytes[] = {0, 255, 128, 7};
    const double floats[] = {0.0, 1.0, 0.5, 0.25};
    for (int format : {0, 1, 3, 4}) {
        const bool isFloat = format >= 3;
        for (bool premul : {false, true}) {
            TestFrame s1(16, 4, format), s2(16, 4, format), d(16, 4, format);
            s1.Fill([&](int x, int, int c) { return isFloat ? floats[(x + c) % 4] : bytes[(x + c) % 4]; });
            // s1 changes with each column and s2 with each group of four, so the 16 columns pair
            // the four corner values in all 16 ways for each channel.
            s2.Fill([&](int x, int y, int c) { return isFloat ? floats[(x / 4 + c + y) % 4] : bytes[(x / 4 + c + y) % 4]; });
            for (int y = 2; y < 4; ++y)
                for (int x = 0; x < 16; ++x)
                    for (int c = 0; c < 4; ++c) {
                        // Rows 2 and 3 replace the corner values, and s2 gets the complement of
                        // s1: at x 1, y 2, c 0 the sum is 37 + 22 = 59 and s2 holds 196.
                        const double v = ((x * 37 + y * 11 + c * 5) % 256);
                        s1.Set(x, y, c, isFloat ? v / 255.0 : v);
                        s2.Set(x, y, c, isFloat ? (255 - v) / 255.0 : 255 - v);
                    }
            ASSERT_TRUE(Processors::CAlphaBlend().Process(s1, s2, d, premul)) << format;
            EXPECT_TRUE(FrameMatches(d, Whole(d), [&](int x, int y, int c) {
                return Channel(OverReference(isFloat, premul, PixelOf(s1, x, y), PixelOf(s2, x, y)), format, c);
            }, isFloat ? 1e-7 : 0.0)) << "format " << format << " premultiplied " << premul;
            EXPECT_TRUE(d.SentinelsIntact());
        }
    }
}

TEST(CAlphaBlend, OpaqueAndTransparentFloatSources)
{
    TestFrame opaque(3, 2, 3), under(3, 2, 3), d(3, 2, 3);
    opaque.Fill([](int x, int, int c) { return c == 3 ? 1.0 : 0.2 * x + 0.1 * c; });
    under.FillRandom(8);
    for (bool premul : {false, true}) {
        ASSERT_TRUE(Processors::CAlphaBlend().Process(opaque, under, d, premul));
        EXPECT_TRUE(rbtest::FramesNear(d, opaque, Whole(d)));
    }
    TestFrame clear(3, 2, 4);
    clear.Fill([](int, int, int c) { return c == 0 ? 0.0 : 0.9; });
    ASSERT_TRUE(Processors::CAlphaBlend().Process(clear, under, d, false));
    TestFrame under4(3, 2, 4);
    under4.FillRandom(9);
    ASSERT_TRUE(Processors::CAlphaBlend().Process(clear, under4, d, false));
    // d has an alpha-last format, yet alpha is expected at channel 0: with both sources
    // alpha-first, they set the memory order. The 0.9 colours of clear vanish because its alpha of
    // 0 multiplies them.
    EXPECT_TRUE(FrameMatches(d, Whole(d), [&](int x, int y, int c) {
        const float a2 = static_cast<float>(under4.Get(x, y, 0));
        return c == 0 ? a2 : static_cast<double>(a2 * static_cast<float>(under4.Get(x, y, c)));
    }));
}

TEST(CAlphaBlend, InPlaceOverEitherSource)
{
    for (int format : {0, 1, 3, 4}) {
        TestFrame a(4, 3, format), b(4, 3, format), ref(4, 3, format);
        a.FillRandom(10);
        b.FillRandom(11);
        ASSERT_TRUE(Processors::CAlphaBlend().Process(a, b, ref, false));
        TestFrame a2(4, 3, format), b2(4, 3, format);
        // The copies have to be taken before the in-place call overwrites a.
        a2.Fill([&](int x, int y, int c) { return a.Get(x, y, c); });
        b2.Fill([&](int x, int y, int c) { return b.Get(x, y, c); });
        ASSERT_TRUE(Processors::CAlphaBlend().Process(a, b, a, false));  // the host's form: dst is src1
        ASSERT_TRUE(Processors::CAlphaBlend().Process(a2, b2, b2, false));  // the effects' form: dst is src2
        EXPECT_TRUE(rbtest::FramesNear(a, ref, Whole(a))) << format;
        EXPECT_TRUE(rbtest::FramesNear(b2, ref, Whole(b2))) << format;
    }
}

TEST(CAlphaBlend, RecordsMustAgreeOnTheirPixelSize)
{
    TestFrame f1(3, 2, 3), f2(3, 2, 3), b(3, 2, 0), d(3, 2, 3);
    FrameParams p1 = f1.params(), p2 = f2.params(), pb = b.params(), pd = d.params();
    const auto before = d.Snapshot();
    FrameParams zero = pd;
    zero.depth = 0;
    EXPECT_FALSE(Processors::CAlphaBlend().Process(p1, p2, zero, false));
    FrameParams negative = pd;
    negative.depth = -16;
    EXPECT_FALSE(Processors::CAlphaBlend().Process(p1, p2, negative, false));
    EXPECT_FALSE(Processors::CAlphaBlend().Process(p1, pb, pd, false));  // an 8-bit record under a float src1
    FrameParams wrongDepth = p1;
    wrongDepth.depth = 4;
    EXPECT_FALSE(Processors::CAlphaBlend().Process(wrongDepth, p2, pd, false));
    FrameParams odd = p2;
    // 50 bytes are enough for the 48 of the row, so the refusal rests on the remainder alone.
    odd.stride = 3 * 16 + 2;  // not a whole number of floats
    EXPECT_FALSE(Processors::CAlphaBlend().Process(p1, odd, pd, false));
    EXPECT_TRUE(d.UnchangedOutside(before, Rect{}));
    FrameParams gpu = pb;
    gpu.format = PixelFormatGPUAlphaLast;
    EXPECT_FALSE(Processors::CAlphaBlend().Process(gpu, pb, pb, false));
}

TEST(CAlphaBlend, BottomUpRecordsMapRowsByTheirStride)
{
    for (int format : {0, 1}) {
        TestFrame a(3, 3, format), b(3, 3, format), d(3, 3, format), ref(3, 3, format);
        a.FillRandom(12);
        b.FillRandom(13);
        ASSERT_TRUE(Processors::CAlphaBlend().Process(a, b, ref, true));
        // The destination record starts at its last row and runs upwards.
        FrameParams pd = d.params();
        // Row 0 of the record is row 2 in memory. data and stride must change together: a negative
        // stride from the first row would step in front of the buffer.
        pd.data = d.data() + 2 * d.stride();
        pd.stride = -d.stride();
        ASSERT_TRUE(Processors::CAlphaBlend().Process(a.params(), b.params(), pd, true));
        EXPECT_TRUE(FrameMatches(d, Whole(d), [&](int x, int y, int c) { return ref.Get(x, 2 - y, c); })) << format;
        EXPECT_TRUE(d.SentinelsIntact());
    }
}

TEST(CAlphaBlend, EmptySizeFailsOnlyOnThePrimitivePath)
{
    TestFrame a(0, 2, 0), b(3, 2, 0), d(3, 2, 0);
    EXPECT_FALSE(Processors::CAlphaBlend().Process(a, b, d, false));
    TestFrame fa(0, 2, 3), fb(3, 2, 3), fd(3, 2, 3);
    // The float path takes a width of 0 as success with nothing to do, so false on an empty frame
    // depends on the layout.
    EXPECT_TRUE(Processors::CAlphaBlend().Process(fa, fb, fd, false));
    for (auto const& l : AllLayouts()) {
        TestFrame x(2, 2, l.format, l.depth), y(2, 2, l.format, l.depth), z(2, 2, l.format, l.depth);
        const bool four = (l.format == 0 || l.format == 1 || l.format == 3 || l.format == 4) && l.handled;
        EXPECT_EQ(Processors::CAlphaBlend().Process(x, y, z, false), four) << l.name;
    }
}

// ---- CAlphaPremul, CAlphaFade, CBlendMin ---------------------------------------

TEST(CAlphaPremul, ColoursTimesAlphaAlphaNotWritten)
{
    for (auto const& l : AllLayouts()) {
        TestFrame src(4, 3, l.format, l.depth), dst(3, 3, l.format, l.depth);
        src.FillRandom(14);
        dst.FillRandom(15);
        const auto before = dst.Snapshot();
        const bool four = (l.format == 0 || l.format == 1 || l.format == 3 || l.format == 4) && l.handled;
        EXPECT_EQ(Processors::CAlphaPremul().Process(src.ref(), dst.ref()), four) << l.name;
        const Rect common{0, 0, four ? 3 : 0, four ? 3 : 0};
        EXPECT_TRUE(dst.UnchangedOutside(before, common)) << l.name;
        if (!four)
            continue;
        const int alpha = (l.format == 1 || l.format == 4) ? 0 : 3;
        // Alpha in dst keeps its old value, so a caller that wants the source's alpha has to copy
        // it separately.
        EXPECT_TRUE(dst.ChannelUnchanged(before, alpha));
        EXPECT_TRUE(FrameMatches(dst, common, [&](int x, int y, int c) {
            if (c == alpha)
                return TestFrame::Value(before, dst, x, y, c);
            if (dst.isFloat())
                return static_cast<double>(static_cast<float>(src.Get(x, y, c)) * static_cast<float>(src.Get(x, y, alpha)));
            // Bytes are divided by 255 and truncated, so alpha 255 keeps the colour exactly;
            // CAlphaFade shifts by 8 and loses a little.
            return static_cast<double>(static_cast<int>(src.Get(x, y, c)) * static_cast<int>(src.Get(x, y, alpha)) / 255);
        })) << l.name;
    }
}

TEST(CAlphaFade, ScalesAlphaAndPremultipliesFourChannelFramesOnly)
{
    TestFrame b(1, 1, 0);
    b.Fill([](int, int, int c) { return c == 3 ? 255 : 200; });
    // The colours are multiplied by the alpha after scaling. With the old 255 they would come to
    // 200 * 255 >> 8 = 199 and not 99.
    ASSERT_TRUE(Processors::CAlphaFade().Process(b, b, 128));
    EXPECT_EQ(b.Get(0, 0, 3), 127);  // 128 * 255 >> 8
    EXPECT_EQ(b.Get(0, 0, 0), 99);   // 200 * 127 >> 8
    TestFrame s(1, 1, 1);
    s.Fill([](int, int, int c) { return c == 0 ? 255 : 100; });
    // 300 * 255 is 76500, and 76500 >> 8 would be 298, too large for a byte, hence the limit.
    ASSERT_TRUE(Processors::CAlphaFade().Process(s, s, 300));  // 300 * 255 >= 65536: alpha 255
    EXPECT_EQ(s.Get(0, 0, 0), 255);
    EXPECT_EQ(s.Get(0, 0, 1), 99);  // 100 * 255 >> 8
    ASSERT_TRUE(Processors::CAlphaFade().Process(s, s, -5));
    EXPECT_EQ(s.Get(0, 0, 0), 0);
    ASSERT_TRUE(Processors::CAlphaFade().Process(s, s, 2000000000));
    EXPECT_EQ(s.Get(0, 0, 0), 0);  // alpha was 0

    TestFrame f(1, 1, 4);
    f.Fill([](int, int, int c) { return c == 0 ? 1.5 : (c == 1 ? -0.5 : 0.5); });
    // Alpha 1.5 is limited to 1 before it multiplies the colours: 0.5 stays 0.5, where 1.5 would
    // give 0.75.
    ASSERT_TRUE(Processors::CAlphaFade().Process(f, f, 255));
    EXPECT_EQ(f.Get(0, 0, 0), 1.0);
    EXPECT_EQ(f.Get(0, 0, 1), 0.0);
    EXPECT_EQ(f.Get(0, 0, 2), 0.5);

    for (auto const& l : AllLayouts()) {
        TestFrame x(2, 2, l.format, l.depth), y(2, 2, l.format, l.depth);
        x.FillRandom(16);
        y.FillRandom(17);
        const auto before = y.Snapshot();
        const bool four = (l.format == 0 || l.format == 1 || l.format == 3 || l.format == 4) && l.handled;
        EXPECT_EQ(Processors::CAlphaFade().Process(x, y, 100), four) << l.name;
        if (!four) {
            EXPECT_TRUE(y.UnchangedOutside(before, Rect{}));
        }
        EXPECT_TRUE(y.SentinelsIntact());
    }
}

TEST(CBlendMin, SmallerValueOfSingleChannelFrames)
{
    for (auto const& l : AllLayouts()) {
        TestFrame a(4, 3, l.format, l.depth), b(3, 4, l.format, l.depth), d(5, 5, l.format, l.depth);
        a.FillRandom(18);
        b.FillRandom(19);
        d.FillRandom(20);
        const auto before = d.Snapshot();
        const bool single = (l.format == 6 || l.format == 7) && l.handled;
        EXPECT_EQ(Processors::CBlendMin().Process(a, b, d), single) << l.name;
        const Rect common{0, 0, single ? 3 : 0, single ? 3 : 0};
        EXPECT_TRUE(d.UnchangedOutside(before, common));
        EXPECT_TRUE(FrameMatches(d, common, [&](int x, int y, int c) { return std::min(a.Get(x, y, c), b.Get(x, y, c)); }));
    }
}

TEST(CTempoAndCrossFade, WindowAndEasedTriangle)
{
    struct Case {
        float position, width, tempo;
        float fade, eased;
    };
    // The window of the given width is centred on 0.5: 0.3 lies (0.3 - 0.25) / 0.5 = 0.1 into it.
    // The triangle rises to 1 at the middle and falls again, with t = 0.6 at 0.3 and 0.2 at 0.9;
    // tempo 0 leaves it straight and tempo 1 eases it with the fourth power.
    const Case cases[] = {
        {0.25f, 0.0f, 0.0f, 0.0f, 0.5f},   // a zero-width window: 0 below the middle
        {0.75f, 0.0f, 0.0f, 1.0f, 0.5f},   // ... 1 above it
        {0.5f, 0.0f, 0.0f, 0.0f, 1.0f},    // exactly at the middle: 0 / 0.000001
        {0.5f, 0.5f, 0.0f, 0.5f, 1.0f},    // window 0.25..0.75
        {0.3f, 0.5f, 1.0f, 0.1f, 0.9744f}, // t = 0.6: 1 - 0.4^4
        {0.9f, 0.5f, 1.0f, 1.0f, 0.5904f}, // t = 0.2: 1 - 0.8^4
    };
    for (auto const& c : cases) {
        // Both arguments are overwritten: fade goes in as the window width and comes back as the
        // cross-fade value, and position comes back as the eased triangle, which is also the
        // return value. Each case therefore needs fresh copies.
        float position = c.position, fade = c.width;
        const float eased = Processors::CTempoAndCrossFade().Process(position, fade, c.tempo);
        EXPECT_NEAR(fade, c.fade, 1e-6) << c.position << " " << c.width;
        EXPECT_NEAR(position, c.eased, 1e-6) << c.position;
        EXPECT_EQ(eased, position);
    }
}

}  // namespace
