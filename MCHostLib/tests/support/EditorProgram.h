// The editor's command-line program run as a process over the real plug-in:
// its exit status and what it wrote on standard output and standard error.
#pragma once

#include "MCHostLib/tests/support/PluginFixture.h"

#include <string>
#include <vector>

namespace mchosttest {

struct Finished {
    int status = -1;  // the exit status, or 128 + the signal that ended it
    std::string out, err;
};

struct EditorLaunch {
    FolderOptions folder{EngineKind::Real, GLManagerKind::None};
    // Where standard output goes ("/dev/full"); empty: a file read back.
    std::string standardOutput;
    // A command that runs the program with the rest of its arguments
    // ({"/bin/sh", "-c", "ulimit -f 1; exec \"$0\" \"$@\""}); empty: none.
    std::vector<std::string> wrapper;
    // The plug-in bundle to load; empty: the folder's.
    std::string plugin;
};

// `program` (avxedit) with `--plugin <the folder's plug-in>` and the
// arguments; its output files lie in `scratch`.
Finished RunEditorProgram(std::string const& program, std::string const& scratch, std::vector<std::string> args,
                          EditorLaunch const& launch = {});

}  // namespace mchosttest
