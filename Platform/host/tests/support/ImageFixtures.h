// Small image files for the editor's reader, written byte by byte or with
// libtiff, so that tests can state what no encoder of OpenCV's writes:
// sizes a header only claims, signed and float TIFF samples, alpha of each
// kind, OpenEXR data windows.
#pragma once

#include <cstdint>
#include <string>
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
    // Every sample in stored order: pixels of interleaved samples, or plane
    // after plane; each sample of bitsPerSample / 8 native bytes (bilevel:
    // packed rows).
    std::string data;
};
// False with libtiff's reason when it cannot be written.
bool WriteTiff(std::string const& path, TiffImage const& image, std::string* error);

// An uncompressed scan-line OpenEXR file of 32-bit float channels ("A",
// "B", "G", "R", "Y"... in this order: the format keeps them sorted), with
// its data and display windows (xMin, yMin, xMax, yMax).
struct ExrImage {
    std::vector<std::string> channels = {"B", "G", "R"};
    int data[4] = {0, 0, 0, 0};
    int display[4] = {0, 0, 0, 0};
    // Per data-window pixel, row by row, one value per channel.
    std::vector<float> pixels;
    // A header only: no offsets, no pixels.
    bool headerOnly = false;
};
std::string Exr(ExrImage const& image);

// Bytes as numbers: little-endian, big-endian.
std::string Little32(std::uint32_t value);
std::string Big32(std::uint32_t value);

bool WriteBytes(std::string const& path, std::string const& bytes);

}  // namespace imagefixtures
