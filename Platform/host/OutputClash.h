// An output that is one of the inputs: a render would write over the files
// it still reads (the same frame, or a neighbouring frame read later).
#pragma once

#include "Platform/host/CommandLine.h"

#include <string>
#include <vector>

namespace avxhost {

// The first file the render's output writes (frames `first` to `first +
// frames - 1`) that is a file its inputs read: the same file, whatever the
// names or links that lead to it. `output` is empty when there is none.
struct OutputClash {
    std::string output;
    unsigned input = 0;
    std::string inputFile;
};
OutputClash FindOutputClash(std::vector<InputOption> const& inputs, std::string const& output, int first, int frames);

}  // namespace avxhost
