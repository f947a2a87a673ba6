// python3 as an independent reader and writer of the files under test
// (plistlib for property lists).
#pragma once

#include <string>
#include <vector>

namespace testsupport {

// Runs `python3 -c script args...`; its standard output, or "exit N" when it
// fails ("pipe failed" or "spawn failed" when it cannot be started).
std::string RunPython(std::string const& script, std::vector<std::string> const& args);

// The property list file as plistlib reads it, printed as JSON with sorted
// keys; data and dates are tagged ({"data": hex}, {"date": iso}).
std::string PlistAsJson(std::string const& path);

}  // namespace testsupport
