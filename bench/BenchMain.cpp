// Benchmark main: one image thread unless RB_BENCH_THREADS says otherwise, so
// that the ratios to memcpy compare single-thread work with a single-thread
// copy.
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <cstdlib>

int main(int argc, char** argv)
{
    int threads = 1;
    if (const char* env = std::getenv("RB_BENCH_THREADS"))
        threads = std::atoi(env);
    cv::setNumThreads(threads);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
