// PNG files through libpng, decoded as OpenCV decodes them: 8 or 16 bits
// as stored, grey below 8 bits widened, palettes expanded to RGB (with alpha
// when they have transparency, as RGB with a transparent colour has), grey
// keeping its alpha; written as 8-bit RGBA. libpng's messages are kept,
// never printed.
#pragma once

#include "Platform/host/PictureSamples.h"

#include <string>

namespace avxhost {

// The picture's samples, of at most `maxSide` pixels a side; false with
// libpng's reason for a broken file.
bool ReadPngSamples(std::string const& path, long long maxSide, Samples* samples, std::string* why);

// Writes the picture (its pixels, not the row padding) as an 8-bit RGBA PNG
// of at most `maxSide` pixels a side (libpng alone stops at 1,000,000).
// False with the reason: the system's when the file cannot be opened or
// written (a full disk, a file size limit), else libpng's.
bool WritePng(std::string const& path, Picture const& picture, long long maxSide, std::string* why);

}  // namespace avxhost
