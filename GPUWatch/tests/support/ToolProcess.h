// Running the GPU watch tool as a real process in tests, and talking to it
// through a real System V queue as the engine does.
#pragma once

#include "Common/OpenGLHelpers/tests/support/ForeignQueue.h"

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace watchtest {

// One environment change for the child: a value, or nullopt to unset.
using EnvChange = std::pair<std::string, std::optional<std::string>>;

// The tool (or any program) started with this process's environment plus
// the changes, standard output into a file; as another user (and the group
// of the same number) when one is given, which takes root. A child still
// running when the object goes is killed and collected.
class ToolProcess {
public:
    ToolProcess(std::string const& program, std::vector<EnvChange> const& env, std::string const& output,
                std::optional<uid_t> user = std::nullopt);
    ~ToolProcess();
    ToolProcess(ToolProcess const&) = delete;
    ToolProcess& operator=(ToolProcess const&) = delete;

    pid_t Pid() const { return m_pid; }
    bool Started() const { return m_pid > 0; }
    // Its exit status once it has ended within the time; nullopt when it is
    // still running (or died from a signal: then -signal).
    std::optional<int> WaitExit(double seconds);
    void Signal(int signal);
    // Stops it (SIGSTOP) and waits until it is stopped: it receives nothing
    // more until SIGCONT. False when it could not be stopped.
    bool Stop();

private:
    pid_t m_pid = -1;
    bool m_reaped = false;
};

// The queue's id once it exists, -1 when it does not come within the time.
int WaitForQueue(key_t key, double seconds);
bool WaitForQueueGone(key_t key, double seconds);
// Removes the queue of the key if there is one.
void RemoveQueue(key_t key);

using gltest::SendText;
std::string StartText(std::string const& id, std::string const& host = "Avid Media Composer",
                      std::string const& effect = "Crispen");
std::string EndText(std::string const& id);

// The identifiers of the reports in the user's Preferences folder, sorted.
std::vector<std::string> ReportIdentifiers();
// A value of the report of that identifier, read through the registry.
std::string ReportValue(std::string const& id, char const* name);

// Polls until the condition holds or the time is out; its last answer.
template <class Condition>
bool WaitFor(Condition condition, double seconds);

// The process holding the lock file, from the id it writes there; 0 when
// none can be found.
pid_t LockHolder(std::string const& lockFile);
// Ends the process (SIGTERM, then SIGKILL) and waits until it is gone; for
// tools the sender started, which are not this process's children.
void EndProcess(pid_t pid);
bool ProcessExists(pid_t pid);

void Pause(double seconds);
double Now();

template <class Condition>
bool WaitFor(Condition condition, double seconds)
{
    double const end = Now() + seconds;
    while (!condition()) {
        if (Now() >= end)
            return condition();
        Pause(0.01);
    }
    return true;
}

}  // namespace watchtest
