// Room in the address space for the threads of OpenCV's pool, on which the
// row bands and OpenCV's own parallel loops run. TBB starts its workers when
// a loop first asks for them, each with a 4 MB stack and, while glibc has
// malloc arenas to give, a 64 MB arena of its own. Under an address-space
// limit (ulimit -v) a worker whose stack cannot be mapped throws inside the
// worker, which ends the process; so there a loop runs on the calling thread
// alone unless the room for every worker the pool may start remains.
#pragma once

#include "Platform/ipp/ippi_address.h"

#include <cstddef>
#include <functional>

namespace ipp_standin {

// The most malloc arenas the process has: MALLOC_ARENA_MAX, else glibc's
// eight for each processor.
int MallocArenaLimit();

// What `threads` new threads take: their stacks of `stackBytes`, 3 MB more
// each (the guard page and the static TLS, with a margin), and a 64 MB malloc
// arena each while the process's `arenas` last.
std::size_t ThreadsRoom(int threads, std::size_t stackBytes, int arenas);

// The workers of the pool: one fewer than the threads OpenCV runs its loops
// on (the caller is one of them).
int PoolWorkers();

// The room the pool's workers take when they start.
std::size_t PoolThreadsRoom();

// Whether the pool's workers have their room: always without an
// address-space limit.
bool PoolHasRoom();

// Runs `work` on the calling thread with every OpenCV parallel loop it
// meets (the bands' and OpenCV's own): OpenCV runs a loop that starts inside
// another loop on the thread that meets it.
void OnTheCallingThread(std::function<void()> const& work);

// Runs `work`, on the calling thread with its loops where the pool's workers
// have no room. Every loop of the image primitives runs through it or
// through the bands (ippi_parallel.h), which do the same.
void WithinPoolRoom(std::function<void()> const& work);

}  // namespace ipp_standin
