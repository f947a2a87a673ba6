#include "Common/OpenGLHelpers/GPUWatchProtocol.h"

#include "Common/OpenGLHelpers/GPUWatchHelper.h"

#include "Platform/cf/Folders.h"

#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace GPUWatching {

namespace {

// The tool's folder in the user's home.
constexpr char kHomeToolFolder[] = "/Library/Application Support/Varnook/GPUWatch";

// The folder of the lock file, a real folder (not a link to one) of this
// user that nobody else may enter; empty when there is none, with *absent
// set when it simply does not exist (yet).
std::string PrivateFolder(bool create, bool* absent)
{
    std::string const home = HomeFolder();
    if (home.empty() || home[0] != '/')
        return std::string();
    std::string const folder = home + kHomeToolFolder;
    if (create)
        MakeFolders(folder, 0700);
    // One look: the sender asks twice per GPU render.
    struct stat st;
    if (lstat(folder.c_str(), &st) != 0) {
        if (errno == ENOENT && absent)
            *absent = true;
        return std::string();
    }
    bool const own = S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
    return own ? folder : std::string();
}

std::string LockFileIn(std::string const& folder, key_t key)
{
    char name[32];
    std::snprintf(name, sizeof name, "/GPUWatch-%08x.lock", static_cast<unsigned>(key));
    return folder + name;
}

bool IsOwn(int queue, key_t const* key)
{
    msqid_ds state{};
    if (queue < 0 || msgctl(queue, IPC_STAT, &state) != 0)
        return false;
    uid_t const user = geteuid();
    return state.msg_perm.cuid == user && state.msg_perm.uid == user && (state.msg_perm.mode & 077) == 0 &&
           (!key || state.msg_perm.__key == *key);
}

// The key's lock file opened for reading, and in state whether a tool holds
// it; -1 when it cannot be opened (Free when it does not exist). Never
// blocks (a FIFO planted there) and never follows a link.
int OpenLockFile(key_t key, ToolLockState& state)
{
    state = ToolLockState::Unknown;
    if (key == 0)
        return -1;
    // A plain file of the user's that nobody else may open is the user's
    // lock wherever it lies; the folder, which must be the user's alone for
    // any other file, is looked at only when the file is not such a one:
    // the sender asks twice per GPU render.
    std::string const home = HomeFolder();
    if (home.empty() || home[0] != '/')
        return -1;
    int const fd = open(LockFileIn(home + kHomeToolFolder, key).c_str(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        bool absent = false;
        if (errno == ENOENT && (!PrivateFolder(false, &absent).empty() || absent))
            state = ToolLockState::Free;
        return -1;
    }
    struct stat st;
    bool const plain = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    bool const own = plain && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
    if (!plain || (!own && PrivateFolder(false, nullptr).empty())) {
        close(fd);
        return -1;
    }
    struct flock holder = LockOfByte(F_WRLCK, kToolHolderByte);
    if (fcntl(fd, F_OFD_GETLK, &holder) == 0)
        state = holder.l_type == F_UNLCK ? ToolLockState::Free : ToolLockState::Held;
    return fd;
}

}  // namespace

key_t UserQueueKey(uid_t uid)
{
    key_t const key = static_cast<key_t>(static_cast<unsigned>(GPUWatchQueueKey) ^ static_cast<unsigned>(uid));
    // 0 is IPC_PRIVATE, no key at all: the one user whose id gives it shares
    // the administrator's key, and a queue of no key when that is taken.
    return key != 0 ? key : GPUWatchQueueKey;
}

key_t ConfiguredQueueKey()
{
    char const* text = std::getenv(kGPUWatchKeyVariable);
    if (!text || !*text)
        return UserQueueKey(geteuid());
    if (*text < '0' || *text > '9')
        return 0;
    errno = 0;
    char* end = nullptr;
    unsigned long long const value = std::strtoull(text, &end, 0);
    if (errno != 0 || *end != '\0' || value == 0 || value > 0xFFFFFFFFull)
        return 0;
    return static_cast<key_t>(static_cast<unsigned>(value));
}

std::string CutAtCharacter(char const* text, std::size_t size, std::size_t limit)
{
    if (size <= limit)
        return std::string(text, size);
    std::size_t end = limit;
    // A character is at most four bytes: back over at most three
    // continuation bytes to the start of the one that was cut.
    for (int i = 0; i < 3 && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++i)
        --end;
    if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0xC0)
        end = limit;  // no character was cut: plain bytes, or not UTF-8 at all
    return std::string(text, end);
}

std::string ToolLockPath(key_t key, bool create)
{
    std::string const folder = PrivateFolder(create, nullptr);
    return folder.empty() ? folder : LockFileIn(folder, key);
}

bool IsOwnQueue(int queue) { return IsOwn(queue, nullptr); }

bool IsOwnQueueOfKey(int queue, key_t key) { return IsOwn(queue, &key); }

int OpenOwnQueue(key_t key)
{
    // Opens the tool's queue; never creates it (no IPC_CREAT).
    int const queue = msgget(key, IPC_EXCL | 0666);
    if (queue < 0)
        return -1;
    if (!IsOwnQueue(queue)) {
        errno = EACCES;
        return -1;
    }
    return queue;
}

struct flock LockOfByte(short type, off_t byte)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    return lock;
}

ToolLockState ProbeToolLock(key_t key)
{
    ToolLockState state;
    int const fd = OpenLockFile(key, state);
    if (fd >= 0)
        close(fd);
    return state;
}

std::string ToolLockText(pid_t pid, int queue)
{
    std::string text = std::to_string(pid);
    if (queue >= 0)
        text += " " + std::to_string(queue);
    return text + "\n";
}

int ToolLockQueue(char const* text)
{
    // "<process id> <queue id>\n"; the file is this user's, but the tool
    // may be rewriting it.
    char* end = nullptr;
    errno = 0;
    long const pid = std::strtol(text, &end, 10);
    if (pid <= 0 || *end != ' ')
        return -1;
    char const* const digits = end + 1;
    long const queue = std::strtol(digits, &end, 10);
    if (errno != 0 || end == digits || *digits < '0' || *digits > '9' || *end != '\n' || queue > INT_MAX)
        return -1;
    return static_cast<int>(queue);
}

QueueUse::QueueUse(key_t key) : m_key(key)
{
    m_fd = OpenLockFile(key, m_tool);
    if (m_fd < 0)
        return;
    struct flock use = LockOfByte(F_RDLCK, kQueueUseByte);
    if (fcntl(m_fd, F_OFD_SETLK, &use) != 0 && (errno == EAGAIN || errno == EACCES))
        m_refused = true;
}

QueueUse::~QueueUse()
{
    if (m_fd >= 0)
        close(m_fd);  // and with it the read lock
}

int QueueUse::Queue() const
{
    int const queue = OpenOwnQueue(m_key);
    if (queue >= 0 || m_fd < 0 || m_tool != ToolLockState::Held)
        return queue;
    char text[64] = {};
    if (pread(m_fd, text, sizeof text - 1, 0) <= 0)
        return -1;
    int const published = ToolLockQueue(text);
    return IsOwnQueueOfKey(published, IPC_PRIVATE) ? published : -1;
}

}  // namespace GPUWatching
