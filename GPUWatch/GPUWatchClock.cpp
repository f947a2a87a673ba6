/*
 * Reads the system's clocks and sleeps, keeping no state.
 */
#include "GPUWatch/GPUWatchClock.h"

namespace GPUWatching {

double SystemClock::Seconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

time_t SystemClock::WallTime() { return time(nullptr); }

void SystemClock::Pause(long nanoseconds)
{
    // The count must stay below 1000000000, or nanosleep fails at once without sleeping.
    timespec const pause{0, nanoseconds};
    nanosleep(&pause, nullptr);
}

}  // namespace GPUWatching
