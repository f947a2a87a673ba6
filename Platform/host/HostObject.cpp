/*
 * Tallies the live host objects of the process, in total and by kind, from the +1 and -1 that
 * HostObject's constructor and destructor report. The total is atomic and read without the lock
 * that guards the map.
 */
#include "Platform/host/HostObject.h"

#include <mutex>

namespace avxhost {

namespace {

struct LedgerState {
    std::mutex lock;
    std::map<std::string, int> live;
    std::atomic<int> total{0};
};

LedgerState& State()
{
    static LedgerState* state = new LedgerState;  // outlives every host object
    return *state;
}

}  // namespace

void Ledger::Count(char const* kind, int delta)
{
    LedgerState& s = State();
    s.total += delta;
    std::lock_guard<std::mutex> guard(s.lock);
    s.live[kind] += delta;
}

int Ledger::Live() { return State().total.load(); }

int Ledger::Live(std::string const& kind)
{
    LedgerState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    auto const found = s.live.find(kind);
    return found == s.live.end() ? 0 : found->second;
}

// A kind whose objects are all gone stays in the map with a count of 0.
std::map<std::string, int> Ledger::Snapshot()
{
    LedgerState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.live;
}

}  // namespace avxhost
