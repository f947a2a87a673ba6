// The yardstick: a plain copy of a 1920x1080 frame.
#include "bench/BenchFrames.h"

#include <cstring>

namespace {

void BM_Memcpy(benchmark::State& state, PixelFormat format)
{
    rbbench::BenchFrame src(format), dst(format);
    // Spans whole rows, any padding included, so one memcpy covers the frame.
    const std::size_t bytes = static_cast<std::size_t>(src.ref().m_nByteSpan) * src.ref().m_nHeight;
    rbbench::MemcpyRatio ratio(state, src.bytes());
    for (auto _ : state) {
        std::memcpy(dst.ref().m_pBuffer, src.ref().m_pBuffer, bytes);
        // Makes the compiler treat the copied bytes as read, so it cannot drop the memcpy.
        benchmark::ClobberMemory();
    }
}

BENCHMARK_CAPTURE(BM_Memcpy, 8u, PixelFormatBGRA8)->UseRealTime()->Unit(benchmark::kMillisecond);
// 16 bytes a pixel against 4, so four times the 8-bit copy.
BENCHMARK_CAPTURE(BM_Memcpy, 32f, PixelFormatBGRA32F)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
