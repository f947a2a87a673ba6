// The engine's side of the GPU watch: one System V message per render start
// and end, read by the GPUWatch tool, which owns the queue.
//
// Message text: "host;product;effect;id;type", no terminator; a null field
// is sent empty. Framing: the text is copied into a zeroed 1024-byte buffer
// and sent with the text length as size, so the queue keeps the first 8
// text bytes as the (little-endian) message type and the rest plus 8 zero
// bytes as the body; a receiver taking both into one buffer finds the whole
// text followed by zeros.
#pragma once

#include <sys/types.h>

#include <string>

namespace GPUWatching {

enum GPUWatchMessageType : int {
    GPUWatchRenderStarted = 1,
    GPUWatchRenderFinished = 2,
};

constexpr key_t GPUWatchQueueKey = 0x3A9DCADF;
constexpr unsigned kGPUWatchBufferSize = 1024;
// The text and the 8 bytes read beyond it fit the buffer.
constexpr unsigned kGPUWatchMaxText = kGPUWatchBufferSize - 8;
// Host, product and effect names are cut to this many bytes (the tool keeps
// no more), before a character that would not fit whole, so a message always
// has room for its identifier and type.
constexpr unsigned kGPUWatchFieldLimit = 255;
constexpr char kGPUWatchToolName[] = "GPUWatch";

class GPUWatchHelper {
public:
    // True when the message was queued. Sends only to a queue that is the
    // user's alone (GPUWatchProtocol.h), checked just before the send, and
    // never waits for a full queue. While the tool is removing its queue,
    // answers false at once.
    // Starts the tool beside the engine whenever none runs (IsToolRunning);
    // when there is no queue, waits 100 ms once for the tool to make it.
    // When that wait was in vain, renders go unwatched for a minute, with
    // no tool started and no wait, before the next try.
    static bool SendMessageToGPUWatch(char const* host, char const* product, char const* effect, char const* id,
                                      GPUWatchMessageType const& type);

    static std::string BuildMessageText(char const* host, char const* product, char const* effect, char const* id,
                                        GPUWatchMessageType type);

    // The tool's executable beside the engine bundle:
    // <folder>/GPUWatch.app/Contents/MacOS/GPUWatch for the engine at
    // <folder>/ReelBasicsMac.bundle/Contents/MacOS/ReelBasicsMac. Empty when
    // the engine's path is unknown or too long.
    static std::string ToolPath();

    // Whether a tool serves the queue: whether one holds the lock of the
    // queue's key (GPUWatchProtocol.h), or, only when that cannot be asked,
    // whether a process of this user runs from inside a GPUWatch.app bundle.
    static bool IsToolRunning();
};

// Seams for tests: a private queue key, a pretend engine location (the tool
// started, and looked for among the running processes, is then only the one
// beside it), the wait after starting the tool and the clock of the quiet
// minute after a vain wait. The key set here stays in this process; a test
// that starts the tool gives it the key through VARNOOK_GPUWATCH_KEY
// (GPUWatchProtocol.h).
namespace GPUWatchTesting {
void SetQueueKey(key_t key);                         // 0: the configured key
void SetEngineImagePath(char const* path);           // null: the engine's own image
void SetSleepFunction(void (*sleep)(long nanoseconds));  // null: nanosleep
void SetClockFunction(double (*seconds)());          // null: the monotonic clock
// Every seam back to the engine's own, and no quiet minute.
void Reset();
std::string EngineImagePath();
}  // namespace GPUWatchTesting

}  // namespace GPUWatching
