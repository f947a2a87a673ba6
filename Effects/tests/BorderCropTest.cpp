// Edge Trim through the engine bundle: its tables; the four styles on the CPU
// (four layouts) and on Mesa against what each style draws (the kept area,
// its repeated edges, transparent margins, the scaled crop under the kept
// area), the feather and its doubling for one field, the clamp of float
// scaling, and renders whose scratch frames cannot all be made.
#include "Effects/tests/EffectTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace effecttest;

namespace {

constexpr unsigned kEdgeTrim = 1;
enum Style { kScale = 0, kOverlay, kExtend, kTransparent };

std::vector<EffectParam> Values(float horiz, float vert, float feather, int style)
{
    return {Float(horiz), Float(vert), Float(feather), Choice(style)};
}

// The kept rectangle as the CPU computes it: a tenth of the frame at most,
// products in float, rounded half up.
struct Kept {
    int left, top, right, bottom;  // right and bottom exclusive
};

Kept KeptArea(int width, int height, float horiz, float vert)
{
    const float hc = 0.1f * horiz, vc = 0.1f * vert;
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    return {static_cast<int>(0.5f + w * hc), static_cast<int>(0.5f + h * vc), static_cast<int>((1.0f - hc) * w + 0.5f),
            static_cast<int>((1.0f - vc) * h + 0.5f)};
}

constexpr int kWidth = 23;
constexpr int kHeight = 17;

std::array<int, 4> Picture(int x, int y)
{
    return {(x * 37 + y * 11 + 5) % 256, (x * 13 + y * 53 + 60) % 256, (x * 71 + y * 29 + 120) % 256,
            (x * 19 + y * 41 + 33) % 256};
}

int Alpha(int format) { return Positions(format)[3]; }

// Exact, but for float textures read through the linear filter on Mesa,
// whose weights land a few units of 1e-7 off texel centres.
double Exactly(Case const& c) { return c.path == Path::GPU && IsFloat(c.format) ? 1e-5 : 0.0; }

class EdgeTrimStyles : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        src.reset(new TestFrame(kWidth, kHeight, GetParam().format));
        FillRGBA(*src, Picture);
    }
    // Renders the source with the values into a fresh frame.
    std::unique_ptr<TestFrame> Render(std::vector<EffectParam> const& values, RenderInfo info = FrameInfo())
    {
        auto dst = std::make_unique<TestFrame>(kWidth, kHeight, GetParam().format);
        renderer.SetParams(values);
        EXPECT_TRUE(renderer.Render(*src, *dst, info));
        EXPECT_TRUE(dst->SentinelsIntact());
        return dst;
    }
    EffectRenderer renderer{kEdgeTrim, GetParam().path};
    std::unique_ptr<TestFrame> src;
};

// Extend: the kept area in place, every pixel outside it a copy of the
// nearest edge pixel of the kept area, alpha included.
TEST_P(EdgeTrimStyles, ExtendRepeatsTheKeptEdges)
{
    for (float crop : {0.0f, 0.4f, 1.0f}) {
        const auto dst = Render(Values(crop, 1.0f - crop / 2, 0.3f, kExtend));
        const Kept k = KeptArea(kWidth, kHeight, crop, 1.0f - crop / 2);
        EXPECT_TRUE(rbtest::FrameMatches(*dst, rbtest::Whole(*dst), [&](int x, int y, int c) {
            return src->Get(std::clamp(x, k.left, k.right - 1), std::clamp(y, k.top, k.bottom - 1), c);
        }, Exactly(GetParam()))) << "crop " << crop;
    }
}

