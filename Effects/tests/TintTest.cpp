// Tone Wash through the engine bundle: its tables, and every preset rendered
// on the CPU (four layouts) and on Mesa, compared with a scalar reference of
// the formula written here: the 8-bit CPU path with its integer saturation and
// its truncated tint and rounded gamma tables, the float path (and the GPU)
// with the curves themselves.
#include "Effects/tests/EffectTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

using namespace effecttest;

namespace {

constexpr unsigned kToneWash = 7;

struct WashParams {
    uint32_t colour;
    float tint, saturation, brightness, filmGamma;
};

std::vector<EffectParam> Values(WashParams const& p)
{
    return {Color(p.colour), Float(p.tint), Float(p.saturation), Float(p.brightness), Float(p.filmGamma)};
}

// ---------------------------------------------------------------------------
// The formula

// Tint amounts of red, green and blue: (channel / 255 - 0.5) (4 Tint - 2).
std::array<double, 3> Amounts(WashParams const& p)
{
    const double strength = 4.0 * p.tint - 2.0;
    return {((p.colour & 0xFF) / 255.0 - 0.5) * strength, (((p.colour >> 8) & 0xFF) / 255.0 - 0.5) * strength,
            (((p.colour >> 16) & 0xFF) / 255.0 - 0.5) * strength};
}

double TintCurve(double t, double v)
{
    if (t >= 0.0)
        return (1.0 - t / 2.0) * v + t / 2.0;
    const double c = -t / 2.0;
    return v < c ? 0.0 : (v - c) / (1.0 - c);
}

double Film(double e, double k) { return (std::sin(e * M_PI - M_PI / 2.0) + 1.0) * 0.5 * k + e * (1.0 - k); }
double Gamma(double b) { return std::pow(0.5, 2.0 * b - 1.0); }

// The 8-bit path: saturation weights in 1/128 around an integer luma, tint
// tables truncated (the entries in float, as the tables are built), the
// gamma-and-film table rounded.
std::array<int, 3> Reference8u(std::array<int, 3> rgb, WashParams const& p)
{
    const double s = 2.0 * p.saturation - 1.0;
    const int w = static_cast<int>(static_cast<float>(-s) * 127.0f);
    const int wColour = 127 - w;
    const int luma = (rgb[0] * 76 + rgb[1] * 149 + rgb[2] * 30) >> 8;
    const auto t = Amounts(p);
    std::array<int, 3> out{};
    for (int i = 0; i < 3; ++i) {
        const int saturated = std::clamp((rgb[i] * wColour + w * luma) >> 7, 0, 255);
        const float v = saturated / 255.0f, amount = static_cast<float>(t[i]);
        float tinted;
        if (amount >= 0.0f)
            tinted = (v * (1.0f - amount / 2.0f) + amount / 2.0f) * 255.0f;
        else
            tinted = -amount / 2.0f > v ? 0.0f : (v + amount / 2.0f) / (1.0f + amount / 2.0f) * 255.0f;
        const double e = std::pow(static_cast<int>(tinted) * 0.003921569, Gamma(p.brightness));
        out[i] = static_cast<int>(Film(e, p.filmGamma) * 255.0 + 0.5);
    }
    return out;
}

// The float path and the shader, on samples in 0..1.
std::array<double, 3> ReferenceFloat(std::array<double, 3> rgb, WashParams const& p)
{
    const double e = -(2.0 * p.saturation - 1.0) * 0.5, f = 0.5 - e;
    const double luma = (rgb[0] * 0.298 + rgb[1] * 0.586 + rgb[2] * 0.113) * e;
    const auto t = Amounts(p);
    std::array<double, 3> out{};
    for (int i = 0; i < 3; ++i) {
        const double v = std::clamp((f * rgb[i] + luma) * 2.0, 0.0, 1.0);
        out[i] = Film(std::pow(TintCurve(t[i], v), Gamma(p.brightness)), p.filmGamma);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Frames

constexpr int kWidth = 9;
constexpr int kHeight = 5;

// Black, white, mid grey and the primaries first, then values over 0..255.
std::array<int, 4> Picture(int x, int y)
{
    if (y == 0 && x < 6) {
        static const std::array<int, 4> first[] = {{0, 0, 0, 0},     {255, 255, 255, 255}, {128, 128, 128, 77},
                                                   {255, 0, 0, 128}, {0, 255, 0, 64},      {0, 0, 255, 200}};
        return first[x];
    }
    return {(x * 31 + y * 47 + 5) % 256, (x * 67 + y * 19 + 90) % 256, (x * 11 + y * 101 + 180) % 256,
            (x * 43 + y * 7 + 1) % 256};
}

double Expected(Case const& c, WashParams const& p, int x, int y, int ch)
{
    const auto rgba = Picture(x, y);
    const auto pos = Positions(c.format);
    const int channel = static_cast<int>(std::find(pos.begin(), pos.end(), ch) - pos.begin());
    if (channel == 3)
        return IsFloat(c.format) ? rgba[3] / 255.0 : rgba[3];
    if (c.path == Path::CPU && !IsFloat(c.format))
        return Reference8u({rgba[0], rgba[1], rgba[2]}, p)[channel];
    const auto out = ReferenceFloat({rgba[0] / 255.0, rgba[1] / 255.0, rgba[2] / 255.0}, p);
    return IsFloat(c.format) ? out[channel] : out[channel] * 255.0;
}

// In the frame's units: the 8-bit tables may round one step apart from the
// double reference; the float path rounds in single precision; the GPU
// computes the float formula in single precision and an 8-bit target rounds
// it to bytes.
double Tolerance(Case const& c)
{
    if (c.path == Path::CPU)
        return IsFloat(c.format) ? 1e-5 : 1.0;
    return IsFloat(c.format) ? 2e-4 : 1.0;
}

WashParams FromValues(std::vector<EffectParam> const& v)
{
    return {v[0].dwColor, v[1].fValue, v[2].fValue, v[3].fValue, v[4].fValue};
}

class ToneWashRender : public ::testing::TestWithParam<Case> {};

// Beyond the presets: every channel cut and lifted at full strength, no and
// doubled saturation, the ends of brightness and film.
TEST_P(ToneWashRender, MatchesTheFormula)
{
    const Case c = GetParam();
    EffectRenderer renderer(kToneWash, c.path);
    ASSERT_TRUE(renderer);
    ASSERT_EQ(PresetCount(renderer.effect()), 9u);
    ExpectEverySetting(
        renderer,
        {Values({0x000000, 1.0f, 0.5f, 0.5f, 0.0f}), Values({0xFFFFFF, 1.0f, 0.5f, 0.5f, 0.0f}),
         Values({0x80FF00, 0.0f, 0.0f, 0.0f, 1.0f}), Values({0x2040C0, 0.9f, 1.0f, 1.0f, 0.7f}),
         Values({0xC04020, 0.2f, 0.25f, 0.8f, 0.3f}), Values({0x808080, 0.5f, 0.5f, 0.5f, 0.0f})},
        c.format, kWidth, kHeight, Picture,
        [&](std::vector<EffectParam> const& v, int x, int y, int ch) { return Expected(c, FromValues(v), x, y, ch); },
        Tolerance(c));
}

INSTANTIATE_TEST_SUITE_P(Paths, ToneWashRender, AllCases(), CaseName);

// The same picture through the CPU 8-bit, CPU float and GPU float paths. The
// 8-bit path truncates its tint tables and holds its saturation weights in
// 1/128, which the steepest film curves magnify: within 8/255 of the float
// path. The GPU computes the float formula: within 2e-4.
TEST(ToneWash, PathsAgree)
{
    EffectRenderer cpu(kToneWash, Path::CPU), gpu(kToneWash, Path::GPU);
    for (unsigned preset = 0; preset < PresetCount(cpu.effect()); ++preset) {
        SCOPED_TRACE("preset " + std::to_string(preset));
        cpu.SetPreset(preset);
        gpu.SetPreset(preset);
        TestFrame src8(kWidth, kHeight, PixelFormatBGRA8), dst8(kWidth, kHeight, PixelFormatBGRA8);
        TestFrame srcF(kWidth, kHeight, PixelFormatARGB32F), dstF(kWidth, kHeight, PixelFormatARGB32F);
        TestFrame dstG(kWidth, kHeight, PixelFormatARGB32F);
        FillRGBA(src8, Picture);
        FillRGBA(srcF, Picture);
        ASSERT_TRUE(cpu.Render(src8, dst8));
        ASSERT_TRUE(cpu.Render(srcF, dstF));
        ASSERT_TRUE(gpu.Render(srcF, dstG));
        const auto from = Positions(PixelFormatARGB32F), to = Positions(PixelFormatBGRA8);
        EXPECT_TRUE(rbtest::FrameMatches(dst8, rbtest::Whole(dst8), [&](int x, int y, int ch) {
            const int channel = static_cast<int>(std::find(to.begin(), to.end(), ch) - to.begin());
            return dstF.Get(x, y, from[channel]) * 255.0;
        }, 8.0));
        EXPECT_TRUE(rbtest::FramesNear(dstG, dstF, rbtest::Whole(dstF), 2e-4));
    }
}

// Saturation 0 turns the picture grey before the tint: with a neutral tint
// and the film curve off every colour channel is the same.
TEST(ToneWash, NoSaturationIsGrey)
{
    for (Path path : {Path::CPU, Path::GPU})
        for (PixelFormat format : {PixelFormatARGB8, PixelFormatBGRA32F}) {
            EffectRenderer r(kToneWash, path);
            r.SetParams(Values({0x00FF00, 0.5f, 0.0f, 0.6f, 0.0f}));
            TestFrame src(kWidth, kHeight, format), dst(kWidth, kHeight, format);
            FillRGBA(src, Picture);
            ASSERT_TRUE(r.Render(src, dst));
            const auto pos = Positions(format);
            const double tolerance = IsFloat(format) ? 1e-6 : 0.0;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    EXPECT_NEAR(dst.Get(x, y, pos[0]), dst.Get(x, y, pos[1]), tolerance);
                    EXPECT_NEAR(dst.Get(x, y, pos[1]), dst.Get(x, y, pos[2]), tolerance);
                }
        }
}

// A negative amount cuts every value below c = -t/2 to 0: black at full Tint
// gives each channel t = -1, so everything below one half goes to 0 and the
// rest spreads over 0..1 (saturation, brightness and film neutral).
TEST(ToneWash, NegativeAmountCutsBelowHalf)
{
    for (Path path : {Path::CPU, Path::GPU}) {
        EffectRenderer r(kToneWash, path);
        r.SetParams(Values({0x000000, 1.0f, 0.5f, 0.5f, 0.0f}));
        TestFrame src(16, 1, PixelFormatBGRA32F), dst(16, 1, PixelFormatBGRA32F);
        src.Fill([](int x, int, int c) { return c == 3 ? 1.0 : x / 15.0; });
        ASSERT_TRUE(r.Render(src, dst));
        for (int x = 0; x < 16; ++x) {
            const double v = x / 15.0;
            EXPECT_NEAR(dst.Get(x, 0, 0), v < 0.5 ? 0.0 : (v - 0.5) / 0.5, path == Path::CPU ? 1e-6 : 2e-4) << x;
        }
    }
}

// ---------------------------------------------------------------------------
// Tables

TEST(ToneWash, Tables)
{
    Ref<IEffectLibrary> library = Library();
    Ref<IVideoEffect> effect(library->CreateEffect(kToneWash));
    ASSERT_TRUE(effect);
    EXPECT_STREQ(effect->GetName(), "Tone Wash");
    EXPECT_EQ(effect->GetCaps(), 0x3C1u);
    ExpectParams(effect.get(), {
                                   {"Color", Color(0), 0, 0, 0, {}, 0, 0, 198, 30},
                                   {"Tint", Float(0.5f), -100, 100, ParamRow::kNoFlag, {}, 66, 0, 198, 30},
                                   {"Saturation", Float(0.5f), -100, 100, 1, {}, 132, 0, 198, 30},
                                   {"Brightness", Float(0.5f), -100, 100, 1, {}, 0, 90, 198, 30},
                                   {"Film Gamma", Float(0.5f), 0, 100, 1, {}, 66, 90, 198, 30},
                               });
    const WashParams presets[] = {
        {0xFFFFFF, 0.5001f, 0.5001f, 0.5001f, 0.0001f}, {0x4080FF, 0.235f, 0.66f, 0.47f, 0.475f},
        {0x4080FF, 0.835f, 0.165f, 0.5f, 0.16f},        {0x3FEE35, 0.665f, 0.615f, 0.5601f, 0.96f},
        {0x4080FF, 0.555f, 0.66f, 0.5f, 0.525f},        {0x40FF00, 0.815f, 0.2f, 0.4251f, 0.0f},
        {0x000080, 0.895f, 0.31f, 0.5001f, 0.0f},       {0xFF8000, 0.28f, 0.0f, 0.5f, 0.635f},
        {0xDA7725, 0.4051f, 0.865f, 0.5001f, 0.0f},
    };
    char const* const names[] = {"Reset to None", "Cool",         "Faded Photo", "Flourescent Lights", "Kodachrome",
                                 "Night Vision",  "Revenge",      "Sepia",       "Warm"};
    std::vector<PresetRow> rows;
    for (unsigned p = 0; p < 9; ++p)
        rows.push_back({names[p], Values(presets[p])});
    ExpectPresets(effect.get(), rows);
    ExpectToolTips(effect.get(), {"Sets color for tinting", "Sets influence of the color", "Adjusts color strength",
                                  "Adjusts brightness of image", "Recreates the brightness behavior of film"});
}

}  // namespace
