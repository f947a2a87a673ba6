// The GPU watch sender's cost per message, paid twice per GPU render on the
// render thread while the host holds its render lock: the real GPUWatch tool
// runs beside a pretend engine on a private queue (its own HOME and runtime
// folder), and the sender checks that it runs and queues each message. Goal:
// under 20 microseconds.
#include "Common/OpenGLHelpers/GPUWatchHelper.h"
#include "Common/OpenGLHelpers/GPUWatchProtocol.h"

#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

extern char** environ;

namespace {

using GPUWatching::GPUWatchHelper;

constexpr char kId[] = "0f8fad5b-d9cb-469f-a165-70867728950e";

key_t g_key = 0;

// Takes back what the tool has not read yet, so that the queue never fills;
// the time it takes is not counted.
void Drain()
{
    int const queue = msgget(g_key, 0);
    char buffer[1025];
    while (queue >= 0 && msgrcv(queue, buffer, 1024, 0, IPC_NOWAIT) >= 0) {
    }
}

// One message as a render ends (an end message alone leaves the tool nothing
// to report).
void BM_SenderMessageWithToolRunning(benchmark::State& state)
{
    int sent = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(GPUWatchHelper::SendMessageToGPUWatch(
            "Avid Media Composer", "Varnook Reel Basics", "Crispen", kId, GPUWatching::GPUWatchRenderFinished));
        if (++sent % 64 == 0) {
            state.PauseTiming();
            Drain();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_SenderMessageWithToolRunning)->Unit(benchmark::kMicrosecond);

// The check alone: whether the tool runs.
void BM_SenderToolCheck(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(GPUWatchHelper::IsToolRunning());
}
BENCHMARK(BM_SenderToolCheck)->Unit(benchmark::kMicrosecond);

bool WaitForQueue(double seconds)
{
    auto const end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (msgget(g_key, 0) < 0) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    char root[] = "/tmp/rb_watch_bench.XXXXXX";
    if (!mkdtemp(root))
        return 1;
    std::string const home = std::string(root) + "/home";
    mkdir(home.c_str(), 0700);
    setenv("HOME", home.c_str(), 1);
    // A key no queue has: the sender and the tool use it instead of the
    // user's own queue.
    for (g_key = static_cast<key_t>(0x52B00000 | (getpid() & 0xFFFF)); msgget(g_key, 0) >= 0; ++g_key) {
    }
    setenv(GPUWatching::kGPUWatchKeyVariable, std::to_string(g_key).c_str(), 1);
    // The engine and the tool beside it, as installed; the tool started
    // from there.
    GPUWatching::GPUWatchTesting::SetEngineImagePath(
        (std::string(root) + "/ReelBasicsMac.bundle/Contents/MacOS/ReelBasicsMac").c_str());
    std::string const path = GPUWatchHelper::ToolPath();
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    std::filesystem::copy_file(RB_GPUWATCH_TOOL, path, error);

    char* const toolArgv[] = {const_cast<char*>(path.c_str()), nullptr};
    pid_t tool = 0;
    int status = 1;
    if (error || posix_spawn(&tool, path.c_str(), nullptr, nullptr, toolArgv, environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", path.c_str());
    } else if (!WaitForQueue(10) || !GPUWatchHelper::IsToolRunning()) {
        std::fprintf(stderr, "the GPU watch tool did not come up\n");
    } else {
        benchmark::RunSpecifiedBenchmarks();
        status = 0;
    }
    benchmark::Shutdown();
    if (tool > 0) {
        kill(tool, SIGTERM);
        waitpid(tool, nullptr, 0);
    }
    int const queue = msgget(g_key, 0);
    if (queue >= 0)
        msgctl(queue, IPC_RMID, nullptr);
    std::filesystem::remove_all(root, error);
    return status;
}
