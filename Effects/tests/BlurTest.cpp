// Gentle Haze through the engine bundle: its tables, and every preset with
// pixel aspects and one-field renders on the CPU (four layouts) and on Mesa,
// each path against a scalar tent blur and mix written here with that path's
// own blur sizes (the GPU's follow the texture's height and grow four times
// for one field, the CPU's the image's height and two times).
#include "Effects/tests/EffectTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace effecttest;

namespace {

constexpr unsigned kGentleHaze = 6;

// ---------------------------------------------------------------------------
// The formula

// How a path stores a pass's result: CPU bytes truncate, GPU bytes round to
// the nearest, floats stay.
enum class Store { Float, Truncate, Nearest };

using Plane = std::vector<std::vector<double>>;  // [y][x]

double Stored(double v, Store store)
{
    switch (store) {
    case Store::Truncate:
        return std::floor(v);
    case Store::Nearest:
        return std::min(255.0, std::floor(v + 0.5));
    default:
        return v;
    }
}

// The tap count of a blur size: truncated, at most 1000, none below 1.
int Taps(double size) { return size >= 1.0 ? static_cast<int>(std::min(size, 1000.0)) : 0; }

// One tent pass of n taps (weights 1, 2, ..., 2, 1; an even n centred half a
// pixel on) along x or y. The two outermost pixels on each side read as the
// pixel two inside (frames below 5 pixels: the edge) and so does everything
// beyond; the first pass also holds its own position to that range.
Plane TentPass(Plane const& in, int n, bool horizontal, bool holdCentre, Store store)
{
    const int h = static_cast<int>(in.size()), w = static_cast<int>(in[0].size());
    const int size = horizontal ? w : h;
    const int lo = size >= 5 ? 2 : 0, hi = size - 1 - lo;
    Plane out = in;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int centre = horizontal ? x : y;
            if (holdCentre)
                centre = std::clamp(centre, lo, hi);
            double sum = 0.0, total = 0.0;
            for (int i = 0; i < n; ++i) {
                const double weight = std::min(i + 1, n - i);
                const int at = std::clamp(centre - (n - 1) / 2 + i, lo, hi);
                sum += weight * (horizontal ? in[y][at] : in[at][x]);
                total += weight;
            }
            out[y][x] = Stored(sum / total, store);
        }
    return out;
}

struct HazeSetting {
    float blur, mix;
    RenderInfo info;
};

// The blur sizes of a render: v from the height the path reads (image or
// texture), h from the aspect, times fieldFactor for one field.
struct Sizes {
    int vertical, horizontal;
};

Sizes CPUSizes(HazeSetting const& s, int height)
{
    const float aspect = (s.info.dwFlags & 0x40) ? static_cast<float>(s.info.dPixelAspect) : 1.0f;
    const float v = static_cast<float>(height) * s.blur * 0.3f;
    const float h = aspect * v * (s.info.nField != 3 ? 2.0f : 1.0f);
    return {Taps(v), Taps(h)};
}

Sizes GPUSizes(HazeSetting const& s, int textureHeight)
{
    const float aspect = (s.info.dwFlags & 0x40) ? static_cast<float>(s.info.dPixelAspect) : 1.0f;
    const float v = static_cast<float>(textureHeight) * s.blur * 0.3f;
    const float h = v * aspect * (s.info.nField != 3 ? 4.0f : 1.0f);
    return {Taps(v), Taps(h)};
}

// The expected frame, channel by channel in memory order: blur (both passes,
// or none when either size is below 1), then (1 - Mix) picture + Mix blur,
// alpha the source's.
std::vector<Plane> Expected(TestFrame const& src, Sizes sizes, float mix, Case const& c)
{
    const bool bytes = !IsFloat(c.format);
    const Store store = !bytes ? Store::Float : c.path == Path::CPU ? Store::Truncate : Store::Nearest;
    const int alpha = Positions(c.format)[3];
    std::vector<Plane> out;
    for (int ch = 0; ch < 4; ++ch) {
        Plane picture(src.height(), std::vector<double>(src.width()));
        for (int y = 0; y < src.height(); ++y)
            for (int x = 0; x < src.width(); ++x)
                picture[y][x] = src.Get(x, y, ch);
        if (ch == alpha) {
            out.push_back(picture);
            continue;
        }
        Plane blurred = picture;
        if (sizes.vertical > 0 && sizes.horizontal > 0)
            blurred = TentPass(TentPass(picture, sizes.vertical, false, true, store), sizes.horizontal, true, false,
                               store);
        Plane mixed = picture;
        for (int y = 0; y < src.height(); ++y)
            for (int x = 0; x < src.width(); ++x) {
                const double a = picture[y][x], b = blurred[y][x];
                if (bytes && c.path == Path::CPU) {
                    // Byte weights rounded half up; the sum truncated.
                    const int w0 = static_cast<int>((1.0f - mix) * 255.0f + 0.5f), w1 = static_cast<int>(mix * 255.0f + 0.5f);
                    mixed[y][x] = std::min(255, (static_cast<int>(a) * w0 + static_cast<int>(b) * w1) / 255);
                } else {
                    mixed[y][x] = Stored((1.0 - mix) * a + mix * b, store);
                }
            }
        out.push_back(mixed);
    }
    return out;
}

