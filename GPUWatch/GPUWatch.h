// The GPU watch tool's state: the renders that have started and not ended,
// and the queue it owns. One thread polls the queue, reports every render
// that has run for 30 seconds and stops 60 seconds after the last
// well-formed message. It keeps at most kMaxPending renders and writes at
// most kMaxReports reports in one run: a flood of start messages (from a
// process gone wrong) would otherwise become as many alerts at the engine's
// next start.
#pragma once

#include "Common/OpenGLHelpers/GPUWatchHelper.h"
#include "GPUWatch/GPUWatchClock.h"
#include "GPUWatch/GPUWatchMessage.h"
#include "GPUWatch/ToolSettings.h"

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <string>

namespace GPUWatching {

constexpr std::size_t kMaxPending = 64;
constexpr int kMaxReports = 16;

class GPUWatch {
public:
    // clock: null for the system's.
    explicit GPUWatch(key_t key = GPUWatchQueueKey, GPUWatchClock* clock = nullptr,
                      GPUWatchIntervals intervals = GPUWatchIntervals());
    ~GPUWatch();
    GPUWatch(GPUWatch const&) = delete;
    GPUWatch& operator=(GPUWatch const&) = delete;

    // Opens the key's queue, creating it private to this user when absent.
    // A queue there that is not the user's alone (GPUWatchProtocol.h) is
    // left alone, with a message, and the tool makes a private queue of no
    // key instead. False when no queue can be had.
    bool Init();
    // Removes the queue when one is open; forgets the pending renders.
    void DeInit();
    // Polls until idle, a stop signal, or the queue's removal. False when
    // not initialised.
    bool StartMonitoring();
    bool StopMonitoring();
    bool IsInit() const { return m_bInitialised; }
    bool IsMonitoringPerforming() const { return m_bInitialised && m_bWatching; }

    // One received message, the first n bytes at buffer. True when it was
    // well-formed; a malformed one is logged and changes nothing.
    bool HandleMessage(char* buffer, int n);
    // Reports the renders that are due, then stops watching when idle.
    void CheckState();

    int QueueId() const { return m_queue; }
    // Whether the queue is one of no key (the key is another user's).
    bool KeylessQueue() const { return m_bKeyless; }
    std::map<std::string, GPUWatchMessage> const& Pending() const { return m_pending; }

private:
    bool m_bInitialised = false;
    bool m_bWatching = false;
    double m_last = 0;  // monotonic seconds of the last well-formed message
    std::map<std::string, GPUWatchMessage> m_pending;  // by render identifier
    int m_queue = -1;
    bool m_bKeyless = false;
    int m_reports = 0;  // written in this run

    key_t m_key;
    GPUWatchClock* m_clock;
    GPUWatchIntervals m_intervals;
};

}  // namespace GPUWatching
