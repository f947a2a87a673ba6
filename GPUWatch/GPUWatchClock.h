// The tool's clocks: a monotonic one for ages and idle time, so that a step
// of the wall clock (a time server, a resume) neither reports a running
// render nor keeps the tool alive; the wall clock only for the report's
// "OccurredTime"; and the pause between polls of an empty queue. Tests drive
// the tool with a clock of their own, whose pauses take no time.
#pragma once

#include <ctime>

namespace GPUWatching {

class GPUWatchClock {
public:
    virtual ~GPUWatchClock() = default;
    virtual double Seconds() = 0;
    virtual time_t WallTime() = 0;
    virtual void Pause(long nanoseconds) = 0;
};

class SystemClock : public GPUWatchClock {
public:
    double Seconds() override;
    time_t WallTime() override;
    // Ends early on a signal, so that a stop request is seen at once.
    void Pause(long nanoseconds) override;
};

}  // namespace GPUWatching