// A picture with a vertical edge, a horizontal band and a ramp, so that both
// passes and every border pixel have work; alpha varies on its own.
std::array<int, 4> Picture(int x, int y)
{
    const int edge = x < 6 ? 20 : 230;
    const int band = (y >= 4 && y < 7) ? 200 : 40;
    return {edge, band, (x * 17 + y * 29) % 256, (x * 41 + y * 13 + 9) % 256};
}

constexpr int kWidth = 13;
constexpr int kHeight = 21;

// Tolerances in the frame's units: the CPU's bytes are the integer formula;
// floats differ by rounding; the GPU's bytes may round a tie the other way
// in each of its three passes.
double Tolerance(Case const& c)
{
    if (IsFloat(c.format))
        return 2e-5;
    return c.path == Path::CPU ? 0.0 : 1.0;
}

std::vector<HazeSetting> Settings(IVideoEffect* effect)
{
    std::vector<HazeSetting> settings;
    for (unsigned p = 0; p < PresetCount(effect); ++p) {
        const std::vector<EffectParam> v = PresetValues(effect, p);
        settings.push_back({v[0].fValue, v[1].fValue, FrameInfo()});
    }
    // Pixel aspects above and below 1, an aspect without its flag, both
    // one-field codes (with and without the field flag, which Gentle Haze
    // does not read) and a blur whose vertical size falls below 1.
    settings.push_back({0.755f, 1.0f, FrameInfo(0x4F, 2.0)});
    settings.push_back({1.0f, 0.5f, FrameInfo(0x4F, 0.5)});
    settings.push_back({0.5f, 1.0f, FrameInfo(0x0F, 3.0)});
    settings.push_back({0.5f, 0.8f, FrameInfo(0x2F, 1.0, 1)});
    settings.push_back({0.3f, 1.0f, FrameInfo(0x0F, 1.0, 2)});
    settings.push_back({0.1f, 1.0f, FrameInfo(0x4F, 4.0)});
    return settings;
}

class GentleHazeRender : public ::testing::TestWithParam<Case> {};

