/*
 * Works out how many bytes of address space the process may still take: the soft RLIMIT_AS less
 * the VmSize the kernel reports. Both are read afresh on each call.
 */
#include "Platform/ipp/ippi_address.h"

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ipp_standin {

namespace {

// VmSize from /proc/self/status; SIZE_MAX when it cannot be read, which
// leaves no room.
std::size_t AddressSpaceUsed()
{
    FILE* status = std::fopen("/proc/self/status", "re");
    if (!status)
        return SIZE_MAX;
    std::size_t used = SIZE_MAX;
    char line[256];
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "VmSize:", 7) == 0) {
            // The kernel gives VmSize in kB, so 2048 becomes 2097152 bytes.
            used = static_cast<std::size_t>(std::strtoull(line + 7, nullptr, 10)) * 1024;
            break;
        }
    std::fclose(status);
    return used;
}

}  // namespace

std::size_t AddressSpaceLeft()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return SIZE_MAX;
    std::size_t const used = AddressSpaceUsed();
    // An unreadable size arrives as SIZE_MAX and yields 0; the comparison also keeps the unsigned
    // subtraction from wrapping.
    return used < limit.rlim_cur ? static_cast<std::size_t>(limit.rlim_cur) - used : 0;
}

}  // namespace ipp_standin
