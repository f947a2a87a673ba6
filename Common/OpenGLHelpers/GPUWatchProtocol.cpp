#include "Common/OpenGLHelpers/GPUWatchProtocol.h"

#include "Common/OpenGLHelpers/GPUWatchHelper.h"

#include "Platform/cf/Folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace GPUWatching {

namespace {

// The tool's folder in the user's home when there is no private runtime
// folder.
constexpr char kHomeToolFolder[] = "/Library/Application Support/Varnook/GPUWatch";

// A real folder (not a link to one) of this user that nobody else may enter.
bool IsPrivateFolder(std::string const& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 077) == 0;
}

// The folder of the lock file; empty when there is none, with *absent set
// when the home folder's simply does not exist (yet).
std::string PrivateFolder(bool create, bool* absent)
{
    char const* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/' && IsPrivateFolder(runtime))
        return runtime;
    std::string const home = HomeFolder();
    if (home.empty() || home[0] != '/')
        return std::string();
    std::string const folder = home + kHomeToolFolder;
    if (create) {
        MakeFolders(folder, 0700);
    } else {
        struct stat st;
        if (lstat(folder.c_str(), &st) != 0 && errno == ENOENT) {
            if (absent)
                *absent = true;
            return std::string();
        }
    }
    return IsPrivateFolder(folder) ? folder : std::string();
}

std::string LockFileIn(std::string const& folder, key_t key)
{
    char name[32];
    std::snprintf(name, sizeof name, "/GPUWatch-%08x.lock", static_cast<unsigned>(key));
    return folder + name;
}

}  // namespace

key_t ConfiguredQueueKey()
{
    char const* text = std::getenv(kGPUWatchKeyVariable);
    if (!text || !*text)
        return GPUWatchQueueKey;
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

ToolLockState ProbeToolLock(key_t key)
{
    if (key == 0)
        return ToolLockState::Unknown;
    bool absent = false;
    std::string const folder = PrivateFolder(false, &absent);
    if (folder.empty())
        return absent ? ToolLockState::Free : ToolLockState::Unknown;
    // Never blocks (a FIFO planted there) and never follows a link.
    int const fd = open(LockFileIn(folder, key).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? ToolLockState::Free : ToolLockState::Unknown;
    ToolLockState state = ToolLockState::Unknown;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0;
        lock.l_len = 0;  // the whole file
        if (fcntl(fd, F_OFD_GETLK, &lock) == 0)
            state = lock.l_type == F_UNLCK ? ToolLockState::Free : ToolLockState::Held;
    }
    close(fd);
    return state;
}

}  // namespace GPUWatching
