// Per-pixel colour operations on 1920x1080 frames, each against a memcpy of
// the frame it writes: colour matrix, HSV, saturation and monochrome.
#include "Processors/ColorTwist.h"
#include "Processors/HSV.h"
#include "Processors/Saturation.h"
#include "bench/BenchFrames.h"

namespace {

using rbbench::RunOnFrames;

void BM_ColorTwist(benchmark::State& state, PixelFormat format)
{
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

}  // namespace
