// The library's effects per 1920x1080 frame on the CPU, 8-bit and float, on
// one thread and on all cores, each against a memcpy of the frame (counter
// x_memcpy). Times are medians of five repetitions. An effect renders with
// the setting its row names: a preset, or the defaults with some values set.
// Counter "faults" is the minor page faults per render after a first render
// at the same size (getrusage, every thread of the process): memory that
// stays warm between renders takes none. The source frame is a pattern of
// noise, or the picture file RB_BENCH_FRAME names (raw 1920x1080 RGBA), so
// that another program can be timed on the same picture.
#include "bench/BenchFrames.h"
#include "bench/ParamHost.h"

#include "Effects/Basics.h"
#include "Effects/tests/EffectDefaults.h"

#include <sys/resource.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// A setting of one effect: a preset by name, or the defaults (preset null)
// with the listed parameters set. A clip setting renders frame 4 of an
// 8-frame clip the host serves from memory, a flash among normal frames.
struct Setting {
    unsigned index;
    char const* label;
    char const* preset;
    std::vector<std::pair<unsigned, EffectParam>> values;
    bool clip = false;
};

EffectParam Choice(int c)
{
    EffectParam p{};
    p.nChoice = c;
    p.Type = ParamTypeChoice;
    return p;
}

// One row per setting measured. Color Mender's "Warm" runs every stage of
// its formula.
std::vector<Setting> const& Settings()
{
    static const std::vector<Setting> settings = {
        {0, "ColorMender/Warm", "Warm", {}},
        {1, "EdgeTrim/Extend", nullptr, {{3, Choice(2)}}},
        {1, "EdgeTrim/Scale", nullptr, {}},
        {1, "EdgeTrim/Overlay", nullptr, {{3, Choice(1)}}},
        {1, "EdgeTrim/Transparent", nullptr, {{3, Choice(3)}}},
        {2, "LineBooster/defaults", nullptr, {}},
        {3, "FlashCalm/remembered", nullptr, {}},
        {3, "FlashCalm/fetched", nullptr, {}, true},
        {4, "FaceBlocks/defaults", nullptr, {}},
        {5, "Crispen/defaults", nullptr, {}},
        {6, "GentleHaze/defaults", nullptr, {}},
        {7, "ToneWash/Sepia", "Sepia", {}},
        {8, "SkinSmooth/defaults", nullptr, {}},
        {9, "PictureAdjust/defaults", nullptr, {}},
    };
    return settings;
}

long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

std::vector<EffectParam> ValuesOf(IVideoEffect* effect, Setting const& s)
{
    std::vector<EffectParam> values = effecttest::DefaultValues(effect);
    if (s.preset)
        for (unsigned p = 0; effect->EnumPreset(p); ++p)
            if (std::strcmp(effect->EnumPreset(p), s.preset) == 0)
                for (unsigned i = 0; i < values.size(); ++i)
                    effect->EnumPresetData(p, i, &values[i]);
    for (auto const& v : s.values)
        values[v.first] = v.second;
    return values;
}

// A host holds the engine's library object while it renders, so the frame
// pool keeps its scratch frames warm from one render to the next; an effect
// kept for the whole run does the same here, where each run makes and
// releases its own (the pool lets everything go when the last user goes).
void KeepEngineInUse()
{
    static IVideoEffect* const keeper = CBasics::NewEffect(0);
    (void)keeper;
}

void BM_Effect(benchmark::State& state, Setting const& s, PixelFormat format, int threads)
{
    KeepEngineInUse();
    IVideoEffect* effect = CBasics::NewEffect(s.index);
    if (!effect) {
        state.SkipWithError("no such effect");
        return;
    }
    rbbench::BenchFrame src(format), dst(format);
    std::string error;
    if (!rbbench::PictureFile().empty() && !src.Load(rbbench::PictureFile(), &error)) {
        state.SkipWithError(error.c_str());
        effect->Release();
        return;
    }
    std::vector<std::unique_ptr<rbbench::BenchFrame>> clip;
    std::vector<CFrame*> frames;
    if (s.clip) {
        for (unsigned f = 0; f < 8; ++f) {
            clip.push_back(std::make_unique<rbbench::BenchFrame>(format, rbbench::kWidth, rbbench::kHeight, f + 2));
            frames.push_back(clip.back()->get());
        }
        rbbench::Brighten(*frames[4]);
    }
    rbbench::ParamHost host(ValuesOf(effect, s), frames);
    FrameParams sp = s.clip ? frames[4]->GetFrameParams() : src.ref().GetFrameParams();
    FrameParams dp = dst.ref().GetFrameParams();
    RenderInfo info{};
    info.nSize = sizeof(RenderInfo);
    info.dwFlags = 0x0F;
    info.dPixelAspect = 1.0;
    info.nField = 3;
    info.dReserved = 1.0;
    info.dFrameRate = 25.0;
    info.dTime = s.clip ? 4 / 25.0 : 0.0;
    info.dDuration = 8 / 25.0;
    rbbench::Threads pool(threads);
    // The first render at this size may fault its memory in; the timed ones
    // should not.
    if (!effect->Render(&host, &sp, nullptr, &dp, &info))
        state.SkipWithError("render failed");
    long faults = 0;
    {
        rbbench::MemcpyRatio ratio(state, src.bytes());
        // After the yardstick, whose first measurement at a size maps its
        // own buffers.
        faults = MinorFaults();
        for (auto _ : state) {
            if (!effect->Render(&host, &sp, nullptr, &dp, &info))
                state.SkipWithError("render failed");
            benchmark::ClobberMemory();
        }
    }
    if (state.iterations() > 0)
        state.counters["faults"] =
            benchmark::Counter(static_cast<double>(MinorFaults() - faults) / static_cast<double>(state.iterations()));
    effect->Release();
}

int Register()
{
    for (Setting const& s : Settings())
        for (PixelFormat format : {PixelFormatBGRA8, PixelFormatBGRA32F})
            for (int threads : {1, 0}) {
                const std::string name = std::string("BM_Effect/") + s.label + (format == PixelFormatBGRA8 ? "/8u" : "/32f")
                                         + (threads == 1 ? "/threads:1" : "/threads:all");
                benchmark::RegisterBenchmark(name.c_str(), BM_Effect, s, format, threads)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->Repetitions(5)
                    ->ReportAggregatesOnly(true);
            }
    return 0;
}

const int s_registered = Register();

}  // namespace
