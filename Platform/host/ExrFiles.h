// OpenEXR files through the OpenEXR core library (B44 and DWA compression,
// subsampled channels and channels the picture does not take, which its
// release here decodes wrong or not at all, through the C++ library): the
// first part's stored pixels (its data window) as floats, every one of them
// decoded from the file. Channels are taken by
// name: R, G and B (a missing one is 0), else Y as grey; A as alpha.
// Subsampled channels are spread over the pixels they stand for.
#pragma once

#include "Platform/host/PictureSamples.h"

#include <string>

namespace avxhost {

// The data window's samples (B, G, R or Y, then A when there is alpha).
// False with the reason for a broken file, a chunk that does not decode
// whole, deep data, and files with no colour channel to read (named with
// the channels they have) or with luminance and chroma channels; a file
// whose chunks it cannot hold (a chunk past its end, or of fewer bytes than
// its codec needs for what it unpacks to), or whose chunks do not hold what
// its channels take (more bytes than their pixels, DWA parts of other
// sizes), is refused before memory is taken for the samples. The data
// window must be of the size the editor's own header reader found
// (`width` x `height`), which the caller has bounded.
bool ReadExrSamples(std::string const& path, long long width, long long height, Samples* samples, std::string* why);

}  // namespace avxhost
