// The plug-in's render path: a 1080p frame through the stand-in editor and
// the plug-in into the engine (CPU, Color Mender, 8-bit BGRA: the frames the
// plug-in hands the engine), against the engine's own render of the same
// frame with the same values in the same run. The difference is the
// plug-in's own cost: parameter reads and conversions, frame records, locks.
//
// The plug-in and the engine print a trace line per render on standard
// output; the figures go to standard error.
#include "MCHostLib/tests/support/EngineReference.h"
#include "MCHostLib/tests/support/Pictures.h"
#include "Platform/host/Editor.h"
#include "Platform/host/FrameSources.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

avxhost::Editor* g_editor = nullptr;

void PluginColorMender(benchmark::State& state)
{
    avxhost::ComponentRecord const* record = g_editor->FindEffect(L"Color Mender");
    ACFRESULT status = ACF_OK;
    std::unique_ptr<avxhost::EffectInstance> effect = record ? g_editor->CreateInstance(*record, &status) : nullptr;
    if (!effect) {
        state.SkipWithError("no Color Mender instance");
        return;
    }
    effect->SetClip({1, 1, 25.0, 0});
    effect->Initialize();
    mchosttest::SetWarmColorMender(*effect);
    effect->SetInput(0, avxhost::Still(mchosttest::Pattern(kWidth, kHeight, 3)));
    auto output = avxhost::Picture::Make(kWidth, kHeight);
    for (auto _ : state)
        if (effect->Render({0, 0.0}, output) != ACF_OK) {
            state.SkipWithError("render failed");
            break;
        }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}

void EngineColorMender(benchmark::State& state)
{
    mchosttest::EngineRenderer engine(0, mchosttest::WarmColorMenderForEngine());
    auto source = mchosttest::Pattern(kWidth, kHeight, 3);
    auto output = avxhost::Picture::Make(kWidth, kHeight);
    for (auto _ : state)
        if (!engine.Render(*source, *output)) {
            state.SkipWithError("render failed");
            break;
        }
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 4);
}

BENCHMARK(EngineColorMender)->Name("ColorMender8u/engine")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PluginColorMender)->Name("ColorMender8u/plugin")->Unit(benchmark::kMillisecond)->UseRealTime();

// Settings of their own: nothing the user set changes the path taken.
void PrivateFolders()
{
    char root[] = "/tmp/rb-plugin-bench-XXXXXX";
    if (!mkdtemp(root))
        return;
    std::string const home = std::string(root) + "/home", system = std::string(root) + "/system";
    mkdir(home.c_str(), 0700);
    mkdir(system.c_str(), 0700);
    setenv("HOME", home.c_str(), 1);
    setenv("VARNOOK_SYSTEM_ROOT", system.c_str(), 1);
}

}  // namespace

int main(int argc, char** argv)
{
    int threads = 1;
    if (char const* env = std::getenv("RB_BENCH_THREADS"))
        threads = std::atoi(env);
    cv::setNumThreads(threads);
    PrivateFolders();
    // The build's plug-in beside an engine without the GL manager: CPU renders.
    std::string error;
    std::unique_ptr<avxhost::Editor> editor = avxhost::Editor::Load(RB_PLUGIN_LAYOUTS "/real-nogl/ReelBasics.avx", &error);
    if (!editor) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    editor->RegisterAll();
    g_editor = editor.get();
    if (!std::freopen("/dev/null", "w", stdout))
        return 1;

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::ConsoleReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    g_editor = nullptr;
    return 0;
}
