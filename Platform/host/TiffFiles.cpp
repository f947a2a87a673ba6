#include "Platform/host/TiffFiles.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace avxhost {

namespace {

// libtiff's first error of one file, kept instead of printed.
__attribute__((format(printf, 4, 0))) int KeepError(TIFF*, void* user, char const* module, char const* format, va_list args)
{
    auto* kept = static_cast<std::string*>(user);
    if (kept->empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        *kept = (module && *module ? std::string(module) + ": " : std::string()) + text;
    }
    return 1;
}

int IgnoreWarning(TIFF*, void*, char const*, char const*, va_list) { return 1; }

struct Closer {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using Tiff = std::unique_ptr<TIFF, Closer>;

Tiff Open(std::string const& path, std::size_t maxAllocation, std::string* kept)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, KeepError, kept);
    TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreWarning, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(std::min<std::size_t>(maxAllocation, PTRDIFF_MAX)));
    Tiff tiff(TIFFOpenExt(path.c_str(), "r", options));
    TIFFOpenOptionsFree(options);
    return tiff;
}

std::string Broken(std::string const& kept)
{
    return "a broken TIFF image" + (kept.empty() ? std::string() : " (" + kept + ")");
}

// Where the stored rows and columns go (OpenCV, which read TIFFs before,
// placed them so); anything but 1 to 8 is as stored.
int Orientation(TIFF* tiff)
{
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

std::string SampleTypeName(std::uint16_t format, std::uint16_t bits)
{
    char const* kind = format == SAMPLEFORMAT_UINT    ? "unsigned"
                       : format == SAMPLEFORMAT_INT    ? "signed"
                       : format == SAMPLEFORMAT_IEEEFP ? "float"
                       : format == SAMPLEFORMAT_VOID   ? "untyped"
                       : format == SAMPLEFORMAT_COMPLEXINT    ? "complex signed"
                       : format == SAMPLEFORMAT_COMPLEXIEEEFP ? "complex float"
                                                              : "unknown";
    return std::string(kind) + " " + std::to_string(bits) + "-bit";
}

// Copies the samples `pick` of a decoded strip or tile (rows of `rowBytes`,
// pixels of `pixelBytes`, samples of `size` bytes) into the image at (x, y).
void CopyChunk(unsigned char const* chunk, std::size_t rowBytes, std::size_t pixelBytes, std::size_t size,
               std::vector<int> const& pick, std::vector<int> const& into, int x, int y, int cols, int rows,
               cv::Mat& image)
{
    std::size_t const outPixel = image.elemSize();
    // Pixels stored as the image holds them copy row by row.
    bool whole = pixelBytes == outPixel && pick.size() == static_cast<std::size_t>(image.channels());
    for (std::size_t k = 0; k < pick.size() && whole; ++k)
        whole = pick[k] == static_cast<int>(k) && into[k] == static_cast<int>(k);
    for (int r = 0; r < rows; ++r) {
        unsigned char const* from = chunk + r * rowBytes;
        unsigned char* to = image.ptr(y + r) + static_cast<std::size_t>(x) * outPixel;
        if (whole) {
            std::memcpy(to, from, static_cast<std::size_t>(cols) * outPixel);
            continue;
        }
        for (int c = 0; c < cols; ++c)
            for (std::size_t k = 0; k < pick.size(); ++k)
                std::memcpy(to + c * outPixel + into[k] * size, from + c * pixelBytes + pick[k] * size, size);
    }
}

// Grey or RGB samples as stored, strip by strip or tile by tile.
bool ReadDirect(TIFF* tiff, std::string const& kept, std::uint32_t width, std::uint32_t height, std::uint16_t spp,
                std::uint16_t bits, std::uint16_t format, int colours, Samples* samples, std::string* why)
{
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    if (planar != PLANARCONFIG_CONTIG && planar != PLANARCONFIG_SEPARATE) {
        *why = Broken(kept);
        return false;
    }
    bool const separate = planar == PLANARCONFIG_SEPARATE && spp > 1;

    // The first extra sample declared as alpha is alpha; an extra sample of
    // no declared meaning right after the colours is taken as straight alpha
    // (OpenCV, and so the editor itself, write RGBA without the declaration).
    int alpha = -1;
    bool premultiplied = false;
    std::uint16_t count = 0;
    std::uint16_t* types = nullptr;
    if (spp > colours && TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &types) && types) {
        for (int i = 0; i < count && colours + i < spp && alpha < 0; ++i)
            if (types[i] == EXTRASAMPLE_ASSOCALPHA || types[i] == EXTRASAMPLE_UNASSALPHA) {
                alpha = colours + i;
                premultiplied = types[i] == EXTRASAMPLE_ASSOCALPHA;
            }
        if (alpha < 0 && count > 0 && types[0] == EXTRASAMPLE_UNSPECIFIED)
            alpha = colours;
    } else if (spp > colours) {
        alpha = colours;
    }
    std::vector<int> pick;
    for (int c = 0; c < colours; ++c)
        pick.push_back(c);
    if (alpha >= 0)
        pick.push_back(alpha);

    int const depth = format == SAMPLEFORMAT_IEEEFP ? (bits == 32 ? CV_32F : CV_64F) : (bits == 8 ? CV_8U : CV_16U);
    samples->image.create(static_cast<int>(height), static_cast<int>(width),
                          CV_MAKETYPE(depth, static_cast<int>(pick.size())));
    samples->rgb = colours == 3;
    samples->premultiplied = premultiplied;
    samples->orientation = Orientation(tiff);

    std::size_t const size = bits / 8;
    bool const tiled = TIFFIsTiled(tiff) != 0;
    std::uint32_t chunkWidth = width, chunkHeight = height;
    if (tiled) {
        if (!TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &chunkWidth) || !TIFFGetField(tiff, TIFFTAG_TILELENGTH, &chunkHeight) ||
            chunkWidth == 0 || chunkHeight == 0) {
            *why = Broken(kept);
            return false;
        }
    } else {
        std::uint32_t rowsPerStrip = height;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        chunkHeight = rowsPerStrip == 0 ? height : std::min(rowsPerStrip, height);
    }
    tmsize_t const chunkSize = tiled ? TIFFTileSize(tiff) : TIFFStripSize(tiff);
    std::size_t const pixelBytes = size * (separate ? 1 : spp);
    std::size_t const rowBytes = static_cast<std::size_t>(chunkWidth) * pixelBytes;
    // A tile may overhang its image, but not by gigabytes.
    std::size_t const imageBytes = static_cast<std::size_t>(width) * height * pixelBytes;
    if (chunkSize <= 0 || static_cast<std::size_t>(chunkSize) > std::max<std::size_t>(imageBytes, 16u << 20)) {
        *why = Broken(kept);
        return false;
    }
    std::vector<unsigned char> chunk(static_cast<std::size_t>(chunkSize));
    for (int plane = 0; plane < (separate ? spp : 1); ++plane) {
        std::vector<int> from, into;
        for (std::size_t k = 0; k < pick.size(); ++k)
            if (!separate || pick[k] == plane) {
                from.push_back(separate ? 0 : pick[k]);
                into.push_back(static_cast<int>(k));
            }
        if (from.empty())
            continue;
        for (std::uint32_t y = 0; y < height; y += chunkHeight) {
            for (std::uint32_t x = 0; x < width; x += chunkWidth) {
                tmsize_t const got =
                    tiled ? TIFFReadEncodedTile(tiff, TIFFComputeTile(tiff, x, y, 0, static_cast<std::uint16_t>(plane)),
                                                chunk.data(), chunkSize)
                          : TIFFReadEncodedStrip(tiff, TIFFComputeStrip(tiff, y, static_cast<std::uint16_t>(plane)),
                                                 chunk.data(), chunkSize);
                int const cols = static_cast<int>(std::min(chunkWidth, width - x));
                int const rows = static_cast<int>(std::min(chunkHeight, height - y));
                std::size_t const needed = (rows - 1) * rowBytes + cols * pixelBytes;
                if (got < 0 || static_cast<std::size_t>(got) < needed) {
                    *why = Broken(kept);
                    return false;
                }
                CopyChunk(chunk.data(), rowBytes, pixelBytes, size, from, into, static_cast<int>(x),
                          static_cast<int>(y), cols, rows, samples->image);
            }
        }
    }
    return true;
}