TEST_P(GentleHazeRender, MatchesTheFormula)
{
    const Case c = GetParam();
    EffectRenderer renderer(kGentleHaze, c.path);
    ASSERT_TRUE(renderer);
    const std::vector<HazeSetting> settings = Settings(renderer.effect());
    ASSERT_EQ(settings.size(), 5u + 6u);
    for (std::size_t i = 0; i < settings.size(); ++i) {
        SCOPED_TRACE("setting " + std::to_string(i));
        HazeSetting const& s = settings[i];
        TestFrame src(kWidth, kHeight, c.format), dst(kWidth, kHeight, c.format);
        FillRGBA(src, Picture);
        renderer.SetParams({Float(s.blur), Float(s.mix)});
        ASSERT_TRUE(renderer.Render(src, dst, s.info));
        const Sizes sizes = c.path == Path::CPU ? CPUSizes(s, kHeight) : GPUSizes(s, renderer.LastSource().nTextureHeight);
        const std::vector<Plane> expected = Expected(src, sizes, s.mix, c);
        EXPECT_TRUE(rbtest::FrameMatches(dst, rbtest::Whole(dst),
                                         [&](int x, int y, int ch) { return expected[ch][y][x]; }, Tolerance(c)))
            << "sizes " << sizes.vertical << " x " << sizes.horizontal;
        EXPECT_TRUE(dst.SentinelsIntact());
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, GentleHazeRender, AllCases(), CaseName);

// The GPU's sizes follow the source texture's height: with textures larger
// than their images the blur grows with them.
TEST(GentleHaze, GPUSizesFollowTheTextureHeight)
{
    gltest::GLDepot const& depot = gltest::Depot();
    depot.SetTexturePadding(3, 19, 1, 2);
    EffectRenderer renderer(kGentleHaze, Path::GPU);
    const HazeSetting s{0.5f, 1.0f, FrameInfo()};
    renderer.SetParams({Float(s.blur), Float(s.mix)});
    TestFrame src(kWidth, kHeight, PixelFormatBGRA32F), dst(kWidth, kHeight, PixelFormatBGRA32F);
    FillRGBA(src, Picture);
    const bool rendered = renderer.Render(src, dst, s.info);
    depot.ResetControls();
    ASSERT_TRUE(rendered);
    ASSERT_EQ(renderer.LastSource().nTextureHeight, kHeight + 19);
    const Sizes sizes = GPUSizes(s, kHeight + 19);
    EXPECT_GT(sizes.vertical, CPUSizes(s, kHeight).vertical);
    const std::vector<Plane> expected = Expected(src, sizes, s.mix, Case{Path::GPU, PixelFormatBGRA32F});
    EXPECT_TRUE(rbtest::FrameMatches(dst, rbtest::Whole(dst), [&](int x, int y, int ch) { return expected[ch][y][x]; },
                                     2e-5));
}

// Where the two paths take the same sizes (whole frames, textures the size
// of their images) they give the same picture: floats up to rounding, bytes
// within 3 (the CPU truncates after each of its three steps, the GPU rounds).
TEST(GentleHaze, PathsAgree)
{
    EffectRenderer cpu(kGentleHaze, Path::CPU), gpu(kGentleHaze, Path::GPU);
    for (PixelFormat format : {PixelFormatBGRA8, PixelFormatARGB32F}) {
        for (unsigned preset = 0; preset < PresetCount(cpu.effect()); ++preset) {
            SCOPED_TRACE("preset " + std::to_string(preset));
            cpu.SetPreset(preset);
            gpu.SetPreset(preset);
            TestFrame src(kWidth, kHeight, format), a(kWidth, kHeight, format), b(kWidth, kHeight, format);
            src.FillRandom(preset + 3);
            ASSERT_TRUE(cpu.Render(src, a, FrameInfo(0x4F, 1.5)));
            ASSERT_TRUE(gpu.Render(src, b, FrameInfo(0x4F, 1.5)));
            EXPECT_TRUE(rbtest::FramesNear(a, b, rbtest::Whole(a), IsFloat(format) ? 2e-5 : 3.0));
        }
    }
}

// "Reset to None" gives back the source exactly, whatever it holds.
TEST(GentleHaze, ResetToNoneIsACopy)
{
    EffectRenderer cpu(kGentleHaze, Path::CPU);
    cpu.SetPreset(3);
    for (PixelFormat format : {PixelFormatBGRA8, PixelFormatARGB8, PixelFormatBGRA32F, PixelFormatARGB32F}) {
        TestFrame src(7, 5, format), dst(7, 5, format);
        src.FillRandom(format + 1);
        ASSERT_TRUE(cpu.Render(src, dst));
        EXPECT_TRUE(rbtest::FramesNear(dst, src, rbtest::Whole(dst))) << format;
    }
}

// In place the blur needs a scratch frame: without it the render fails and
// the frame keeps the picture, nothing left allocated; with it the same
// render blurs.
TEST(GentleHaze, InPlaceWithoutAScratchFrameKeepsThePicture)
{
    for (PixelFormat format : {PixelFormatBGRA8, PixelFormatARGB32F}) {
        SCOPED_TRACE("format " + std::to_string(format));
        EffectRenderer cpu(kGentleHaze, Path::CPU);
        TestAllocator allocator;
        allocator.FailFrom(1);
        cpu.host().SetAllocator(&allocator);
        TestFrame frame(kWidth, kHeight, format);
        FillRGBA(frame, Picture);
        const auto before = frame.Snapshot();
        FrameParams p = frame.params();
        RenderInfo info = FrameInfo();
        EXPECT_FALSE(cpu.effect()->Render(&cpu.host(), &p, nullptr, &p, &info));
        EXPECT_EQ(frame.Snapshot(), before);
        EXPECT_GE(allocator.Allocations(), 1);
        EXPECT_EQ(allocator.Live(), 0);
        EXPECT_TRUE(frame.SentinelsIntact());

        allocator.FailFrom(0);
        EXPECT_TRUE(cpu.effect()->Render(&cpu.host(), &p, nullptr, &p, &info));
        EXPECT_NE(frame.Snapshot(), before);
        EXPECT_EQ(allocator.Live(), 0);
    }
}

// ---------------------------------------------------------------------------
// Tables

TEST(GentleHaze, Tables)
{
    Ref<IEffectLibrary> library = Library();
    Ref<IVideoEffect> effect(library->CreateEffect(kGentleHaze));
    ASSERT_TRUE(effect);
    EXPECT_STREQ(effect->GetName(), "Gentle Haze");
    EXPECT_EQ(effect->GetCaps(), 0x3C1u);
    ExpectParams(effect.get(), {
                                   {"Blur", Float(0.755f), 0, 100, 1, {}, 0, 0, 198, 30},
                                   {"Mix", Float(1.0f), 0, 100, 1, {}, 66, 0, 198, 30},
                               });
    ExpectPresets(effect.get(), {
                                    {"Blurred Vision", {Float(0.755f), Float(1.0f)}},
                                    {"Dream", {Float(0.5f), Float(0.645f)}},
                                    {"Fog", {Float(1.0f), Float(0.82f)}},
                                    {"Reset to None", {Float(0.0f), Float(0.0f)}},
                                    {"Soften", {Float(0.44f), Float(0.335f)}},
                                });
    ExpectToolTips(effect.get(), {"Controls width of blur", "Sets blend of blurred image and original"});
}

}  // namespace
