// Small image files for the editor's reader, written byte by byte, with
// libtiff or with the OpenEXR library, so that tests can state what no
// encoder of OpenCV's writes: sizes a header only claims, signed and float
// TIFF samples, alpha of each kind, OpenEXR data windows and subsampled
// channels, and damaged data.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace imagefixtures {

// A PNG of `rows` (unfiltered scan lines, each without its filter byte)
// with IHDR's fields as given and `extra` chunks (PLTE, tRNS) before IDAT.
// Rows of fewer bytes than the header states make a broken file.
std::string Png(std::uint32_t width, std::uint32_t height, int bitDepth, int colourType,
                std::vector<std::string> const& rows, std::string const& extra = "");
// A PNG chunk of `type` holding `data`.
std::string PngChunk(std::string const& type, std::string const& data);

struct TiffImage {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    int samplesPerPixel = 1;
    int bitsPerSample = 8;
    int sampleFormat = 1;  // 1 unsigned, 2 signed, 3 float
    int photometric = 1;   // 0 min-is-white, 1 min-is-black, 2 RGB, 3 palette
    int planar = 1;        // 1 contiguous, 2 one plane per sample
    std::vector<std::uint16_t> extraSamples;  // written when not empty
    std::uint32_t rowsPerStrip = 0;           // 0: one strip
    std::uint32_t tileSize = 0;               // square tiles instead of strips
    std::vector<std::uint16_t> colourMap;     // a palette's red, green and blue
    int orientation = 0;                      // written when not 0
    int compression = 1;                      // libtiff's codes: 5 LZW, 7 JPEG, 8 Deflate...
    // When not empty, each strip's stored bytes as they stand, written raw
    // (damaged data); `data` is then not used.
    std::vector<std::string> rawStrips;
    // Every sample in stored order: pixels of interleaved samples, or plane
    // after plane; each sample of bitsPerSample / 8 native bytes (bilevel:
    // packed rows).
    std::string data;
};
// False with libtiff's reason when it cannot be written. YCbCr is
// subsampled 2 x 2; compressed as JPEG it takes RGB samples (libtiff
// converts them), else its strips are given raw.
bool WriteTiff(std::string const& path, TiffImage const& image, std::string* error);
// The stored bytes of each strip of a TIFF's first image.
std::vector<std::string> ReadRawStrips(std::string const& path);

// A little-endian TIFF of one image written by hand, so that its tags can
// state anything (offsets past the file's end, sizes far beyond its data):
// the 8-byte header, `data` from offset 8, then the directory of `entries`
// (sorted by tag here). Values that do not fit an entry follow the
// directory.
struct TiffEntry {
    std::uint16_t tag;
    std::uint16_t type;  // 3 SHORT, 4 LONG
    std::vector<std::uint32_t> values;
};
std::string TiffBytes(std::vector<TiffEntry> entries, std::string const& data);

// An uncompressed scan-line OpenEXR file of 32-bit float channels ("A",
// "B", "G", "R", "Y"... in this order: the format keeps them sorted), with
// its data and display windows (xMin, yMin, xMax, yMax).
struct ExrImage {
    std::vector<std::string> channels = {"B", "G", "R"};
    int data[4] = {0, 0, 0, 0};
    int display[4] = {0, 0, 0, 0};
    // Per data-window pixel, row by row, one value per channel; a
    // subsampled channel stores the values of the pixels it samples.
    std::vector<float> pixels;
    // A header only: no offsets, no pixels.
    bool headerOnly = false;
    // Per channel, its x and y sampling (1, 1 when not given).
    std::vector<std::pair<int, int>> sampling;
    // Square tiles of this side (one level) instead of scan lines.
    int tile = 0;
    // The compression the header states (3 ZIP: 16 lines a chunk) and, when
    // not empty, each chunk's stored bytes as they stand.
    int compression = 0;
    std::vector<std::string> rawChunks;
    // The header and its table of chunk offsets, every offset past the
    // file's end: no chunks.
    bool tableOnly = false;
    // Channels of 16-bit halves instead of floats (WriteExr only).
    bool half = false;
};
std::string Exr(ExrImage const& image);
// The same picture written by the OpenEXR C++ library in scan lines,
// compressed as `compression` states (any of the format's codes), its
// channels of 32-bit floats or of halves; `tile`, `rawChunks`, `headerOnly`
// and `tableOnly` do not apply. False with the library's reason when it cannot
// be written.
bool WriteExr(std::string const& path, ExrImage const& image, std::string* error);

// A zlib stream (as PNG, TIFF's Deflate and OpenEXR's ZIP store data) of
// stored, uncompressed blocks.
std::string Zlib(std::string const& data);

// Bytes as numbers: little-endian, big-endian.
std::string Little32(std::uint32_t value);
std::string Big32(std::uint32_t value);

bool WriteBytes(std::string const& path, std::string const& bytes);

}  // namespace imagefixtures
