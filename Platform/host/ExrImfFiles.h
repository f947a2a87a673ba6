// OpenEXR files whose chunks the OpenEXR core library of this release does
// not decode right (B44, B44A, DWAA and DWAB compression, subsampled
// channels, channels the picture does not take), through the OpenEXR C++
// library.
// That library does not tell of a chunk that decodes short, so every sample
// starts as a NaN that no decoder makes, and a file that leaves one is
// refused.
#pragma once

#include "Platform/host/ExrChannels.h"

#include <string>
#include <vector>

namespace avxhost {

// Decodes the channels into `image`, the data window's floats (its top-left
// pixel at (x, y)); false with the library's reason, or when a sample is
// not written.
bool ReadExrWithImf(std::string const& path, int x, int y, std::vector<ExrChannel> const& channels, cv::Mat& image,
                    std::string* why);

}  // namespace avxhost
