// Edge-preserving smoothing, the bilateral and detail filters and the bright
// pass on 1920x1080 frames, each against a memcpy of the frame it writes.
#include "Processors/Bilateral.h"
#include "Processors/BrightPass.h"
#include "Processors/Smooth.h"
#include "bench/BenchFrames.h"

namespace {

using rbbench::RunOnFrames;

void BM_Smooth(benchmark::State& state, PixelFormat format, float radius)
{
    // Built once and captured by reference, so its construction stays outside the repeated
    // operation, unlike the temporaries in the benchmarks below.
    Processors::CSmooth smooth;
    RunOnFrames(state, format, [&smooth, radius](CFrame* s, CFrame*, CFrame* d) {
        smooth.Process(s, d, nullptr, nullptr, 0.5f, 0.3f, radius, 0.2f, false, nullptr, nullptr);
        // The lambda has to report success, and the result of Process is not consulted, so this
        // run can never be marked as failed.
        return true;
    });
}

void BM_Bilateral(benchmark::State& state, PixelFormat format, bool hsv)
{
    RunOnFrames(state, format, [hsv](CFrame* s, CFrame*, CFrame* d) {
        // Rebuilt in each call, so every run starts from the same three values whatever the filter
        // does with the array.
        float sigmas[3] = {0.3f, 0.3f, 0.3f};
        return Processors::CBilateralFilter().Process(s, d, sigmas, hsv, nullptr);
    });
}

// The size is not the kernel's width: the registrations pass 2 for what they label 7x7.
void BM_Details(benchmark::State& state, PixelFormat format, int size)
{
    RunOnFrames(state, format, [size](CFrame* s, CFrame*, CFrame* d) {
        return Processors::CDetails().Process(s, d, 0.3f, 0.3f, size, false, nullptr);
    });
}

void BM_BrightPass(benchmark::State& state, PixelFormat format)
{
    RunOnFrames(state, format, [](CFrame* s, CFrame*, CFrame* d) {
        Processors::CBrightPass::Process(s, d, 0.2f, 0.4f);
        return true;
    });
}

// The tap count is only a label; it does not follow the radius, so a changed radius needs a new
// name.
BENCHMARK_CAPTURE(BM_Smooth, 8u_13taps, PixelFormatBGRA8, 0.1f)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Smooth, 32f_13taps, PixelFormatBGRA32F, 0.1f)->UseRealTime()->Unit(benchmark::kMillisecond);
// The two 8-bit runs differ in the flag alone, so their difference is the cost of choosing HSV.
BENCHMARK_CAPTURE(BM_Bilateral, 8u_rgb, PixelFormatBGRA8, false)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Bilateral, 8u_hsv, PixelFormatBGRA8, true)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Bilateral, 32f_rgb, PixelFormatBGRA32F, false)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Details, 8u_7x7, PixelFormatBGRA8, 2)->UseRealTime()->Unit(benchmark::kMillisecond);
// Uses ARGB order where the 8-bit run uses BGRA, so the two differ in layout as well as sample
// type.
BENCHMARK_CAPTURE(BM_Details, 32f_7x7, PixelFormatARGB32F, 2)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BrightPass, 8u_bgra, PixelFormatBGRA8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BrightPass, 8u_argb, PixelFormatARGB8)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
