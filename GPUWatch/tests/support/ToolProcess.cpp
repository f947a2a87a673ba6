/*
 * Starts a program as a child with a changed environment and its output in a file, then watches,
 * signals and collects it. The constructor sets the pid, and the reaped flag keeps later signals
 * off a pid that has already been collected. Around that stand helpers that look up queues by key,
 * build start and finish messages, read reports back and follow processes that are not children.
 * Waits with a time limit poll against the monotonic clock of Now, with short calls to Pause
 * between the tries.
 */
#include "GPUWatch/tests/support/ToolProcess.h"

#include "Common/Mac/RegistryHelper.h"
#include "Common/OpenGLHelpers/GPUWatchHelper.h"
#include "GPUWatch/GPUWatchReport.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>

extern char** environ;

namespace watchtest {

namespace {

// Changes are applied in order over a copy of this process's environment, so the last change to a
// name wins, and one without a value removes the name. The map leaves one entry per name.
std::vector<std::string> ChildEnvironment(std::vector<EnvChange> const& changes)
{
    std::map<std::string, std::string> vars;
    for (char** entry = environ; *entry; ++entry) {
        std::string const text = *entry;
        std::size_t const eq = text.find('=');
        if (eq != std::string::npos)
            vars[text.substr(0, eq)] = text.substr(eq + 1);
    }
    for (EnvChange const& change : changes) {
        if (change.second)
            vars[change.first] = *change.second;
        else
            vars.erase(change.first);
    }
    std::vector<std::string> out;
    for (auto const& var : vars)
        out.push_back(var.first + "=" + var.second);
    return out;
}

}  // namespace

ToolProcess::ToolProcess(std::string const& program, std::vector<EnvChange> const& env, std::string const& output,
                         std::optional<uid_t> user)
{
    // envp only points into these strings, so vars must stay alive and unchanged until the child
    // is started.
    std::vector<std::string> const vars = ChildEnvironment(env);
    std::vector<char*> envp;
    for (std::string const& var : vars)
        envp.push_back(const_cast<char*>(var.c_str()));
    envp.push_back(nullptr);
    char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};

    if (user) {
        // Opened here, where the user may not be able to.
        int const out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        int const in = open("/dev/null", O_RDONLY | O_CLOEXEC);
        // Without both descriptors nothing is forked; the pid stays -1 and Started() is false.
        pid_t const pid = out < 0 || in < 0 ? -1 : fork();
        if (pid == 0) {
            // dup2 leaves close-on-exec off on the new descriptor, so only the two standard
            // streams pass to the program, not in and out themselves.
            dup2(in, STDIN_FILENO);
            dup2(out, STDOUT_FILENO);
            if (testsupport::BecomeUser(gltest::AsOtherUser(*user)))
                execve(program.c_str(), argv, envp.data());
            // Reached when the user switch or execve fails. The parent still counts the child as
            // started and sees exit status 127. _exit skips the exit handlers copied from the
            // parent.
            _exit(127);
        }
        if (pid > 0)
            m_pid = pid;
        if (out >= 0)
            close(out);
        if (in >= 0)
            close(in);
        return;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    // posix_spawn returns an error number, not -1, on failure; m_pid then keeps its -1.
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) == 0)
        m_pid = pid;
    posix_spawn_file_actions_destroy(&actions);
}

ToolProcess::~ToolProcess()
{
    // A collected pid may already belong to another process, so it is neither killed nor waited
    // for.
    if (m_pid > 0 && !m_reaped) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

// An exit with status 3 gives 3, a death by SIGKILL gives -9. The child is checked before the
// clock, so zero seconds still makes one check. Once the status is collected, a further call gives
// nullopt.
std::optional<int> ToolProcess::WaitExit(double seconds)
{
    if (m_pid <= 0)
        return std::nullopt;
    double const end = Now() + seconds;
    for (;;) {
        int status = 0;
        pid_t const done = waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            m_reaped = true;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
        }
        if (done < 0 || Now() >= end)
            return std::nullopt;
        Pause(0.01);
    }
}

void ToolProcess::Signal(int signal)
{
    if (m_pid > 0 && !m_reaped)
        kill(m_pid, signal);
}

bool ToolProcess::Stop()
{
    if (m_pid <= 0 || m_reaped || kill(m_pid, SIGSTOP) != 0)
        return false;
    int status = 0;
    pid_t got;
    // kill returns before the stop has taken effect; WUNTRACED makes waitpid report the stop
    // itself.
    while ((got = waitpid(m_pid, &status, WUNTRACED)) < 0 && errno == EINTR) {
    }
    return got == m_pid && WIFSTOPPED(status);
}

