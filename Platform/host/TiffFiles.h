// TIFF files through libtiff, colour and alpha as stored: grey (with 0 as
// black or as white) and RGB samples of 8 or 16 unsigned bits, and grey
// with 0 as black and RGB of 32- or 64-bit floats, are read directly, with
// straight (unassociated) alpha kept straight; other kinds (palette, grey of
// fewer bits, YCbCr, CMYK) through libtiff's RGBA conversion. Only a file's
// first image is read, placed as its orientation says, strip by strip or
// tile by tile straight into the picture.
#pragma once

#include "Platform/host/Images.h"

#include <memory>
#include <string>

namespace avxhost {

// The size of the first image; false with the reason (libtiff's) otherwise.
bool ReadTiffSize(std::string const& path, long long* width, long long* height, std::string* why);

// The first image as the editor's picture. Null, with the reason: sample
// types the editor does not convert (signed, 32-bit unsigned, 16-bit
// float...), alpha that libtiff's RGBA conversion would premultiply or drop,
// more than 64 bytes of samples a pixel, tiles far larger than the image,
// strips or tiles beyond the file's end or too short for what they decode
// to, and any error or warning of libtiff's while decoding. The picture is
// made once the first strip or tile has decoded; no single allocation of
// libtiff's exceeds `maxAllocation` bytes. Throws std::bad_alloc when memory
// runs out.
std::shared_ptr<Picture> ReadTiffPicture(std::string const& path, std::size_t maxAllocation, std::string* why);

}  // namespace avxhost
