// The unregistered tone effects in process: Hue Accent, Contrast and Noise
// remover old, on frames of a few pixels with padded rows and sentinels, their
// curves against the formula, and every way a render can fail leaving the
// source in the destination.
#include "Effects/ColorsPop.h"
#include "Effects/Contrast.h"
#include "Effects/NoiseReduction.h"
#include "Effects/ToneCurve.h"

#include "Effects/tests/TestHost.h"
#include "Processors/tests/FrameFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using effecttest::TestAllocator;
using effecttest::TestHost;
using rbtest::FrameMatches;
using rbtest::TestFrame;
using rbtest::Whole;

namespace {

// The effects are freed through their own Release, so unique_ptr needs this deleter instead of its
// default delete.
struct Releaser {
    void operator()(IVideoEffect* e) const { e->Release(); }
};
template <class E>
using Owned = std::unique_ptr<E, Releaser>;
// The one new here is matched by the one Release that Owned calls when it goes out of scope, also
// when an ASSERT leaves the test early.
template <class E>
Owned<E> Make()
{
    return Owned<E>(new E());
}

// The value starts zeroed, so no field reaches the host with stack garbage, and Type is set along
// with fValue.
EffectParam FloatValue(float v)
{
    EffectParam p{};
    p.fValue = v;
    p.Type = ParamTypeFloat;
    return p;
}

// The position in the list is the parameter index, so values must follow the effect's own order;
// parameters past the end of the list keep what the host already had.
void SetFloats(TestHost& host, std::vector<float> const& values)
{
    for (unsigned i = 0; i < values.size(); ++i)
        host.SetParamValue(i, FloatValue(values[i]));
}

// A null src2 is handed on as a null pointer, not as an empty FrameParams. The result is the
// effect's own return value, and true does not prove that the picture was processed: the failure
// tests below expect true with the source merely copied.
bool RenderFrames(IVideoEffect* effect, IVideoHost* host, TestFrame& src, TestFrame* src2, TestFrame& dst)
{
    FrameParams s = src.params(), d = dst.params();
    FrameParams s2 = src2 ? src2->params() : FrameParams{};
    return effect->Render(host, &s, src2 ? &s2 : nullptr, &d, nullptr);
}

// The destination holds the source over the common size.
::testing::AssertionResult HoldsSource(TestFrame const& dst, TestFrame const& src)
{
    // Channels are compared by position in memory, so both frames need the same channel order for
    // this to mean the same colours. The smaller width and height bound the check, and pixels of a
    // larger destination are not looked at.
    return FrameMatches(dst, rbtest::Rect{0, 0, std::min(src.width(), dst.width()), std::min(src.height(), dst.height())},
                        [&](int x, int y, int c) { return src.Get(x, y, c); });
}

// The curve from its formula, in double: t = i / 255.
int CurveEntry(double x, int i)
{
    const double t = i / 255.0;
    const double s = (std::sin(t * M_PI - M_PI / 2.0) + 1.0) * 0.5;
    // The 1e-9 keeps a product that should be whole, such as t * 255 at strength 0, from falling
    // just under it and losing a level. For i = 64 at x = 1, t is 0.251 and s is 0.1475, which
    // gives 37.6 and so 37.
    return static_cast<int>(std::floor((s * x + t * (1.0 - x)) * 255.0 + 1e-9));
}

// ---------------------------------------------------------------------------
// The curve

TEST(ToneCurve, StrengthZeroIsTheIdentityAndOneTheFullSCurve)
{
    struct Row {
        float x;
        std::array<int, 5> at;  // entries 0, 64, 128, 192, 255
    };
    // The middle row is the average of the other two before truncation: entry 64 is (37.6 + 64) /
    // 2 = 50.8, so 50, and entry 192 is (218.5 + 192) / 2 = 205.2, so 205.
    const Row rows[] = {
        {0.0f, {0, 64, 128, 192, 255}},
        {0.5f, {0, 50, 128, 205, 255}},
        {1.0f, {0, 37, 128, 218, 255}},
    };
    const int index[] = {0, 64, 128, 192, 255};
    for (Row const& row : rows) {
        SCOPED_TRACE(row.x);
        unsigned char table[kToneCurveSize];
        CColorsPop::CreateTables(row.x, table);
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(table[index[k]], row.at[k]) << "entry " << index[k];
        for (int i = 0; i < kToneCurveSize; ++i) {
            // One level of slack covers entries where a different rounding falls on the other side
            // of a whole number; the five entries above are held exactly.
            EXPECT_NEAR(table[i], CurveEntry(row.x, i), 1) << "entry " << i;
            if (i > 0) {
                // The curve must never fall, or a brighter input could come out darker than its
                // neighbour.
                EXPECT_GE(table[i], table[i - 1]) << "entry " << i;
            }
            if (row.x == 0.0f) {
                EXPECT_EQ(table[i], i);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// The plain shape of the three

TEST(ToneEffects, NamesCapsAndParameters)
{
    struct ParamRow {
        char const* name;
        float def, lo, hi;
    };
    struct Row {
        Owned<IVideoEffect> effect;
        char const* name;
        uint32_t caps;
        std::vector<ParamRow> params;
    };
    Row rows[] = {
        {Owned<IVideoEffect>(new CColorsPop()), "Hue Accent", 0x1C1, {{"Light", 0.5f, 0, 100}, {"Color", 0.5f, 0, 100}}},
        {Owned<IVideoEffect>(new CContrast()), "Contrast", 0xC1,
         {{"Brightness", 0.5f, -100, 100}, {"Contrast", 0.5f, -100, 100}, {"Power", 0.5f, 0, 10}}},
        {Owned<IVideoEffect>(new CNoiseReduction()), "Noise remover old", 0x1,
         {{"Threshold", 0.5f, 0, 100}, {"Suppression", 1.0f, 0, 100}, {"Coherency", 0.85f, 0, 100}}},
    };
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        IVideoEffect* e = row.effect.get();
        EXPECT_STREQ(e->GetName(), row.name);
        EXPECT_EQ(e->GetCaps(), row.caps);
        for (unsigned i = 0; i < row.params.size(); ++i) {
            EffectParamSetup setup;
            // The 0x33 fill makes untouched fields recognisable: a field that EnumParam does not
            // write still reads 0x33333333 afterwards.
            std::memset(&setup, 0x33, sizeof(setup));
            // This has to be an ASSERT, since after a refusal szName would hold only the fill
            // pattern, with no terminator for the string comparison to stop at.
            ASSERT_TRUE(e->EnumParam(i, &setup));
            EXPECT_STREQ(setup.szName, row.params[i].name);
            EXPECT_EQ(setup.Param.Type, ParamTypeFloat);
            EXPECT_FLOAT_EQ(setup.Param.fValue, row.params[i].def);
            EXPECT_EQ(setup.fMin, row.params[i].lo);
            EXPECT_EQ(setup.fMax, row.params[i].hi);
            EXPECT_EQ(setup.nX, 0x33333333);  // the control position stays the caller's
        }
        EffectParamSetup past{};
        // The first index past the last parameter must be refused, which is how a caller that
        // counts upwards finds the end.
        EXPECT_FALSE(e->EnumParam(static_cast<unsigned>(row.params.size()), &past));
        EXPECT_FALSE(e->EnumParam(0, nullptr));
        EXPECT_EQ(e->EnumPreset(0), nullptr);
        // Starting from null, the last check shows that neither refused query left a pointer
        // behind.
        void* out = nullptr;
        EXPECT_EQ(e->QueryInterface(IID_ParamToolTip, &out), E_NOINTERFACE);
        EXPECT_EQ(e->QueryInterface(IID_VideoGPUEffect, &out), E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
    }
}

TEST(ToneEffects, RefuseMissingHostOrFrames)
{
    // Bad arguments give false and leave the destination alone. That differs from a processing
    // step failing on good arguments, where the render reports true and falls back to a copy of
    // the source.
    Owned<IVideoEffect> effects[] = {Owned<IVideoEffect>(new CColorsPop()), Owned<IVideoEffect>(new CContrast()),
                                     Owned<IVideoEffect>(new CNoiseReduction())};
    TestHost host;
    for (auto& e : effects) {
        SCOPED_TRACE(e->GetName());
        TestFrame src(3, 2, 0), dst(3, 2, 0);
        src.FillRandom(1);
        const auto before = dst.Snapshot();
        FrameParams s = src.params(), d = dst.params(), empty = dst.params();
        // This copy has the size and format of a real frame and lacks only its pixels, so the null
        // data pointer is the one thing that can cause the refusal.
        empty.data = nullptr;
        EXPECT_FALSE(e->Render(nullptr, &s, nullptr, &d, nullptr));
        EXPECT_FALSE(e->Render(&host, nullptr, nullptr, &d, nullptr));
        EXPECT_FALSE(e->Render(&host, &s, nullptr, nullptr, nullptr));
        EXPECT_FALSE(e->Render(&host, &s, nullptr, &empty, nullptr));
        // The empty rectangle exempts nothing, so all of the destination has to be as it was
        // before the four calls.
        EXPECT_TRUE(dst.UnchangedOutside(before, {}));
    }
}

// ---------------------------------------------------------------------------
// Hue Accent

// Memory B, G, R, A of a small picture: greys, colours and varied alpha.
std::array<int, 4> HuePixel(int x, int y)
{
    static const std::array<int, 4> pixels[] = {
        {0, 0, 0, 255},    {255, 255, 255, 0}, {128, 128, 128, 17}, {40, 90, 200, 128},
        {200, 60, 30, 99}, {10, 220, 120, 250}, {77, 77, 77, 1},    {250, 10, 240, 64},
    };
    // A 4 x 2 frame shows each of the eight entries once; larger ones repeat them. Pixel (3, 0) is
    // entry 3, the B 40, G 90, R 200 colour that the saturation test measures.
    return pixels[(y * 4 + x) % 8];
}

// A frame of the format holding HuePixel (floats over 255).
void FillHue(TestFrame& f)
{
    // Formats 1 and 4 store alpha in the first channel, the others used here store it last.
    const bool alphaFirst = f.format() == 1 || f.format() == 4;
    f.Fill([&](int x, int y, int c) {
        const auto p = HuePixel(x, y);  // B, G, R, A
        // Alpha-first frames hold the colours in reverse: channels 1, 2 and 3 take p[2], p[1] and
        // p[0]. The entry {40, 90, 200, 128} is therefore stored as 128, 200, 90, 40.
        const int v = alphaFirst ? (c == 0 ? p[3] : p[3 - c]) : p[c];
        return f.isFloat() ? v / 255.0 : v;
    });
}

// Pixel (x, y) of a frame as memory B, G, R, A bytes.
std::array<double, 4> BGRAOf(TestFrame const& f, int x, int y)
{
    const bool alphaFirst = f.format() == 1 || f.format() == 4;
    std::array<double, 4> out{};
    for (int c = 0; c < 4; ++c) {
        // The inverse of the order in FillHue: for alpha-first frames B, G, R, A are read from
        // channels 3, 2, 1, 0.
        const double v = f.Get(x, y, alphaFirst ? (c == 3 ? 0 : 3 - c) : c);
        // Floats are scaled to 0..255 so that one tolerance, in levels, serves every format.
        out[c] = f.isFloat() ? v * 255.0 : v;
    }
    return out;
}

// A grey through the lightness curve of strength x: L = 116 cbrt(Y) - 16
// at 8 bits, the curve, and back.
double GreyThroughLightCurve(int v, float x)
{
    // Takes the table from BuildToneCurve itself, so this reference checks the conversions around
    // the curve and not the curve, which has its own test above.
    unsigned char curve[kToneCurveSize];
    BuildToneCurve(x, curve);
    const double y = v / 255.0;
    // Near black the cube root gives way to a straight line; the two meet at L = 8, which is 903.3
    // * 0.008856.
    const double l = y > 0.008856 ? 116.0 * std::cbrt(y) - 16.0 : 903.3 * y;
    // The factor 2.55 spreads L from 0..100 over the 256 table entries. Rounding here costs
    // precision even with an identity curve: grey 128 has L 76.19, becomes entry 194, and returns
    // as about 127.5.
    const int l8 = std::min(255, std::max(0, static_cast<int>(std::lround(l * 2.55))));
    const double lb = curve[l8] / 2.55;
    const double fy = (lb + 16.0) / 116.0;
    // The way back must switch between line and cube at the same L as the way there, or dark greys
    // would be inverted with the wrong branch.
    return 255.0 * (lb > 903.3 * 0.008856 ? fy * fy * fy : lb / 903.3);
}

class HueAccentFormats : public ::testing::TestWithParam<int> {};

TEST_P(HueAccentFormats, IdentityCurvesOnlyRoundTripThroughLab)
{
    const int format = GetParam();
    TestFrame src(4, 2, format), dst(4, 2, format);
    FillHue(src);
    const auto before = dst.Snapshot();
    TestHost host;
    // Strength 0 makes both tables the identity, so any difference left in the result comes from
    // the conversion to Lab and back.
    SetFloats(host, {0.0f, 0.0f});
    auto e = Make<CColorsPop>();
    ASSERT_TRUE(RenderFrames(e.get(), &host, src, nullptr, dst));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            const auto in = BGRAOf(src, x, y), out = BGRAOf(dst, x, y);
            // Four levels are allowed for colours, and greys are held to one further down. The
            // extra 1e-3 absorbs the single-precision samples of the float format.
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(out[c], in[c], 4.0 + 1e-3) << x << "," << y << " channel " << c;
            EXPECT_NEAR(out[3], in[3], 1e-3) << "alpha at " << x << "," << y;
            if (in[0] == in[1] && in[1] == in[2]) {  // greys stay grey, within a level
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(out[c], in[c], 1.0 + 1e-3) << "grey at " << x << "," << y;
            }
        }
    EXPECT_TRUE(dst.UnchangedOutside(before, Whole(dst)));
}

TEST_P(HueAccentFormats, LightCurveOnGreysColorCurveKeepsThemGrey)
{
    const int format = GetParam();
    struct Row {
        float light, color;
    };
    // The first row moves lightness alone, the last only the colour curve, and the middle one
    // both. In each of them the three channels must match one grey value, so a tint from the
    // colour curve would show.
    for (Row const row : {Row{1.0f, 0.0f}, Row{0.5f, 1.0f}, Row{0.0f, 1.0f}}) {
        SCOPED_TRACE("light " + std::to_string(row.light) + " color " + std::to_string(row.color));
        TestFrame src(8, 1, format), dst(8, 1, format);
        const int greys[] = {0, 20, 64, 100, 128, 160, 200, 255};
        const bool isFloat = src.isFloat();
        // The grey goes into all four channels, alpha included, which is why alpha is later
        // compared with the same list.
        src.Fill([&](int x, int, int) { return isFloat ? greys[x] / 255.0 : greys[x]; });
        TestHost host;
        SetFloats(host, {row.light, row.color});
        auto e = Make<CColorsPop>();
        ASSERT_TRUE(RenderFrames(e.get(), &host, src, nullptr, dst));
        for (int x = 0; x < 8; ++x) {
            const auto out = BGRAOf(dst, x, 0);
            const double want = GreyThroughLightCurve(greys[x], row.light);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(out[c], want, 1.5) << "grey " << greys[x] << " channel " << c;
            EXPECT_NEAR(out[3], greys[x], 1e-3);  // the source's alpha
        }
    }
}

// Format 4 is left out because the effect refuses it, as RefusesFloatARGB checks.
INSTANTIATE_TEST_SUITE_P(Formats, HueAccentFormats, ::testing::Values(0, 1, 3),
                         [](::testing::TestParamInfo<int> const& i) {
                             return std::string(i.param == 0 ? "BGRA8" : i.param == 1 ? "ARGB8" : "BGRA32F");
                         });

TEST(HueAccent, TheFormatsAgreeAndColorSaturates)
{
    // The same picture in each format gives the same colours; the colour
    // curve moves a colour away from grey.
    std::vector<std::array<double, 4>> results[3];
    const int formats[] = {0, 1, 3};
    for (int f = 0; f < 3; ++f) {
        TestFrame src(4, 2, formats[f]), dst(4, 2, formats[f]);
        FillHue(src);
        TestHost host;
        SetFloats(host, {0.0f, 1.0f});
        auto e = Make<CColorsPop>();
        ASSERT_TRUE(RenderFrames(e.get(), &host, src, nullptr, dst));
        for (int i = 0; i < 8; ++i)
            results[f].push_back(BGRAOf(dst, i % 4, i / 4));
    }
    for (int i = 0; i < 8; ++i)
        for (int c = 0; c < 4; ++c) {
            // The two 8-bit layouts must agree exactly, since only the byte order differs; the
            // float frame may be off by its single-precision rounding.
            EXPECT_EQ(results[1][i][c], results[0][i][c]) << "pixel " << i;
            EXPECT_NEAR(results[2][i][c], results[0][i][c], 1e-3) << "pixel " << i;
        }
    // The distance between the strongest and weakest colour channel, 0 for a grey; the alpha in
    // p[3] is ignored.
    auto spread = [](std::array<double, 4> const& p) {
        return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
    };
    const auto in = HuePixel(3, 0);  // B 40, G 90, R 200
    // The input spread is 200 - 40 = 160, so the result has to exceed 180.
    EXPECT_GT(spread(results[0][3]), spread({double(in[0]), double(in[1]), double(in[2]), 0}) + 20);
}

TEST(HueAccent, RefusesFloatARGB)
{
    TestFrame src(3, 2, 4), dst(3, 2, 4);
    src.FillRandom(5);
    const auto before = dst.Snapshot();
    TestHost host;
    auto e = Make<CColorsPop>();
    // An unsupported format is refused outright: false, and no copy of the source in the
    // destination, unlike a failed allocation.
    EXPECT_FALSE(RenderFrames(e.get(), &host, src, nullptr, dst));
    EXPECT_TRUE(dst.UnchangedOutside(before, {}));
}

TEST(HueAccent, BuildsATableOnlyWhenItsValueChanges)
{
    TestFrame src(2, 2, 0), dst(2, 2, 0);
    src.FillRandom(9);
    TestHost host;
    auto e = Make<CColorsPop>();
    struct Step {
        float light, color;
        int builds;  // after the render
    };
    // One effect object goes through all the steps, so the count adds up. The first render builds
    // both tables, a repeat builds none, and a change of light or of colour alone adds one.
    const Step steps[] = {{0.3f, 0.6f, 2}, {0.3f, 0.6f, 2}, {0.4f, 0.6f, 3}, {0.4f, 0.7f, 4}, {0.4f, 0.7f, 4}};
    for (Step const& s : steps) {
        SetFloats(host, {s.light, s.color});
        ASSERT_TRUE(RenderFrames(e.get(), &host, src, nullptr, dst));
        EXPECT_EQ(e->TableBuilds(), s.builds) << s.light << " " << s.color;
    }
}

TEST(HueAccent, AFailedStepLeavesTheSource)
{
    // Every work frame refused in turn (alpha plane, working frame, the three
    // packed frames), and mismatched frame classes.
    for (int failFrom = 1; failFrom <= 5; ++failFrom) {
        SCOPED_TRACE("allocation " + std::to_string(failFrom));
        TestFrame src(3, 2, 0), dst(3, 2, 0);
        src.FillRandom(3);
        TestAllocator allocator;
        allocator.FailFrom(failFrom);
        TestHost host;
        host.SetAllocator(&allocator);
        // Full strength on both curves makes a processed picture differ from the source, so the
        // comparison below would reveal a partly finished result.
        SetFloats(host, {1.0f, 1.0f});
        auto e = Make<CColorsPop>();
        EXPECT_TRUE(RenderFrames(e.get(), &host, src, nullptr, dst));
        EXPECT_TRUE(HoldsSource(dst, src));
        // Work frames granted before the refused one must have been given back as well, on each of
        // the five ways out.
        EXPECT_EQ(allocator.Live(), 0);
        EXPECT_TRUE(dst.SentinelsIntact());
    }
    TestFrame src(3, 2, 0), dst(3, 2, 3);
    src.FillRandom(3);
    const auto before = dst.Snapshot();
    TestHost host;
    auto e = Make<CColorsPop>();
    // The render still reports true here although the destination receives nothing.
    EXPECT_TRUE(RenderFrames(e.get(), &host, src, nullptr, dst));
    EXPECT_TRUE(dst.UnchangedOutside(before, {}));  // nothing can be copied between the classes either
}

// ---------------------------------------------------------------------------
// Contrast

TEST(Contrast, MapsTheColourBytesThroughTheCurve)
{
    struct Row {
        int format;
        float contrast;
    };
    // Formats 0 and 1 differ in where alpha sits, and format 6 has no alpha channel to spare.
    // Contrast 0 is the identity and 1 the full curve.
    const Row rows[] = {{0, 0.0f}, {0, 1.0f}, {1, 1.0f}, {6, 0.0f}, {6, 1.0f}, {0, 0.5f}};
    for (Row const& row : rows) {
        SCOPED_TRACE("format " + std::to_string(row.format) + " contrast " + std::to_string(row.contrast));
        // The sizes differ on purpose: the common part is 5 x 2, so the destination's sixth column
        // must stay untouched and the source's third row goes unused.
        TestFrame src(5, 3, row.format), dst(6, 2, row.format);
        src.FillRandom(21);
        const auto before = dst.Snapshot();
        TestHost host;
        // Brightness and Power are set away from their defaults, yet the expected values use
        // Contrast alone, so either of them having an effect would fail the test.
        SetFloats(host, {0.9f, row.contrast, 0.1f});
        auto e = Make<CContrast>();
        ASSERT_TRUE(RenderFrames(e.get(), &host, src, nullptr, dst));
        // The value -1 matches no channel, so every sample of a format 6 frame is expected to be
        // mapped.
        const int alpha = row.format == 1 ? 0 : row.format == 0 ? 3 : -1;
        EXPECT_TRUE(FrameMatches(dst, rbtest::Rect{0, 0, 5, 2}, [&](int x, int y, int c) {
            const int v = static_cast<int>(src.Get(x, y, c));
            if (c == alpha)
                return double(v);
            const int once = CurveEntry(row.contrast, v);
            // Format 6 samples are expected to have passed through the curve twice: at contrast 1
            // a 64 becomes 37 and then 13.
            return double(row.format == 6 ? CurveEntry(row.contrast, once) : once);
        }, 1.0));
        // With the identity table the one-level tolerance is not needed, and the copy has to be
        // exact.
        if (row.contrast == 0.0f) {
            EXPECT_TRUE(HoldsSource(dst, src));
        }
        EXPECT_TRUE(dst.UnchangedOutside(before, {0, 0, 5, 2}));
    }
}

TEST(Contrast, OtherFramesGetTheSource)
{
    struct Row {
        int srcFormat, dstFormat;
    };
    // Float frames, and 8-bit ones whose layouts differ.
    const Row rows[] = {{3, 3}, {7, 7}, {0, 1}};
    for (Row const& row : rows) {
        SCOPED_TRACE(std::to_string(row.srcFormat) + " -> " + std::to_string(row.dstFormat));
        TestFrame src(3, 2, row.srcFormat), dst(3, 2, row.dstFormat);
        src.FillRandom(4);
        TestHost host;
        SetFloats(host, {0.5f, 1.0f, 0.5f});
        auto e = Make<CContrast>();
        EXPECT_TRUE(RenderFrames(e.get(), &host, src, nullptr, dst));
        if (row.srcFormat == row.dstFormat) {
            EXPECT_TRUE(HoldsSource(dst, src));
        } else {
            // A copy between BGRA and ARGB keeps the bytes as they are.
            EXPECT_TRUE(FrameMatches(dst, Whole(dst), [&](int x, int y, int c) { return src.Get(x, y, c); }));
        }
    }
}

TEST(Contrast, PlotsItsCurveIntoTheSecondInput)
{
    struct Row {
        float contrast;
        int format, width, height;
        std::vector<int> rows;  // the marked row of each column
    };
    // Column x reads entry x * 256 / width, and the entry is scaled by height / 256 to give the
    // row, counted from the top. At height 128 entry 64 is 37 * 128 / 256 = 18 and entry 192 is
    // 218 * 128 / 256 = 109.
    const Row rows[] = {
        {0.0f, 0, 8, 8, {0, 1, 2, 3, 4, 5, 6, 7}},    // the diagonal
        {1.0f, 0, 4, 256, {0, 37, 128, 218}},         // entries 0, 64, 128, 192
        {1.0f, 1, 4, 128, {0, 18, 64, 109}},          // half the height, alpha first
    };
    for (Row const& row : rows) {
        SCOPED_TRACE("contrast " + std::to_string(row.contrast) + " format " + std::to_string(row.format));
        TestFrame src(2, 2, 0), dst(2, 2, 0), plot(row.width, row.height, row.format);
        src.FillRandom(2);
        const int alpha = row.format == 1 ? 0 : 3;
        // Neither 5 nor 77 is a value the plot draws, so a colour byte that was skipped or an
        // alpha that was overwritten shows up.
        plot.Fill([&](int, int, int c) { return c == alpha ? 77 : 5; });
        TestHost host;
        SetFloats(host, {0.5f, row.contrast, 0.5f});
        auto e = Make<CContrast>();
        // The second input is written to here: it is the canvas for the curve, while src and dst
        // are rendered as usual.
        ASSERT_TRUE(RenderFrames(e.get(), &host, src, &plot, dst));
        EXPECT_TRUE(FrameMatches(plot, Whole(plot), [&](int x, int y, int c) {
            return c == alpha ? 77.0 : (y == row.rows[x] ? 0.0 : 255.0);
        }));
        EXPECT_TRUE(plot.SentinelsIntact());
    }
}

// ---------------------------------------------------------------------------
// Noise remover old

// Renders a one-channel picture (the same in each colour byte, alpha 33 + x)
// and gives back colour byte 0 of the result, by format.
struct NoiseRun {
    std::vector<std::vector<int>> out;
    // Both flags start true and are only ever combined with further checks, so a single wrong
    // pixel clears them for good.
    bool alphaKept = true;
    bool coloursEqual = true;
};

NoiseRun RunNoise(int format, std::vector<std::vector<int>> const& picture, float threshold, float suppression,
                  float coherency)
{
    // The picture needs at least one row, and all its rows must be as long as the first.
    const int h = static_cast<int>(picture.size()), w = static_cast<int>(picture[0].size());
    const int alpha = format == 1 ? 0 : 3;
    TestFrame src(w, h, format), dst(w, h, format);
    // Alpha changes with the column, so alpha taken from a neighbouring pixel would not pass as
    // kept.
    src.Fill([&](int x, int y, int c) { return c == alpha ? 33 + x : picture[y][x]; });
    TestHost host;
    SetFloats(host, {threshold, suppression, coherency});
    auto e = Make<CNoiseReduction>();
    NoiseRun run;
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns a NoiseRun.
    EXPECT_TRUE(RenderFrames(e.get(), &host, src, nullptr, dst));
    EXPECT_TRUE(dst.SentinelsIntact());
    run.out.assign(h, std::vector<int>(w));
    const int first = format == 1 ? 1 : 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            run.out[y][x] = static_cast<int>(dst.Get(x, y, first));
            run.alphaKept = run.alphaKept && dst.Get(x, y, alpha) == 33 + x;
            for (int k = 1; k < 3; ++k)
                run.coloursEqual = run.coloursEqual && dst.Get(x, y, first + k) == run.out[y][x];
        }
    return run;
}

TEST(NoiseRemover, ThresholdZeroAndFullSuppressionGiveTheSmoothedFrame)
{
    // A single 200 in a 3 x 3 field of 0. Below full Coherency the corners
    // weigh 0: T is the mean of the four edge neighbours (floor of sum / 4),
    // a neighbour outside the frame standing in with the centre's value. At
    // full Coherency the corners weigh as much (floor of sum / 8).
    const std::vector<std::vector<int>> spike = {{0, 0, 0}, {0, 200, 0}, {0, 0, 0}};
    struct Row {
        float coherency;
        std::vector<std::vector<int>> t;
    };
    // Pixel (1, 0) sees 200 below it and 0 elsewhere, so T is 200 / 4 = 50, while a corner touches
    // the spike only diagonally and stays 0. With corners counted each outer pixel gets 200 / 8 =
    // 25. The 0.99 row shows that the corner weight switches at 1 and does not grow gradually.
    const Row rows[] = {
        {0.85f, {{0, 50, 0}, {50, 0, 50}, {0, 50, 0}}},
        {0.99f, {{0, 50, 0}, {50, 0, 50}, {0, 50, 0}}},
        {1.0f, {{25, 25, 25}, {25, 0, 25}, {25, 25, 25}}},
    };
    for (int format : {0, 1}) {
        for (Row const& row : rows) {
            SCOPED_TRACE("format " + std::to_string(format) + " coherency " + std::to_string(row.coherency));
            const NoiseRun run = RunNoise(format, spike, 0.0f, 1.0f, row.coherency);
            EXPECT_EQ(run.out, row.t);
            EXPECT_TRUE(run.alphaKept);
            EXPECT_TRUE(run.coloursEqual);
        }
    }
}

TEST(NoiseRemover, RemovesSaltAndLeavesFlatAreas)
{
    // A 250 in a 5 x 5 field of 100: T is 100 at the salt pixel and 137 beside
    // it, so only the salt pixel differs from T by the threshold.
    std::vector<std::vector<int>> salt(5, std::vector<int>(5, 100));
    salt[2][2] = 250;
    struct Row {
        float threshold, suppression;
        int centre;  // the salt pixel's result; everything else stays 100
    };
    // K is the threshold times 255, truncated, and is compared with the distance of 150 between
    // the salt pixel and T. The pixels beside it have T = (250 + 300) / 4 = 137, only 37 away from
    // their 100, so none of these thresholds reaches them.
    const Row rows[] = {
        {0.5f, 1.0f, 100},   // K 127: replaced by T
        {0.5f, 0.5f, 175},   // 250 + table[100] - table[250] = 250 + 50 - 125
        {0.58f, 1.0f, 100},  // K 147 <= 150
        {0.6f, 1.0f, 250},   // K 153 > 150: kept
        {0.5f, 0.0f, 250},   // nothing moves
    };
    for (Row const& row : rows) {
        SCOPED_TRACE("threshold " + std::to_string(row.threshold) + " suppression " + std::to_string(row.suppression));
        const NoiseRun run = RunNoise(0, salt, row.threshold, row.suppression, 0.85f);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(run.out[y][x], x == 2 && y == 2 ? row.centre : 100) << x << "," << y;
    }
    // A flat field stays as it is even at threshold 0: the edge rule keeps
    // the border's T equal to the field.
    const NoiseRun flat = RunNoise(1, std::vector<std::vector<int>>(3, std::vector<int>(4, 90)), 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(flat.out, std::vector<std::vector<int>>(3, std::vector<int>(4, 90)));
}

TEST(NoiseRemover, TallFramesInBandsAndInPlace)
{
    // Horizontal stripes over enough rows for several bands: inside the
    // frame T = floor((2 v[y] + v[y-1] + v[y+1]) / 4); the first and last
    // rows take their own value for the missing neighbour.
    const int w = 256, h = 300;
    // Neighbouring rows differ by 37, or by 214 where the value wraps, so a result built from a
    // wrong row gives a clearly different number.
    auto stripe = [](int y) { return (y * 37) % 251; };
    auto expected = [&](int y) {
        const int up = y > 0 ? stripe(y - 1) : stripe(y), down = y < h - 1 ? stripe(y + 1) : stripe(y);
        // The stripe's left and right neighbours equal the pixel itself, hence the factor 2, and
        // 255 / 1020 is a quarter. Row 6 holds 222 between 185 and 8, so T is (444 + 185 + 8) / 4
        // = 159.
        return (2 * stripe(y) + up + down) * 255 / 1020;
    };
    // In place, writing a row destroys input that the next row's T still needs. The result must
    // nevertheless equal the one in a separate frame, also where two bands meet.
    for (bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "in place" : "into another frame");
        TestFrame src(w, h, 0), other(w, h, 0);
        src.Fill([&](int, int y, int c) { return c == 3 ? 200 : stripe(y); });
        TestFrame& dst = inPlace ? src : other;
        TestHost host;
        SetFloats(host, {0.0f, 1.0f, 0.5f});
        auto e = Make<CNoiseReduction>();
        ASSERT_TRUE(RenderFrames(e.get(), &host, src, nullptr, dst));
        // The expectation comes from the stripe formula and not from src, which the in-place run
        // has overwritten by now.
        EXPECT_TRUE(FrameMatches(dst, Whole(dst), [&](int, int y, int c) { return c == 3 ? 200.0 : expected(y); }));
    }
}

TEST(NoiseRemover, OtherFramesAndFailuresGetTheSource)
{
    struct Row {
        char const* what;
        int srcFormat, dstFormat;
        int failFrom;
    };
    // The first three rows are formats the effect passes through unfiltered; the last is a format
    // it does filter, with its only listed allocation refused.
    const Row rows[] = {
        {"float frames", 3, 3, 0},
        {"float ARGB frames", 4, 4, 0},
        {"planes", 6, 6, 0},
        {"T refused", 0, 0, 1},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.what);
        TestFrame src(4, 3, row.srcFormat), dst(4, 3, row.dstFormat);
        src.FillRandom(8);
        TestAllocator allocator;
        allocator.FailFrom(row.failFrom);
        TestHost host;
        host.SetAllocator(&allocator);
        // Threshold 0 with full suppression would replace each pixel by T, so on random content
        // any filtering that did take place would break the comparison with the source.
        SetFloats(host, {0.0f, 1.0f, 1.0f});
        auto e = Make<CNoiseReduction>();
        EXPECT_TRUE(RenderFrames(e.get(), &host, src, nullptr, dst));
        EXPECT_TRUE(HoldsSource(dst, src));
        EXPECT_EQ(allocator.Live(), 0);
    }
}

}  // namespace
