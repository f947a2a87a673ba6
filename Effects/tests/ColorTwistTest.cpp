// Picture Adjust through the engine bundle: its tables, every preset on the
// CPU (four layouts) and on Mesa against a colour matrix built here in double
// from the formula, and the properties the matrix must have (neutral settings
// keep the picture, a hue turn keeps greys, no saturation makes grey).
#include "Effects/tests/EffectTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

using namespace effecttest;

namespace {

// Index the bundle's library takes in CreateEffect and EffectRenderer takes to pick the effect;
// the name check in the Tables test ties it to Picture Adjust.
constexpr unsigned kPictureAdjust = 9;

struct AdjustParams {
    float contrast, brightness, saturation, hue;
};

// The order contrast, brightness, saturation, hue is the effect's parameter order. FromValues
// reads the same four slots back, so the two must change together.
std::vector<EffectParam> Values(AdjustParams const& p)
{
    return {Float(p.contrast), Float(p.brightness), Float(p.saturation), Float(p.hue)};
}

// ---------------------------------------------------------------------------
// The formula: a 5 x 5 matrix for row vectors (blue, green, red, alpha, 1).

struct M5 {
    // Row is the input component, column the output, so m[4][j] is what gets added to output j.
    double m[5][5];
    static M5 I()
    {
        M5 r{};
        for (int i = 0; i < 5; ++i)
            r.m[i][i] = 1.0;
        return r;
    }
    // With row vectors the left factor acts first: v * (A * B) applies A, then B. The products
    // below therefore read in the order in which a pixel meets the steps.
    M5 operator*(M5 const& b) const
    {
        M5 r{};
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j)
                for (int k = 0; k < 5; ++k)
                    r.m[i][j] += m[i][k] * b.m[k][j];
        return r;
    }
};

// Turns the plane of components a and b. Rotation(90, 2, 1) sets m[1][2] to 1 and m[2][1] to -1:
// green lands in red and red in green negated. Swapping a and b reverses the turn.
M5 Rotation(double degrees, int a, int b)
{
    const double t = degrees * M_PI / 180.0;
    M5 r = M5::I();
    r.m[a][a] = r.m[b][b] = std::cos(t);
    r.m[b][a] = std::sin(t);
    r.m[a][b] = -std::sin(t);
    return r;
}

// On a pixel: hue about the grey axis (keeping luminance), saturation, the
// offset, the contrast factor.
M5 Matrix(AdjustParams const& p, bool floats)
{
    // The factor runs from 0.2 at contrast 0 to 4.0 at contrast 1.
    const double k = 3.8 * p.contrast * p.contrast + 0.2;
    // The offset is in the units of the samples, so it must match the scale of the pixel passed to
    // Twist: brightness 0 gives -1 for floats and -256 for bytes, 0.5 gives 0 for both.
    const double o = floats ? 2.0 * p.brightness - 1.0 : 512.0 * p.brightness - 256.0;
    // The exponent is close to log2(3), so saturation 0.5 gives 3 * 1/3 = 1, which leaves colours
    // alone; 0 gives 0 and 1 gives 3.
    const double w = 3.0 * std::pow(p.saturation, 1.58496);
    M5 scale = M5::I();
    scale.m[0][0] = scale.m[1][1] = scale.m[2][2] = k;
    M5 offset = M5::I();
    offset.m[4][0] = offset.m[4][1] = offset.m[4][2] = o;
    M5 saturation = M5::I();
    // Blue, green, red. They add up to 1, so each column of the saturation block does too, and a
    // grey pixel keeps its value at any w.
    const double weights[3] = {0.3086, 0.6094, 0.082};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            saturation.m[i][j] = (1.0 - w) * weights[i] + (i == j ? w : 0.0);
    // W is the way back from the turned axes. Its counterpart in U turns by -45 and then 35
    // degrees, which brings the grey axis (1, 1, 1) to about (1.73, 0, 0.01), nearly the blue
    // axis.
    M5 W = Rotation(-35.0, 0, 2) * (M5::I() * Rotation(45.0, 1, 0));
    const double lum[4] = {0.082, 0.6094, 0.3086, 1.0};
    double l[4];
    // The luminance weights carried through W. They must be taken before W is multiplied by Z
    // below, because the shear is derived from the unsheared turn.
    for (int j = 0; j < 4; ++j)
        l[j] = lum[0] * W.m[0][j] + lum[1] * W.m[1][j] + lum[2] * W.m[2][j] + lum[3] * W.m[3][j] + W.m[4][j];
    // Opposite shears: U applies -l[0]/l[2] before the hue turn and Z adds it back after, so they
    // cancel when the hue turn is zero.
    M5 Z = M5::I(), U = M5::I();
    Z.m[1][0] = l[0] / l[2];
    U.m[1][0] = -l[0] / l[2];
    W = Z * W;
    U = Rotation(-45.0, 1, 0) * (Rotation(35.0, 0, 2) * U);
    // U acts first, then the turn in the red and green plane, then W undoes U. Hue 0.5 is no turn;
    // 0 and 1 are half turns in opposite directions and so give the same matrix.
    const M5 hue = U * (Rotation(180.0 - 360.0 * p.hue, 2, 1) * W);
    // The offset comes before the contrast factor, so it is scaled as well: the amount finally
    // added is o * k, not o.
    return hue * (saturation * (offset * (M5::I() * scale)));
}

