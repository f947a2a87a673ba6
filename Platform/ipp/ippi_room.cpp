#include "Platform/ipp/ippi_room.h"

#include <opencv2/core.hpp>
#include <sys/sysinfo.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

namespace ipp_standin {

namespace {

constexpr std::size_t kMB = std::size_t(1) << 20;

// oneTBB's workers' stack on 64-bit systems, whatever the stack limit.
constexpr std::size_t kPoolStack = 4 * kMB;
constexpr std::size_t kThreadBeyondStack = 3 * kMB;
constexpr std::size_t kArena = 64 * kMB;  // glibc's on 64-bit systems

}  // namespace

int MallocArenaLimit()
{
    char const* arenas = std::getenv("MALLOC_ARENA_MAX");
    long const most = arenas ? std::strtol(arenas, nullptr, 10) : 0;
    return most > 0 ? static_cast<int>(std::min<long>(most, INT_MAX)) : 8 * std::max(1, get_nprocs());
}

std::size_t ThreadsRoom(int threads, std::size_t stackBytes, int arenas)
{
    threads = std::max(threads, 0);
    arenas = std::min(threads, std::max(arenas, 0));
    return std::size_t(threads) * (stackBytes + kThreadBeyondStack) + std::size_t(arenas) * kArena;
}

int PoolWorkers() { return std::max(1, cv::getNumThreads()) - 1; }

std::size_t PoolThreadsRoom() { return ThreadsRoom(PoolWorkers(), kPoolStack, MallocArenaLimit()); }

bool PoolHasRoom()
{
    std::size_t const left = AddressSpaceLeft();
    return left == SIZE_MAX || left >= PoolThreadsRoom();
}

void OnTheCallingThread(std::function<void()> const& work)
{
    // A loop of one item runs on the calling thread without asking the pool
    // for a worker, and so do the loops inside it.
    cv::parallel_for_(cv::Range(0, 1), [&work](cv::Range const&) { work(); });
}

void WithinPoolRoom(std::function<void()> const& work)
{
    if (PoolHasRoom())
        work();
    else
        OnTheCallingThread(work);
}

}  // namespace ipp_standin