// Any other kind, as libtiff's RGBA interface converts it (8-bit RGBA, rows
// in stored order: the orientation is applied with the direct path's).
bool ReadThroughRgba(TIFF* tiff, std::string const& kept, std::uint32_t width, std::uint32_t height,
                     Samples* samples, std::string* why)
{
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tiff, message)) {
        *why = std::string("a kind of TIFF image the editor does not read (") + message + ")";
        return false;
    }
    TIFFRGBAImage image;
    if (!TIFFRGBAImageBegin(&image, tiff, 0, message)) {
        *why = std::string("a kind of TIFF image the editor does not read (") + message + ")";
        return false;
    }
    std::unique_ptr<TIFFRGBAImage, void (*)(TIFFRGBAImage*)> end(&image, TIFFRGBAImageEnd);
    // The interface premultiplies straight alpha, which cannot be undone
    // exactly; associated alpha it passes as stored.
    if (image.alpha == EXTRASAMPLE_UNASSALPHA) {
        *why = "straight alpha in a kind of TIFF image the editor reads without alpha only";
        return false;
    }
    image.req_orientation = image.orientation;
    samples->image.create(static_cast<int>(height), static_cast<int>(width), CV_8UC4);
    // Memory order R, G, B, A: the raster's words hold red in the low byte.
    if (!TIFFRGBAImageGet(&image, reinterpret_cast<std::uint32_t*>(samples->image.data), width, height)) {
        *why = Broken(kept);
        return false;
    }
    samples->rgb = true;
    samples->premultiplied = image.alpha == EXTRASAMPLE_ASSOCALPHA;
    samples->orientation = Orientation(tiff);
    return true;
}

}  // namespace