// Output blue, green, red of a pixel given as blue, green, red.
std::array<double, 3> Twist(M5 const& M, std::array<double, 3> bgr)
{
    // Alpha is left out of the sum: none of the steps mixes it into a colour, so its row holds
    // zeros in these three columns.
    std::array<double, 3> out{};
    for (int j = 0; j < 3; ++j)
        out[j] = bgr[0] * M.m[0][j] + bgr[1] * M.m[1][j] + bgr[2] * M.m[2][j] + M.m[4][j];
    return out;
}

// ---------------------------------------------------------------------------
// Frames

constexpr int kWidth = 9;
constexpr int kHeight = 4;

// Red, green, blue, alpha bytes as a pure function of position, so Expected can work out a source
// pixel again without reading the frame. The fixed pixels are black, white, a mid grey and the
// primaries, with differing alphas.
std::array<int, 4> Picture(int x, int y)
{
    if (y == 0 && x < 6) {
        static const std::array<int, 4> first[] = {{0, 0, 0, 0},     {255, 255, 255, 255}, {128, 128, 128, 77},
                                                   {255, 0, 0, 128}, {0, 255, 0, 64},      {0, 0, 255, 200}};
        return first[x];
    }
    return {(x * 37 + y * 59 + 3) % 256, (x * 61 + y * 23 + 70) % 256, (x * 13 + y * 97 + 150) % 256,
            (x * 29 + y * 17 + 11) % 256};
}

// The value that memory sample ch of pixel (x, y) should hold, in the frame's own units: bytes or
// floats.
double Expected(Case const& c, AdjustParams const& p, int x, int y, int ch)
{
    const auto rgba = Picture(x, y);
    const auto pos = Positions(c.format);
    // Positions gives the memory place of each of R, G, B, A; this is the inverse lookup. Where
    // red lies at sample 2, ch 2 gives channel 0.
    const int channel = static_cast<int>(std::find(pos.begin(), pos.end(), ch) - pos.begin());
    // The GPU computes in 0..1 even for byte frames, so it takes the float offset and its result
    // is multiplied by 255 below.
    const bool floats = IsFloat(c.format) || c.path == Path::GPU;
    const double scale = floats ? 1.0 / 255.0 : 1.0;
    // Alpha skips the matrix. The shared scale would not do here: for byte frames on the GPU it is
    // 1/255, while the target still holds bytes.
    if (channel == 3)
        return rgba[3] * (IsFloat(c.format) ? scale : 1.0);
    const auto bgr = Twist(Matrix(p, floats), {rgba[2] * scale, rgba[1] * scale, rgba[0] * scale});
    const double v = bgr[2 - channel];
    if (IsFloat(c.format))
        return std::clamp(v, 0.0, 1.0);
    // Rounds halves up, then clamps: 254.5 becomes 255, and 300.2 also ends at 255.
    return std::clamp(std::floor((floats ? v * 255.0 : v) + 0.5), 0.0, 255.0);
}

// The CPU works in single precision on the same formula: bytes may round
// the other way at a half, floats differ in the last digits; the GPU's
// target bytes round its result.
double Tolerance(Case const& c)
{
    if (IsFloat(c.format))
        return c.path == Path::CPU ? 1e-5 : 1e-4;
    return 1.0;
}

AdjustParams FromValues(std::vector<EffectParam> const& v) { return {v[0].fValue, v[1].fValue, v[2].fValue, v[3].fValue}; }

class PictureAdjustRender : public ::testing::TestWithParam<Case> {};

