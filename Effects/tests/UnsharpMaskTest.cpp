// Line Booster through the engine bundle: its tables, and renders on the CPU
// (four layouts) and on Mesa against a scalar reference of the unsharp mask
// written here from the formula, with the tent blur as the CPU blur defines
// it (edges, even lengths, 8-bit truncation).
#include "Effects/tests/EffectTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace effecttest;

namespace {

constexpr unsigned kLineBooster = 2;
enum : unsigned { kDefinition = 0, kStrength = 1 };

// The value of 1.0 in the format's samples, and where alpha lies.
double Unit(int format) { return IsFloat(format) ? 1.0 : 255.0; }
int AlphaChannel(int format) { return Positions(format)[3]; }

// ---------------------------------------------------------------------------
// The formula

// r from the Definition and the work height: even, at least 2.
int BlurSize(float definition, int height)
{
    const float d = definition + 0.01f;
    int r = static_cast<int>((static_cast<double>(d) * 0.5 + 0.1) * height * 0.3);
    r += r & 1;
    return r <= 1 ? 2 : r;
}

// One channel as doubles, row-major.
struct Plane {
    int w, h;
    std::vector<double> v;
    double at(int x, int y) const { return v[static_cast<std::size_t>(y) * w + x]; }
};

// The separable tent: n taps weighted 1, 2, ..., 2, 1 at offsets
// k - (n - 1) / 2; the two outermost rows and columns count as the pixels two
// inside (frames under 5 pixels: their own edge), beyond which the nearest
// repeats; vertical pass first, each pass truncated for 8-bit frames.
Plane TentBlur(Plane const& s, int nx, int ny, bool integer)
{
    const int inset = (s.w < 5 || s.h < 5) ? 0 : 2;
    auto cx = [&](int x) { return std::min(std::max(x, inset), s.w - 1 - inset); };
    auto cy = [&](int y) { return std::min(std::max(y, inset), s.h - 1 - inset); };
    auto pass = [&](Plane const& in, int n, bool vertical) {
        Plane out{in.w, in.h, std::vector<double>(in.v.size())};
        double total = 0;
        for (int k = 0; k < n; ++k)
            total += std::min(k + 1, n - k);
        for (int y = 0; y < in.h; ++y)
            for (int x = 0; x < in.w; ++x) {
                double sum = 0;
                for (int k = 0; k < n; ++k) {
                    const int o = k - (n - 1) / 2;
                    sum += std::min(k + 1, n - k) * (vertical ? in.at(cx(x), cy(y + o)) : in.at(cx(x + o), cy(y)));
                }
                out.v[static_cast<std::size_t>(y) * in.w + x] = integer ? std::floor(sum / total) : sum / total;
            }
        return out;
    };
    return pass(pass(s, ny, true), nx, false);
}

struct Setting {
    float definition;
    float strength;
    uint32_t flags;
    int16_t field;
};

// The expected frame in the format's units: colour channels unsharp-masked,
// alpha the source's.
std::vector<double> Reference(TestFrame const& src, Setting const& p, bool integer)
{
    const int w = src.width(), h = src.height();
    const float s = 2.0f * p.strength;
    const int r = BlurSize(p.definition, h);
    const bool doubled = (p.flags & 0x20) != 0 && p.field <= 2;
    const auto pos = Positions(src.format());
    std::vector<double> out(static_cast<std::size_t>(w) * h * 4);
    auto index = [&](int x, int y, int c) { return (static_cast<std::size_t>(y) * w + x) * 4 + c; };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out[index(x, y, pos[3])] = src.Get(x, y, pos[3]);
    for (int ch = 0; ch < 3; ++ch) {
        const int c = pos[ch];
        Plane plane{w, h, {}};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                plane.v.push_back(src.Get(x, y, c));
        const Plane blur = TentBlur(plane, (doubled ? 2 : 1) * r, r, integer);
        const int k = static_cast<int>(s * 10000.0f);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double a = plane.at(x, y), b = blur.at(x, y);
                double v;
                if (integer) {
                    const int i = static_cast<int>(a), j = static_cast<int>(b);
                    v = std::min(255, std::max(0, i + k * i / 10000 - k * j / 10000));
                } else {
                    v = std::min(Unit(src.format()), std::max(0.0, (s + 1.0) * a - s * b));
                }
                out[index(x, y, c)] = v;
            }
    }
    return out;
}