bool ReadTiffSize(std::string const& path, long long* width, long long* height, std::string* why)
{
    std::string kept;
    Tiff tiff = Open(path, 0, &kept);
    std::uint32_t w = 0, h = 0;
    if (!tiff || !TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &h) ||
        w == 0 || h == 0) {
        *why = Broken(kept);
        return false;
    }
    bool const swapped = Orientation(tiff.get()) >= 5;
    *width = swapped ? h : w;
    *height = swapped ? w : h;
    return true;
}

bool ReadTiffSamples(std::string const& path, std::size_t maxAllocation, Samples* samples, std::string* why)
{
    std::string kept;
    Tiff tiff = Open(path, maxAllocation, &kept);
    std::uint32_t width = 0, height = 0;
    if (!tiff || !TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) || width == 0 || height == 0) {
        *why = Broken(kept);
        return false;
    }
    std::uint16_t spp = 1, bits = 1, format = SAMPLEFORMAT_UINT, photometric = PHOTOMETRIC_MINISBLACK;
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLEFORMAT, &format);
    if (!TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric)) {
        *why = Broken(kept);
        return false;
    }
    bool const floats = format == SAMPLEFORMAT_IEEEFP && (bits == 32 || bits == 64);
    bool const unsignedInts = format == SAMPLEFORMAT_UINT && bits >= 1 && bits <= 16;
    if (!floats && !unsignedInts) {
        *why = SampleTypeName(format, bits) +
               " samples, which the editor does not read (it reads unsigned samples of up to 16 bits and 32- or "
               "64-bit floats)";
        return false;
    }
    int const colours = photometric == PHOTOMETRIC_RGB ? 3 : photometric == PHOTOMETRIC_MINISBLACK ? 1 : 0;
    if (colours > 0 && spp >= colours && spp <= 8 && (floats || bits == 8 || bits == 16))
        return ReadDirect(tiff.get(), kept, width, height, spp, bits, format, colours, samples, why);
    if (floats) {
        *why = "float samples with photometric interpretation " + std::to_string(photometric) +
               ", which the editor does not read (float TIFFs are grey or RGB)";
        return false;
    }
    return ReadThroughRgba(tiff.get(), kept, width, height, samples, why);
}

}  // namespace avxhost
