#include "Platform/cf/ReplacedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace cf {

namespace {

bool Failed(std::string* error, int why)
{
    if (error)
        *error = std::strerror(why);
    return false;
}

// Where a link at `target` points, so that the file it names is replaced
// and the link stays; the name itself otherwise, a dangling link included.
std::string Resolved(std::string const& target)
{
    struct stat st {};
    if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return target;
    char resolved[PATH_MAX];
    return realpath(target.c_str(), resolved) ? std::string(resolved) : target;
}

}  // namespace

ReplacedFile::~ReplacedFile() { Discard(); }

void ReplacedFile::Discard()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    if (!m_inPlace && !m_path.empty())
        unlink(m_path.c_str());
    m_path.clear();
}

bool ReplacedFile::OpenInPlace(std::string const& target, bool regular, std::string* error)
{
    m_inPlace = true;
    m_regular = regular;
    m_fd = open(m_target.c_str(), O_WRONLY | O_CLOEXEC | (regular ? O_TRUNC : 0));
    if (m_fd < 0)
        return Failed(error, errno);
    // Under the name as given, whose extension writers may go by.
    m_path = target;
    return true;
}

bool ReplacedFile::Open(std::string const& target, std::string* error)
{
    Discard();
    m_target = Resolved(target);
    struct stat st {};
    bool const exists = stat(m_target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return OpenInPlace(target, false, error);
    m_inPlace = false;
    m_regular = true;
    std::size_t const slash = m_target.rfind('/');
    std::string const folder = slash == std::string::npos ? std::string() : m_target.substr(0, slash + 1);
    std::string const name = m_target.substr(folder.size());
    std::size_t const dot = name.rfind('.');
    std::string const extension = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
    // Hidden, and unique among the writers of this process and others.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string const path = folder + "." + name + "." + std::to_string(getpid()) + "-" +
                                 std::to_string(counter.fetch_add(1)) + extension;
        m_fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd >= 0) {
            m_path = path;
            return true;
        }
        if (errno == EEXIST)
            continue;
        // A file that may be written where nothing may be made beside it (a
        // folder of another's, a memory file's /proc name) is written in
        // place, as it can only be.
        if (exists && S_ISREG(st.st_mode) && (errno == EACCES || errno == EPERM || errno == EROFS || errno == ENOENT))
            return OpenInPlace(target, true, error);
        return Failed(error, errno);
    }
    return Failed(error, EEXIST);
}

bool ReplacedFile::Write(std::string const& data, std::string* error)
{
    if (m_fd < 0)
        return Failed(error, EBADF);
    for (std::size_t done = 0; done < data.size();) {
        ssize_t const n = write(m_fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return Failed(error, n < 0 ? errno : EIO);
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool ReplacedFile::Commit(std::string* error)
{
    if (m_fd < 0)
        return Failed(error, EBADF);
    // Whatever the writers left unwritten in the system's buffers must fail
    // here, before the name moves.
    int why = fsync(m_fd) == 0 || !m_regular ? 0 : errno;
    if (close(m_fd) != 0 && why == 0)
        why = errno;
    m_fd = -1;
    if (why == 0 && !m_inPlace && rename(m_path.c_str(), m_target.c_str()) != 0)
        why = errno;
    if (why != 0) {
        Discard();
        return Failed(error, why);
    }
    m_path.clear();
    return true;
}

}  // namespace cf
