// Skin Smooth through the engine bundle: its tables; every preset, field
// renders and the four layouts on the CPU and on Mesa, each path against a
// scalar bilateral filter written here with that path's own window (the
// CPU's grows with the height and the field, the GPU's texture processor
// scales a smaller one, so the two paths are not compared with each other);
// smoothing and edges measured; the source's alpha kept.
#include "Effects/tests/EffectTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace effecttest;

namespace {

constexpr unsigned kSkinSmooth = 8;

// Both sigmas: 0.7 Smoothing.
double Strength(float smoothing) { return 0.7f * smoothing; }

struct Window {
    int width, height;
};

// One field: the field flag with field 1 or 2.
bool IsField(RenderInfo const& info) { return (info.dwFlags & 0x20) != 0 && info.nField <= 2; }

// ---------------------------------------------------------------------------
// The CPU formula: each colour plane of an 8-bit copy filtered with weights
// exp(-d^2 / (2 P)) exp(-D^2 / (2 V)), P = V = (40 s + 0.05)^2, over a window
// scaled from 7 x 7 by the height (a field counts twice), edges repeated,
// the mean rounded to a byte; floats go through bytes both ways.

Window CPUWindow(int height, bool field)
{
    const float base = static_cast<float>(height) / 240.0f * (field ? 2.0f : 1.0f);
    const double e = base >= 1.0f ? 0.9 : 0.3;
    int k = static_cast<int>(7.0f * static_cast<float>(std::pow(static_cast<double>(base), e)));
    k += k % 2 == 0 ? 1 : 0;
    int h = field ? k / 2 : k;
    h += h % 2 == 0 ? 1 : 0;
    return {k, h};
}

// A frame's samples as bytes in R, G, B, A order per pixel (floats rounded
// as the conversion to 8 bits does).
using Bytes = std::vector<std::array<int, 4>>;

Bytes AsBytes(TestFrame const& f)
{
    const auto pos = Positions(f.format());
    Bytes out;
    for (int y = 0; y < f.height(); ++y)
        for (int x = 0; x < f.width(); ++x) {
            std::array<int, 4> px{};
            for (int i = 0; i < 4; ++i) {
                const double v = f.Get(x, y, pos[i]);
                px[i] = IsFloat(f.format()) ? static_cast<int>(std::min(1.0f, std::max(0.0f, static_cast<float>(v))) * 255.0f + 0.5f)
                                            : static_cast<int>(v);
            }
            out.push_back(px);
        }
    return out;
}

// The expected R, G, B of every pixel in 0..255 (unrounded means).
std::vector<std::array<double, 3>> CPUReference(TestFrame const& src, double strength, Window w)
{
    const Bytes in = AsBytes(src);
    const int width = src.width(), height = src.height();
    const double s = static_cast<float>(40.0f * static_cast<float>(strength) + 0.05f);
    const double twoSq = 2.0 * static_cast<float>(s * s);
    std::vector<std::array<double, 3>> out(in.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                const int centre = in[static_cast<std::size_t>(y) * width + x][c];
                double num = 0.0, den = 0.0;
                for (int dy = -(w.height / 2); dy <= w.height / 2; ++dy)
                    for (int dx = -(w.width / 2); dx <= w.width / 2; ++dx) {
                        const int tx = std::clamp(x + dx, 0, width - 1), ty = std::clamp(y + dy, 0, height - 1);
                        const int v = in[static_cast<std::size_t>(ty) * width + tx][c];
                        const double weight = std::exp(-(dx * dx + dy * dy) / twoSq) * std::exp(-(v - centre) * (v - centre) / twoSq);
                        num += weight * v;
                        den += weight;
                    }
                out[static_cast<std::size_t>(y) * width + x][c] = num / den;
            }
    return out;
}

// The CPU result in the frame's units: the byte mean rounded to the nearest
// (within 1e-3 of a tie either way: the filter's weights are single
// precision), scaled back for floats; alpha the source's.
::testing::AssertionResult MatchesCPU(TestFrame const& src, TestFrame const& dst, double strength, Window w)
{
    const auto ref = CPUReference(src, strength, w);
    const auto pos = Positions(src.format());
    const double unit = IsFloat(src.format()) ? 1.0 / 255.0 : 1.0;
    return rbtest::FrameMatches(
        dst, rbtest::Whole(dst),
        [&](int x, int y, int c) {
            const int channel = static_cast<int>(std::find(pos.begin(), pos.end(), c) - pos.begin());
            if (channel == 3)
                return src.Get(x, y, c);
            return ref[static_cast<std::size_t>(y) * src.width() + x][channel] * unit;
        },
        unit * (0.5 + 1e-3));
}

// ---------------------------------------------------------------------------
// The GPU formula: the texture processor's one-pass filter with weights
// exp(-0.5 d^2 / p^2) exp(-0.5 (255 c)^2 / v^2), c the R, G, B distance in
// 0..1 units, p = v = 40 s + 0.05, over its window scaled from 7 x 7 (7 x 5
// for one field); alpha kept; below a 3 x 3 window or at strength 0 a copy.

// The source, the processor's textures and the final copy are sampled with
// linear filtering at texel centres, which a software rasteriser hits only
// to the float precision of the coordinates: on a 480-line texture up to
// about 1e-4 of a neighbour leaks into a float result (bytes round it away).
constexpr double kGPUFloat = 5e-4;

int GPUKernel(int size, int height)
{
    const float base = static_cast<float>(height) / 240.0f;
    const double factor = std::pow(static_cast<double>(base), base < 1.0f ? static_cast<double>(0.3f) : static_cast<double>(0.9f));
    return static_cast<int>(static_cast<double>(static_cast<float>(size / 2) * static_cast<float>(factor)) * 1.1) | 1;
}

Window GPUWindow(int height, bool field) { return {GPUKernel(7, height), GPUKernel(field ? 5 : 7, height)}; }

// Expected samples in the frame's units; 8-bit targets round at the end.
std::vector<std::array<double, 4>> GPUReference(TestFrame const& src, double strength, Window w)
{
    const int width = src.width(), height = src.height();
    const auto pos = Positions(src.format());
    const double unit = IsFloat(src.format()) ? 1.0 : 1.0 / 255.0;
    auto at = [&](int x, int y, int i) {
        return src.Get(std::clamp(x, 0, width - 1), std::clamp(y, 0, height - 1), pos[i]) * unit;
    };
    const bool copies = strength < 0.001 || w.width <= 1 || w.height <= 1;
    const double v = static_cast<float>(40.0f * static_cast<float>(strength) + 0.05f);
    const double valueFactor = -0.5 * 255.0 * 255.0 / (v * v), positionFactor = -0.5 / (v * v);
    std::vector<std::array<double, 4>> out(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::array<double, 4>& o = out[static_cast<std::size_t>(y) * width + x];
            for (int i = 0; i < 4; ++i)
                o[i] = at(x, y, i);
            if (copies)
                continue;
            double sum[3] = {}, weights = 0.0;
            for (int dy = -(w.height / 2); dy <= w.height / 2; ++dy)
                for (int dx = -(w.width / 2); dx <= w.width / 2; ++dx) {
                    double c2 = 0.0;
                    for (int i = 0; i < 3; ++i)
                        c2 += (at(x + dx, y + dy, i) - at(x, y, i)) * (at(x + dx, y + dy, i) - at(x, y, i));
                    const double weight = std::exp(positionFactor * (dx * dx + dy * dy)) * std::exp(valueFactor * c2);
                    for (int i = 0; i < 3; ++i)
                        sum[i] += weight * at(x + dx, y + dy, i);
                    weights += weight;
                }
            for (int i = 0; i < 3; ++i)
                o[i] = sum[i] / weights;
        }
    return out;
}

// Floats within kGPUFloat; bytes within the rounding of the 8-bit targets.
::testing::AssertionResult MatchesGPU(TestFrame const& src, TestFrame const& dst, double strength, Window w)
{
    const auto ref = GPUReference(src, strength, w);
    const auto pos = Positions(src.format());
    const double scale = IsFloat(src.format()) ? 1.0 : 255.0;
    return rbtest::FrameMatches(
        dst, rbtest::Whole(dst),
        [&](int x, int y, int c) {
            const int channel = static_cast<int>(std::find(pos.begin(), pos.end(), c) - pos.begin());
            return ref[static_cast<std::size_t>(y) * src.width() + x][channel] * scale;
        },
        IsFloat(src.format()) ? kGPUFloat : 0.75);
}

// ---------------------------------------------------------------------------
// Pictures

// Deterministic noise in [-amplitude, amplitude].
int Noise(int x, int y, int seed, int amplitude)
{
    std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u
                      ^ static_cast<std::uint32_t>(seed) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return static_cast<int>(h % static_cast<std::uint32_t>(2 * amplitude + 1)) - amplitude;
}

// Skin-like gradients with noise, an edge across the frame two thirds down
// and a varying alpha: every weight of the window has work.
std::array<int, 4> Picture(int x, int y, int height)
{
    const int edge = y >= height * 2 / 3 ? 90 : 0;
    auto clampByte = [](int v) { return std::clamp(v, 0, 255); };
    return {clampByte(150 + y / 8 - edge + Noise(x, y, 1, 14)), clampByte(110 + x * 3 - edge / 2 + Noise(x, y, 2, 10)),
            clampByte(90 + (x + y) % 23 + edge / 3 + Noise(x, y, 3, 25)), (x * 41 + y * 13 + 9) % 256};
}

struct Setting {
    float smoothing;
    RenderInfo info;
};

// Every preset on a whole frame, then one-field renders (either field, with
// the field flag), a field code without the flag and both fields with it
// (neither counts as one field), and a strength between the presets.
std::vector<Setting> Settings(IVideoEffect* effect)
{
    std::vector<Setting> settings;
    for (unsigned p = 0; p < PresetCount(effect); ++p)
        settings.push_back({PresetValues(effect, p)[0].fValue, FrameInfo()});
    settings.push_back({0.485f, FrameInfo(0x2F, 1.0, 1)});
    settings.push_back({1.0f, FrameInfo(0x2F, 1.0, 2)});
    settings.push_back({0.485f, FrameInfo(0x0F, 1.0, 1)});
    settings.push_back({0.485f, FrameInfo(0x2F, 1.0, 3)});
    settings.push_back({0.35f, FrameInfo(0x4F, 1.5)});
    return settings;
}

class SkinSmoothRender : public ::testing::TestWithParam<Case> {};

// The CPU on 240 lines (a 7 x 7 window, 13 x 7 for one field); the GPU on
// 480 (7 x 7, 7 x 5 for one field; on 240 lines its window is 3 x 3).
TEST_P(SkinSmoothRender, MatchesItsFormula)
{
    const Case c = GetParam();
    EffectRenderer renderer(kSkinSmooth, c.path);
    ASSERT_TRUE(renderer);
    const int width = 6, height = c.path == Path::CPU ? 240 : 480;
    const std::vector<Setting> settings = Settings(renderer.effect());
    ASSERT_EQ(settings.size(), 4u + 5u);
    for (std::size_t i = 0; i < settings.size(); ++i) {
        SCOPED_TRACE("setting " + std::to_string(i));
        Setting const& s = settings[i];
        TestFrame src(width, height, c.format), dst(width, height, c.format);
        FillRGBA(src, [&](int x, int y) { return Picture(x, y, height); });
        renderer.SetParams({Float(s.smoothing)});
        ASSERT_TRUE(renderer.Render(src, dst, s.info));
        const bool field = IsField(s.info);
        if (c.path == Path::CPU)
            EXPECT_TRUE(MatchesCPU(src, dst, Strength(s.smoothing), CPUWindow(height, field)));
        else
            EXPECT_TRUE(MatchesGPU(src, dst, Strength(s.smoothing), GPUWindow(height, field)));
        EXPECT_TRUE(dst.SentinelsIntact());
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, SkinSmoothRender, AllCases(), CaseName);

// The CPU window of frames and fields of several heights, seen through the
// result: "Painted" gives every tap of the window a large weight.
TEST(SkinSmooth, CPUWindowGrowsWithTheHeight)
{
    struct Row {
        int height;
        bool field;
        Window window;
    } const rows[] = {
        {12, false, {3, 3}},  {120, false, {5, 5}},  {240, false, {7, 7}},  {480, false, {13, 13}},
        {1080, false, {27, 27}}, {240, true, {13, 7}}, {540, true, {27, 13}},
    };
    EffectRenderer renderer(kSkinSmooth, Path::CPU);
    renderer.SetParams({Float(1.0f)});
    for (Row const& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.height << (row.field ? " lines, one field" : " lines"));
        const Window w = CPUWindow(row.height, row.field);
        EXPECT_EQ(w.width, row.window.width);
        EXPECT_EQ(w.height, row.window.height);
        TestFrame src(3, row.height, PixelFormatBGRA8), dst(3, row.height, PixelFormatBGRA8);
        FillRGBA(src, [&](int x, int y) { return Picture(x * 5, y, row.height); });
        ASSERT_TRUE(renderer.Render(src, dst, row.field ? FrameInfo(0x2F, 1.0, 1) : FrameInfo()));
        EXPECT_TRUE(MatchesCPU(src, dst, Strength(1.0f), row.window));
    }
}

TEST(SkinSmooth, GPUWindowIsTheProcessorsScaledOne)
{
    struct Row {
        int height;
        bool field;
        Window window;
    } const rows[] = {{240, false, {3, 3}}, {240, true, {3, 3}}, {480, false, {7, 7}}, {480, true, {7, 5}},
                      {1080, false, {13, 13}}, {1080, true, {13, 9}}, {120, false, {3, 3}}, {40, false, {1, 1}}};
    for (Row const& row : rows) {
        const Window w = GPUWindow(row.height, row.field);
        EXPECT_EQ(w.width, row.window.width) << row.height;
        EXPECT_EQ(w.height, row.window.height) << row.height;
    }
    // Below 3 x 3 the render is a copy.
    EffectRenderer renderer(kSkinSmooth, Path::GPU);
    renderer.SetParams({Float(1.0f)});
    TestFrame src(5, 40, PixelFormatBGRA32F), dst(5, 40, PixelFormatBGRA32F);
    FillRGBA(src, [](int x, int y) { return Picture(x, y, 40); });
    ASSERT_TRUE(renderer.Render(src, dst));
    EXPECT_TRUE(rbtest::FramesNear(dst, src, rbtest::Whole(dst), kGPUFloat));
}

// "Reset to None": the CPU filters with tiny sigmas (no byte moves; floats
// only go through bytes), the GPU copies.
TEST(SkinSmooth, ResetToNoneKeepsThePicture)
{
    for (Path path : {Path::CPU, Path::GPU}) {
        EffectRenderer renderer(kSkinSmooth, path);
        renderer.SetPreset(2);
        for (PixelFormat format : {PixelFormatBGRA8, PixelFormatARGB8, PixelFormatBGRA32F, PixelFormatARGB32F}) {
            SCOPED_TRACE(::testing::Message() << (path == Path::CPU ? "CPU " : "GPU ") << format);
            TestFrame src(9, 240, format), dst(9, 240, format);
            src.FillRandom(format + 5);
            ASSERT_TRUE(renderer.Render(src, dst));
            const double tolerance = !IsFloat(format) ? 0.0 : path == Path::CPU ? 0.5 / 255.0 + 1e-6 : kGPUFloat;
            EXPECT_TRUE(rbtest::FramesNear(dst, src, rbtest::Whole(dst), tolerance));
        }
    }
}

// Noise on a flat patch loses most of its spread at "Spotless Skin" while a
// step between two flat areas keeps its contrast, on both paths.
TEST(SkinSmooth, SmoothsNoiseAndKeepsEdges)
{
    for (Path path : {Path::CPU, Path::GPU}) {
        SCOPED_TRACE(path == Path::CPU ? "CPU" : "GPU");
        const int width = 48, height = path == Path::CPU ? 240 : 480;
        EffectRenderer renderer(kSkinSmooth, path);
        renderer.SetPreset(0);
        // Left: grey 128 with noise of spread about 5 in every channel;
        // right of x = 32: a step from 0 to 200 at half the height.
        TestFrame src(width, height, PixelFormatBGRA8), dst(width, height, PixelFormatBGRA8);
        FillRGBA(src, [&](int x, int y) {
            if (x >= 32) {
                const int v = y < height / 2 ? 0 : 200;
                return std::array<int, 4>{v, v, v, 255};
            }
            return std::array<int, 4>{128 + Noise(x, y, 4, 9), 128 + Noise(x, y, 5, 9), 128 + Noise(x, y, 6, 9), 255};
        });
        ASSERT_TRUE(renderer.Render(src, dst));
        auto spread = [&](TestFrame const& f) {
            double sum = 0.0, squares = 0.0;
            int n = 0;
            for (int y = 20; y < height - 20; ++y)
                for (int x = 8; x < 24; ++x)
                    for (int c = 0; c < 3; ++c) {
                        const double v = f.Get(x, y, c);
                        sum += v;
                        squares += v * v;
                        ++n;
                    }
            const double mean = sum / n;
            return std::sqrt(squares / n - mean * mean);
        };
        EXPECT_LT(spread(dst), spread(src) / 2.0) << "from " << spread(src);
        const double below = dst.Get(40, height / 2 - 1, 1), above = dst.Get(40, height / 2, 1);
        EXPECT_GE(above - below, 0.9 * 200.0);
    }
}

// The float and the 8-bit pictures of the same bytes come out alike: the CPU
// filters both as bytes.
TEST(SkinSmooth, FloatAndBytesAgreeOnTheCPU)
{
    EffectRenderer renderer(kSkinSmooth, Path::CPU);
    renderer.SetPreset(1);
    TestFrame src8(12, 60, PixelFormatARGB8), dst8(12, 60, PixelFormatARGB8);
    TestFrame srcF(12, 60, PixelFormatARGB32F), dstF(12, 60, PixelFormatARGB32F);
    FillRGBA(src8, [](int x, int y) { return Picture(x, y, 60); });
    FillRGBA(srcF, [](int x, int y) { return Picture(x, y, 60); });
    ASSERT_TRUE(renderer.Render(src8, dst8));
    ASSERT_TRUE(renderer.Render(srcF, dstF));
    EXPECT_TRUE(rbtest::FrameMatches(dstF, rbtest::Whole(dstF), [&](int x, int y, int c) { return dst8.Get(x, y, c) / 255.0; },
                                     1e-6));
}

// A render info the host did not give counts as a whole frame.
TEST(SkinSmooth, WithoutARenderInfoTheFrameIsWhole)
{
    EffectRenderer renderer(kSkinSmooth, Path::CPU);
    renderer.SetParams({Float(0.6f)});
    TestFrame src(6, 240, PixelFormatBGRA8), a(6, 240, PixelFormatBGRA8), b(6, 240, PixelFormatBGRA8);
    FillRGBA(src, [](int x, int y) { return Picture(x, y, 240); });
    ASSERT_TRUE(renderer.Render(src, a, FrameInfo()));
    FrameParams s = src.params(), d = b.params();
    ASSERT_TRUE(renderer.effect()->Render(&renderer.host(), &s, nullptr, &d, nullptr));
    EXPECT_TRUE(rbtest::FramesNear(a, b, rbtest::Whole(a)));
}

// Frames of different pixel formats cannot be filtered: the source is copied
// as it is, and its alpha lands in the destination's own alpha channel.
TEST(SkinSmooth, ACopiedSourceKeepsItsAlphaInTheDestinationsLayout)
{
    EffectRenderer renderer(kSkinSmooth, Path::CPU);
    TestFrame src(7, 5, PixelFormatBGRA8), dst(7, 5, PixelFormatARGB8);
    src.FillRandom(8);
    dst.FillRandom(9);
    FrameParams s = src.params(), d = dst.params();
    RenderInfo info = FrameInfo();
    ASSERT_TRUE(renderer.effect()->Render(&renderer.host(), &s, nullptr, &d, &info));
    EXPECT_TRUE(rbtest::FrameMatches(dst, rbtest::Whole(dst), [&](int x, int y, int c) {
        // Bytes 1..3 are the source's as they were; byte 0 the source's alpha.
        return c == 0 ? src.Get(x, y, 3) : src.Get(x, y, c);
    }));
}

// Work frames that cannot be made: the filter does not run, the source is
// copied (its alpha too) and the render goes on to answer true, as when the
// frames differ in layout; nothing stays allocated.
TEST(SkinSmooth, WorkFramesThatCannotBeMadeLeaveTheSource)
{
    for (PixelFormat format : {PixelFormatBGRA8, PixelFormatARGB32F})
        for (int failFrom : {1, 2, 3}) {
            SCOPED_TRACE(::testing::Message() << "format " << format << " failing from " << failFrom);
            EffectRenderer renderer(kSkinSmooth, Path::CPU);
            TestAllocator allocator;
            allocator.FailFrom(failFrom);
            renderer.host().SetAllocator(&allocator);
            renderer.SetParams({Float(1.0f)});
            TestFrame src(8, 30, format), dst(8, 30, format);
            FillRGBA(src, [](int x, int y) { return Picture(x * 3, y, 30); });
            dst.FillRandom(40);
            EXPECT_TRUE(renderer.Render(src, dst));
            EXPECT_TRUE(rbtest::FramesNear(dst, src, rbtest::Whole(src)));
            EXPECT_GE(allocator.Allocations(), failFrom);
            EXPECT_EQ(allocator.Live(), 0);
        }
}

// Layouts the 8-bit conversion refuses fail with the source copied where a
// copy is possible and nothing written where it is not.
TEST(SkinSmooth, LayoutsOutsideTheFourFail)
{
    EffectRenderer renderer(kSkinSmooth, Path::CPU);
    struct Row {
        int format, depth;
        bool copied;
    } const rows[] = {{PixelFormatGray8, 1, true}, {PixelFormatGray32F, 4, true}, {PixelFormatGPUAlphaLast, 16, false},
                      {PixelFormatGPUAlphaFirst, 16, false}};
    for (Row const& row : rows) {
        SCOPED_TRACE(row.format);
        TestFrame src(5, 4, row.format, row.depth), dst(5, 4, row.format, row.depth);
        src.FillRandom(10);
        dst.FillRandom(11);
        const auto before = dst.Snapshot();
        FrameParams s = src.params(), d = dst.params();
        RenderInfo info = FrameInfo();
        EXPECT_FALSE(renderer.effect()->Render(&renderer.host(), &s, nullptr, &d, &info));
        if (row.copied)
            EXPECT_TRUE(rbtest::FramesNear(dst, src, rbtest::Whole(dst)));
        else
            EXPECT_TRUE(dst.UnchangedOutside(before, {0, 0, 0, 0}));
        EXPECT_TRUE(dst.SentinelsIntact());
    }
}

// ---------------------------------------------------------------------------
// Tables

TEST(SkinSmooth, Tables)
{
    Ref<IEffectLibrary> library = Library();
    Ref<IVideoEffect> effect(library->CreateEffect(kSkinSmooth));
    ASSERT_TRUE(effect);
    EXPECT_STREQ(effect->GetName(), "Skin Smooth");
    EXPECT_EQ(effect->GetCaps(), 0x3C1u);
    ExpectParams(effect.get(), {{"Smoothing", Float(0.2f), 0, 100, 1, {}, 0, 0, 198, 30}});
    ExpectPresets(effect.get(), {
                                    {"Spotless Skin", {Float(0.485f)}},
                                    {"Painted", {Float(1.0f)}},
                                    {"Reset to None", {Float(0.0f)}},
                                    {"Subtle", {Float(0.2f)}},
                                });
    ExpectToolTips(effect.get(), {"Sets degree of image smoothing"});
}

}  // namespace