int WaitForQueue(key_t key, double seconds)
{
    int id = -1;
    // Without IPC_CREAT msgget only looks the key up, so polling never makes the queue it waits
    // for.
    WaitFor([&] { return (id = msgget(key, 0)) >= 0; }, seconds);
    return id;
}

bool WaitForQueueGone(key_t key, double seconds)
{
    // Only ENOENT means the queue is gone; a refusal for lack of permission comes from a queue
    // that still exists.
    return WaitFor([&] { return msgget(key, 0) < 0 && errno == ENOENT; }, seconds);
}

void RemoveQueue(key_t key)
{
    int const id = msgget(key, 0);
    if (id >= 0)
        msgctl(id, IPC_RMID, nullptr);
}

std::string StartText(std::string const& id, std::string const& host, std::string const& effect)
{
    return GPUWatching::GPUWatchHelper::BuildMessageText(host.c_str(), "Varnook Reel Basics", effect.c_str(),
                                                         id.c_str(), GPUWatching::GPUWatchRenderStarted);
}

std::string EndText(std::string const& id)
{
    return GPUWatching::GPUWatchHelper::BuildMessageText("Avid Media Composer", "Varnook Reel Basics", "Crispen",
                                                         id.c_str(), GPUWatching::GPUWatchRenderFinished);
}

std::vector<std::string> ReportIdentifiers()
{
    std::string const prefix = std::string("com.varnook.") + GPUWatching::kReportKeyPrefix;
    std::string const suffix = ".plist";
    std::vector<std::string> ids;
    char const* home = std::getenv("HOME");
    DIR* folder = opendir((std::string(home ? home : "") + "/Library/Preferences").c_str());
    if (!folder)
        return ids;
    while (dirent* entry = readdir(folder)) {
        std::string const name = entry->d_name;
        // The length test comes first: it keeps the prefix and suffix from overlapping and demands
        // at least one character between them. A name made of the prefix, "A1" and ".plist" yields
        // "A1".
        if (name.size() > prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            ids.push_back(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()));
    }
    closedir(folder);
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::string ReportValue(std::string const& id, char const* name)
{
    VKString const value = RegistryHelper::GetRegistryKey(VKString((GPUWatching::kReportKeyPrefix + id).c_str()),
                                                          VKString(name));
    return value.ConstData();
}

pid_t LockHolder(std::string const& lockFile)
{
    int const fd = open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[32] = {};
    // The byte left unread keeps the text terminated for atol, which gives 0 for text that does
    // not start with a number.
    ssize_t const n = read(fd, text, sizeof text - 1);
    close(fd);
    return n > 0 ? static_cast<pid_t>(std::atol(text)) : 0;
}

bool ProcessExists(pid_t pid)
{
    if (pid <= 0 || kill(pid, 0) != 0)
        return false;
    // A zombie is gone for every purpose here; its parent collects it.
    std::string const stat = "/proc/" + std::to_string(pid) + "/stat";
    int const fd = open(stat.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[512] = {};
    ssize_t const n = read(fd, text, sizeof text - 1);
    close(fd);
    // The state letter follows the program name in parentheses, and that name may itself hold
    // parentheses or spaces, so the search is for the last one: "42 (a) b) S" gives S.
    char const* paren = n > 0 ? std::strrchr(text, ')') : nullptr;
    return paren && paren[1] == ' ' && paren[2] != 'Z';
}

void EndProcess(pid_t pid)
{
    if (!ProcessExists(pid))
        return;
    kill(pid, SIGTERM);
    // waitpid works only on children, so the end is found by polling, up to ten seconds after each
    // signal.
    if (!WaitFor([pid] { return !ProcessExists(pid); }, 10)) {
        kill(pid, SIGKILL);
        WaitFor([pid] { return !ProcessExists(pid); }, 10);
    }
}

void Pause(double seconds)
{
    timespec pause{static_cast<time_t>(seconds), static_cast<long>((seconds - static_cast<time_t>(seconds)) * 1e9)};
    // An interrupted nanosleep writes the remaining time back into pause, so the next round sleeps
    // only the rest.
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

double Now()
{
    // Changes to the wall clock do not move this one, so deadlines hold; only differences between
    // two readings have meaning.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace watchtest
