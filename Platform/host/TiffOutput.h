// TIFF files as the editor writes them: 8-bit RGBA in strips, LZW
// compressed (a BigTIFF from 2 GiB of samples on), the fourth sample
// declared as alpha, unassociated (straight) as the editor's pictures hold
// it, so that every reader takes it as alpha. libtiff's messages are kept,
// never printed.
#pragma once

#include "Platform/host/Images.h"

#include <string>

namespace avxhost {

// Writes the picture (its pixels, not the row padding). False with the
// reason: the system's when the file cannot be opened or written (a full
// disk, a file size limit), else libtiff's.
bool WriteTiff(std::string const& path, Picture const& picture, std::string* why);

}  // namespace avxhost
