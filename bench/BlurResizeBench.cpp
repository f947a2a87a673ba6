// The tent blur, the bilateral filter, resizing and warps at 1080p and 2160p,
// 8-bit and float, on one thread and on all cores, each beside OpenCV's
// nearest equivalent measured in the same run. Times are medians of five
// repetitions (run with --benchmark_filter=... to pick groups).
#include "Platform/ipp/ippcore.h"
#include "Platform/ipp/ippi_bilateral.h"
#include "Processors/Blur.h"
#include "Processors/Resize.h"
#include "Processors/Warp.h"
#include "bench/BenchFrames.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace {

using rbbench::BenchFrame;
using rbbench::Threads;

cv::Mat Wrap(CFrame& f)
{
    // Sixteen bytes per pixel means four floats. Four bytes can be one float or four 8-bit
    // channels, so only there must the pixel format decide; the rest is one 8-bit channel.
    const int type = f.m_nDepth == 16 ? CV_32FC4 : f.m_nDepth == 4 && f.m_pfPixelFormat == PixelFormatGray32F ? CV_32FC1
                     : f.m_nDepth == 4 ? CV_8UC4 : CV_8UC1;
    // The Mat is a view of the frame's buffer and copies nothing, so the frame must outlive it.
    // Passing m_nByteSpan as the step lets OpenCV skip the row padding.
    return cv::Mat(f.m_nHeight, f.m_nWidth, type, f.m_pBuffer, static_cast<std::size_t>(f.m_nByteSpan));
}

PixelFormat FormatOf(int isFloat) { return isFloat ? PixelFormatBGRA32F : PixelFormatBGRA8; }

// Args: float?, taps, height (1080 or 2160), threads.
void BM_TentBlur(benchmark::State& state)
{
    const int height = static_cast<int>(state.range(2));
    // The width follows from the height at 16:9, so 1080 gives 1920 and 2160 gives 3840. The
    // frames are made and filled before the loop and stay out of the timing.
    BenchFrame src(FormatOf(static_cast<int>(state.range(0))), height * 16 / 9, height), dst(FormatOf(static_cast<int>(state.range(0))), height * 16 / 9, height);
    // Lasts for this run only; the destructor puts the earlier count back, so the next benchmark
    // is not affected.
    Threads threads(static_cast<int>(state.range(3)));
    const float taps = static_cast<float>(state.range(1));
    for (auto _ : state) {
        // A new CBlur is made in each iteration, so its construction is part of the time.
        if (!Processors::CBlur().Process(src, dst, taps, taps, nullptr, true))
            state.SkipWithError("blur failed");
        benchmark::ClobberMemory();
    }
}

// The other ways effects call the blur, 1080p, 324 taps. Args: case, threads.
// Cases: 0 one 8-bit plane, 1 one float plane, 2 8-bit BGRA in place (as Edge
// Trim feathers), 3 8-bit BGRA keeping the source's alpha, 4 8-bit ARGB into
// BGRA, 5 float BGRA in place.
void BM_TentBlurLayouts(benchmark::State& state)
{
    const int which = static_cast<int>(state.range(0));
    // Indexed by the case number, with source and destination format in each row. Cases 2 and 3
    // have the same formats and differ in the destination frame and in the last argument of
    // Process.
    const PixelFormat formats[][2] = {{PixelFormatGray8, PixelFormatGray8},   {PixelFormatGray32F, PixelFormatGray32F},
                                      {PixelFormatBGRA8, PixelFormatBGRA8},   {PixelFormatBGRA8, PixelFormatBGRA8},
                                      {PixelFormatARGB8, PixelFormatBGRA8},   {PixelFormatBGRA32F, PixelFormatBGRA32F}};
    BenchFrame src(formats[which][0]), dst(formats[which][1]);
    Threads threads(static_cast<int>(state.range(1)));
    const bool inPlace = which == 2 || which == 5;
    // In place, the source is also the destination and dst stays unused. Each iteration then blurs
    // the result of the one before, not the original pattern.
    CFrame* to = inPlace ? src.get() : dst.get();
    for (auto _ : state) {
        // The last argument is false only for case 3, the one that keeps the source's alpha.
        if (!Processors::CBlur().Process(src, to, 324, 324, nullptr, which != 3))
            state.SkipWithError("blur failed");
        benchmark::ClobberMemory();
    }
}

// OpenCV's Gaussian of about the same support (sigma = taps / 6.5).
void BM_OpenCVGaussianBlur(benchmark::State& state)
{
    const int height = static_cast<int>(state.range(2));
    BenchFrame src(FormatOf(static_cast<int>(state.range(0))), height * 16 / 9, height), dst(FormatOf(static_cast<int>(state.range(0))), height * 16 / 9, height);
    Threads threads(static_cast<int>(state.range(3)));
    // 324 taps give a sigma of about 49.8.
    const double sigma = static_cast<double>(state.range(1)) / 6.5;
    // The destination already has the size and type OpenCV needs, so it writes into the frame's
    // buffer and allocates none of its own.
    cv::Mat s = Wrap(src.ref()), d = Wrap(dst.ref());
    for (auto _ : state) {
        // The empty size tells OpenCV to derive the kernel's size from sigma.
        cv::GaussianBlur(s, d, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE);
        benchmark::ClobberMemory();
    }
}

