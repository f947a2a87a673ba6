// The windows shown headless in the editor's process while
// VARNOOK_WINDOW_CLICKS scripts their clicks, whichever module showed them:
// the window stand-in tells the program of each through the observer this
// file defines (`avxedit` exports it), so that the editor can tell a name of
// the list that no window had.
#pragma once

#include <string>
#include <vector>

namespace avxhost {

struct ScriptedWindows {
    std::vector<std::string> titles;   // the windows shown, in order
    std::vector<std::string> unknown;  // the list's names that none of them had
};

// The windows shown so far; no unknown names when none was.
ScriptedWindows TakeScriptedWindows();

}  // namespace avxhost

// The observer that the window stand-in looks up by this name.
extern "C" void VKUIScriptedWindowShown(char const* title, char const* const* found, int count);
