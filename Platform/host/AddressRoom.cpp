#include "Platform/host/AddressRoom.h"

#include "Platform/host/LoadedModules.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace avxhost {

namespace {

constexpr std::size_t kMB = std::size_t(1) << 20;

// Mesa's llvmpipe (22.3) starts at most this many rasteriser threads.
constexpr int kMostDriverThreads = 32;

// Measured with Mesa 22.3's llvmpipe (frames from 4 x 4 to 3840 x 2160,
// several effects): the highest limit at which a render still crashed, less
// what the editor used when it checked, was 186 MB without threads of the
// driver's own, 406 MB with one, 536 with 2, 826 with 4, 1416 with 8, 2566
// with 16 and 4836 with 32; with MALLOC_ARENA_MAX=1, 246 MB with 4 and 326
// with 8. Each rasteriser thread and the compute thread beside it take a
// stack each (the stack limit) and, while arenas remain, a 64 MB malloc arena
// each. The room below is 64 MB or more above every measurement.
constexpr std::size_t kDriverStart = 320 * kMB;
constexpr std::size_t kThreadBeyondStack = 3 * kMB;
constexpr std::size_t kArena = 64 * kMB;  // glibc's arena on 64-bit systems

// glibc gives a thread this stack when the stack limit is unlimited.
constexpr std::size_t kUnlimitedStack = 2 * kMB;

// The number LP_NUM_THREADS gives, read as Mesa reads it (strtol, base 0;
// no digits keep the default).
int DriverThreadsOption(int fallback)
{
    char const* text = std::getenv("LP_NUM_THREADS");
    if (!text)
        return fallback;
    char* end = nullptr;
    long const n = std::strtol(text, &end, 0);
    if (end == text)
        return fallback;
    return static_cast<int>(std::clamp<long>(n, 0, kMostDriverThreads));
}

// The address space the process uses (VmSize, which the limit counts);
// SIZE_MAX when it cannot be read.
std::size_t AddressSpaceUsed()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 7, "VmSize:") == 0)
            return static_cast<std::size_t>(std::strtoull(line.c_str() + 7, nullptr, 10)) * 1024;
    return SIZE_MAX;
}

}  // namespace

GLDriverShape CurrentGLDriverShape()
{
    GLDriverShape shape;
    cpu_set_t set;
    int const processors = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    shape.threads = DriverThreadsOption(std::min(processors > 1 ? processors : 0, kMostDriverThreads));
    rlimit stack{};
    shape.stackBytes = getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY
                           ? static_cast<std::size_t>(stack.rlim_cur)
                           : kUnlimitedStack;
    // glibc's own rule: MALLOC_ARENA_MAX, else eight for each processor.
    char const* arenas = std::getenv("MALLOC_ARENA_MAX");
    long const most = arenas ? std::strtol(arenas, nullptr, 10) : 0;
    shape.arenas = most > 0 ? static_cast<int>(std::min<long>(most, INT_MAX)) : 8 * std::max(1, get_nprocs());
    return shape;
}

std::size_t GLDriverRoom(GLDriverShape const& shape)
{
    int const threads = 2 * std::clamp(shape.threads, 0, kMostDriverThreads);
    int const arenas = std::min(threads, std::max(shape.arenas, 0));
    return kDriverStart + std::size_t(threads) * (shape.stackBytes + kThreadBeyondStack) + std::size_t(arenas) * kArena;
}

bool GLManagerLoaded() { return LoadedModuleEntry("GetResourceManagerGL") != nullptr; }

std::size_t AddressSpaceLeft()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return SIZE_MAX;
    std::size_t const used = AddressSpaceUsed();
    return used < limit.rlim_cur ? static_cast<std::size_t>(limit.rlim_cur) - used : 0;
}

bool GLDriverRoomRemains(std::string* why)
{
    if (AddressSpaceLeft() == SIZE_MAX || !GLManagerLoaded())
        return true;
    GLDriverShape const shape = CurrentGLDriverShape();
    std::size_t const need = GLDriverRoom(shape);
    std::size_t const left = AddressSpaceLeft();
    if (left >= need)
        return true;
    *why = "the address-space limit leaves " + std::to_string(left / kMB) +
           " MB, too little room for the GL driver, which needs " + std::to_string((need + kMB - 1) / kMB) + " MB (" +
           std::to_string(shape.threads) + (shape.threads == 1 ? " thread" : " threads") + " of its own)";
    return false;
}

}  // namespace avxhost
