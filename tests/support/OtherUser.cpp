/*
 * Does work under another user's ids in forked children, so the test process keeps its own.
 * BecomeUser changes the ids of the calling process; RunAs uses it for one function whose text
 * returns through a pipe, and LoopAs for a function repeated until the object is destroyed. Both
 * children leave without returning into the test's code.
 */
#include "tests/support/OtherUser.h"

#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace testsupport {

namespace {

// Reads the pipe to its end.
std::string ReadAll(int fd)
{
    std::string text;
    char buffer[4096];
    for (;;) {
        ssize_t const n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return text;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace

bool BecomeUser(OtherUser const& user)
{
    if (user.uid == geteuid() && user.gid == getegid())
        return true;
    // The user id goes last: once root is given up, the process may no longer change its groups or
    // group id.
    return setgroups(0, nullptr) == 0 && setresgid(user.gid, user.gid, user.gid) == 0 &&
           setresuid(user.uid, user.uid, user.uid) == 0;
}

std::string WhyNoOtherUsers()
{
    return geteuid() == 0 ? std::string() : std::string("acting as another user takes root");
}

std::string WhyOthersCannotReach(std::string const& path)
{
    std::filesystem::path const whole = std::filesystem::absolute(path);
    std::filesystem::path folder;
    // For "/a/b/c" this checks "/", "/a" and "/a/b" for the execute bit of others; the last part
    // itself is not looked at.
    for (auto const& part : whole.parent_path()) {
        folder /= part;
        struct stat st {};
        if (stat(folder.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH))
            return "other users cannot pass through " + folder.string();
    }
    return std::string();
}

std::string CopyForOtherUsers(std::string const& path, std::string const& folder)
{
    std::filesystem::path const copy = std::filesystem::path(folder) / std::filesystem::path(path).filename();
    std::filesystem::copy(path, copy, std::filesystem::copy_options::recursive);
    return copy.string();
}

int RunAs(OtherUser const& user, std::function<int(std::string& text)> const& body, std::string* text)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return -1;
    pid_t const child = fork();
    if (child < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return -1;
    }
    if (child == 0) {
        close(pipeFds[0]);
        if (!BecomeUser(user))
            _exit(255);
        std::string out;
        int const result = body(out);
        for (std::size_t done = 0; done < out.size();) {
            ssize_t const n = write(pipeFds[1], out.data() + done, out.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        // An exit status holds one byte, so a result of 256 would arrive as 0.
        _exit(result & 0xFF);
    }
    // While the parent keeps this end open, ReadAll would never see the end of the pipe.
    close(pipeFds[1]);
    // Read before waiting: a child with more text than the pipe holds blocks in write until
    // someone reads.
    std::string const out = ReadAll(pipeFds[0]);
    close(pipeFds[0]);
    if (text)
        *text = out;
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 255)
        return -1;
    return WEXITSTATUS(status);
}

std::vector<std::string> AsUserCommand(OtherUser const& user, std::string const& home)
{
    return {"/usr/bin/setpriv", "--reuid=" + std::to_string(user.uid), "--regid=" + std::to_string(user.gid),
            "--clear-groups", "--", "/usr/bin/env", "HOME=" + home};
}

LoopAs::LoopAs(OtherUser const& user, std::function<void()> body)
{
    // Taken before the fork, so the child can notice a parent that died before prctl took effect
    // and would send no signal.
    pid_t const parent = getpid();
    m_pid = fork();
    // Returns in the parent and also when fork failed, which leaves m_pid at -1 for Started to
    // report.
    if (m_pid != 0)
        return;
    // It ends with the test, however the test ends (set after the ids:
    // a change of ids clears it).
    if (!BecomeUser(user) || prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)
        _exit(255);
    for (;;)
        body();
}

LoopAs::~LoopAs()
{
    if (m_pid <= 0)
        return;
    // The loop does not end by itself, so it is killed; the wait then reaps it, and after that
    // body no longer runs.
    kill(m_pid, SIGKILL);
    int status = 0;
    while (waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace testsupport
