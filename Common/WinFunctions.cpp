/*
 * Makes Windows-style identifiers from libuuid and a millisecond tick from the monotonic clock;
 * the tick's source is one process-wide atomic pointer, which SetTickCountSource swaps and
 * GetTickCount reads on each call.
 */
#include "Common/WinFunctions.h"

#include <uuid/uuid.h>

#include <atomic>
#include <ctime>

namespace {

std::atomic<TickCountSource> g_tickSource{nullptr};

unsigned int MonotonicMilliseconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Computed in 64 bits and then cut to 32: 4294967 seconds and 296 milliseconds make
    // 4294967296, which comes back as 0.
    const unsigned long long ms =
        static_cast<unsigned long long>(ts.tv_sec) * 1000u + static_cast<unsigned long long>(ts.tv_nsec) / 1000000u;
    return static_cast<unsigned int>(ms);
}

}  // namespace

int CoCreateGuid(_GUID* guid)
{
    if (!guid)
        return E_INVALIDARG;
    uuid_t bytes;
    uuid_generate(bytes);
    guid->Data1 = static_cast<unsigned long>(bytes[0]) | static_cast<unsigned long>(bytes[1]) << 8 |
                  static_cast<unsigned long>(bytes[2]) << 16 | static_cast<unsigned long>(bytes[3]) << 24;
    guid->Data2 = static_cast<unsigned short>(bytes[4] | bytes[5] << 8);
    guid->Data3 = static_cast<unsigned short>(bytes[6] | bytes[7] << 8);
    for (int i = 0; i < 8; ++i)
        guid->Data4[i] = bytes[8 + i];
    return S_OK;
}

unsigned int GetTickCount()
{
    // Loaded once, so a swap between the null check and the call cannot turn the pointer being
    // called into null.
    const TickCountSource source = g_tickSource.load(std::memory_order_acquire);
    return source ? source() : MonotonicMilliseconds();
}

TickCountSource SetTickCountSource(TickCountSource source)
{
    return g_tickSource.exchange(source, std::memory_order_acq_rel);
}
