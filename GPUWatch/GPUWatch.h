// The GPU watch tool's state: the renders that have started and not ended,
// and the queue it owns. One thread polls the queue, reports every render
// that has run for 30 seconds and stops 60 seconds after the last
// well-formed message. A queue id names the tool's queue only while that
// queue lasts: once it is removed, another user may make one on the same
// id. So the tool acts on what it receives only while the id still names a
// queue of the user's alone on its key, and ends, removing nothing, once it
// does not. It keeps at most kMaxPending renders and writes at
// most kMaxReports reports in one run: a flood of start messages (from a
// process gone wrong) would otherwise become as many alerts at the engine's
// next start.
#pragma once

#include "Common/OpenGLHelpers/GPUWatchHelper.h"
#include "GPUWatch/GPUWatchClock.h"
#include "GPUWatch/GPUWatchMessage.h"
#include "GPUWatch/QueueGate.h"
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
    // The gate to close before the queue is removed; null (the default)
    // for none.
    void SetGate(QueueGate* gate) { m_gate = gate; }
    // Takes the messages of a queue of no key that a tool before this one
    // served and left (it was killed), and removes it, while it is the
    // user's alone; any other queue is left as it is.
    void TakeOver(int queue);
    // Removes the queue when one is open and it is still the user's alone;
    // forgets the pending renders.
    void DeInit();
    // Polls until idle, a stop signal, or the queue's removal or loss to
    // another user. False when not initialised.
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
    // The queue that DeInit left in place, as a sender was about to send to
    // it; -1 when none.
    int LeftQueue() const { return m_left; }
    // Whether the queue is one of no key (the key is another user's).
    bool KeylessQueue() const { return m_bKeyless; }
    std::map<std::string, GPUWatchMessage> const& Pending() const { return m_pending; }

private:
    // Whether the queue's id still names the user's queue on the key served;
    // when it does not, the queue is forgotten, with a message.
    bool HoldsQueue();
    // Closes the gate, waiting a little for a sender to finish its send.
    bool CloseGate();
    key_t ServedKey() const;

    bool m_bInitialised = false;
    bool m_bWatching = false;
    double m_last = 0;  // monotonic seconds of the last well-formed message
    std::map<std::string, GPUWatchMessage> m_pending;  // by render identifier
    int m_queue = -1;
    int m_left = -1;
    bool m_bKeyless = false;
    int m_reports = 0;  // written in this run

    key_t m_key;
    GPUWatchClock* m_clock;
    GPUWatchIntervals m_intervals;
    QueueGate* m_gate = nullptr;
};

}  // namespace GPUWatching
