// The alerts shown in the editor's process, whichever module raised them:
// the window stand-in tells the program of each one through the observer
// this file defines (`avxedit` exports it), so that the editor can tell a
// user's action that the engine refused with an alert.
#pragma once

#include <string>
#include <vector>

namespace avxhost {

struct RaisedAlert {
    std::string title;
    std::string message;
};

// Every alert shown since the last call, oldest first; forgets them.
std::vector<RaisedAlert> TakeRaisedAlerts();

}  // namespace avxhost

// The observer that the window stand-in looks up by this name.
extern "C" void VKUIAlertShown(char const* title, char const* message);