void TentArgs(benchmark::internal::Benchmark* b)
{
    // 2 heights, 2 sample types, 4 tap counts and 2 thread settings make 32 runs. The order inside
    // Args must match the range indices the benchmark reads; 0 threads means every core.
    for (int height : {1080, 2160})
        for (int isFloat : {0, 1})
            for (int taps : {3, 31, 324, 1000})
                for (int threads : {1, 0})
                    b->Args({isFloat, taps, height, threads});
}

void LayoutArgs(benchmark::internal::Benchmark* b)
{
    // The bound must equal the number of rows in the format table of BM_TentBlurLayouts, which is
    // indexed without a check.
    for (int which = 0; which < 6; ++which)
        for (int threads : {1, 0})
            b->Args({which, threads});
}

void GaussianArgs(benchmark::internal::Benchmark* b)
{
    // Only 324 taps at 1080p, to stand beside the same four settings of the tent blur. The order
    // of the arguments is the same in both.
    for (int isFloat : {0, 1})
        for (int threads : {1, 0})
            b->Args({isFloat, 324, 1080, threads});
}

// One plane of a 1080p frame, 27 x 27, at Skin Smooth's default strength.
void BM_BilateralFilter27(benchmark::State& state)
{
    const int k = 27;
    // The source has a margin of 27 pixels on each side, 1974x1134 in all, because the filter
    // reads neighbours beyond the region and adds no border itself. The output needs no margin.
    BenchFrame plane(PixelFormatGray8, rbbench::kWidth + 2 * k, rbbench::kHeight + 2 * k), out(PixelFormatGray8);
    Threads threads(static_cast<int>(state.range(0)));
    const IppiSize roi{rbbench::kWidth, rbbench::kHeight}, kernel{k, k};
    int bytes = 0;
    // The calls depend on their order: ask for the size, allocate, let Init fill the buffer, then
    // filter. The loop reuses the filled buffer, so the set-up is not timed.
    ippiFilterBilateralGetBufSize_8u_C1R(ippiFilterBilateralGauss, roi, kernel, &bytes);
    Ipp8u* buffer = ippsMalloc_8u(bytes);
    // IPP takes the squares of the sigmas: 40 * 0.14 + 0.05 is 5.65, and its square about 31.92.
    // The OpenCV benchmark below passes 5.65 itself.
    const float sigma2 = std::pow(40.0f * 0.14f + 0.05f, 2.0f);
    ippiFilterBilateralInit_8u_C1R(ippiFilterBilateralGauss, kernel, sigma2, sigma2, 1, buffer);
    CFrame& p = plane.ref();
    for (auto _ : state) {
        // Starts 27 rows down and 27 bytes in, at the first pixel inside the margin, so that
        // neighbours of the region's edge are still in the plane.
        if (ippiFilterBilateral_8u_C1R(p.m_pBuffer + k * p.m_nByteSpan + k, p.m_nByteSpan, out.ref().m_pBuffer,
                                       out.ref().m_nByteSpan, roi, kernel, buffer) != ippStsNoErr)
            state.SkipWithError("bilateral failed");
        benchmark::ClobberMemory();
    }
    // Reached after a failure as well, since SkipWithError ends the loop but does not leave the
    // function.
    ippsFree(buffer);
}

// OpenCV's disc-shaped bilateral filter of diameter 27 with the same sigmas.
void BM_OpenCVBilateralFilter27(benchmark::State& state)
{
    // No margin here: OpenCV makes the border itself by repeating the edge pixels.
    BenchFrame plane(PixelFormatGray8), out(PixelFormatGray8);
    Threads threads(static_cast<int>(state.range(0)));
    cv::Mat s = Wrap(plane.ref()), d = Wrap(out.ref());
    const double sigma = 40.0 * 0.14 + 0.05;
    for (auto _ : state) {
        cv::bilateralFilter(s, d, 27, sigma, sigma, cv::BORDER_REPLICATE);
        benchmark::ClobberMemory();
    }
}

// Args: float?, mode (0: Edge Trim's crop 1728x972 -> 1920x1080, 1: 1080p
// -> 2160p), code (2 cubic, 3 Lanczos), threads.
void BM_Resize(benchmark::State& state)
{
    const PixelFormat format = FormatOf(static_cast<int>(state.range(0)));
    const bool up = state.range(1) == 1;
    BenchFrame src(format), dst(format, up ? 3840 : 1920, up ? 2160 : 1080);
    Threads threads(static_cast<int>(state.range(3)));
    // The right and bottom edges are exclusive: 1824 - 96 is 1728 and 1026 - 54 is 972. Filling
    // 1920x1080 from that enlarges by about 1.11 both ways.
    const tagRECT from = up ? tagRECT{0, 0, 1920, 1080} : tagRECT{96, 54, 1824, 1026};
    const tagRECT to{0, 0, dst.ref().m_nWidth, dst.ref().m_nHeight};
    const int code = static_cast<int>(state.range(2));
    for (auto _ : state) {
        if (!Processors::CResize().Process(src, dst, from, to, code, 0, 0, 0, 0))
            state.SkipWithError("resize failed");
        benchmark::ClobberMemory();
    }
}

