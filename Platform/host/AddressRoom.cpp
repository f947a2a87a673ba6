#include "Platform/host/AddressRoom.h"

#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>

namespace avxhost {

std::size_t PlugInAddressRoom()
{
    cpu_set_t set;
    int processors = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
    if (processors < 1)
        processors = 1;
    // Measured with Mesa's llvmpipe: a frame's render needed about 450 MB
    // beside the program on 2 processors, 750 MB on 4 and 1.2 GB on 8.
    std::size_t const mb = 256 + 160 * static_cast<std::size_t>(processors);
    return mb << 20;
}

bool AddressRoomRemains()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return true;
    // Reserved, never touched: it counts against the limit and costs no memory.
    std::size_t const room = PlugInAddressRoom();
    void* const probe = mmap(nullptr, room, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (probe == MAP_FAILED)
        return false;
    munmap(probe, room);
    return true;
}

}  // namespace avxhost
