// Flash Calm through the engine bundle, with a host that serves a clip of
// uniform frames of chosen brightness and records every frame it is asked
// for. Clips with flashes are rendered on both paths: fetching neighbouring
// frames from the host, and remembering the last normal frame per host
// instance when the host cannot deliver frames. The output pixels are
// checked against the frame (or the mix of frames) the rules choose.
#include "Effects/tests/EffectTestSupport.h"
#include "Effects/tests/FlashClipHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace effecttest;
using flashtest::ClipHost;
using flashtest::kDark;
using flashtest::kFlash;
using flashtest::kNormal;

namespace {

constexpr unsigned kFlashCalm = 3;
constexpr double kFps = 25.0;

// Flash Calm over one clip host.
struct FlashCalm {
    FlashCalm(std::vector<int> const& levels, PixelFormat format, uint32_t caps, uint32_t instance)
        : host(levels, format, caps, instance), format(format)
    {
        effect = Ref<IVideoEffect>(library->CreateEffect(kFlashCalm));
        SetThreshold(0.7f);
    }

    void SetThreshold(float t) { host.SetParamValue(0, Float(t)); }

    // Renders frame cur of the clip as the editor asks for it: by time, at
    // 25 frames per second unless the host claims another rate.
    std::unique_ptr<TestFrame> Render(int cur, double fps = kFps)
    {
        auto dst = std::make_unique<TestFrame>(6, 4, format);
        RenderInfo info = FrameInfo();
        info.dTime = cur / kFps;
        info.dFrameRate = fps;
        info.dDuration = host.Count() / kFps;
        info.nFrame = cur;
        FrameParams s = host.Frame(cur).params(), d = dst->params();
        host.requests.clear();
        EXPECT_TRUE(effect->Render(&host, &s, nullptr, &d, &info));
        EXPECT_EQ(host.outstanding, 0) << "every fetched frame goes back";
        EXPECT_TRUE(dst->SentinelsIntact());
        return dst;
    }

