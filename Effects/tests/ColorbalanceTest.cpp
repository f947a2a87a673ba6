// Color Mender through the engine bundle: its tables against the published
// ones, and every preset rendered on the CPU (four layouts) and on Mesa,
// compared with a scalar reference of the formula written here.
#include "Effects/tests/EffectTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace effecttest;

namespace {

constexpr unsigned kColorMender = 0;

// ---------------------------------------------------------------------------
// The formula

struct MenderParams {
    uint32_t sample;
    float correction;
    float saturation;
    float brightness;
    float filmGamma;
};

constexpr double kPi = 3.1415927;

double SCurve(double v, double k) { return ((std::sin((v - 0.5) * kPi) + 1.0) * 0.5) * k + v * (1.0 - k); }
double Clamp01(double v) { return std::min(1.0, std::max(0.0, v)); }

struct Common {
    explicit Common(MenderParams const& p)
    {
        s = 2.0 * p.saturation - 1.0;
        b = 0.5 + (p.brightness - 0.5) * 0.7;
        m = std::pow(1.5, 2.0 * b - 1.0);
        gamma = std::pow(0.5, 2.0 * b - 1.0);
        sample = {double(p.sample & 0xFF), double((p.sample >> 8) & 0xFF), double((p.sample >> 16) & 0xFF)};
        grey = (sample[0] + sample[1] + sample[2]) / 3.0;
    }
    double s, b, m, gamma, grey;
    std::array<double, 3> sample;  // red, green, blue
};

// The 8-bit worker: integer gains in 1/256, luma and saturation weights in
// 1/128, then contrast table and gamma table.
std::array<int, 3> Reference8u(std::array<int, 3> rgb, MenderParams const& p)
{
    const Common c(p);
    const int w = static_cast<short>(static_cast<int>(-c.s * 127.0));
    const int wColour = 127 - w;
    const int luma = (rgb[0] * 76 + rgb[1] * 149 + rgb[2] * 30) >> 8;
    std::array<int, 3> out{};
    for (int i = 0; i < 3; ++i) {
        const double corrected = (std::max(c.sample[i], 1.0) - c.grey) * p.correction + c.grey;
        const int gain = static_cast<int>(c.grey * 256.0 / (std::max(1.0, corrected) / c.m) + 0.5);
        const int v = std::min(255, (rgb[i] * gain) >> 8);
        const int t = std::min(255, std::max(0, (luma * w + v * wColour) >> 7));
        const int contrast = static_cast<int>(SCurve(t / 255.0, p.filmGamma) * 255.0 + 0.5);
        out[i] = static_cast<int>(std::pow(contrast * 0.003921569, c.gamma) * 255.0 + 0.5);
    }
    return out;
}

// The float worker (and the shader).
std::array<double, 3> ReferenceFloat(std::array<double, 3> rgb, MenderParams const& p)
{
    const Common c(p);
    const double grey = c.grey / 255.0;
    const double e = -c.s * 0.498;
    const double f = 0.498 - e;
    const double h = (rgb[0] * 0.298 + rgb[1] * 0.586 + rgb[2] * 0.113) * e;
    std::array<double, 3> out{};
    for (int i = 0; i < 3; ++i) {
        const double corrected = (std::max(c.sample[i] / 255.0, 0.00001) - grey) * p.correction + grey;
        const double gain = std::max(0.0, grey / (std::max(corrected, 0.00001) / std::max(c.m, 0.00001)));
        const double t = Clamp01((std::min(1.0, gain * rgb[i]) * f + h) * 2.0);
        out[i] = Clamp01(std::pow(Clamp01(SCurve(t, p.filmGamma)), c.gamma));
    }
    return out;
}

// ---------------------------------------------------------------------------
// Frames

constexpr int kWidth = 9;
constexpr int kHeight = 5;

// The test picture in R, G, B, A bytes: black, white and the primaries in
// the first row, everything else spread over 0..255.
std::array<int, 4> PictureRGBA(int x, int y)
{
    if (y == 0 && x < 5) {
        static const std::array<int, 4> corners[] = {
            {0, 0, 0, 0}, {255, 255, 255, 255}, {255, 0, 0, 128}, {0, 255, 0, 64}, {0, 0, 255, 200}};
        return corners[x];
    }
    return {(x * 29 + y * 53 + 7) % 256, (x * 71 + y * 17 + 100) % 256, (x * 13 + y * 97 + 200) % 256,
            (x * 41 + y * 11 + 3) % 256};
}

void FillPicture(TestFrame& frame) { FillRGBA(frame, PictureRGBA); }

// The expected value of memory sample c of pixel (x, y), in the frame's
// units (bytes or floats).
double Expected(int format, MenderParams const& p, int x, int y, int c, bool integerPath)
{
    const auto rgba = PictureRGBA(x, y);
    const auto pos = Positions(format);
    const int channel = static_cast<int>(std::find(pos.begin(), pos.end(), c) - pos.begin());
    if (channel == 3)
        return IsFloat(format) ? rgba[3] / 255.0 : rgba[3];
    if (integerPath)
        return Reference8u({rgba[0], rgba[1], rgba[2]}, p)[channel];
    const auto out = ReferenceFloat({rgba[0] / 255.0, rgba[1] / 255.0, rgba[2] / 255.0}, p);
    return IsFloat(format) ? out[channel] : out[channel] * 255.0;
}

// ---------------------------------------------------------------------------
// The two paths

std::vector<EffectParam> Values(MenderParams const& p)
{
    return {Color(p.sample), Float(p.correction), Float(p.saturation), Float(p.brightness),
            Float(p.filmGamma)};
}

// Color Mender with its parameters as one record.
struct Renderer : EffectRenderer {
    explicit Renderer(Path p) : EffectRenderer(kColorMender, p) {}
    void SetParams(MenderParams const& p) { EffectRenderer::SetParams(Values(p)); }
};

MenderParams PresetParams(IVideoEffect* effect, unsigned preset)
{
    const std::vector<EffectParam> v = PresetValues(effect, preset);
    return {v[0].dwColor, v[1].fValue, v[2].fValue, v[3].fValue, v[4].fValue};
}

// Settings beyond the presets: no saturation, the full film curve, a sample
// with a zero channel, half strength with extreme brightness.
const MenderParams kExtraSettings[] = {
    {0x808080, 0.5f, 0.0f, 0.5f, 0.0f},
    {0xFF8080, 0.1f, 0.5f, 0.5f, 1.0f},
    {0x00FF40, 1.0f, 0.8f, 0.6f, 0.3f},
    {0x2040C0, 0.5f, 1.0f, 1.0f, 0.7f},
    {0xC04020, 0.7f, 0.25f, 0.0f, 0.9f},
};

// Tolerances against the reference, in the frame's units. The CPU 8-bit
// worker is the integer formula itself (one step for the curve tables built
// in single precision); the float worker differs from the double reference
// by rounding only; the GPU works in single precision and an 8-bit target
// rounds its result to bytes.
double Tolerance(Case const& c)
{
    if (c.path == Path::CPU)
        return IsFloat(c.format) ? 2e-5 : 1.0;
    return IsFloat(c.format) ? 2e-4 : 0.75;
}

class ColorMenderRender : public ::testing::TestWithParam<Case> {};

TEST_P(ColorMenderRender, MatchesTheFormula)
{
    const Case c = GetParam();
    Renderer renderer(c.path);
    ASSERT_TRUE(renderer);
    const bool integerPath = c.path == Path::CPU && !IsFloat(c.format);

    std::vector<MenderParams> settings;
    for (unsigned p = 0; renderer.effect()->EnumPreset(p); ++p)
        settings.push_back(PresetParams(renderer.effect(), p));
    ASSERT_EQ(settings.size(), 7u);
    settings.insert(settings.end(), std::begin(kExtraSettings), std::end(kExtraSettings));

    for (std::size_t i = 0; i < settings.size(); ++i) {
        SCOPED_TRACE("setting " + std::to_string(i));
        MenderParams const& p = settings[i];
        TestFrame src(kWidth, kHeight, c.format), dst(kWidth, kHeight, c.format);
        FillPicture(src);
        dst.Fill([](int, int, int) { return 0.0; });
        renderer.SetParams(p);
        ASSERT_TRUE(renderer.Render(src, dst));
        EXPECT_TRUE(rbtest::FrameMatches(dst, {0, 0, kWidth, kHeight},
                                         [&](int x, int y, int ch) { return Expected(c.format, p, x, y, ch, integerPath); },
                                         Tolerance(c)));
        EXPECT_TRUE(dst.SentinelsIntact());
        EXPECT_TRUE(src.SentinelsIntact());
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, ColorMenderRender, AllCases(), CaseName);

// The same picture through the CPU 8-bit, CPU float and GPU float paths.
// The 8-bit worker holds its luma and saturation weights in 1/128 and floors
// at every step, which the full film curve (slope pi/2) magnifies: it stays
// within 6/255 of the float worker. The GPU computes the float worker's
// formula in single precision: within 1e-4.
TEST(ColorMender, PathsAgree)
{
    constexpr double kBytesAgree = 6.0;
    constexpr double kGPUAgree = 1e-4;
    Renderer cpu(Path::CPU), gpu(Path::GPU);
    ASSERT_TRUE(cpu && gpu);
    for (unsigned preset = 0; cpu.effect()->EnumPreset(preset); ++preset) {
        SCOPED_TRACE("preset " + std::to_string(preset));
        const MenderParams p = PresetParams(cpu.effect(), preset);
        TestFrame src8(kWidth, kHeight, PixelFormatBGRA8), dst8(kWidth, kHeight, PixelFormatBGRA8);
        TestFrame srcF(kWidth, kHeight, PixelFormatBGRA32F), dstF(kWidth, kHeight, PixelFormatBGRA32F);
        TestFrame dstG(kWidth, kHeight, PixelFormatBGRA32F);
        FillPicture(src8);
        FillPicture(srcF);
        cpu.SetParams(p);
        gpu.SetParams(p);
        ASSERT_TRUE(cpu.Render(src8, dst8));
        ASSERT_TRUE(cpu.Render(srcF, dstF));
        ASSERT_TRUE(gpu.Render(srcF, dstG));
        EXPECT_TRUE(rbtest::FrameMatches(dst8, {0, 0, kWidth, kHeight},
                                         [&](int x, int y, int ch) { return dstF.Get(x, y, ch) * 255.0; },
                                         kBytesAgree));
        EXPECT_TRUE(rbtest::FrameMatches(dstG, {0, 0, kWidth, kHeight},
                                         [&](int x, int y, int ch) { return dstF.Get(x, y, ch); }, kGPUAgree));
    }
}

// ---------------------------------------------------------------------------
// Tables

TEST(ColorMender, Tables)
{
    Ref<IEffectLibrary> library = Library();
    Ref<IVideoEffect> effect(library->CreateEffect(kColorMender));
    ASSERT_TRUE(effect);
    EXPECT_STREQ(effect->GetName(), "Color Mender");
    EXPECT_EQ(effect->GetCaps(), 0x3C1u);
    ExpectParams(effect.get(), {
                                   {"Sample", Color(0xFF8080), 0, 0, 0, {}, 0, 0, 198, 30},
                                   {"Correction", Float(0.1f), 0, 100, 1, {}, 66, 0, 198, 30},
                                   {"Saturation", Float(0.5f), -100, 100, 1, {}, 132, 0, 198, 30},
                                   {"Brightness", Float(0.5f), -100, 100, 1, {}, 0, 90, 198, 30},
                                   {"Film Gamma", Float(0.5f), 0, 100, 1, {}, 66, 90, 198, 30},
                               });
    const MenderParams presets[] = {
        {0xFFFFFF, 0.0f, 0.5001f, 0.5001f, 0.0001f}, {0x56A0C9, 1.0f, 0.3851f, 0.5001f, 0.7151f},
        {0xA3CFFD, 1.0f, 0.59f, 0.5f, 0.505f},       {0xFED5BD, 1.0f, 0.59f, 0.5f, 0.505f},
        {0xE2761D, 1.0f, 0.135f, 0.495f, 1.0f},      {0xFED5BD, 0.245f, 0.575f, 0.425f, 1.0f},
        {0xCB5454, 1.0f, 0.5151f, 0.5001f, 0.4851f},
    };
    char const* const names[] = {"Reset to None", "Cool", "Indoors", "Outdoors", "Sepia", "Vibrant", "Warm"};
    std::vector<PresetRow> rows;
    for (unsigned p = 0; p < 7; ++p)
        rows.push_back({names[p], Values(presets[p])});
    ExpectPresets(effect.get(), rows);
    ExpectToolTips(effect.get(), {"Use to locate white value", "Sets strength of color correction",
                                  "Adjusts color strength", "Adjusts brightness of image",
                                  "Recreates the brightness behavior of film"});
}

// ---------------------------------------------------------------------------
// Named behaviours

// "Reset to None" keeps the picture but for the 127/128 of its saturation
// weights: a little darker on the 8-bit path, never brighter.
TEST(ColorMender, ResetToNoneDarkensSlightly)
{
    Renderer cpu(Path::CPU);
    cpu.SetParams(PresetParams(cpu.effect(), 0));
    TestFrame src(kWidth, kHeight, PixelFormatBGRA8), dst(kWidth, kHeight, PixelFormatBGRA8);
    FillPicture(src);
    ASSERT_TRUE(cpu.Render(src, dst));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c) {
                const int in = static_cast<int>(src.Get(x, y, c));
                const int out = static_cast<int>(dst.Get(x, y, c));
                EXPECT_LE(out, in);
                EXPECT_GE(out, in * 127 / 128 - 1) << x << "," << y << "," << c;
            }
    EXPECT_EQ(dst.Get(1, 0, 2), 253);  // white: 255 * 127 / 128, floored
}

// Saturation 0 turns every colour channel into the luma: a grey picture.
TEST(ColorMender, NoSaturationIsGrey)
{
    for (Path path : {Path::CPU, Path::GPU})
        for (PixelFormat format : {PixelFormatBGRA8, PixelFormatARGB32F}) {
            Renderer r(path);
            r.SetParams({0xFFFFFF, 0.0f, 0.0f, 0.5f, 0.0f});
            TestFrame src(kWidth, kHeight, format), dst(kWidth, kHeight, format);
            FillPicture(src);
            ASSERT_TRUE(r.Render(src, dst));
            const auto pos = Positions(format);
            const double tolerance = IsFloat(format) ? 1e-4 : 1.0;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    EXPECT_NEAR(dst.Get(x, y, pos[0]), dst.Get(x, y, pos[1]), tolerance);
                    EXPECT_NEAR(dst.Get(x, y, pos[1]), dst.Get(x, y, pos[2]), tolerance);
                }
        }
}

