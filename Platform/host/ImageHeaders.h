// What an image file's header states, read before any pixel is decoded, so
// that a file too large for the editor is refused before its pixels take
// memory.
#pragma once

#include <string>

namespace avxhost {

enum class ImageKind { Png, Tiff, OpenExr };

struct ImageHeader {
    ImageKind kind = ImageKind::Png;
    // The picture's size: the image of a PNG or a TIFF (its first), the
    // display window of an OpenEXR file.
    long long width = 0;
    long long height = 0;
    // The pixels an OpenEXR file stores (its data window), from the display
    // window's top-left corner; the whole picture for the other kinds.
    long long dataX = 0;
    long long dataY = 0;
    long long dataWidth = 0;
    long long dataHeight = 0;
};

// The header of a PNG, TIFF or OpenEXR file (known by its first bytes);
// false with the reason for any other file or a broken header.
bool ReadImageHeader(std::string const& path, ImageHeader* header, std::string* error);

}  // namespace avxhost
