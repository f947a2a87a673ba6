// TIFF files through libtiff, colour and alpha as stored: grey and RGB
// samples of 8 or 16 unsigned bits or of 32- or 64-bit floats are read
// directly, with straight (unassociated) alpha kept straight; other kinds
// (palette, bilevel, min-is-white, YCbCr, CMYK) through libtiff's RGBA
// interface. Only a file's first image is read, placed as its orientation
// says.
#pragma once

#include "Platform/host/PictureSamples.h"

#include <string>

namespace avxhost {

// The size of the first image; false with the reason (libtiff's) otherwise.
bool ReadTiffSize(std::string const& path, long long* width, long long* height, std::string* why);

// The first image's samples. Refused, with the reason: sample types the
// editor does not convert (signed, 32-bit unsigned, 16-bit float...), and
// alpha that libtiff's RGBA interface would premultiply. No single
// allocation of libtiff's exceeds `maxAllocation` bytes.
bool ReadTiffSamples(std::string const& path, std::size_t maxAllocation, Samples* samples, std::string* why);

}  // namespace avxhost
