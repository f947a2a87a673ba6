/*
 * Gathers alerts behind one lock: the exported C observer appends copies of the texts, and
 * TakeRaisedAlerts swaps the list for an empty one, so an alert is handed out once.
 */
#include "Platform/host/RaisedAlerts.h"

#include "Platform/ui/Alert.h"

#include <mutex>
#include <type_traits>
#include <utility>

static_assert(std::is_same_v<decltype(&VKUIAlertShown), ui::AlertObserverProc>,
              "the observer has the type the window stand-in calls");

namespace avxhost {

namespace {

std::mutex g_lock;
std::vector<RaisedAlert> g_raised;

}  // namespace

std::vector<RaisedAlert> TakeRaisedAlerts()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return std::exchange(g_raised, {});
}

}  // namespace avxhost

// C linkage and default visibility keep the plain name visible to a lookup at run time.
extern "C" __attribute__((visibility("default"))) void VKUIAlertShown(char const* title, char const* message)
{
    std::lock_guard<std::mutex> guard(avxhost::g_lock);
    avxhost::g_raised.push_back({title ? title : "", message ? message : ""});
}
