// A TIFF image's stored strips or tiles, decoded one after the other into
// buffers of one strip or tile each, so that reading never holds memory for
// data the file does not contain.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace avxhost {

// libtiff's messages about one file, kept instead of printed: its first
// error, and the first warning while pixels are decoded (libtiff warns of
// damaged data that it reads on through, such as a JPEG stream cut short).
struct TiffMessages {
    std::string error;
    std::string warning;
    bool decoding = false;
};

// One strip or tile as decoded: the image's columns [x, x + columns) and
// rows [y, y + rows). Each sample plane read has rows of `rowBytes` bytes
// from the chunk's left edge (a tile's rows run on past the image's right
// edge: `width` pixels in all); planes not read are null.
struct TiffChunk {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
    std::uint32_t width = 0;
    std::size_t rowBytes = 0;
    std::vector<unsigned char const*> planes;
};

// Whether every strip or tile lies whole within the file and its stored
// bytes can hold what it decodes to (exactly so when uncompressed; for
// codecs whose expansion is bounded, within that bound). False with the
// reason otherwise: nothing has then been allocated for the pixels.
bool StoredChunksFit(TIFF* tiff, std::string* why);

// Decodes the strips or tiles of the sample planes `planes` ({0} for
// interleaved samples) in rows of chunks from the top, and hands each chunk
// to `use`. Refuses, before any buffer is allocated, a compression libtiff
// cannot decode, more than 64 bytes of samples a pixel, and tiles far larger
// than the image. Stops with false at the first chunk that does not decode
// whole or draws an error or warning from libtiff, with the reason in `why`,
// or when `use` returns false (its reason set by it).
bool ForEachChunk(TIFF* tiff, TiffMessages& messages, std::vector<int> const& planes,
                  std::function<bool(TiffChunk const&)> const& use, std::string* why);

// "a broken TIFF image", with libtiff's reason when it gave one.
std::string BrokenTiff(std::string const& reason);

}  // namespace avxhost
