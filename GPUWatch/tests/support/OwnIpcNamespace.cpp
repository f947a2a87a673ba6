/*
 * Gives the calling process System V IPC objects of its own by a plain unshare, or, where that is
 * refused, by one that adds a user namespace and then maps the caller's ids to themselves.
 */
#include "GPUWatch/tests/support/OwnIpcNamespace.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace watchtest {

namespace {

bool WriteProcFile(char const* path, std::string const& text)
{
    int const fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool const ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

}  // namespace

std::string EnterOwnIpcNamespace()
{
    if (unshare(CLONE_NEWIPC) == 0)
        return std::string();
    std::string const direct = std::strerror(errno);
    // The ids as they are outside: inside they read as the overflow id until
    // they are mapped.
    uid_t const uid = geteuid();
    gid_t const gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWIPC) != 0)
        return "no IPC namespace (" + direct + ") and no user namespace (" + std::strerror(errno) + ")";
    // The kernel lets an unprivileged process write gid_map only after setgroups is denied, so
    // this order matters. Each map holds one id: for uid 1000 the line is "1000 1000 1".
    if (!WriteProcFile("/proc/self/setgroups", "deny") ||
        !WriteProcFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
        !WriteProcFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
        return std::string("the user namespace's ids cannot be mapped: ") + std::strerror(errno);
    return std::string();
}

}  // namespace watchtest
