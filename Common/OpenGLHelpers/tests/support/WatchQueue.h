// A private System V queue for GPU watch tests: created with a key no other
// process uses, read as the watch tool reads it, removed at the end even when
// the test fails.
#pragma once

#include "Common/OpenGLHelpers/GPUWatchHelper.h"

#include <sys/ipc.h>
#include <sys/msg.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace gltest {

// A key that names no queue at the moment.
inline key_t UnusedQueueKey()
{
    static std::atomic<int> counter{0};
    for (;;) {
        key_t const key = static_cast<key_t>(0x52000000 | ((getpid() & 0xFFFF) << 8) | (counter++ & 0xFF));
        if (msgget(key, 0) < 0 && errno == ENOENT)
            return key;
    }
}

// Sends the text as the engine's sender frames it: the first 8 bytes are the
// type word, the rest and 8 zeros the body. Longer texts than the sender
// ever sends go out the same way.
inline bool SendText(int queue, std::string const& text)
{
    if (text.size() < 8)
        return false;
    // A long first, so that the type word is aligned as msgsnd wants it.
    std::vector<long> buffer((std::max<std::size_t>(GPUWatching::kGPUWatchBufferSize, text.size() + 8) +
                              sizeof(long) - 1) / sizeof(long));
    std::memcpy(buffer.data(), text.data(), text.size());
    return msgsnd(queue, buffer.data(), text.size(), IPC_NOWAIT) == 0;
}

// One received message as the tool sees it: the buffer's first n bytes.
struct WatchMessage {
    long type = 0;
    std::string text;
    std::string tail;  // the 8 bytes after the text
};

class WatchQueue {
public:
    WatchQueue() : m_key(UnusedQueueKey()), m_id(msgget(m_key, IPC_CREAT | IPC_EXCL | 0600)) {}
    ~WatchQueue()
    {
        if (m_id >= 0)
            msgctl(m_id, IPC_RMID, nullptr);
    }
    WatchQueue(WatchQueue const&) = delete;
    WatchQueue& operator=(WatchQueue const&) = delete;

    key_t Key() const { return m_key; }
    int Id() const { return m_id; }

    // Everything waiting, received with the tool's parameters.
    std::vector<WatchMessage> Drain()
    {
        std::vector<WatchMessage> out;
        for (;;) {
            char buffer[1025] = {};
            ssize_t const n = msgrcv(m_id, buffer, 1024, 0, IPC_NOWAIT);
            if (n < 0)
                break;
            WatchMessage m;
            std::memcpy(&m.type, buffer, sizeof(long));
            m.text.assign(buffer, static_cast<std::size_t>(n));
            std::size_t const tail = std::min<std::size_t>(8, sizeof(buffer) - static_cast<std::size_t>(n));
            m.tail.assign(buffer + n, tail);
            out.push_back(m);
        }
        return out;
    }

private:
    key_t m_key;
    int m_id;
};

}  // namespace gltest
