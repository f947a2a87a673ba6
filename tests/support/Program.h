// A program run as a process with its standard input from a text: its exit
// status and what it wrote.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct ProgramRun {
    // The exit status, 128 + the signal that ended it, or -1 when it could
    // not be started.
    int status = -1;
    std::string out, err;
};

// Runs args[0] with the arguments that follow.
ProgramRun RunProgram(std::vector<std::string> args, std::string const& input);

}  // namespace testsupport