// Transparent without feather: the Extend picture, alpha the source's inside
// the kept area and 0 outside; the frame's outermost ring takes the mask of
// the ring inside it, so a margin of one pixel stays opaque.
TEST_P(EdgeTrimStyles, TransparentMarginsWithoutFeather)
{
    const int alpha = Alpha(GetParam().format);
    const auto dst = Render(Values(1.0f, 0.6f, 0.0f, kTransparent));
    const Kept k = KeptArea(kWidth, kHeight, 1.0f, 0.6f);
    ASSERT_EQ(k.top, 1);
    EXPECT_TRUE(rbtest::FrameMatches(*dst, rbtest::Whole(*dst), [&](int x, int y, int c) {
        const int mx = std::clamp(x, 1, kWidth - 2), my = std::clamp(y, 1, kHeight - 2);
        const bool inside = mx >= k.left && mx < k.right && my >= k.top && my < k.bottom;
        if (c == alpha)
            return inside ? src->Get(x, y, c) : 0.0;
        return src->Get(std::clamp(x, k.left, k.right - 1), std::clamp(y, k.top, k.bottom - 1), c);
    }, Exactly(GetParam())));
}

// Overlay without feather: the kept area in place, the margins from the
// path's own scaled crop, alpha the source's everywhere.
TEST_P(EdgeTrimStyles, OverlayPutsTheKeptAreaOverItsScaledCopy)
{
    const int alpha = Alpha(GetParam().format);
    const auto scaled = Render(Values(0.8f, 1.0f, 0.0f, kScale));
    const auto dst = Render(Values(0.8f, 1.0f, 0.0f, kOverlay));
    const Kept k = KeptArea(kWidth, kHeight, 0.8f, 1.0f);
    EXPECT_TRUE(rbtest::FrameMatches(*dst, rbtest::Whole(*dst), [&](int x, int y, int c) {
        const bool inside = x >= k.left && x < k.right && y >= k.top && y < k.bottom;
        return inside || c == alpha ? src->Get(x, y, c) : scaled->Get(x, y, c);
    }, Exactly(GetParam())));
}

// Scale with nothing cropped gives the picture back; a crop stretches the
// kept area: its centre stays, its corners move out to the frame's corners.
TEST_P(EdgeTrimStyles, ScaleStretchesTheKeptArea)
{
    const auto same = Render(Values(0.0f, 0.0f, 0.3f, kScale));
    EXPECT_TRUE(rbtest::FramesNear(*same, *src, rbtest::Whole(*src), std::max(1e-6 * IsFloat(GetParam().format), Exactly(GetParam()))));

    // Each output pixel centre reads the kept area at the matching position,
    // centre to centre. On a linear ramp the GPU's linear interpolation gives
    // the ramp's value there; the CPU's cubic kernel comes within 1/255.
    const Kept k = KeptArea(kWidth, kHeight, 1.0f, 0.7f);
    FillRGBA(*src, [](int x, int y) { return std::array<int, 4>{10 * x + 5, 12 * y + 3, 100, 200}; });
    const auto dst = Render(Values(1.0f, 0.7f, 0.0f, kScale));
    const Case c = GetParam();
    const auto pos = Positions(c.format);
    const double scale = IsFloat(c.format) ? 1.0 / 255.0 : 1.0;
    const double tolerance = IsFloat(c.format) ? 1.0 / 255.0 : 1.0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double sx = k.left + (x + 0.5) * (k.right - k.left) / kWidth - 0.5;
            const double sy = k.top + (y + 0.5) * (k.bottom - k.top) / kHeight - 0.5;
            EXPECT_NEAR(dst->Get(x, y, pos[0]), (10 * sx + 5) * scale, tolerance) << x << "," << y;
            EXPECT_NEAR(dst->Get(x, y, pos[1]), (12 * sy + 3) * scale, tolerance) << x << "," << y;
            EXPECT_NEAR(dst->Get(x, y, pos[3]), 200 * scale, tolerance) << x << "," << y;
        }
}