::testing::AssertionResult MatchesReference(TestFrame const& dst, std::vector<double> const& expected, double tol)
{
    return rbtest::FrameMatches(dst, rbtest::Whole(dst), [&](int x, int y, int c) {
        return expected[(static_cast<std::size_t>(y) * dst.width() + x) * 4 + c];
    }, tol);
}

// A picture with structure at every scale: a gradient, a bright square and
// pseudo-random texture; alpha varies too.
void FillPicture(TestFrame& f, unsigned seed)
{
    const double unit = Unit(f.format());
    std::uint32_t state = seed * 2654435761u + 1u;
    f.Fill([&](int x, int y, int) {
        state = state * 1664525u + 1013904223u;
        const int noise = static_cast<int>((state >> 16) % 64);
        const int square = (x >= f.width() / 3 && x < 2 * f.width() / 3 && y >= f.height() / 3) ? 120 : 0;
        return std::min(255, (x * 11 + y * 7) % 90 + square + noise) * (IsFloat(f.format()) ? 1.0 / 255.0 : 1.0)
               * (unit > 1 ? 1.0 : 1.0);
    });
}

// Tolerances in the format's units. The CPU's 8-bit path is the integer
// formula itself; the float path differs from the double reference by float
// rounding. The GPU computes in float against a float reference: an 8-bit
// target keeps its two blur passes in bytes, rounded (measured: within 2
// levels).
double Tolerance(Path path, int format)
{
    if (path == Path::CPU)
        return IsFloat(format) ? 2e-5 : 0.0;
    return IsFloat(format) ? 1e-5 : 2.5;
}

class LineBoosterRender : public ::testing::TestWithParam<Case> {};

TEST_P(LineBoosterRender, MatchesTheFormula)
{
    const Case c = GetParam();
    EffectRenderer renderer(kLineBooster, c.path);
    ASSERT_TRUE(renderer);

    std::vector<Setting> settings;
    for (unsigned p = 0; p < 6; ++p) {
        EffectParam d{}, s{};
        ASSERT_TRUE(renderer.effect()->EnumPresetData(p, kDefinition, &d));
        ASSERT_TRUE(renderer.effect()->EnumPresetData(p, kStrength, &s));
        settings.push_back({d.fValue, s.fValue, 0x0F, 3});
    }
    // Field rendering doubles the horizontal size for one field only.
    for (int16_t field : {1, 2, 3})
        settings.push_back({0.3f, 0.8f, 0x2F, field});
    settings.push_back({0.3f, 0.8f, 0x0F, 1});
    settings.push_back({1.0f, 0.25f, 0x0F, 3});

    // Sizes: a common frame, a taller one whose blur reaches past both
    // edges, one of 3 lines (under 5 in one direction, so no edge is moved
    // inwards in either), and a single row (blur size 2). Every GL render
    // builds its programs afresh, so the GPU takes a sample of the settings.
    const int sizes[][2] = {{13, 9}, {7, 40}, {13, 3}, {6, 1}};
    for (std::size_t z = 0; z < 4; ++z)
        for (std::size_t i = c.path == Path::CPU ? 0 : z % 3; i < settings.size(); i += c.path == Path::CPU ? 1 : 3) {
            auto const& size = sizes[z];
            Setting const& p = settings[i];
            SCOPED_TRACE(std::to_string(size[0]) + "x" + std::to_string(size[1]) + " setting " + std::to_string(i));
            TestFrame src(size[0], size[1], c.format), dst(size[0], size[1], c.format);
            FillPicture(src, static_cast<unsigned>(i + 1));
            dst.Fill([](int, int, int) { return 0.0; });
            renderer.SetParams({Float(p.definition), Float(p.strength)});
            ASSERT_TRUE(renderer.Render(src, dst, FrameInfo(p.flags, 1.0, p.field)));
            const bool integer = c.path == Path::CPU && !IsFloat(c.format);
            EXPECT_TRUE(MatchesReference(dst, Reference(src, p, integer), Tolerance(c.path, c.format)));
            EXPECT_TRUE(dst.SentinelsIntact());
            EXPECT_TRUE(src.SentinelsIntact());
        }
}

