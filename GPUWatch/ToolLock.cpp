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
    struct flock marker {};
    marker.l_type = F_WRLCK;
    marker.l_whence = SEEK_SET;
    marker.l_start = 0;
    marker.l_len = 0;
    if (fcntl(fd, F_OFD_SETLK, &marker) != 0 && (errno == EAGAIN || errno == EACCES)) {
        close(fd);
        return Result::Held;
    }
    m_fd = fd;
    // The holder's id, for whoever looks; the lock is what counts.
    Write(ToolLockText(getpid(), -1));
    return Result::Acquired;
}

bool ToolLock::Publish(int queue) { return m_fd >= 0 && Write(ToolLockText(getpid(), queue)); }

bool ToolLock::Write(std::string const& text)
{
    // Over the old text, then cut to length: a reader never finds the file
    // empty.
    return pwrite(m_fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()) &&
           ftruncate(m_fd, static_cast<off_t>(text.size())) == 0;
}

}  // namespace GPUWatching