// The feather softens the kept area's edge into a ramp of alpha; one field
// of an interlaced frame doubles its width across, not down.
TEST_P(EdgeTrimStyles, FeatherAndFields)
{
    constexpr int kSide = 96;  // margins of 10 pixels, a feather of 7
    src.reset(new TestFrame(kSide, kSide, GetParam().format));
    FillRGBA(*src, [](int, int) { return std::array<int, 4>{90, 90, 90, 255}; });
    const int alpha = Alpha(GetParam().format);
    auto render = [&](RenderInfo info) {
        auto dst = std::make_unique<TestFrame>(kSide, kSide, GetParam().format);
        renderer.SetParams(Values(1.0f, 1.0f, 0.5f, kTransparent));
        EXPECT_TRUE(renderer.Render(*src, *dst, info));
        return dst;
    };
    // Pixels whose alpha lies strictly between transparent and opaque, on a
    // line from the frame's edge to its centre.
    auto soft = [&](TestFrame const& f, bool across) {
        const double full = IsFloat(GetParam().format) ? 1.0 : 255.0;
        int n = 0;
        for (int i = 0; i < kSide / 2; ++i) {
            const double a = across ? f.Get(i, kSide / 2, alpha) : f.Get(kSide / 2, i, alpha);
            n += a > 0.02 * full && a < 0.98 * full ? 1 : 0;
        }
        return n;
    };
    const auto whole = render(FrameInfo());
    const auto field = render(FrameInfo(0x2F, 1.0, 1));
    const auto flagless = render(FrameInfo(0x0F, 1.0, 1));
    EXPECT_GE(soft(*whole, true), 4);
    EXPECT_EQ(soft(*whole, true), soft(*whole, false));
    EXPECT_NEAR(soft(*field, true), 2 * soft(*whole, true), 2);
    EXPECT_EQ(soft(*field, false), soft(*whole, false));
    // Without the field flag the field code alone changes nothing.
    EXPECT_TRUE(rbtest::FramesNear(*flagless, *whole, rbtest::Whole(*whole)));
    // Deep inside the kept area nothing is transparent.
    EXPECT_EQ(whole->Get(kSide / 2, kSide / 2, alpha), src->Get(kSide / 2, kSide / 2, alpha));
}

INSTANTIATE_TEST_SUITE_P(Paths, EdgeTrimStyles, AllCases(), CaseName);

// A horizontal crop of 1.0 keeps columns 192 to 1727 of a 1920-wide frame.
TEST(EdgeTrim, FullCropOfAWideFrame)
{
    EffectRenderer cpu(kEdgeTrim, Path::CPU);
    cpu.SetParams(Values(1.0f, 0.0f, 0.0f, kExtend));
    TestFrame src(1920, 2, PixelFormatBGRA8), dst(1920, 2, PixelFormatBGRA8);
    src.Fill([](int x, int, int c) { return (x + c) % 251; });
    ASSERT_TRUE(cpu.Render(src, dst));
    for (int x : {0, 191, 192, 1000, 1727, 1728, 1919}) {
        const int from = std::clamp(x, 192, 1727);
        EXPECT_EQ(dst.Get(x, 1, 0), src.Get(from, 1, 0)) << x;
    }
    EXPECT_NE(src.Get(191, 1, 0), src.Get(192, 1, 0));
}

// Cubic scaling overshoots at sharp edges: float results are held to [0, 1]
// (bytes saturate in the resize itself).
TEST(EdgeTrim, FloatScalingIsClamped)
{
    for (PixelFormat format : {PixelFormatBGRA32F, PixelFormatARGB32F}) {
        EffectRenderer cpu(kEdgeTrim, Path::CPU);
        cpu.SetParams(Values(1.0f, 1.0f, 0.0f, kScale));
        TestFrame src(12, 12, format), dst(12, 12, format);
        src.Fill([](int x, int y, int) { return (x / 2 + y / 2) % 2 ? 1.0 : 0.0; });
        ASSERT_TRUE(cpu.Render(src, dst));
        double lo = 1.0, hi = 0.0;
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x)
                for (int c = 0; c < 4; ++c) {
                    lo = std::min(lo, dst.Get(x, y, c));
                    hi = std::max(hi, dst.Get(x, y, c));
                }
        EXPECT_EQ(lo, 0.0);
        EXPECT_EQ(hi, 1.0);
    }
}

