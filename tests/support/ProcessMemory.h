// The process's memory as the memory tests measure it: the bytes the
// allocator has handed out and not taken back, and the resident size.
#pragma once

#include <malloc.h>
#include <unistd.h>

#include <cstddef>
#include <fstream>

#include "Common/Sanitizers.h"

#if defined(RB_ADDRESS_SANITIZER) || defined(RB_THREAD_SANITIZER)
#define RB_SANITIZER_ALLOCATOR 1
// The sanitizer's allocator answers for itself (mallinfo2 knows nothing of it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#define RB_SANITIZER_ALLOCATOR 0
#endif

namespace memorytest {

// Bytes handed out by the allocator and not given back.
inline std::size_t BytesInUse()
{
#if RB_SANITIZER_ALLOCATOR
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// Whether the program keeps working under a limit of its address space
// (RLIMIT_AS): the sanitizers' shadow memory needs an unlimited one.
constexpr bool kAddressSpaceCanBeLimited = !RB_SANITIZER_ALLOCATOR;

// Whether the resident size follows what the program frees. The address
// sanitizer's allocator keeps freed memory in its quarantine, resident.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kResidentSizeTells = false;
#else
constexpr bool kResidentSizeTells = true;
#endif

// The process's resident size in bytes (/proc/self/statm).
inline std::size_t ResidentBytes()
{
    long pages = 0, resident = 0;
    std::ifstream statm("/proc/self/statm");
    statm >> pages >> resident;
    return static_cast<std::size_t>(resident) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace memorytest
