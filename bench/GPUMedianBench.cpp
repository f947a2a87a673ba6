// The GPU median of any window on a 1920x1080 8-bit picture, through the GL
// manager stand-in on Mesa: one diagonal sweep per iteration, read back so
// that the work is finished when the time is taken.
#include "Common/OpenGLHelpers/GPUHelper.h"
#include "Common/OpenGLHelpers/tests/support/GLTestHost.h"
#include "GPUProcessors/Median.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

void BM_GPUMedian(benchmark::State& state)
{
    const int width = 1920, height = 1080;
    const int a = static_cast<int>(state.range(0)), b = static_cast<int>(state.range(1));
    gltest::GLTestHost host;
    if (!host.Begin()) {
        state.SkipWithError("no GL context");
        return;
    }
    GPUHelper helper;
    helper.SetParams(&host, host.Context());
    helper.TuneViewNew(10, 10);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(width) * height * 4);
    unsigned x = 1;
    for (unsigned char& v : bytes) {
        x = x * 1103515245u + 12345u;
        v = static_cast<unsigned char>(x >> 16);
    }
    TextureParams src = host.MakeTexture(width, height, PixelFormatBGRA8, bytes.data());
    TextureParams dst = host.MakeTexture(width, height, PixelFormatBGRA8, nullptr);
    for (auto _ : state) {
        if (!GPUProcessors::CMedian(&helper).Process(src, dst, a, b)) {
            state.SkipWithError("the median failed");
            break;
        }
        host.Read(dst, bytes.data());
    }
    host.FreeTexture(src);
    host.FreeTexture(dst);
    helper.SetParams(nullptr, nullptr);
    host.End();
}

}  // namespace

// (a, b): the self-check's 7 x 5 window and a 3 x 3 one.
BENCHMARK(BM_GPUMedian)->Args({3, 2})->Args({1, 1})->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

BENCHMARK_MAIN();