// Scratch frames that cannot be made: whichever allocation fails, the render
// fails with the source in the destination and nothing left allocated; with
// enough memory it succeeds.
TEST(EdgeTrim, FailedScratchFramesCopyTheSource)
{
    for (int style : {kOverlay, kTransparent})
        for (PixelFormat format : {PixelFormatBGRA8, PixelFormatARGB32F}) {
            int failures = 0;
            for (int failFrom = 1; failFrom <= 8; ++failFrom) {
                SCOPED_TRACE("style " + std::to_string(style) + " format " + std::to_string(format) + " failing from "
                             + std::to_string(failFrom));
                EffectRenderer cpu(kEdgeTrim, Path::CPU);
                TestAllocator allocator;
                allocator.FailFrom(failFrom);
                cpu.host().SetAllocator(&allocator);
                cpu.SetParams(Values(1.0f, 1.0f, 0.5f, style));
                TestFrame src(16, 12, format), dst(16, 12, format);
                src.FillRandom(failFrom);
                dst.FillRandom(50);
                if (!cpu.Render(src, dst)) {
                    ++failures;
                    EXPECT_TRUE(rbtest::FramesNear(dst, src, rbtest::Whole(src)));
                } else {
                    EXPECT_LT(allocator.Allocations(), failFrom);
                }
                EXPECT_EQ(allocator.Live(), 0);
            }
            EXPECT_GE(failures, 4);
        }
}

// A crop style beyond the four draws nothing: on the CPU the destination
// receives the source and the render fails; on the GPU the render fails.
TEST(EdgeTrim, StylesOutsideTheFourFail)
{
    for (int style : {4, -1, 1000})
        for (Path path : {Path::CPU, Path::GPU})
            for (PixelFormat format : {PixelFormatARGB8, PixelFormatBGRA32F}) {
                SCOPED_TRACE("style " + std::to_string(style) + (path == Path::CPU ? " CPU" : " GPU") + " format "
                             + std::to_string(format));
                EffectRenderer renderer(kEdgeTrim, path);
                renderer.SetParams(Values(1.0f, 1.0f, 0.3f, style));
                TestFrame src(9, 6, format), dst(9, 6, format);
                src.FillRandom(4);
                dst.FillRandom(5);
                EXPECT_FALSE(renderer.Render(src, dst));
                if (path == Path::CPU) {
                    EXPECT_TRUE(rbtest::FramesNear(dst, src, rbtest::Whole(src)));
                }
                EXPECT_TRUE(dst.SentinelsIntact());
            }
}

// ---------------------------------------------------------------------------
// Tables

TEST(EdgeTrim, Tables)
{
    Ref<IEffectLibrary> library = Library();
    Ref<IVideoEffect> effect(library->CreateEffect(kEdgeTrim));
    ASSERT_TRUE(effect);
    EXPECT_STREQ(effect->GetName(), "Edge Trim");
    EXPECT_EQ(effect->GetCaps(), 0x3C5u);
    ExpectParams(effect.get(), {
                                   {"Horiz Crop", Float(0.75f), 0, 100, 1, {}, 0, 0, 48, 30},
                                   {"Vert Crop", Float(0.75f), 0, 100, 1, {}, 66, 0, 48, 30},
                                   {"Feather", Float(0.02f), 0, 100, 1, {}, 132, 0, 48, 30},
                                   {"Crop Style", Choice(0), 0, 0, 0, {"Scale", "Overlay", "Extend", "Transparent"},
                                    0, 90, 180, 20},
                               });
    ExpectPresets(effect.get(), {
                                    {"Fix Overscan", Values(0.215f, 0.17f, 0.35f, kScale)},
                                    {"Max Crop", Values(1.0f, 1.0f, 0.835f, kOverlay)},
                                    {"Picture in Picture", Values(1.0f, 1.0f, 0.0f, kTransparent)},
                                    {"Reset to None", Values(0.0f, 0.0001f, 0.0001f, kScale)},
                                    {"Zoom In", Values(1.0f, 1.0f, 0.0f, kScale)},
                                });
    ExpectToolTips(effect.get(), {"Sets the width of the cropping", "Sets the height of the cropping",
                                  "Smoothes edges between image and background",
                                  "Sets crop style with Scale, Overlay, Extend and Transparent options"});
}

}  // namespace
