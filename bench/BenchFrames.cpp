/*
 * Fills frames with repeatable noise or a picture from disk, and times benchmark loops against a
 * plain memcpy of the same size. A frame has its noise from construction on, and a loaded picture
 * overwrites it. The time of one memcpy is measured once per size and kept in a table under a
 * mutex. A ratio object must be made just before the loop and destroyed just after it, because it
 * times its own life and reads the iteration count at its end. The thread count is OpenCV's global
 * setting, changed for as long as a Threads object lives.
 */
#include "bench/BenchFrames.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace rbbench {

BenchFrame::BenchFrame(PixelFormat format, int width, int height, unsigned seed)
{
    // Bytes per pixel. The default of 4 also serves PixelFormatGray32F, whose pixel is one float.
    int depth = 4;
    switch (format) {
    case PixelFormatBGRA32F:
    case PixelFormatARGB32F:
        depth = 16;
        break;
    case PixelFormatGray8:
        depth = 1;
        break;
    default:
        break;
    }
    m_frame.Init(width, height, depth, nullptr, format, false);
    // Unsigned arithmetic wraps by definition, so a seed gives the same pattern on every run, and
    // seeds 1 and 2 give different ones.
    std::uint32_t state = seed * 2654435761u + 7u;
    const bool isFloat = format == PixelFormatBGRA32F || format == PixelFormatARGB32F || format == PixelFormatGray32F;
    for (int y = 0; y < m_frame.m_nHeight; ++y) {
        // Rows are m_nByteSpan apart, which may be more than the pixels fill. The cast makes the
        // product wider than int.
        unsigned char* row = m_frame.m_pBuffer + static_cast<std::ptrdiff_t>(y) * m_frame.m_nByteSpan;
        if (isFloat) {
            float* f = reinterpret_cast<float*>(row);
            for (int i = 0; i < width * depth / 4; ++i) {
                state = state * 1664525u + 1013904223u;
                // Takes 16 bits above the lowest eight, as the low bits of such a generator repeat
                // soonest. 0 gives 0.0 and 65535 gives 1.0.
                f[i] = static_cast<float>((state >> 8) & 0xFFFF) / 65535.0f;
            }
        } else {
            for (int i = 0; i < width * depth; ++i) {
                state = state * 1664525u + 1013904223u;
                row[i] = static_cast<unsigned char>(state >> 16);
            }
        }
    }
}

void Brighten(CFrame& frame)
{
    const bool isFloat = frame.m_pfPixelFormat == PixelFormatBGRA32F || frame.m_pfPixelFormat == PixelFormatARGB32F;
    // Alpha gets the same value as the colours; padding after the last pixel of a row is left
    // alone.
    for (int y = 0; y < frame.m_nHeight; ++y) {
        unsigned char* row = frame.m_pBuffer + static_cast<std::ptrdiff_t>(y) * frame.m_nByteSpan;
        if (isFloat) {
            float* f = reinterpret_cast<float*>(row);
            for (int i = 0; i < frame.m_nWidth * frame.m_nDepth / 4; ++i)
                f[i] = 240.0f / 255.0f;
        } else {
            std::memset(row, 240, static_cast<std::size_t>(frame.m_nWidth) * static_cast<std::size_t>(frame.m_nDepth));
        }
    }
}

