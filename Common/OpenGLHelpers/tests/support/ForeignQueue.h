// Acting as another user in a child process (which takes root).
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace gltest {

// A user other than this process's: nobody.
constexpr uid_t kOtherUser = 65534;

// Makes the process the user, with the group of the same number and no
// others; true at once when it is that user already.
inline bool BecomeUser(uid_t user)
{
    if (user == geteuid())
        return true;
    gid_t const group = static_cast<gid_t>(user);
    return setgroups(0, nullptr) == 0 && setresgid(group, group, group) == 0 && setresuid(user, user, user) == 0;
}

// The exit status of work() run in a child process as the user, or -1 when
// the child could not become that user or did not exit.
template <class Work>
int AsUser(uid_t user, Work work)
{
    constexpr int kNoUser = 126;
    pid_t const child = fork();
    if (child < 0)
        return -1;
    if (child == 0)
        _exit(BecomeUser(user) ? work() : kNoUser);
    int status = 0;
    pid_t done;
    while ((done = waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    if (done != child || !WIFEXITED(status) || WEXITSTATUS(status) == kNoUser)
        return -1;
    return WEXITSTATUS(status);
}

}  // namespace gltest
