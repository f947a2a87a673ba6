/*
 * Keeps two actions on the same control at least kGap seconds apart: After notes the control and
 * the time, and the next Before waits out the rest.
 */
#include "Platform/host/Pacing.h"

#include <chrono>
#include <thread>

namespace avxhost {

// A steady clock is not moved by changes to the system time.
ActionPacer::Clock ActionPacer::SteadyClock()
{
    return [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
}

ActionPacer::Wait ActionPacer::Sleep()
{
    return [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); };
}

ActionPacer::ActionPacer(Clock clock, Wait wait) : m_clock(std::move(clock)), m_wait(std::move(wait)) {}

void ActionPacer::Before(acfUID const& control)
{
    // The first action, or one on another control, goes ahead at once.
    if (!m_any || !(control == m_last))
        return;
    // A wait can end early (a signal): wait again for what is left.
    double const until = m_lastTime + kGap;
    for (double left = until - m_clock(); left > 0.0; left = until - m_clock())
        m_wait(left);
}

void ActionPacer::After(acfUID const& control)
{
    m_any = true;
    m_last = control;
    m_lastTime = m_clock();
}

}  // namespace avxhost
