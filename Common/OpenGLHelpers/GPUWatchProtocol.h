// What the engine's sender and the GPUWatch tool agree on beyond the message
// text (GPUWatchHelper.h): the queue key, which queues they use, how a long
// field is cut, and the lock file by which a running tool is known.
//
// Each user has a key of its own (UserQueueKey), and both ends use a queue
// only when it is the user's alone (IsOwnQueue). Keys are public: another
// user may make a queue on this user's key, or make it and give it to this
// user. The tool then leaves that queue alone and serves a queue of no key,
// whose id it writes in its lock file, where the sender finds it
// (PublishedQueue).
//
// VARNOOK_GPUWATCH_KEY is a hook for tests, which run the tool and the sender
// on private queues: unset or empty, both ends use the user's key; a non-zero
// number (decimal, or hexadecimal with 0x) is the key to use instead;
// anything else ("off", 0, a typo) switches the watch off, so a mistaken test
// setting never falls back to the user's queue.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace GPUWatching {

constexpr char kGPUWatchKeyVariable[] = "VARNOOK_GPUWATCH_KEY";

// GPUWatchQueueKey with the user's id mixed in by exclusive or: the
// administrator's key is GPUWatchQueueKey itself.
key_t UserQueueKey(uid_t uid);

// The key to use, or 0 when the watch is switched off.
key_t ConfiguredQueueKey();

// Whether the queue is this user's alone: made and owned by the effective
// user, and open to nobody else. A queue that another user made stays open
// to its maker whoever owns it.
bool IsOwnQueue(int queue);

// The key's queue when it is this user's alone; -1 when there is none (errno
// ENOENT) or it is not.
int OpenOwnQueue(key_t key);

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

// The lock file's text: "<process id>\n", and once the tool has its queue,
// "<process id> <queue id>\n".
std::string ToolLockText(pid_t pid, int queue);

// The queue that the tool holding the key's lock names in its lock file,
// when it is this user's alone; -1 when no tool holds the lock or it names
// no such queue.
int PublishedQueue(key_t key);

}  // namespace GPUWatching
