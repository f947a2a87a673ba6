// PNG files through libpng, decoded as OpenCV decoded them before: 8 or 16
// bits as stored, grey below 8 bits widened, palettes expanded to RGB (with
// alpha when they have transparency, as RGB with a transparent colour has),
// grey keeping its alpha. libpng's messages are kept, never printed.
#pragma once

#include "Platform/host/PictureSamples.h"

#include <string>

namespace avxhost {

// The picture's samples, of at most `maxSide` pixels a side; false with
// libpng's reason for a broken file.
bool ReadPngSamples(std::string const& path, long long maxSide, Samples* samples, std::string* why);

}  // namespace avxhost
