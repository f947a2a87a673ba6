#include "Platform/host/AddressRoom.h"

#include "Platform/host/LoadedModules.h"
#include "Platform/ipp/ippi_room.h"

#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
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

// Megabytes, rounded up.
std::string MB(std::size_t bytes) { return std::to_string((bytes + kMB - 1) / kMB); }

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
    shape.arenas = ipp_standin::MallocArenaLimit();
    return shape;
}

std::size_t GLDriverRoom(GLDriverShape const& shape)
{
    int const threads = 2 * std::clamp(shape.threads, 0, kMostDriverThreads);
    return kDriverStart + ipp_standin::ThreadsRoom(threads, shape.stackBytes, shape.arenas);
}

bool GLManagerLoaded() { return LoadedModuleEntry("GetResourceManagerGL") != nullptr; }

bool ThreadsRoomRemains(std::size_t takenBytes, std::string* why)
{
    std::size_t const left = ipp_standin::AddressSpaceLeft();
    if (left == SIZE_MAX || !GLManagerLoaded())
        return true;
    GLDriverShape const shape = CurrentGLDriverShape();
    std::size_t const driver = GLDriverRoom(shape);
    std::size_t const pool = ipp_standin::PoolThreadsRoom();
    if (left >= takenBytes && left - takenBytes >= driver + pool)
        return true;
    int const workers = ipp_standin::PoolWorkers();
    *why = "the address-space limit leaves " + std::to_string(left / kMB) + " MB" +
           (takenBytes ? ", of which the render's frames take " + MB(takenBytes) + " MB:" : ",") +
           " too little room for the GL driver, which needs " + MB(driver) + " MB (" + std::to_string(shape.threads) +
           (shape.threads == 1 ? " thread" : " threads") + " of its own), and the image primitives' " +
           std::to_string(workers) + (workers == 1 ? " thread" : " threads") + ", which need " + MB(pool) + " MB";
    return false;
}

}  // namespace avxhost