TEST_P(PictureAdjustRender, MatchesTheFormula)
{
    const Case c = GetParam();
    EffectRenderer renderer(kPictureAdjust, c.path);
    ASSERT_TRUE(renderer);
    ASSERT_EQ(PresetCount(renderer.effect()), 10u);
    // The added settings reach both ends of every parameter, where the factor is 0.2 or 4, the
    // offset -1 or 1 in floats and the saturation weight 0 or 3, and two mixed points between.
    ExpectEverySetting(
        renderer,
        {Values({0.0f, 0.0f, 0.0f, 0.0f}), Values({1.0f, 1.0f, 1.0f, 1.0f}), Values({0.3f, 0.7f, 0.2f, 0.25f}),
         Values({0.9f, 0.45f, 0.6f, 0.8f})},
        c.format, kWidth, kHeight, Picture,
        [&](std::vector<EffectParam> const& v, int x, int y, int ch) { return Expected(c, FromValues(v), x, y, ch); },
        Tolerance(c));
}

INSTANTIATE_TEST_SUITE_P(Paths, PictureAdjustRender, AllCases(), CaseName);

// Contrast factor 1, no offset, saturation 1 and no hue turn keep the
// picture (up to rounding); "Reset to None" is close to that but scales
// every colour by 3.8 * 0.5001^2 + 0.2, about 1.1504.
TEST(PictureAdjust, NeutralSettingsKeepThePicture)
{
    // Solves 3.8 * c^2 + 0.2 = 1, so c is about 0.4588.
    const float unitContrast = static_cast<float>(std::sqrt(0.8 / 3.8));
    for (Path path : {Path::CPU, Path::GPU})
        for (PixelFormat format : {PixelFormatARGB8, PixelFormatBGRA32F}) {
            SCOPED_TRACE(std::to_string(format));
            EffectRenderer r(kPictureAdjust, path);
            r.SetParams(Values({unitContrast, 0.5f, 0.5f, 0.5f}));
            TestFrame src(kWidth, kHeight, format), dst(kWidth, kHeight, format);
            FillRGBA(src, Picture);
            ASSERT_TRUE(r.Render(src, dst));
            EXPECT_TRUE(rbtest::FramesNear(dst, src, rbtest::Whole(src), IsFloat(format) ? 2e-5 : 1.0));

            r.SetPreset(0);
            TestFrame grey(1, 1, format), out(1, 1, format);
            // Saturation keeps a grey and the preset's hue turn is tiny, so only offset and
            // contrast show: 102 becomes about 117 in bytes.
            FillRGBA(grey, [](int, int) { return std::array<int, 4>{102, 102, 102, 255}; });
            ASSERT_TRUE(r.Render(grey, out));
            const double scale = IsFloat(format) ? 1.0 / 255.0 : 1.0;
            const double offset = IsFloat(format) ? 0.0002 : 0.0256;  // 2 B - 1, 512 B - 256
            EXPECT_NEAR(out.Get(0, 0, Positions(format)[0]), (102 * scale + offset) * 1.15038, IsFloat(format) ? 1e-4 : 1.0);
        }
}

// No saturation turns every colour into its weighted grey, with the
// saturation's own weights (0.3086 on blue, 0.6094 on green, 0.082 on red).
TEST(PictureAdjust, NoSaturationIsGrey)
{
    const float unitContrast = static_cast<float>(std::sqrt(0.8 / 3.8));
    for (Path path : {Path::CPU, Path::GPU}) {
        EffectRenderer r(kPictureAdjust, path);
        TestFrame src(kWidth, kHeight, PixelFormatBGRA32F), dst(kWidth, kHeight, PixelFormatBGRA32F);
        FillRGBA(src, Picture);
        r.SetParams(Values({unitContrast, 0.5f, 0.0f, 0.5f}));
        ASSERT_TRUE(r.Render(src, dst));
        // The layout is fixed to BGRA, so samples 0, 1 and 2 are blue, green and red directly.
        // Weights that add up to 1 keep the result within 0..1, so no clamp is needed in the
        // expected value.
        EXPECT_TRUE(rbtest::FrameMatches(dst, rbtest::Whole(dst), [&](int x, int y, int c) {
            if (c == 3)
                return src.Get(x, y, 3);
            return src.Get(x, y, 0) * 0.3086 + src.Get(x, y, 1) * 0.6094 + src.Get(x, y, 2) * 0.082;
        }, 1e-4));
    }
}