// Strength 0 (and so "Reset to None") copies the source exactly, alpha
// included; a flat frame stays flat at any setting. (The GPU's float
// texture reads land a few units of 1e-7 off.)
TEST_P(LineBoosterRender, IdentitiesAreExact)
{
    const Case c = GetParam();
    EffectRenderer renderer(kLineBooster, c.path);
    const double exact = c.path == Path::GPU && IsFloat(c.format) ? 1e-5 : 0.0;
    for (float definition : {0.0f, 0.5f, 1.0f}) {
        TestFrame src(11, 8, c.format), dst(11, 8, c.format);
        FillPicture(src, 3);
        renderer.SetParams({Float(definition), Float(0.0f)});
        ASSERT_TRUE(renderer.Render(src, dst));
        EXPECT_TRUE(rbtest::FramesNear(dst, src, rbtest::Whole(src), exact)) << "definition " << definition;
    }
    renderer.SetPreset(2);  // "Reset to None"
    TestFrame src(11, 8, c.format), dst(11, 8, c.format);
    FillPicture(src, 4);
    ASSERT_TRUE(renderer.Render(src, dst));
    EXPECT_TRUE(rbtest::FramesNear(dst, src, rbtest::Whole(src), exact));

    for (unsigned preset = 0; preset < 6; ++preset) {
        TestFrame flat(9, 7, c.format), out(9, 7, c.format);
        const double unit = Unit(c.format);
        flat.Fill([&](int, int, int ch) { return (ch == AlphaChannel(c.format) ? 200 : 77 + 40 * ch) / 255.0 * unit; });
        renderer.SetPreset(preset);
        ASSERT_TRUE(renderer.Render(flat, out));
        EXPECT_TRUE(rbtest::FramesNear(out, flat, rbtest::Whole(flat), IsFloat(c.format) ? 1e-5 : 0.0))
            << "preset " << preset;
    }
}