void BM_OpenCVResize(benchmark::State& state)
{
    const PixelFormat format = FormatOf(static_cast<int>(state.range(0)));
    const bool up = state.range(1) == 1;
    BenchFrame src(format), dst(format, up ? 3840 : 1920, up ? 2160 : 1080);
    Threads threads(static_cast<int>(state.range(3)));
    cv::Mat s = Wrap(src.ref()), d = Wrap(dst.ref());
    // The same crop as in BM_Resize, given as position and size instead of edges. It is a view
    // into the frame, so no pixels are copied.
    if (!up)
        s = s(cv::Rect(96, 54, 1728, 972));
    // ResizeArgs passes only 2 and 3, so everything but 2 can stand for Lanczos.
    const int mode = state.range(2) == 2 ? cv::INTER_CUBIC : cv::INTER_LANCZOS4;
    for (auto _ : state) {
        // With both factors 0, OpenCV works out the scale from the two sizes.
        cv::resize(s, d, d.size(), 0, 0, mode);
        benchmark::ClobberMemory();
    }
}

void ResizeArgs(benchmark::internal::Benchmark* b)
{
    // 16 runs, used by both resize benchmarks, so that their results pair up line by line.
    for (int isFloat : {0, 1})
        for (int mode : {0, 1})
            for (int code : {2, 3})
                for (int threads : {1, 0})
                    b->Args({isFloat, mode, code, threads});
}

// A rotation by 0.1 rad about the origin, linear; args: float?, threads.
void BM_WarpAffine(benchmark::State& state)
{
    const PixelFormat format = FormatOf(static_cast<int>(state.range(0)));
    BenchFrame src(format), dst(format);
    Threads threads(static_cast<int>(state.range(1)));
    Processors::CWarpAffine warp;
    // The rotation is set once before the loop, so only the warp itself is timed.
    warp.SetRotate(0.1f);
    for (auto _ : state) {
        if (!warp.Process(src, dst))
            state.SkipWithError("warp failed");
        benchmark::ClobberMemory();
    }
}

void BM_OpenCVWarpAffine(benchmark::State& state)
{
    const PixelFormat format = FormatOf(static_cast<int>(state.range(0)));
    BenchFrame src(format), dst(format);
    Threads threads(static_cast<int>(state.range(1)));
    cv::Mat s = Wrap(src.ref()), d = Wrap(dst.ref());
    const float c = std::cos(0.1f), sn = std::sin(0.1f);
    // Without WARP_INVERSE_MAP, OpenCV reads the matrix as source to destination and inverts it
    // itself. The zero third column keeps the origin fixed.
    const cv::Mat m = (cv::Mat_<double>(2, 3) << c, -sn, 0, sn, c, 0);
    for (auto _ : state) {
        // BORDER_TRANSPARENT leaves destination pixels alone where the rotated source does not
        // reach, so the corners keep their earlier content.
        cv::warpAffine(s, d, m, d.size(), cv::INTER_LINEAR, cv::BORDER_TRANSPARENT);
        benchmark::ClobberMemory();
    }
}

void WarpArgs(benchmark::internal::Benchmark* b)
{
    for (int isFloat : {0, 1})
        for (int threads : {1, 0})
            b->Args({isFloat, threads});
}

// Starts with an arrow because it continues a registration chain. Real time is needed since the
// CPU time of the calling thread would miss work done on the other cores. Only the aggregates of
// the five repetitions are printed.
#define RB_MEDIAN ->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true)

// ArgNames labels the arguments by position, so its order must follow the Args calls of the
// function given to Apply.
BENCHMARK(BM_TentBlur)->ArgNames({"float", "taps", "height", "threads"})->Apply(TentArgs) RB_MEDIAN;
BENCHMARK(BM_TentBlurLayouts)->ArgNames({"case", "threads"})->Apply(LayoutArgs) RB_MEDIAN;
BENCHMARK(BM_OpenCVGaussianBlur)->ArgNames({"float", "taps", "height", "threads"})->Apply(GaussianArgs) RB_MEDIAN;
BENCHMARK(BM_BilateralFilter27)->ArgNames({"threads"})->Arg(1)->Arg(0) RB_MEDIAN;
BENCHMARK(BM_OpenCVBilateralFilter27)->ArgNames({"threads"})->Arg(1)->Arg(0) RB_MEDIAN;
BENCHMARK(BM_Resize)->ArgNames({"float", "up", "code", "threads"})->Apply(ResizeArgs) RB_MEDIAN;
BENCHMARK(BM_OpenCVResize)->ArgNames({"float", "up", "code", "threads"})->Apply(ResizeArgs) RB_MEDIAN;
BENCHMARK(BM_WarpAffine)->ArgNames({"float", "threads"})->Apply(WarpArgs) RB_MEDIAN;
BENCHMARK(BM_OpenCVWarpAffine)->ArgNames({"float", "threads"})->Apply(WarpArgs) RB_MEDIAN;

}  // namespace
