// Image files for the editor's inputs and outputs: read through libpng,
// libtiff and the OpenEXR library, written through libpng (PNG), libtiff
// (TIFF, its alpha declared unassociated) and OpenCV's codec (OpenEXR). PNG and TIFF hold 8 bits per channel, OpenEXR
// holds floats. Every picture
// the editor hands the plug-in is 8-bit BGRA, so float pixels are clamped to
// 0..1 and rounded to bytes on reading, and bytes become floats (v / 255) on
// writing an OpenEXR file.
#pragma once

#include "Platform/host/Images.h"

#include <string>

namespace avxhost {

// The largest picture the editor reads: OpenCV's own limits (which keep a
// row's bytes within an int), which its writer keeps too.
constexpr long long kMaxPicturePixels = 1LL << 30;
constexpr long long kMaxPictureSide = 1LL << 20;

// The picture in `path` (grey, BGR or BGRA; 8 or 16 bits, or float), opaque
// unless the file has alpha. Null with the reason when the file is missing,
// broken, of a kind the editor does not read, larger than `maxPixels` (its
// header is read first) or larger than the memory there is.
std::shared_ptr<Picture> ReadPicture(std::string const& path, std::string* error,
                                     long long maxPixels = kMaxPicturePixels);

// Writes the picture (its pixels, not the row padding); the kind follows the
// file name's extension (".png", ".tif", ".tiff", ".exr"). False with the
// reason otherwise.
bool WritePicture(std::string const& path, Picture const& picture, std::string* error);

// A frame file name: a name holding exactly one integer conversion, %d or
// %0Nd ("clip/frame%04d.png", "%%" for a '%'), names a sequence and gives
// the file of `frame`; any other name is a still, answered as it is.
std::string FrameFileName(std::string const& pattern, int frame);
bool IsSequencePattern(std::string const& pattern);
// The file of the sequence with the lowest number above `after`, "" when
// there is none (the sequence's folder is listed).
std::string NextSequenceFile(std::string const& pattern, int after);

// An input read from files on demand: a still, or a numbered sequence whose
// file `first + i` is frame i of the clip. A frame whose file cannot be read
// is missing (the plug-in's request fails); the reason is kept.
class FileFrames {
public:
    FileFrames(std::string pattern, int first, int count);
    FrameSource Source();
    // Every frame must have this size from now on: a frame of another size
    // is missing, with the reason.
    void RequireSize(int width, int height);
    // The first reason a frame could not be read ("" when none failed).
    std::string Error() const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

}  // namespace avxhost
