// What the engine's sender and the GPUWatch tool agree on beyond the message
// text (GPUWatchHelper.h): the queue key, which queues they use, how a long
// field is cut, and the lock file by which a running tool is known.
//
// Each user has a key of its own (UserQueueKey), and both ends use a queue
// only when it is the user's alone (IsOwnQueue). Keys are public: another
// user may make a queue on this user's key, or make it and give it to this
// user. The tool then leaves that queue alone and serves a queue of no key,
// whose id it writes in its lock file, where the sender finds it
// (QueueUse).
//
// A queue id is reused once its queue is removed, and another user can steer
// which id the next queue gets. So an id is checked where it is used: the
// tool after each receipt, the sender just before each send, and the tool
// removes its queue only while no sender is between the two (QueueUse).
//
// VARNOOK_GPUWATCH_KEY is a hook for tests, which run the tool and the sender
// on private queues: unset or empty, both ends use the user's key; a non-zero
// number (decimal, or hexadecimal with 0x) is the key to use instead;
// anything else ("off", 0, a typo) switches the watch off, so a mistaken test
// setting never falls back to the user's queue.
#pragma once

#include <fcntl.h>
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
// The same, and made on the key (IPC_PRIVATE: on no key).
bool IsOwnQueueOfKey(int queue, key_t key);

// The key's queue when it is this user's alone; -1 when there is none (errno
// ENOENT) or it is not.
int OpenOwnQueue(key_t key);

// At most limit bytes of the size bytes at text, never ending inside a UTF-8
// character that was cut: the registry refuses a value that is not UTF-8, so
// half a character would cost the tool its report.
std::string CutAtCharacter(char const* text, std::size_t size, std::size_t limit);

// The lock file of the key's tool, GPUWatch-<key>.lock in
// "Library/Application Support/Varnook/GPUWatch" of the user's home folder,
// which is made when `create` is set (the tool) and only looked at otherwise
// (the sender). One place whatever else the environment holds: the key is
// the same in a desktop session, over ssh, under cron or su, and two tools
// on one queue would split its messages. A folder of a fixed name in a place
// that everybody may write would be another user's to take first. Empty when
// there is no such folder, or it is not the user's alone.
std::string ToolLockPath(key_t key, bool create);

// The lock file's bytes, locked as open file description locks. The tool
// holds a write lock on the holder byte from before it opens its queue until
// it has removed it; senders only ask about it. Senders hold a read lock on
// the queue-use byte from their check of the queue to their send, and the
// tool takes a write lock on it before it removes its queue: it never
// removes a queue that a sender has checked and not yet sent to, whose id
// could name another user's queue by the time of the send.
constexpr off_t kToolHolderByte = 0;
constexpr off_t kQueueUseByte = 1;
// A lock of the type on that one byte.
struct flock LockOfByte(short type, off_t byte);

// Whether a tool holds the lock of the key, asked without taking the lock
// (F_OFD_GETLK), so that asking can never keep a starting tool from its
// lock. Unknown when the question cannot be asked: no private folder, a lock
// file that is not a plain file, or a system without such locks.
enum class ToolLockState { Held, Free, Unknown };
ToolLockState ProbeToolLock(key_t key);

// The lock file's text: "<process id>\n", and once the tool has its queue,
// "<process id> <queue id>\n".
std::string ToolLockText(pid_t pid, int queue);
// The queue id that such a text names; -1 when it names none.
int ToolLockQueue(char const* text);

// One message's hold on the key's lock file, from the look at the queue to
// the send: while it is held, the tool cannot remove its queue. Without a
// lock file to hold there is no tool that could remove one.
class QueueUse {
public:
    explicit QueueUse(key_t key);
    ~QueueUse();
    QueueUse(QueueUse const&) = delete;
    QueueUse& operator=(QueueUse const&) = delete;

    // The tool is removing its queue: nothing may be sent to it now.
    bool Refused() const { return m_refused; }
    // Whether a tool holds the lock, as ProbeToolLock.
    ToolLockState Tool() const { return m_tool; }
    // The queue to send to, checked as it is asked: the key's when it is the
    // user's alone, else the queue of no key that the tool holding the lock
    // names, when it is the user's alone; -1 when neither.
    int Queue() const;

private:
    key_t m_key;
    int m_fd = -1;
    ToolLockState m_tool = ToolLockState::Unknown;
    bool m_refused = false;
};

}  // namespace GPUWatching
