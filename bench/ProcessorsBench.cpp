// Copies, channel operations, mixing, compositing and conversions on
// 1920x1080 frames, each against a memcpy of the frame it writes.
#include "Processors/Channels.h"
#include "Processors/ColorSpace.h"
#include "Processors/Copy.h"
#include "Processors/Mix.h"
#include "bench/BenchFrames.h"

#include <algorithm>

namespace {

using rbbench::BenchFrame;
using rbbench::MemcpyRatio;
using rbbench::RunOnFrames;

// The helper hands the lambda two source frames and a destination; a copy needs one source, so the
// second parameter stays unnamed.
void BM_Copy(benchmark::State& state, PixelFormat format)
{
    // The processor is a temporary built inside the lambda, so its construction belongs to the
    // operation being timed.
    RunOnFrames(state, format, [](CFrame* s, CFrame*, CFrame* d) { return Processors::CCopy().Process(s, d); });
}

void BM_SetColor(benchmark::State& state, PixelFormat format)
{
    // The bytes 0x80, 0x40, 0x20 and 0x10 all differ, so an 8-bit fill cannot be done by repeating
    // a single byte.
    RunOnFrames(state, format, [](CFrame*, CFrame*, CFrame* d) { return Processors::CSetColor().Process(d, 0x80402010u); });
}

void BM_SetChannelColor(benchmark::State& state, PixelFormat format)
{
    // Only the destination is passed: the channel is written in place and both sources go unused.
    // The same 255 is given for 8-bit and float frames.
    RunOnFrames(state, format, [](CFrame*, CFrame*, CFrame* d) { return Processors::CSetChannelColor().Process(d, 3, 255); });
}

void BM_CopyPlaneChannel(benchmark::State& state, PixelFormat format)
{
    // Source channel first, then destination channel, both in four-channel frames.
    // BM_CopyPlaneExtract shows the order: its one-channel plane can only take index 0.
    RunOnFrames(state, format, [](CFrame* s, CFrame*, CFrame* d) { return Processors::CCopyPlane().Process(s, d, 3, 3); });
}

// Has a loop of its own because RunOnFrames takes one format, while here the destination is a
// single-channel plane.
void BM_CopyPlaneExtract(benchmark::State& state, PixelFormat format)
{
    // Every format but BGRA8 gets a float plane. That suits the two formats registered below;
    // another 8-bit layout would need this test extended first.
    BenchFrame src(format), plane(format == PixelFormatBGRA8 ? PixelFormatGray8 : PixelFormatGray32F);
    // Measured against the plane, which holds a quarter of the source's samples, so this ratio is
    // not comparable with that of BM_CopyPlaneChannel. The object must keep its name although
    // nothing reads it: an unnamed temporary would be destroyed before the loop began.
    MemcpyRatio ratio(state, plane.bytes());
    for (auto _ : state) {
        if (!Processors::CCopyPlane().Process(src.get(), plane.get(), 3, 0))
            state.SkipWithError("operation failed");
        // Nothing reads the plane afterwards; this makes the compiler treat its memory as
        // observed, so the writes cannot be dropped.
        benchmark::ClobberMemory();
    }
}

void BM_ChannelReverse(benchmark::State& state, PixelFormat format)
{
    RunOnFrames(state, format, [](CFrame* s, CFrame*, CFrame* d) { return Processors::CChannelReverse().Process(s, d); });
}

void BM_InvertChannel(benchmark::State& state, PixelFormat format)
{
    RunOnFrames(state, format, [](CFrame*, CFrame*, CFrame* d) { return Processors::CInvertChannel().Process(d, 3); });
}

void BM_FillBorder(benchmark::State& state, PixelFormat format)
{
    // The destination is also the source, so the border is filled in place. 96 and 54 are each a
    // twentieth of 1920 and 1080.
    RunOnFrames(state, format, [](CFrame*, CFrame*, CFrame* d) { return Processors::CFillBorder().Process(d, d, 96, 54); });
}

void BM_Mix(benchmark::State& state, PixelFormat format)
{
    // Neither factor is 0 or 1, values at which a mix could shrink to something simpler, and they
    // add up to 0.9, not 1.
    RunOnFrames(state, format, [](CFrame* a, CFrame* b, CFrame* d) { return Processors::CMix().Process(a, b, d, 0.3f, 0.6f); });
}

void BM_AlphaBlend(benchmark::State& state, PixelFormat format, bool premultiplied)
{
    // The flag is captured by value and fixed for the whole run, so each registration times one
    // setting.
    RunOnFrames(state, format, [premultiplied](CFrame* a, CFrame* b, CFrame* d) {
        return Processors::CAlphaBlend().Process(a, b, d, premultiplied);
    });
}

void BM_AlphaPremul(benchmark::State& state, PixelFormat format)
{
    RunOnFrames(state, format, [](CFrame* s, CFrame*, CFrame* d) { return Processors::CAlphaPremul().Process(*s, *d); });
}

// Conversions write a frame of the other sample type; the ratio is against
// a memcpy of the larger (float) frame.
void BM_BytesToFloats(benchmark::State& state, PixelFormat from, PixelFormat to)
{
    BenchFrame src(from), dst(to);
    // Takes the destination for the float frame, which holds only while callers pass the 8-bit
    // format first: sixteen bytes a pixel against four.
    MemcpyRatio ratio(state, dst.bytes());
    for (auto _ : state) {
        if (!Processors::CColorSpaceConverter().Process(src.get(), dst.get()))
            state.SkipWithError("operation failed");
        benchmark::ClobberMemory();
    }
}

void BM_FloatsToBytes(benchmark::State& state, PixelFormat from, PixelFormat to)
{
    BenchFrame src(from), dst(to);
    // The source is the float frame here, so the reference memcpy moves four times the bytes this
    // conversion writes.
    MemcpyRatio ratio(state, src.bytes());
    for (auto _ : state) {
        if (!Processors::CColorSpaceConverter().Process(src.get(), dst.get()))
            state.SkipWithError("operation failed");
        benchmark::ClobberMemory();
    }
}

void BM_Convert8u32f(benchmark::State& state, PixelFormat from, PixelFormat to)
{
    BenchFrame src(from), dst(to);
    // Taking the larger size lets one function serve both directions with the same reference: the
    // float frame is the destination in 8u_to_32f and the source in 32f_to_8u.
    MemcpyRatio ratio(state, std::max(src.bytes(), dst.bytes()));
    for (auto _ : state) {
        if (!Processors::CConvert8u32f().Process(src.get(), dst.get()))
            state.SkipWithError("operation failed");
        benchmark::ClobberMemory();
    }
}

void BM_R4fl(benchmark::State& state, bool toR4fl)
{
    // Both sides are declared ARGB32F, whichever direction runs. The source of from_r4fl is a
    // fresh frame, not the result of the other conversion.
    BenchFrame src(PixelFormatARGB32F), dst(PixelFormatARGB32F);
    MemcpyRatio ratio(state, dst.bytes());
    for (auto _ : state) {
        // Built in every iteration, like the temporaries in the other benchmarks, so construction
        // is timed here too.
        Processors::CColorSpaceConverter c;
        if (toR4fl)
            c.ARGB32ToAppleR4FL(src.ref(), dst.ref());
        else
            c.AppleR4FLToARGB32(src.ref(), dst.ref());
        benchmark::ClobberMemory();
    }
}

// The last statement has no semicolon, so each use supplies it. Real time is measured because the
// main thread's CPU time would miss work done on other threads.
#define RB_BENCH_8U_32F(fn)                                                                             \
    BENCHMARK_CAPTURE(fn, 8u, PixelFormatBGRA8)->UseRealTime()->Unit(benchmark::kMillisecond);         \
    BENCHMARK_CAPTURE(fn, 32f, PixelFormatBGRA32F)->UseRealTime()->Unit(benchmark::kMillisecond)

RB_BENCH_8U_32F(BM_Copy);
RB_BENCH_8U_32F(BM_SetColor);
RB_BENCH_8U_32F(BM_SetChannelColor);
RB_BENCH_8U_32F(BM_CopyPlaneChannel);
RB_BENCH_8U_32F(BM_CopyPlaneExtract);
RB_BENCH_8U_32F(BM_ChannelReverse);
RB_BENCH_8U_32F(BM_InvertChannel);
RB_BENCH_8U_32F(BM_FillBorder);
RB_BENCH_8U_32F(BM_Mix);
RB_BENCH_8U_32F(BM_AlphaPremul);
// Registered by hand because the macro passes no flag. The two BGRA8 runs differ in the flag
// alone; the two float runs also differ in channel order, so their gap is not the cost of the
// flag.
BENCHMARK_CAPTURE(BM_AlphaBlend, 8u_bgra, PixelFormatBGRA8, false)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AlphaBlend, 8u_bgra_premul, PixelFormatBGRA8, true)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AlphaBlend, 8u_argb, PixelFormatARGB8, false)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AlphaBlend, 32f, PixelFormatBGRA32F, false)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AlphaBlend, 32f_premul, PixelFormatARGB32F, true)->UseRealTime()->Unit(benchmark::kMillisecond);
// This pair keeps the channel order, while the next one has to reorder the channels as well.
BENCHMARK_CAPTURE(BM_BytesToFloats, bgra8_to_bgra32f, PixelFormatBGRA8, PixelFormatBGRA32F)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BytesToFloats, bgra8_to_argb32f, PixelFormatBGRA8, PixelFormatARGB32F)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FloatsToBytes, bgra32f_to_bgra8, PixelFormatBGRA32F, PixelFormatBGRA8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FloatsToBytes, argb32f_to_bgra8, PixelFormatARGB32F, PixelFormatBGRA8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Convert8u32f, 8u_to_32f, PixelFormatBGRA8, PixelFormatBGRA32F)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Convert8u32f, 32f_to_8u, PixelFormatBGRA32F, PixelFormatBGRA8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_R4fl, to_r4fl, true)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_R4fl, from_r4fl, false)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
