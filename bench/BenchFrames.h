// Frames and the memcpy yardstick shared by the benchmarks.
#pragma once

#include "Common/Frame.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

namespace rbbench {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// An owning 1920x1080 frame (IPP-aligned rows) filled with a repeatable
// pattern: bytes 0..255, floats 0..1.
class BenchFrame {
public:
    explicit BenchFrame(PixelFormat format, int width = kWidth, int height = kHeight, unsigned seed = 1);
    CFrame* operator&() = delete;
    CFrame* get() { return &m_frame; }
    operator CFrame*() { return &m_frame; }
    CFrame& ref() { return m_frame; }
    std::size_t bytes() const;
    // The picture of a raw file of 8-bit RGBA pixels, rows top down, of the
    // frame's size (what `ffmpeg -f rawvideo -pix_fmt rgba` writes), in the
    // frame's layout: bytes as they are, floats divided by 255. False, with
    // the reason in *error, when the file cannot be read or is not such a
    // picture.
    bool Load(std::string const& path, std::string* error);

private:
    CFrame m_frame;
};

// The picture file RB_BENCH_FRAME names for the benchmarks that take one
// (so that another program can be timed on the very same picture); empty
// when unset.
std::string PictureFile();

// The image pool's thread count for one benchmark (0: every core), put back
// afterwards.
class Threads {
public:
    explicit Threads(int n);
    ~Threads();
    Threads(Threads const&) = delete;
    Threads& operator=(Threads const&) = delete;

private:
    int m_saved;
};

// Every colour sample of the frame made bright (a flash): 240 of 255.
void Brighten(CFrame& frame);

// Seconds that one memcpy of the given number of bytes takes on this thread
// (the best of several runs, measured once per size).
double MemcpySeconds(std::size_t bytes);

// Times the benchmark loop and reports the time per frame as a multiple of
// one memcpy of `frameBytes` (counter "x_memcpy") and the bytes processed:
//     rbbench::MemcpyRatio ratio(state, frame.bytes());
//     for (auto _ : state) { ... }
// The report is made when `ratio` goes out of scope.
class MemcpyRatio {
public:
    MemcpyRatio(benchmark::State& state, std::size_t frameBytes);
    ~MemcpyRatio();
    MemcpyRatio(MemcpyRatio const&) = delete;
    MemcpyRatio& operator=(MemcpyRatio const&) = delete;

private:
    benchmark::State& m_state;
    std::size_t m_bytes;
    double m_start;
};

// Runs op(src, src2, dst) on three frames of one layout; the ratio is
// against a memcpy of one frame.
template <class Op>
void RunOnFrames(benchmark::State& state, PixelFormat format, Op op)
{
    BenchFrame src(format, kWidth, kHeight, 1), src2(format, kWidth, kHeight, 2), dst(format);
    MemcpyRatio ratio(state, dst.bytes());
    for (auto _ : state) {
        if (!op(src.get(), src2.get(), dst.get()))
            state.SkipWithError("operation failed");
        benchmark::ClobberMemory();
    }
}

}  // namespace rbbench
