// Tests that open URLs point the opener at the recorder program, which writes
// every URL it is started with to $HOME/opened-urls.txt.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "Platform/cf/OpenURL.h"

namespace testsupport {

inline std::string OpenedURLsFile() { return std::string(std::getenv("HOME")) + "/opened-urls.txt"; }

inline void StartRecordingURLs()
{
    cf::SetURLOpenerProgram(RB_URL_RECORDER);
    std::remove(OpenedURLsFile().c_str());
}

// Waits for every opener started so far, then answers the URLs, sorted: the
// openers run side by side and write in any order.
inline std::vector<std::string> OpenedURLs()
{
    cf::WaitForURLOpeners();
    std::vector<std::string> urls;
    std::ifstream in(OpenedURLsFile());
    for (std::string line; std::getline(in, line);) urls.push_back(line);
    std::sort(urls.begin(), urls.end());
    return urls;
}

}  // namespace testsupport
