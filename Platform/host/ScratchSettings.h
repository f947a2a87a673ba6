// A look at the plug-in that leaves the user's settings alone: the plug-in
// and its engine write the user's Preferences as they load (the host's name,
// an unreadable file moved aside), so a check that needs the plug-in's
// definitions runs in a child process whose home folder is a scratch one.
// Its Preferences hold copies of the user's Varnook settings files (the
// installer's choices among them, so the same effects are registered
// hidden) and its "Library/Application Support" is the user's (so the same
// engine is found); windows there are headless, and what the child prints
// is dropped. The scratch folder is removed afterwards.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace avxhost {

struct ScratchRun {
    bool ran = false;     // false: no child could be made (the caller checks in place)
    int status = 0;       // what `check` answered (1 for anything thrown)
    std::string message;  // what it wrote on its stream
};

// Runs `check` in the child, with a stream for its messages.
ScratchRun RunWithScratchSettings(std::function<int(std::FILE* messages)> const& check);

}  // namespace avxhost