// The 8-bit film curve is a table built for one Film Gamma; a render with
// another value rebuilds it before use, one with the same value reuses it.
TEST(ColorMender, FilmGammaChangesBetweenRenders)
{
    Renderer cpu(Path::CPU);
    for (float k : {0.0f, 1.0f, 1.0f, 0.3f, 0.0f}) {
        const MenderParams p{0xFFFFFF, 0.0f, 0.75f, 0.4f, k};
        cpu.SetParams(p);
        TestFrame src(kWidth, kHeight, PixelFormatARGB8), dst(kWidth, kHeight, PixelFormatARGB8);
        FillPicture(src);
        ASSERT_TRUE(cpu.Render(src, dst));
        EXPECT_TRUE(rbtest::FrameMatches(
            dst, {0, 0, kWidth, kHeight},
            [&](int x, int y, int ch) { return Expected(PixelFormatARGB8, p, x, y, ch, true); }, 1.0))
            << "film gamma " << k;
    }
}

// A source whose rows lie in the other vertical order than the destination's
// arrives upside down, as the host expects.
TEST(ColorMender, GPUFlipsBetweenRowOrders)
{
    Renderer gpu(Path::GPU);
    const MenderParams p{0xFF8080, 0.1f, 0.5f, 0.5f, 0.5f};
    gpu.SetParams(p);
    TestFrame src(kWidth, kHeight, PixelFormatBGRA32F), dst(kWidth, kHeight, PixelFormatBGRA32F);
    FillPicture(src);
    ASSERT_TRUE(gpu.Render(src, dst, FrameInfo(0), true));
    EXPECT_TRUE(rbtest::FrameMatches(dst, {0, 0, kWidth, kHeight}, [&](int x, int y, int c) {
        return Expected(PixelFormatBGRA32F, p, x, kHeight - 1 - y, c, false);
    }, 2e-4));
}

}  // namespace