    ClipHost host;
    PixelFormat format;
    Ref<IEffectLibrary> library = Library();
    Ref<IVideoEffect> effect;
};

// What the destination should hold: clip frame f, or the mix w1 f1 + w2 f2
// with the image library's byte weights (w x 255 rounded, sum over 255
// truncated) or float weights.
::testing::AssertionResult Holds(TestFrame const& dst, ClipHost& host, int f)
{
    return rbtest::FramesNear(dst, host.Frame(f), rbtest::Whole(dst));
}

::testing::AssertionResult HoldsMix(TestFrame const& dst, ClipHost& host, int f1, int f2, float w1, float w2)
{
    TestFrame const& a = host.Frame(f1);
    TestFrame const& b = host.Frame(f2);
    return rbtest::FrameMatches(dst, rbtest::Whole(dst), [&](int x, int y, int c) {
        if (IsFloat(dst.format()))
            return a.Get(x, y, c) * w1 + b.Get(x, y, c) * w2;
        const int b1 = static_cast<int>(w1 * 255.0f + 0.5f), b2 = static_cast<int>(w2 * 255.0f + 0.5f);
        return std::min(255.0, std::floor((a.Get(x, y, c) * b1 + b.Get(x, y, c) * b2) / 255.0));
    }, IsFloat(dst.format()) ? 1e-6 : 0.0);
}

std::string Name(PixelFormat format) { return "format " + std::to_string(format); }

// Instance numbers: each cache test has its own memory.
uint32_t NextInstance()
{
    static uint32_t next = 1000;
    return ++next;
}

constexpr PixelFormat kLayouts[] = {PixelFormatBGRA8, PixelFormatARGB8, PixelFormatBGRA32F, PixelFormatARGB32F};

// ---------------------------------------------------------------------------
// Fetching neighbouring frames

TEST(FlashCalmTimeAccess, ClipsOfFlashes)
{
    struct Row {
        char const* name;
        std::vector<int> levels;
        int render;
        float threshold;
        int good;     // the replacement, -1: the source stays
        int next;     // the frame mixed in, -1: none
    };
    const Row rows[] = {
        {"one flash between normal frames", {kNormal, kNormal + 2, kFlash, kNormal + 4}, 2, 0.7f, 1, 3},
        {"a flash followed by another: the earlier frame alone", {kNormal, kFlash, kFlash + 3, kNormal + 4}, 1, 0.7f, 0, -1},
        {"the second of two flashes", {kNormal, kFlash, kFlash + 3, kNormal + 4}, 2, 0.7f, 0, 3},
        {"the flash is the last frame", {kNormal, kNormal + 2, kFlash}, 2, 0.7f, 1, -1},
        {"a dark frame shortly before", {kDark, kNormal, kFlash, kNormal + 4}, 2, 0.7f, -1, -1},
        {"no flash", {kNormal, kNormal + 2, kNormal + 8, kNormal + 4}, 2, 0.7f, -1, -1},
        {"a dark frame", {kNormal, kNormal + 2, kDark, kNormal + 4}, 2, 0.7f, -1, -1},
        // Threshold 0: any darker frame counts, so the darkest of them.
        {"Threshold 0: a slightly darker frame counts", {kNormal, kNormal + 2, kNormal + 8, kNormal + 4}, 2, 0.0f, 0, 3},
        {"Threshold 1: nothing counts", {kNormal, kNormal + 2, kFlash, kNormal + 4}, 2, 1.0f, -1, -1},
        {"the clip's start: frame 0 looked at five times", {kNormal, kFlash, kNormal + 4}, 1, 0.7f, 0, 2},
        {"a flash five frames long",
         {kNormal, kFlash, kFlash + 1, kFlash + 2, kFlash + 3, kFlash + 4, kNormal + 2},
         5, 0.7f, 0, 6},
    };
    for (PixelFormat format : kLayouts)
        for (Row const& row : rows) {
            SCOPED_TRACE(std::string(row.name) + ", " + Name(format));
            FlashCalm fc(row.levels, format, 1, NextInstance());
            fc.SetThreshold(row.threshold);
            const auto dst = fc.Render(row.render);
            if (row.good < 0)
                EXPECT_TRUE(Holds(*dst, fc.host, row.render));
            else if (row.next < 0)
                EXPECT_TRUE(Holds(*dst, fc.host, row.good));
            else
                EXPECT_TRUE(HoldsMix(*dst, fc.host, row.good, row.next, 0.5f, 0.5f));
        }
}

// What is asked of the host: five frames back (clamped at 0), then the
// replacement again and the next frame, each by number with the frame
// request flag, its own time and a pixel aspect of 1.
TEST(FlashCalmTimeAccess, FrameRequests)
{
    FlashCalm fc({kNormal, kFlash, kNormal + 4}, PixelFormatBGRA8, 1, NextInstance());
    fc.Render(1);
    std::vector<int> frames;
    for (auto const& r : fc.host.requests) {
        frames.push_back(r.frame);
        EXPECT_EQ(r.flags & 0x10u, 0x10u);
        EXPECT_EQ(r.flags & 0x0Fu, 0x0Fu);
        EXPECT_DOUBLE_EQ(r.time, r.frame / kFps);
        EXPECT_EQ(r.aspect, 1.0);
    }
    EXPECT_EQ(frames, (std::vector<int>{0, 0, 0, 0, 0, 0, 2}));

    // A dark frame asks for nothing.
    FlashCalm dark({kNormal, kDark}, PixelFormatBGRA8, 1, NextInstance());
    dark.Render(1);
    EXPECT_TRUE(dark.host.requests.empty());
}

// Frames the host cannot deliver are skipped; when the replacement itself
// cannot be had, or the host delivers a frame of another layout (8-bit
// frames for a float clip) or size, the source stays.
TEST(FlashCalmTimeAccess, FramesTheHostCannotDeliver)
{
    for (PixelFormat format : kLayouts) {
        SCOPED_TRACE(Name(format));
        FlashCalm none({kNormal, kNormal, kFlash, kNormal}, format, 1, NextInstance());
        none.host.FailAll(true);
        EXPECT_TRUE(Holds(*none.Render(2), none.host, 2));

        // Frame 1 missing: the walk passes frame 0 and lands on the missing
        // frame, which cannot be fetched.
        FlashCalm gap({kNormal, kNormal, kFlash, kNormal}, format, 1, NextInstance());
        gap.host.FailFrame(1);
        EXPECT_TRUE(Holds(*gap.Render(2), gap.host, 2));

        // The next frame missing: the replacement alone.
        FlashCalm next({kNormal, kNormal, kFlash, kNormal}, format, 1, NextInstance());
        next.host.FailFrame(3);
        EXPECT_TRUE(Holds(*next.Render(2), next.host, 1));

        if (IsFloat(format)) {
            FlashCalm bytes({kNormal, kNormal, kFlash, kNormal}, format, 1, NextInstance());
            bytes.host.DeliverBytes(true);
            EXPECT_TRUE(Holds(*bytes.Render(2), bytes.host, 2));
        }

        FlashCalm narrower({kNormal, kNormal, kFlash, kNormal}, format, 1, NextInstance());
        narrower.host.DeliverNarrower(true);
        EXPECT_TRUE(Holds(*narrower.Render(2), narrower.host, 2));
    }
}

// A frame rate the host got wrong (not a number, infinite, 0, too large for
// a frame number) places the render at frame 0 of a clip of no frames: the
// neighbours come from frame 0 and nothing follows. On the remembering path
// every such render starts the memory afresh, so the source stays.
TEST(FlashCalmTimeAccess, FrameRatesThatAreNotUsable)
{
    const double rates[] = {std::nan(""), HUGE_VAL, -HUGE_VAL, 0.0, 1e300};
    for (double fps : rates) {
        SCOPED_TRACE("frame rate " + std::to_string(fps));
        FlashCalm fetching({kNormal, kNormal + 2, kFlash, kNormal + 4}, PixelFormatBGRA8, 1, NextInstance());
        EXPECT_TRUE(Holds(*fetching.Render(2, fps), fetching.host, 0));
        for (auto const& r : fetching.host.requests)
            EXPECT_EQ(r.frame, 0);

        FlashCalm remembering({kNormal, kNormal + 2, kFlash, kNormal + 4}, PixelFormatBGRA32F, 0, NextInstance());
        for (int f = 0; f < 3; ++f)
            EXPECT_TRUE(Holds(*remembering.Render(f, fps), remembering.host, f));
    }
}

// ---------------------------------------------------------------------------
// Remembering frames (the host cannot deliver any)

TEST(FlashCalmCache, ClipsRenderedInOrder)
{
    for (PixelFormat format : kLayouts) {
        SCOPED_TRACE(Name(format));
        FlashCalm fc({kNormal, kNormal + 2, kFlash, kNormal + 4, kFlash + 1, kFlash + 2, kNormal + 6}, format, 0,
                     NextInstance());
        // Frame 0 starts the memory; a flash takes the frame remembered
        // before it; normal frames are kept and remembered.
        const int expected[] = {0, 1, 1, 3, 3, 3, 6};
        for (int f = 0; f < fc.host.Count(); ++f)
            EXPECT_TRUE(Holds(*fc.Render(f), fc.host, expected[f])) << "frame " << f;
        EXPECT_TRUE(fc.host.requests.empty());

        // Scrubbing back restarts the memory at the new frame.
        EXPECT_TRUE(Holds(*fc.Render(1), fc.host, 1));
        EXPECT_TRUE(Holds(*fc.Render(2), fc.host, 1));
    }
}

// A remembered frame more than 5 frames back is mixed in by how much darker
// it is, a = 1 - Ig k / (I0 - Ig), and the mix becomes the memory: the next
// flash, close behind it, takes the mix.
TEST(FlashCalmCache, DistantMemoryIsMixed)
{
    for (PixelFormat format : kLayouts) {
        SCOPED_TRACE(Name(format));
        std::vector<int> levels(12, kNormal);
        levels[9] = kFlash;
        levels[10] = kFlash;
        FlashCalm fc(levels, format, 0, NextInstance());
        fc.SetThreshold(0.3f);
        EXPECT_TRUE(Holds(*fc.Render(1), fc.host, 1));
        const float k = 0.3f * 0.3f * 0.3f;
        auto intensity = [&](int level) {
            return IsFloat(format) ? level / 255.0f * 0.298f + level / 255.0f * 0.586f + level / 255.0f * 0.113f
                                   : static_cast<float>((255 * level) >> 8) / 255.0f;
        };
        const float i0 = intensity(kFlash), ig = intensity(kNormal);
        const float a = 1.0f - ig * k / (i0 - ig);
        const auto mixed = fc.Render(9);
        EXPECT_TRUE(HoldsMix(*mixed, fc.host, 1, 9, a, 1.0f - a));
        EXPECT_TRUE(rbtest::FramesNear(*fc.Render(10), *mixed, rbtest::Whole(*mixed)));
    }
}

// The memory restarts when any parameter changes (the flash then stays), and
// a dark frame clears it.
TEST(FlashCalmCache, ParameterChangesAndDarkFramesRestart)
{
    for (PixelFormat format : kLayouts) {
        SCOPED_TRACE(Name(format));
        FlashCalm fc({kNormal, kNormal + 2, kFlash, kFlash + 1}, format, 0, NextInstance());
        fc.SetThreshold(0.7f);
        fc.Render(0);
        fc.Render(1);
        fc.SetThreshold(0.69f);
        EXPECT_TRUE(Holds(*fc.Render(2), fc.host, 2));
        EXPECT_TRUE(Holds(*fc.Render(3), fc.host, 3));

        FlashCalm dark({kNormal, kDark, kFlash}, format, 0, NextInstance());
        dark.Render(0);
        EXPECT_TRUE(Holds(*dark.Render(1), dark.host, 1));
        EXPECT_TRUE(Holds(*dark.Render(2), dark.host, 2));
    }
}

// Two host instances keep apart: the same frame numbers, interleaved.
TEST(FlashCalmCache, InstancesAreIndependent)
{
    FlashCalm a({kNormal, kNormal + 2, kFlash}, PixelFormatBGRA8, 0, NextInstance());
    FlashCalm b({kNormal + 10, kNormal + 12, kFlash}, PixelFormatBGRA8, 0, NextInstance());
    for (int f = 0; f < 2; ++f) {
        a.Render(f);
        b.Render(f);
    }
    EXPECT_TRUE(Holds(*b.Render(2), b.host, 1));
    EXPECT_TRUE(Holds(*a.Render(2), a.host, 1));
}

// One instance renders a float clip, then an 8-bit clip of the same size:
// the remembered float frame is never copied into the 8-bit frames.
TEST(FlashCalmCache, LayoutChangeOnOneInstance)
{
    const uint32_t instance = NextInstance();
    FlashCalm floats({kNormal, kNormal + 2, kFlash}, PixelFormatBGRA32F, 0, instance);
    floats.Render(0);
    floats.Render(1);
    FlashCalm bytes({kNormal, kNormal + 2, kFlash}, PixelFormatBGRA8, 0, instance);
    const auto dst = bytes.Render(2);
    EXPECT_TRUE(dst->SentinelsIntact());
    EXPECT_TRUE(Holds(*dst, bytes.host, 2));
    EXPECT_TRUE(Holds(*bytes.Render(1), bytes.host, 1));
    EXPECT_TRUE(Holds(*bytes.Render(2), bytes.host, 1));
}

// ---------------------------------------------------------------------------
// Tables and interfaces

TEST(FlashCalm, TablesAndInterfaces)
{
    Ref<IEffectLibrary> library = Library();
    Ref<IVideoEffect> effect(library->CreateEffect(kFlashCalm));
    ASSERT_TRUE(effect);
    EXPECT_STREQ(effect->GetName(), "Flash Calm");
    EXPECT_EQ(effect->GetCaps(), 0x3E1u);
    void* out = &out;
    EXPECT_EQ(effect->QueryInterface(IID_VideoGPUEffect, &out), static_cast<HRESULT>(0x80004002u));
    EXPECT_EQ(out, nullptr);
    ExpectParams(effect.get(), {{"Threshold", Float(0.7f), 0, 100, 1, {}, 0, 0, 198, 30}});
    ExpectPresets(effect.get(), {{"Bright", {Float(0.815f)}}, {"Dim", {Float(0.135f)}}, {"Typical", {Float(0.435f)}}});
    ExpectToolTips(effect.get(), {"Sets the sensitivity to the flash"});
}

}  // namespace
