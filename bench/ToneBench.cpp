// Per-pixel colour operations on 1920x1080 frames, each against a memcpy of
// the frame it writes: colour matrix, HSV, saturation, monochrome, levels and
// blend modes.
#include "Processors/BlendModes.h"
#include "Processors/Blends.h"
#include "Processors/ColorTwist.h"
#include "Processors/HSV.h"
#include "Processors/Levels.h"
#include "Processors/Saturation.h"
#include "bench/BenchFrames.h"

namespace {

using rbbench::BenchFrame;
using rbbench::MemcpyRatio;
using rbbench::RunOnFrames;

void BM_ColorTwist(benchmark::State& state, PixelFormat format)
{
    // Declared outside the lambda and captured by reference, so one allocator serves every call
    // and outlives the last.
    MemoryAllocator allocator(nullptr);
    RunOnFrames(state, format, [&allocator](CFrame* s, CFrame*, CFrame* d) {
        return Processors::CColorTwist().Process(s, d, 0.7f, 0.45f, 0.6f, 0.3f, 0x204080u, 0.6f, allocator);
    });
}

void BM_RGBToHSV(benchmark::State& state, PixelFormat format)
{
    RunOnFrames(state, format, [](CFrame* s, CFrame*, CFrame* d) { return Processors::CRGBToHSV().Process(s, d); });
}

void BM_HSVToRGB(benchmark::State& state, PixelFormat format)
{
    // The frame is read as HSV just as the helper supplies it; no RGB to HSV conversion runs
    // first.
    RunOnFrames(state, format, [](CFrame* s, CFrame*, CFrame* d) { return Processors::CHSVToRGB().Process(s, d); });
}

void BM_Saturation(benchmark::State& state, PixelFormat format)
{
    RunOnFrames(state, format, [](CFrame* s, CFrame*, CFrame* d) { return Processors::CSaturation().Process(s, d, 0.4f); });
}

void BM_MonoChrome(benchmark::State& state, PixelFormat format)
{
    RunOnFrames(state, format, [](CFrame* s, CFrame*, CFrame* d) { return Processors::CMonoChrome().Process(s, d, 0x3080C0u); });
}

void BM_Levels(benchmark::State& state, PixelFormat format)
{
    RunOnFrames(state, format, [](CFrame* s, CFrame*, CFrame* d) {
        // All four whole numbers lie inside 0 to 255 rather than at its ends, so the call does not
        // describe an untouched full range.
        return Processors::CAdjustLevels().Process(s, d, 20, 0.3f, 230, 10, 245);
    });
}

void BM_LevelsMask(benchmark::State& state)
{
    // The mask has one 8-bit channel beside four-channel frames, a mixture that RunOnFrames with
    // its single format cannot supply.
    BenchFrame src(PixelFormatBGRA8), mask(PixelFormatGray8), dst(PixelFormatBGRA8);
    MemcpyRatio ratio(state, dst.bytes());
    for (auto _ : state) {
        // Same level values as BM_Levels, so comparing this with that benchmark's 8u_bgra run
        // shows what the mask adds. Keep the two sets of numbers in step.
        if (!Processors::CAdjustLevels().Process(src.get(), mask.get(), dst.get(), 20, 0.3f, 230, 10, 245, false))
            state.SkipWithError("operation failed");
        benchmark::ClobberMemory();
    }
}

void BM_Dodge(benchmark::State& state, PixelFormat format)
{
    RunOnFrames(state, format, [](CFrame* a, CFrame* b, CFrame* d) { return Processors::CDodgeBlend().Process(a, b, d, false); });
}

void BM_Screen(benchmark::State& state, PixelFormat format)
{
    RunOnFrames(state, format, [](CFrame* a, CFrame* b, CFrame* d) { return Processors::CScreenBlend().Process(a, b, d, false); });
}

void BM_Cosine(benchmark::State& state, PixelFormat format)
{
    RunOnFrames(state, format, [](CFrame* a, CFrame* b, CFrame* d) { return Processors::CCosineBlend().Process(a, b, d, false); });
}

// The mode is a bare number, named only by the registrations: 1 is labelled screen and 6 burn.
void BM_BlendMode(benchmark::State& state, PixelFormat format, int mode)
{
    RunOnFrames(state, format, [mode](CFrame* a, CFrame* b, CFrame* d) { return Processors::CBlends().Process(a, b, d, mode); });
}

void BM_BlendChannel(benchmark::State& state, PixelFormat format)
{
    // Both float layouts must be listed, because the mask has to share the frames' sample type:
    // ARGB8 gives a Gray8 mask, ARGB32F a Gray32F one. A new float format missing here would be
    // paired with an 8-bit mask.
    const bool isFloat = format == PixelFormatBGRA32F || format == PixelFormatARGB32F;
    BenchFrame mask(isFloat ? PixelFormatGray32F : PixelFormatGray8), src(format), dst(format);
    // Only the destination counts towards the reference; reading the mask and the source is part
    // of the cost being shown.
    MemcpyRatio ratio(state, dst.bytes());
    for (auto _ : state) {
        Processors::CBlendChannel().Process(mask.get(), 0, 0, src.get(), dst.get(), 0x80C08040u, false);
        benchmark::ClobberMemory();
    }
}

// Covers both channel orders in both sample types, so a layout that runs slower than its
// counterpart stands out. The caller's semicolon ends the last registration.
#define RB_BENCH_LAYOUTS(fn)                                                                              \
    BENCHMARK_CAPTURE(fn, 8u_bgra, PixelFormatBGRA8)->UseRealTime()->Unit(benchmark::kMillisecond);      \
    BENCHMARK_CAPTURE(fn, 8u_argb, PixelFormatARGB8)->UseRealTime()->Unit(benchmark::kMillisecond);      \
    BENCHMARK_CAPTURE(fn, 32f_bgra, PixelFormatBGRA32F)->UseRealTime()->Unit(benchmark::kMillisecond);   \
    BENCHMARK_CAPTURE(fn, 32f_argb, PixelFormatARGB32F)->UseRealTime()->Unit(benchmark::kMillisecond)

RB_BENCH_LAYOUTS(BM_ColorTwist);
RB_BENCH_LAYOUTS(BM_RGBToHSV);
RB_BENCH_LAYOUTS(BM_HSVToRGB);
RB_BENCH_LAYOUTS(BM_Saturation);
RB_BENCH_LAYOUTS(BM_MonoChrome);
RB_BENCH_LAYOUTS(BM_Levels);
// Takes no format argument, so it is registered plainly and runs on BGRA8 alone.
BENCHMARK(BM_LevelsMask)->UseRealTime()->Unit(benchmark::kMillisecond);
RB_BENCH_LAYOUTS(BM_Dodge);
RB_BENCH_LAYOUTS(BM_Screen);
BENCHMARK_CAPTURE(BM_Cosine, 8u_bgra, PixelFormatBGRA8)->UseRealTime()->Unit(benchmark::kMillisecond);
// Runs the screen blend through CBlends; set beside the 8u_bgra run of BM_Screen, it compares that
// route with the dedicated class.
BENCHMARK_CAPTURE(BM_BlendMode, screen_8u, PixelFormatBGRA8, 1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BlendMode, burn_8u, PixelFormatBGRA8, 6)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BlendMode, burn_32f, PixelFormatBGRA32F, 6)->UseRealTime()->Unit(benchmark::kMillisecond);
RB_BENCH_LAYOUTS(BM_BlendChannel);

}  // namespace
