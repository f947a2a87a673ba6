// What the engine's sender and the GPUWatch tool agree on beyond the message
// text (GPUWatchHelper.h): the queue key, how a long field is cut, and the
// lock file by which a running tool is known.
//
// VARNOOK_GPUWATCH_KEY is a hook for tests, which run the tool and the sender
// on private queues: unset or empty, both ends use GPUWatchQueueKey; a
// non-zero number (decimal, or hexadecimal with 0x) is the key to use instead;
// anything else ("off", 0, a typo) switches the watch off, so a mistaken test
// setting never falls back to the machine-wide queue.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace GPUWatching {

constexpr char kGPUWatchKeyVariable[] = "VARNOOK_GPUWATCH_KEY";

// The key to use, or 0 when the watch is switched off.
key_t ConfiguredQueueKey();

// At most limit bytes of the size bytes at text, never ending inside a UTF-8
// character that was cut: the registry refuses a value that is not UTF-8, so
// half a character would cost the tool its report.
std::string CutAtCharacter(char const* text, std::size_t size, std::size_t limit);

// The lock file of the key's tool, GPUWatch-<key>.lock in a folder only its
// user may use: $XDG_RUNTIME_DIR, or else "Library/Application
// Support/Varnook/GPUWatch" in the user's home folder, which is made when
// `create` is set (the tool) and only looked at otherwise (the sender). A
// folder of a fixed name in a place that everybody may write would be
// another user's to take first. Empty when there is no such folder.
std::string ToolLockPath(key_t key, bool create);

// Whether a tool holds the lock of the key, asked without taking the lock
// (an open file description lock, F_OFD_GETLK), so that asking can never
// keep a starting tool from its lock. Unknown when the question cannot be
// asked: no private folder, a lock file that is not a plain file, or a
// system without such locks.
enum class ToolLockState { Held, Free, Unknown };
ToolLockState ProbeToolLock(key_t key);

}  // namespace GPUWatching