// A dark-to-light step at full Strength overshoots past both limits: the
// result stops at exactly 0 and 1 (255); flat parts keep their value.
TEST_P(LineBoosterRender, StepEdgeOvershootsToTheLimits)
{
    const Case c = GetParam();
    EffectRenderer renderer(kLineBooster, c.path);
    renderer.SetParams({Float(0.5f), Float(1.0f)});  // r = 4 on 40 lines
    TestFrame src(24, 40, c.format), dst(24, 40, c.format);
    const double unit = Unit(c.format);
    src.Fill([&](int x, int, int ch) { return ch == AlphaChannel(c.format) ? unit : (x < 12 ? 0.15 : 0.85) * unit; });
    ASSERT_TRUE(renderer.Render(src, dst));
    const double flat = IsFloat(c.format) ? 1e-6 : 0.0;
    for (int ch : {0, 1, 2}) {
        const int at = Positions(c.format)[ch];
        EXPECT_EQ(dst.Get(11, 20, at), 0.0);
        EXPECT_EQ(dst.Get(12, 20, at), unit);
        EXPECT_NEAR(dst.Get(0, 20, at), src.Get(0, 20, at), flat);
        EXPECT_NEAR(dst.Get(23, 20, at), src.Get(23, 20, at), flat);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, LineBoosterRender, AllCases(), CaseName);

// The blur sizes the reference uses, against sizes measured on the design.
// Without an allocator of the host's own the blur is combined row by row;
// with one the temporary frame is the host's and the frames are combined
// whole. Both give the same bytes for every preset, layout and size, float
// samples beyond [0, 1] too, and so does a render in place.
TEST(LineBooster, RowByRowGivesTheFrameByFrameBytes)
{
    EffectRenderer rows(kLineBooster, Path::CPU), frames(kLineBooster, Path::CPU);
    TestAllocator allocator;
    frames.host().SetAllocator(&allocator);
    for (PixelFormat format : {PixelFormatBGRA8, PixelFormatARGB8, PixelFormatBGRA32F, PixelFormatARGB32F})
        for (auto size : {std::make_pair(83, 61), std::make_pair(7, 5), std::make_pair(203, 37)})
            for (unsigned preset = 0; preset < PresetCount(rows.effect()); ++preset) {
                SCOPED_TRACE(testing::Message() << "format " << format << " " << size.first << "x" << size.second
                                                << " preset " << preset);
                rows.SetPreset(preset);
                frames.SetPreset(preset);
                TestFrame src(size.first, size.second, format), a(size.first, size.second, format),
                    b(size.first, size.second, format), inPlace(size.first, size.second, format);
                for (TestFrame* f : {&src, &inPlace})
                    f->Fill([&](int x, int y, int c) {
                        const double v = ((x * 37 + y * 11 + c * 29) % 251) / 250.0;
                        return f->isFloat() ? v * 1.4 - 0.2 : std::floor(v * 255.0);
                    });
                ASSERT_TRUE(rows.Render(src, a));
                ASSERT_TRUE(frames.Render(src, b));
                FrameParams p = inPlace.params();
                RenderInfo info = FrameInfo();
                ASSERT_TRUE(rows.effect()->Render(&rows.host(), &p, nullptr, &p, &info));
                EXPECT_TRUE(rbtest::FramesNear(a, b, rbtest::Whole(a)));
                EXPECT_TRUE(rbtest::FramesNear(a, inPlace, rbtest::Whole(a)));
                EXPECT_EQ(allocator.Live(), 0);
            }
}

TEST(LineBooster, BlurSizes)
{
    const struct {
        int height;
        float definition;
        int r;
    } rows[] = {{1, 0.5f, 2}, {1080, 0.0f, 34}, {1080, 0.5f, 116}, {1080, 1.0f, 196}, {2160, 1.0f, 392}, {5, 0.0f, 2}};
    for (auto const& row : rows)
        EXPECT_EQ(BlurSize(row.definition, row.height), row.r) << row.height << " " << row.definition;
}

// The GPU reads only the image region of textures larger than their image,
// and agrees with the CPU on a frame whose blur reaches the edges.
TEST(LineBooster, GPUReadsOnlyTheImageRegion)
{
    gltest::Depot().SetTexturePadding(5, 3, 2, 1);
    for (PixelFormat format : {PixelFormatBGRA8, PixelFormatARGB8, PixelFormatBGRA32F, PixelFormatARGB32F}) {
        SCOPED_TRACE("format " + std::to_string(format));
        EffectRenderer gpu(kLineBooster, Path::GPU);
        gpu.SetParams({Float(0.7f), Float(0.6f)});
        TestFrame src(17, 10, format), dst(17, 10, format);
        FillPicture(src, 9);
        ASSERT_TRUE(gpu.Render(src, dst));
        const Setting p{0.7f, 0.6f, 0x0F, 3};
        EXPECT_TRUE(MatchesReference(dst, Reference(src, p, false), Tolerance(Path::GPU, format)));
    }
    gltest::Depot().ResetControls();
}

// ---------------------------------------------------------------------------
// Tables

TEST(LineBooster, ParametersPresetsAndToolTips)
{
    Ref<IEffectLibrary> library = Library();
    Ref<IVideoEffect> effect(library->CreateEffect(kLineBooster));
    ASSERT_TRUE(effect);
    EXPECT_STREQ(effect->GetName(), "Line Booster");
    EXPECT_EQ(effect->GetCaps(), 0x3C1u);
    ExpectParams(effect.get(), {{"Definition", Float(0.5f), 0, 100, 1, {}, 0, 0, 198, 30},
                                {"Strength", Float(0.5f), 0, 100, 1, {}, 66, 0, 198, 30}});
    ExpectPresets(effect.get(), {{"Contrast", {Float(0.1f), Float(1.0f)}},
                                 {"Intense", {Float(0.885f), Float(1.0f)}},
                                 {"Reset to None", {Float(0.0f), Float(0.0f)}},
                                 {"Sharpen", {Float(0.085f), Float(0.455f)}},
                                 {"Stark", {Float(0.17f), Float(1.0f)}},
                                 {"Strong", {Float(0.755f), Float(0.465f)}}});
    ExpectToolTips(effect.get(), {"Sets the boldness of the enhanced lines", "Sets intensity of image"});
}

}  // namespace
