// The median filter over the six masks of the median effects and the radial
// undistortion at 1080p, on one thread and on all cores, beside OpenCV's
// square median and remap measured in the same run. Times are medians of five
// repetitions.
#include "Platform/ipp/ippi_median.h"
#include "Platform/ipp/ippi_undistort.h"
#include "bench/BenchFrames.h"

#include <opencv2/imgproc.hpp>

namespace {

using rbbench::BenchFrame;
using rbbench::Threads;

const IppiSize kMasks[] = {{3, 1}, {5, 1}, {1, 3}, {3, 3}, {1, 5}, {5, 5}};

// Args: mask index (as the effects number them), threads. The source holds a
// 2-pixel margin around the 1080p region, as the effects' bordered copy does.
void BM_FilterMedian(benchmark::State& state)
{
    const IppiSize mask = kMasks[state.range(0)];
    BenchFrame src(PixelFormatBGRA8, rbbench::kWidth + 4, rbbench::kHeight + 4), dst(PixelFormatBGRA8);
    Threads threads(static_cast<int>(state.range(1)));
    CFrame& s = src.ref();
    const Ipp8u* origin = s.m_pBuffer + 2 * s.m_nByteSpan + 2 * 4;
    for (auto _ : state) {
        if (ippiFilterMedian_8u_AC4R(origin, s.m_nByteSpan, dst.ref().m_pBuffer, dst.ref().m_nByteSpan,
                                     {rbbench::kWidth, rbbench::kHeight}, mask, {mask.width / 2, mask.height / 2})
            != ippStsNoErr)
            state.SkipWithError("median failed");
        benchmark::ClobberMemory();
    }
}

// OpenCV's square median (all four channels). Args: aperture, threads.
void BM_OpenCVMedianBlur(benchmark::State& state)
{
    BenchFrame src(PixelFormatBGRA8), dst(PixelFormatBGRA8);
    Threads threads(static_cast<int>(state.range(1)));
    cv::Mat s(rbbench::kHeight, rbbench::kWidth, CV_8UC4, src.ref().m_pBuffer, static_cast<std::size_t>(src.ref().m_nByteSpan));
    cv::Mat d(rbbench::kHeight, rbbench::kWidth, CV_8UC4, dst.ref().m_pBuffer, static_cast<std::size_t>(dst.ref().m_nByteSpan));
    for (auto _ : state) {
        cv::medianBlur(s, d, static_cast<int>(state.range(0)));
        benchmark::ClobberMemory();
    }
}

// 24-bit 1080p with UndistortRadial's default lens (fX = fY = 0.5, centred,
// k1 0, k2 0.02 scaled by the width). Args: threads.
void BM_UndistortRadial(benchmark::State& state)
{
    const int w = rbbench::kWidth, h = rbbench::kHeight;
    CFrame src, dst;
    if (!src.Init(w, h, 3, nullptr, PixelFormatBGRA8, false) || !dst.Init(w, h, 3, nullptr, PixelFormatBGRA8, false)) {
        state.SkipWithError("no frames");
        return;
    }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 3 * w; ++x)
            src.m_pBuffer[static_cast<std::size_t>(y) * src.m_nByteSpan + x] = static_cast<unsigned char>(x * 7 + y * 13);
    Threads threads(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        if (ippiUndistortRadial_8u_C3R(src.m_pBuffer, src.m_nByteSpan, dst.m_pBuffer, dst.m_nByteSpan, {w, h},
                                       0.5f * (w + 1), 0.5f * (h + 1), 0.5f * w, 0.5f * h, 0.0f, 0.02f * w * 0.33f,
                                       nullptr)
            != ippStsNoErr)
            state.SkipWithError("undistort failed");
        benchmark::ClobberMemory();
    }
}

// OpenCV's bilinear remap through a map computed once (the map's cost left
// out). Args: threads.
void BM_OpenCVRemap(benchmark::State& state)
{
    const int w = rbbench::kWidth, h = rbbench::kHeight;
    cv::Mat s(h, w, CV_8UC3, cv::Scalar(10, 20, 30)), d(h, w, CV_8UC3);
    cv::Mat mx(h, w, CV_32FC1), my(h, w, CV_32FC1);
    const double fx = 0.5 * (w + 1), fy = 0.5 * (h + 1), cx = 0.5 * w, cy = 0.5 * h, k2 = 0.02 * w * 0.33;
    for (int v = 0; v < h; ++v)
        for (int u = 0; u < w; ++u) {
            const double x = (u - cx) / fx, y = (v - cy) / fy, r2 = x * x + y * y, k = 1 + k2 * r2 * r2;
            mx.at<float>(v, u) = static_cast<float>(x * k * fx + cx);
            my.at<float>(v, u) = static_cast<float>(y * k * fy + cy);
        }
    Threads threads(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        cv::remap(s, d, mx, my, cv::INTER_LINEAR, cv::BORDER_CONSTANT);
        benchmark::ClobberMemory();
    }
}

void MedianArgs(benchmark::internal::Benchmark* b)
{
    for (int mask = 0; mask < 6; ++mask)
        for (int threads : {1, 0})
            b->Args({mask, threads});
}

#define RB_MEDIAN ->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true)

BENCHMARK(BM_FilterMedian)->ArgNames({"mask", "threads"})->Apply(MedianArgs) RB_MEDIAN;
BENCHMARK(BM_OpenCVMedianBlur)->ArgNames({"aperture", "threads"})->Args({3, 1})->Args({3, 0})->Args({5, 1})->Args({5, 0}) RB_MEDIAN;
BENCHMARK(BM_UndistortRadial)->ArgNames({"threads"})->Arg(1)->Arg(0) RB_MEDIAN;
BENCHMARK(BM_OpenCVRemap)->ArgNames({"threads"})->Arg(1)->Arg(0) RB_MEDIAN;

}  // namespace
