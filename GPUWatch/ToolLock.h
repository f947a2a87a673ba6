// One tool per user and queue. Two tools on one queue would split its
// messages (a render's start reaching one and its end the other, which then
// reports a render that finished) and the first to quit would remove the
// queue under the other. The tool holds an exclusive lock on a file in a
// folder only its user may use (GPUWatchProtocol.h) from before it opens the
// queue until it has removed it: a flock lock, which keeps a second tool
// out, and an open file description lock on the holder byte, which the
// engine's sender can ask about without taking it. The file holds the
// holder's process id and, once published, the id of the queue it serves.
// The lock is also the queue's gate: the tool closes it (a write lock on the
// queue-use byte) before it removes its queue.
#pragma once

#include "GPUWatch/QueueGate.h"

#include <sys/types.h>

#include <string>

namespace GPUWatching {

class ToolLock : public QueueGate {
public:
    enum class Result {
        Acquired,
        Held,         // another tool serves the queue
        Unavailable,  // no private folder, or the file cannot be used
    };

    ToolLock() = default;
    ~ToolLock() override;
    ToolLock(ToolLock const&) = delete;
    ToolLock& operator=(ToolLock const&) = delete;

    Result Acquire(key_t key);
    // Names the queue in the lock file, for the sender; false when the file
    // could not be written.
    bool Publish(int queue);
    // The queue that the file named when the lock was acquired: the one a
    // tool before this one served, if it ended without removing it; -1 when
    // none.
    int Predecessor() const { return m_predecessor; }

    bool Close() override;
    void Open() override;

    // The lock file of the key's tool; empty when there is no private folder.
    static std::string Path(key_t key);

private:
    bool Write(std::string const& text);

    int m_fd = -1;
    int m_predecessor = -1;
};

}  // namespace GPUWatching
