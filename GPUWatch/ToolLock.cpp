#include "GPUWatch/ToolLock.h"

#include "Common/OpenGLHelpers/GPUWatchProtocol.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace GPUWatching {

ToolLock::~ToolLock()
{
    if (m_fd >= 0)
        close(m_fd);
}

std::string ToolLock::Path(key_t key) { return ToolLockPath(key, true); }

ToolLock::Result ToolLock::Acquire(key_t key)
{
    if (m_fd >= 0)
        return Result::Acquired;
    std::string const path = Path(key);
    if (path.empty())
        return Result::Unavailable;
    int const fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return Result::Unavailable;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int const error = errno;
        close(fd);
        return error == EWOULDBLOCK ? Result::Held : Result::Unavailable;
    }
    // The lock that the engine's sender asks about (F_OFD_GETLK) without
    // taking it; a flock lock cannot be asked about. A system without such
    // locks leaves the sender to search the processes.
    struct flock holder = LockOfByte(F_WRLCK, kToolHolderByte);
    if (fcntl(fd, F_OFD_SETLK, &holder) != 0 && (errno == EAGAIN || errno == EACCES)) {
        close(fd);
        return Result::Held;
    }
    m_fd = fd;
    char text[64] = {};
    if (pread(fd, text, sizeof text - 1, 0) > 0)
        m_predecessor = ToolLockQueue(text);
    // The holder's id, for whoever looks; the lock is what counts.
    Write(ToolLockText(getpid(), -1));
    return Result::Acquired;
}

bool ToolLock::Publish(int queue) { return m_fd >= 0 && Write(ToolLockText(getpid(), queue)); }

bool ToolLock::Close()
{
    struct flock use = LockOfByte(F_WRLCK, kQueueUseByte);
    // Without such locks no sender holds one either.
    return m_fd < 0 || fcntl(m_fd, F_OFD_SETLK, &use) == 0 || (errno != EAGAIN && errno != EACCES);
}

void ToolLock::Open()
{
    struct flock use = LockOfByte(F_UNLCK, kQueueUseByte);
    if (m_fd >= 0)
        fcntl(m_fd, F_OFD_SETLK, &use);
}

bool ToolLock::Write(std::string const& text)
{
    // Over the old text, then cut to length: a reader never finds the file
    // empty.
    return pwrite(m_fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()) &&
           ftruncate(m_fd, static_cast<off_t>(text.size())) == 0;
}

}  // namespace GPUWatching
