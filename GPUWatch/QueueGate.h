// What the tool goes through before it removes its queue: no sender may be
// between its check of the queue and its send (GPUWatchProtocol.h), since
// the id it checked could otherwise name another user's queue by the time it
// sends.
#pragma once

namespace GPUWatching {

class QueueGate {
public:
    virtual ~QueueGate() = default;
    // True when no sender uses the queue and none can until Open; never
    // waits.
    virtual bool Close() = 0;
    virtual void Open() = 0;
};

}  // namespace GPUWatching
