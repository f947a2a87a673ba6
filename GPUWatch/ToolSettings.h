// What the tool takes from its environment: the queue key (GPUWatchProtocol.h)
// and, for tests only, shorter intervals in VARNOOK_GPUWATCH_INTERVALS_MS as
// "<report age>,<idle lifetime>" in milliseconds. The tool takes no
// arguments.
#pragma once

#include <sys/types.h>

namespace GPUWatching {

constexpr char kGPUWatchIntervalsVariable[] = "VARNOOK_GPUWATCH_INTERVALS_MS";

struct GPUWatchIntervals {
    double reportAge = 30.0;     // a render this old is reported
    double idleLifetime = 60.0;  // the tool quits this long after the last message
};

struct ToolSettings {
    key_t key = 0;  // 0: the watch is switched off
    GPUWatchIntervals intervals;

    static ToolSettings FromEnvironment();
};

// "<report age>,<idle lifetime>" in milliseconds, both positive; false leaves
// out as it was.
bool ParseIntervals(char const* text, GPUWatchIntervals& out);

}  // namespace GPUWatching