// The frame is written only after every check has passed, so a failed load leaves its pixels as
// they were. error must not be null.
bool BenchFrame::Load(std::string const& path, std::string* error)
{
    const std::size_t pixels = static_cast<std::size_t>(m_frame.m_nWidth) * static_cast<std::size_t>(m_frame.m_nHeight);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read the picture " + path;
        return false;
    }
    // The extra byte exposes a file that is too long: for 1920x1080 the picture has 8,294,400
    // bytes, and a longer file reads 8,294,401. Thus gcount, not the stream's state, decides.
    std::vector<unsigned char> rgba(pixels * 4 + 1);
    in.read(reinterpret_cast<char*>(rgba.data()), static_cast<std::streamsize>(rgba.size()));
    if (static_cast<std::size_t>(in.gcount()) != pixels * 4) {
        *error = path + " is not a raw " + std::to_string(m_frame.m_nWidth) + "x" + std::to_string(m_frame.m_nHeight)
                 + " RGBA picture of " + std::to_string(pixels * 4) + " bytes";
        return false;
    }
    const PixelFormat format = m_frame.m_pfPixelFormat;
    const bool isFloat = format == PixelFormatBGRA32F || format == PixelFormatARGB32F;
    const bool alphaFirst = format == PixelFormatARGB8 || format == PixelFormatARGB32F;
    if (!isFloat && format != PixelFormatBGRA8 && format != PixelFormatARGB8) {
        *error = "pictures load into four-channel frames only";
        return false;
    }
    // Blue, green, red, alpha (or alpha, red, green, blue) from R, G, B, A.
    const int order[2][4] = {{2, 1, 0, 3}, {3, 0, 1, 2}};
    for (int y = 0; y < m_frame.m_nHeight; ++y) {
        unsigned char* row = m_frame.m_pBuffer + static_cast<std::ptrdiff_t>(y) * m_frame.m_nByteSpan;
        const unsigned char* from = rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(m_frame.m_nWidth) * 4;
        for (int x = 0; x < m_frame.m_nWidth; ++x)
            for (int c = 0; c < 4; ++c) {
                // alphaFirst picks the row of the table as 0 or 1. For BGRA, c = 0 reads offset 2,
                // the blue of R, G, B, A.
                const unsigned char v = from[4 * x + order[alphaFirst][c]];
                if (isFloat)
                    reinterpret_cast<float*>(row)[4 * x + c] = static_cast<float>(v) / 255.0f;
                else
                    row[4 * x + c] = v;
            }
    }
    return true;
}

std::string PictureFile()
{
    const char* path = std::getenv("RB_BENCH_FRAME");
    return path ? path : "";
}

std::size_t BenchFrame::bytes() const
{
    // Pixels only, without row padding: 8,294,400 for 1920x1080 at 4 bytes.
    return static_cast<std::size_t>(m_frame.m_nWidth) * static_cast<std::size_t>(m_frame.m_nDepth)
           * static_cast<std::size_t>(m_frame.m_nHeight);
}

Threads::Threads(int n) : m_saved(cv::getNumThreads())
{
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1. The old
    // count was already saved by the initializer.
    cv::setNumThreads(n > 0 ? n : static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
}

Threads::~Threads() { cv::setNumThreads(m_saved); }

namespace {

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

}  // namespace

double MemcpySeconds(std::size_t bytes)
{
    static std::mutex mutex;
    static std::map<std::size_t, double> measured;
    // Held during the measurement too, so a second caller for the same size waits and then finds
    // the result.
    std::lock_guard<std::mutex> lock(mutex);
    auto found = measured.find(bytes);
    if (found != measured.end())
        return found->second;
    // Filling both buffers touches their memory before the timing starts.
    std::vector<unsigned char> a(bytes, 1), b(bytes, 2);
    for (int warm = 0; warm < 3; ++warm)
        std::memcpy(b.data(), a.data(), bytes);
    // The mean over a fixed time, as the benchmarks themselves are measured.
    const double start = Now();
    double end = start;
    long runs = 0;
    // Runs at least once, since end equals start at first, so runs is never 0 in the division. A
    // copy of 1 ms would give about 250 runs.
    while (end - start < 0.25) {
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::ClobberMemory();
        ++runs;
        end = Now();
    }
    const double seconds = (end - start) / static_cast<double>(runs);
    measured[bytes] = seconds;
    return seconds;
}

MemcpyRatio::MemcpyRatio(benchmark::State& state, std::size_t frameBytes)
    : m_state(state), m_bytes(frameBytes), m_start(0.0)
{
    // The result is dropped on purpose: measuring here keeps that quarter of a second out of the
    // timed span, and the destructor finds the value in the table.
    MemcpySeconds(frameBytes);
    m_start = Now();
}

MemcpyRatio::~MemcpyRatio()
{
    // Taken first, before any other work. 5 ms per iteration against a copy of 0.5 ms reports 10;
    // with no iterations the counter is left out.
    const double elapsed = Now() - m_start;
    const double iterations = static_cast<double>(m_state.iterations());
    if (iterations > 0)
        m_state.counters["x_memcpy"] = benchmark::Counter(elapsed / iterations / MemcpySeconds(m_bytes));
    m_state.SetBytesProcessed(static_cast<std::int64_t>(m_state.iterations()) * static_cast<std::int64_t>(m_bytes));
}

}  // namespace rbbench
