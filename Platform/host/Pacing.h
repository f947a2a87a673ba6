// The user's actions in an effect's controls, apart in time as a person's
// are. A plug-in drops a second event of one control that follows the first
// within a short interval (a double click, a key held down), so a scripted
// second action on the control just used waits until it can no longer be
// taken for a repeat. Actions on different controls go at once.
#pragma once

#include "Platform/avx2/AVX2.h"

#include <functional>

namespace avxhost {

class ActionPacer {
public:
    // Seconds from any fixed start, and a wait of some seconds; tests pass
    // their own.
    using Clock = std::function<double()>;
    using Wait = std::function<void(double)>;
    static Clock SteadyClock();
    static Wait Sleep();

    ActionPacer(Clock clock, Wait wait);
    // Before the action's event for `control` is sent: waits when needed.
    void Before(acfUID const& control);
    // Once the plug-in has answered that event.
    void After(acfUID const& control);

    // Longer than the repeat interval of a plug-in (half a second), with room
    // for the two clocks' rounding.
    static constexpr double kGap = 0.6;

private:
    Clock m_clock;
    Wait m_wait;
    bool m_any = false;
    acfUID m_last = acfUID_NULL;
    double m_lastTime = 0.0;
};

}  // namespace avxhost
