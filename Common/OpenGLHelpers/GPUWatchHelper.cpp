#include "Common/OpenGLHelpers/GPUWatchHelper.h"

#include "Common/OpenGLHelpers/GPUWatchProtocol.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>

namespace GPUWatching {

namespace {

constexpr long kToolStartWaitNs = 100000000;  // 100 ms
// After a tool that was waited for did not come, renders go unwatched for
// this long before the tool is started and waited for again: every GPU
// render would otherwise wait 100 ms for a tool that cannot start.
constexpr double kQuietSeconds = 60.0;

std::atomic<key_t> g_testKey{0};
std::atomic<void (*)(long)> g_sleep{nullptr};
std::atomic<double (*)()> g_clock{nullptr};
// Monotonic seconds before which no tool is started or waited for.
std::atomic<double> g_quietUntil{0.0};
std::mutex g_pathLock;
std::string g_testEnginePath;
bool g_hasTestEnginePath = false;

// 0 when the watch is switched off.
key_t QueueKey()
{
    key_t const key = g_testKey.load();
    return key != 0 ? key : ConfiguredQueueKey();
}

void Wait(long nanoseconds)
{
    if (auto sleep = g_sleep.load()) {
        sleep(nanoseconds);
        return;
    }
    timespec request{0, nanoseconds};
    timespec remaining{};
    while (nanosleep(&request, &remaining) != 0 && errno == EINTR)
        request = remaining;
}

double Now()
{
    if (auto clock = g_clock.load())
        return clock();
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void AppendField(std::string& text, char const* field, std::size_t limit)
{
    if (field)
        text += CutAtCharacter(field, strnlen(field, limit + 1), limit);
}

// Starts the tool detached: a double fork, so the host never has to collect
// it; only async-signal-safe calls after the fork.
void StartDetached(std::string const& path)
{
    char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
    pid_t const child = fork();
    if (child < 0)
        return;
    if (child == 0) {
        setsid();
        if (fork() != 0)
            _exit(0);
        int const null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
        }
        close_range(3, ~0u, 0);
        execv(path.c_str(), argv);
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

// Whether a process of this user runs from inside a GPUWatch.app bundle: a
// walk over /proc, for when the tool's lock cannot be asked.
bool AnyToolProcess()
{
    std::string const marker = std::string("/") + kGPUWatchToolName + ".app/";
    // A test that pretends the engine lies elsewhere looks for the tool
    // beside it only, not for those of other tests on the machine.
    bool pretending = false;
    {
        std::lock_guard<std::mutex> guard(g_pathLock);
        pretending = g_hasTestEnginePath;
    }
    std::string sought;
    if (pretending) {
        std::error_code error;
        sought = std::filesystem::weakly_canonical(GPUWatchHelper::ToolPath(), error).string();
    }
    DIR* proc = opendir("/proc");
    if (!proc)
        return false;
    bool running = false;
    while (dirent* entry = readdir(proc)) {
        char const* name = entry->d_name;
        if (*name < '0' || *name > '9')
            continue;
        std::string const link = std::string("/proc/") + name + "/exe";
        char target[PATH_MAX];
        ssize_t const n = readlink(link.c_str(), target, sizeof(target) - 1);
        if (n <= 0)
            continue;  // gone, or another user's process
        target[n] = '\0';
        if (sought.empty() ? std::strstr(target, marker.c_str()) != nullptr : sought == target) {
            running = true;
            break;
        }
    }
    closedir(proc);
    return running;
}

}  // namespace

std::string GPUWatchHelper::BuildMessageText(char const* host, char const* product, char const* effect,
                                             char const* id, GPUWatchMessageType type)
{
    std::string text;
    AppendField(text, host, kGPUWatchFieldLimit);
    text += ';';
    AppendField(text, product, kGPUWatchFieldLimit);
    text += ';';
    AppendField(text, effect, kGPUWatchFieldLimit);
    text += ';';
    AppendField(text, id, kGPUWatchMaxText);
    text += ';';
    text += std::to_string(static_cast<int>(type));
    return text;
}

std::string GPUWatchHelper::ToolPath()
{
    std::filesystem::path folder = GPUWatchTesting::EngineImagePath();
    if (folder.empty())
        return std::string();
    // From the executable inside the engine bundle up to the folder that
    // holds the bundle.
    for (int i = 0; i < 4; ++i)
        folder = folder.parent_path();
    std::string const path =
        (folder / (std::string(kGPUWatchToolName) + ".app") / "Contents" / "MacOS" / kGPUWatchToolName).string();
    return path.size() < PATH_MAX ? path : std::string();
}

namespace {

bool IsRunning(ToolLockState tool)
{
    switch (tool) {
    case ToolLockState::Held:
        return true;
    case ToolLockState::Free:
        return false;
    case ToolLockState::Unknown:
        break;
    }
    return AnyToolProcess();
}

}  // namespace

bool GPUWatchHelper::IsToolRunning()
{
    // Asked on the render thread twice per GPU render, while the host holds
    // its render lock: one look at the lock file, not a walk over /proc.
    return IsRunning(ProbeToolLock(QueueKey()));
}

bool GPUWatchHelper::SendMessageToGPUWatch(char const* host, char const* product, char const* effect,
                                           char const* id, GPUWatchMessageType const& type)
{
    key_t const key = QueueKey();
    if (key == 0)
        return false;
    std::string const text = BuildMessageText(host, product, effect, id, type);
    if (text.size() > kGPUWatchMaxText)
        return false;

    std::optional<QueueUse> use;
    use.emplace(key);
    // The tool is removing its queue: a tool started now would find the
    // lock still held and leave, so the render goes unwatched until the next
    // one starts a tool.
    if (use->Refused())
        return false;
    bool const quiet = Now() < g_quietUntil.load();
    // A tool that died leaves its queue behind, and nothing would ever read
    // it again: whenever no tool runs, start one, which adopts the queue.
    if (!quiet && !IsRunning(use->Tool())) {
        std::string const tool = ToolPath();
        if (!tool.empty() && access(tool.c_str(), X_OK) == 0)
            StartDetached(tool);
    }
    // Never a queue that another user could read or fill: one made by
    // someone else, or open to others. Looked for after the tool's start,
    // just before the send, under the hold that keeps the tool from removing
    // it in between.
    int queue = use->Queue();
    if (queue >= 0 && quiet)
        g_quietUntil = 0.0;  // a tool came after all
    if (queue < 0) {
        if (quiet)
            return false;
        use.reset();  // a tool ending meanwhile is not kept waiting
        Wait(kToolStartWaitNs);
        use.emplace(key);
        if (use->Refused())
            return false;
        queue = use->Queue();
        if (queue < 0) {
            g_quietUntil = Now() + kQuietSeconds;
            return false;
        }
    }

    alignas(long) char buffer[kGPUWatchBufferSize] = {};
    std::memcpy(buffer, text.data(), text.size());
    // Never wait: a queue left full by a dead tool would otherwise stall
    // every render while the host holds its render lock. A refused message
    // leaves the render unwatched.
    return msgsnd(queue, buffer, text.size(), IPC_NOWAIT) == 0;
}

namespace GPUWatchTesting {

void SetQueueKey(key_t key) { g_testKey = key; }

void SetEngineImagePath(char const* path)
{
    std::lock_guard<std::mutex> guard(g_pathLock);
    g_hasTestEnginePath = path != nullptr;
    g_testEnginePath = path ? path : "";
}

void SetSleepFunction(void (*sleep)(long)) { g_sleep = sleep; }

void SetClockFunction(double (*clock)()) { g_clock = clock; }

void Reset()
{
    SetQueueKey(0);
    SetEngineImagePath(nullptr);
    SetSleepFunction(nullptr);
    SetClockFunction(nullptr);
    g_quietUntil = 0.0;
}

std::string EngineImagePath()
{
    {
        std::lock_guard<std::mutex> guard(g_pathLock);
        if (g_hasTestEnginePath)
            return g_testEnginePath;
    }
    // The image that holds this code: the engine bundle's executable.
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&GPUWatchHelper::ToolPath), &info) || !info.dli_fname)
        return std::string();
    return info.dli_fname;
}

}  // namespace GPUWatchTesting

}  // namespace GPUWatching
