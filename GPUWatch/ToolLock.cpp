#include "GPUWatch/ToolLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace GPUWatching {

namespace {

// A real folder (not a link to one) of this user that nobody else may enter.
bool IsPrivateFolder(std::string const& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 077) == 0;
}

std::string PrivateFolder()
{
    char const* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/' && IsPrivateFolder(runtime))
        return runtime;
    std::string const folder = "/tmp/GPUWatch-" + std::to_string(geteuid());
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::string();
    return IsPrivateFolder(folder) ? folder : std::string();
}

}  // namespace

ToolLock::~ToolLock()
{
    if (m_fd >= 0)
        close(m_fd);
}

std::string ToolLock::Path(key_t key)
{
    std::string const folder = PrivateFolder();
    if (folder.empty())
        return folder;
    char name[32];
    std::snprintf(name, sizeof name, "/GPUWatch-%08x.lock", static_cast<unsigned>(key));
    return folder + name;
}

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
    m_fd = fd;
    // The holder's id, for whoever looks; the lock is what counts.
    std::string const pid = std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) == 0) {
        ssize_t const written = pwrite(fd, pid.data(), pid.size(), 0);
        (void)written;
    }
    return Result::Acquired;
}

}  // namespace GPUWatching
