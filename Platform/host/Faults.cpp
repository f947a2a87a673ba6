/*
 * Keeps one process-wide table of armed faults and of call counts by method name, behind a single
 * mutex. Tests arm faults; a host method calls Enter first and acts on the outcome, which is None
 * unless a fault falls due on that call.
 */
#include "Platform/host/Faults.h"

#include <map>
#include <mutex>
#include <vector>

namespace avxhost {

namespace {

struct Armed {
    int nth;  // 1-based, counted from when it was armed
    Faults::Action action;
    ACFRESULT status;
    int seen = 0;
};

struct State {
    std::mutex lock;
    std::map<std::string, std::vector<Armed>> armed;
    std::map<std::string, int> calls;
};

State& TheState()
{
    // Not deleted, so calls made while the process shuts down still find a valid lock.
    static State* state = new State;
    return *state;
}

void Arm(std::string const& method, int nth, Faults::Action action, ACFRESULT status)
{
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.lock);
    s.armed[method].push_back({nth, action, status});
}

}  // namespace

void Faults::Fail(std::string const& method, int nth, ACFRESULT status) { Arm(method, nth, Action::Fail, status); }

void Faults::NoObject(std::string const& method, int nth) { Arm(method, nth, Action::NoObject, ACF_OK); }

void Faults::Clear()
{
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.lock);
    s.armed.clear();
    s.calls.clear();
}

Faults::Outcome Faults::Enter(char const* method)
{
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.lock);
    ++s.calls[method];
    Outcome outcome;
    auto found = s.armed.find(method);
    if (found == s.armed.end())
        return outcome;
    // Each entry counts the call, even once an outcome is chosen, so later ones keep their place.
    // When two fall due on the same call, the one armed first wins and the other is spent.
    for (Armed& a : found->second) {
        if (++a.seen == a.nth && outcome.action == Action::None) {
            outcome.action = a.action;
            outcome.status = a.status;
        }
    }
    return outcome;
}

int Faults::Calls(std::string const& method)
{
    State& s = TheState();
    std::lock_guard<std::mutex> guard(s.lock);
    auto const found = s.calls.find(method);
    return found == s.calls.end() ? 0 : found->second;
}

}  // namespace avxhost