// Float results are held to [0, 1] whatever the source holds; alpha is the
// source's, beyond that range too.
TEST(PictureAdjust, FloatsAreClampedAlphaIsTheSources)
{
    for (PixelFormat format : {PixelFormatBGRA32F, PixelFormatARGB32F}) {
        EffectRenderer r(kPictureAdjust, Path::CPU);
        r.SetParams(Values({0.9f, 0.6f, 1.0f, 0.3f}));
        TestFrame src(kWidth, kHeight, format), dst(kWidth, kHeight, format);
        // Eleven levels from -1.0 to 2.0 in steps of 0.3, in alpha as well as in the colours.
        src.Fill([](int x, int y, int c) { return (x * 7 + y * 3 + c) % 11 * 0.3 - 1.0; });
        ASSERT_TRUE(r.Render(src, dst));
        const int alpha = Positions(format)[3];
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                for (int c = 0; c < 4; ++c) {
                    if (c == alpha) {
                        // Exact equality, because alpha is to be copied and not computed.
                        EXPECT_EQ(dst.Get(x, y, c), src.Get(x, y, c));
                    } else {
                        EXPECT_GE(dst.Get(x, y, c), 0.0);
                        EXPECT_LE(dst.Get(x, y, c), 1.0);
                    }
                }
    }
}

// The same picture on the CPU and the GPU, in float: within rounding.
TEST(PictureAdjust, PathsAgree)
{
    EffectRenderer cpu(kPictureAdjust, Path::CPU), gpu(kPictureAdjust, Path::GPU);
    for (unsigned preset = 0; preset < PresetCount(cpu.effect()); ++preset) {
        SCOPED_TRACE("preset " + std::to_string(preset));
        cpu.SetPreset(preset);
        gpu.SetPreset(preset);
        TestFrame src(kWidth, kHeight, PixelFormatARGB32F), a(kWidth, kHeight, PixelFormatARGB32F),
            b(kWidth, kHeight, PixelFormatARGB32F);
        FillRGBA(src, Picture);
        ASSERT_TRUE(cpu.Render(src, a));
        ASSERT_TRUE(gpu.Render(src, b));
        // One byte step, looser than the tolerance either path has against the formula in float
        // frames.
        EXPECT_TRUE(rbtest::FramesNear(a, b, rbtest::Whole(a), 1.0 / 255.0));
    }
}

// ---------------------------------------------------------------------------
// Tables

TEST(PictureAdjust, Tables)
{
    Ref<IEffectLibrary> library = Library();
    Ref<IVideoEffect> effect(library->CreateEffect(kPictureAdjust));
    ASSERT_TRUE(effect);
    EXPECT_STREQ(effect->GetName(), "Picture Adjust");
    EXPECT_EQ(effect->GetCaps(), 0x3C1u);
    // The defaults equal preset 1, "Black N White", and not preset 0.
    ExpectParams(effect.get(), {
                                   {"Contrast", Float(0.64f), -100, 100, 1, {}, 0, 0, 48, 30},
                                   {"Brightness", Float(0.4951f), -100, 100, 1, {}, 66, 0, 48, 30},
                                   {"Saturation", Float(0.0f), -100, 100, 1, {}, 0, 90, 48, 30},
                                   {"Hue", Float(0.5751f), -100, 100, 1, {}, 66, 90, 48, 30},
                               });
    // The position is the preset number: SetPreset(0) above relies on "Reset to None" being first,
    // and names below runs in parallel.
    const AdjustParams presets[] = {
        {0.5001f, 0.5001f, 0.5001f, 0.5001f}, {0.64f, 0.4951f, 0.0f, 0.5751f},    {0.275f, 0.6f, 0.5f, 0.5001f},
        {0.775f, 0.4951f, 0.34f, 0.6901f},    {0.775f, 0.4701f, 0.5001f, 0.5001f}, {0.745f, 0.4151f, 0.3301f, 0.5001f},
        {0.87f, 0.265f, 0.2f, 0.5701f},       {0.735f, 0.39f, 1.0f, 0.5001f},      {0.64f, 0.48f, 1.0f, 0.0f},
        {0.5001f, 0.5001f, 0.8301f, 0.5001f},
    };
    char const* const names[] = {"Reset to None", "Black N White", "Dull",    "Green",       "High Contrast",
                                 "Moody",         "Night",         "Pastels", "Psychedelic", "Saturated"};
    std::vector<PresetRow> rows;
    for (unsigned p = 0; p < 10; ++p)
        rows.push_back({names[p], Values(presets[p])});
    ExpectPresets(effect.get(), rows);
    ExpectToolTips(effect.get(), {"Sets image contrast", "Sets overall light level of the image",
                                  "Adjusts color strength", "Shifts colors for subtle changes"});
}

}  // namespace
