/*
 * Records, under one lock, the titles of scripted windows and the ids found in them;
 * TakeScriptedWindows compares those ids with the scripted list and resets both records for the
 * next call.
 */
#include "Platform/host/ScriptedWindows.h"

#include "Platform/ui/WindowBackend.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <type_traits>
#include <utility>

// A lookup by name cannot check the signature, so a mismatch has to stop the build here.
static_assert(std::is_same_v<decltype(&VKUIScriptedWindowShown), ui::ScriptedWindowObserverProc>,
              "the observer has the type the window stand-in calls");

namespace avxhost {

namespace {

std::mutex g_lock;
std::vector<std::string> g_titles;
std::set<std::string> g_found;

}  // namespace

ScriptedWindows TakeScriptedWindows()
{
    std::lock_guard<std::mutex> guard(g_lock);
    ScriptedWindows shown;
    shown.titles = std::exchange(g_titles, {});
    // With a list of a, b, b and only a found, `unknown` is b, once.
    if (!shown.titles.empty())
        for (std::string const& id : ui::ScriptedClickIds())
            if (!g_found.count(id) && std::find(shown.unknown.begin(), shown.unknown.end(), id) == shown.unknown.end())
                shown.unknown.push_back(id);
    g_found.clear();
    return shown;
}

}  // namespace avxhost

extern "C" __attribute__((visibility("default"))) void VKUIScriptedWindowShown(char const* title,
                                                                                char const* const* found, int count)
{
    std::lock_guard<std::mutex> guard(avxhost::g_lock);
    avxhost::g_titles.push_back(title ? title : "");
    // Null entries are skipped, and ids from several windows add up in one set.
    for (int i = 0; i < count; ++i)
        if (found && found[i])
            avxhost::g_found.insert(found[i]);
}
