#include "Platform/host/TiffFiles.h"

#include "Platform/host/PictureSamples.h"
#include "Platform/host/TiffChunks.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace avxhost {

namespace {

__attribute__((format(printf, 2, 0))) std::string Format(char const* module, char const* format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    return (module && *module ? std::string(module) + ": " : std::string()) + text;
}

// libtiff's first error of one file, kept instead of printed.
__attribute__((format(printf, 4, 0))) int KeepError(TIFF*, void* user, char const* module, char const* format,
                                                    va_list args)
{
    auto* messages = static_cast<TiffMessages*>(user);
    if (messages->error.empty())
        messages->error = Format(module, format, args);
    return 1;
}

// What libtiff warns of while decoding that is no damage: all the data is
// there (an old LZW dialect, a last JPEG strip coded at the full strip
// height, a strip's byte count far above its data).
bool Harmless(std::string const& warning)
{
    for (char const* known : {"Old-style LZW codes", "JPEG strip size exceeds expected dimensions",
                              "Too large strip byte count"})
        if (warning.find(known) != std::string::npos)
            return true;
    return false;
}

// Warnings about a file's tags are no damage to its pixels; while pixels
// are decoded, a warning says libtiff read on through damaged data.
__attribute__((format(printf, 4, 0))) int KeepWarning(TIFF*, void* user, char const* module, char const* format,
                                                      va_list args)
{
    auto* messages = static_cast<TiffMessages*>(user);
    if (!messages->decoding || !messages->warning.empty())
        return 1;
    std::string warning = Format(module, format, args);
    if (!Harmless(warning))
        messages->warning = std::move(warning);
    return 1;
}

struct Closer {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using Tiff = std::unique_ptr<TIFF, Closer>;

Tiff Open(std::string const& path, std::size_t maxAllocation, TiffMessages* messages)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, KeepError, messages);
    TIFFOpenOptionsSetWarningHandlerExtR(options, KeepWarning, messages);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(std::min<std::size_t>(maxAllocation, PTRDIFF_MAX)));
    Tiff tiff(TIFFOpenExt(path.c_str(), "r", options));
    TIFFOpenOptionsFree(options);
    return tiff;
}

// Where the stored rows and columns go; anything but 1 to 8 is as stored.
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

// The picture the stored image is placed in, made when the first block of
// pixels is there: a file whose first strip does not decode takes no memory
// for a picture.
struct Target {
    std::uint32_t width;
    std::uint32_t height;
    int orientation;
    std::shared_ptr<Picture> picture;

    void Place(Samples const& block, std::uint32_t x, std::uint32_t y)
    {
        if (!picture) {
            bool const swapped = orientation >= 5;
            picture = Picture::Make(static_cast<int>(swapped ? height : width), static_cast<int>(swapped ? width : height));
        }
        PlaceSamples(block, static_cast<int>(x), static_cast<int>(y), static_cast<int>(width), static_cast<int>(height),
                     0, 0, *picture);
    }
};

// Grey or RGB samples as stored, strip by strip or tile by tile; grey with
// 0 as white turned round.
bool ReadDirect(TIFF* tiff, TiffMessages& messages, Target& target, std::uint16_t spp, std::uint16_t bits,
                std::uint16_t format, int colours, bool minIsWhite, std::string* why)
{
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    if (planar != PLANARCONFIG_CONTIG && planar != PLANARCONFIG_SEPARATE) {
        *why = BrokenTiff(messages.error);
        return false;
    }
    bool const separate = planar == PLANARCONFIG_SEPARATE && spp > 1;

    // Whatever the number of extra samples, the first declared as alpha is
    // alpha; else an extra sample of no declared meaning right after the
    // colours is taken as straight alpha (the editor's own RGBA files, written
    // through OpenCV, have no declaration).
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

    if (!StoredChunksFit(tiff, why))
        return false;
    int const depth = format == SAMPLEFORMAT_IEEEFP ? (bits == 32 ? CV_32F : CV_64F) : (bits == 8 ? CV_8U : CV_16U);
    int const type = CV_MAKETYPE(depth, static_cast<int>(pick.size()));
    std::size_t const size = bits / 8;
    // Interleaved samples that are all wanted, in order, are used where
    // they were decoded; others are gathered first.
    bool const asStored = !separate && pick.size() == spp;
    Samples block;
    block.rgb = colours == 3;
    block.premultiplied = premultiplied;
    block.minIsWhite = minIsWhite;
    block.orientation = target.orientation;
    cv::Mat gathered;
    return ForEachChunk(
        tiff, messages, separate ? pick : std::vector<int>{0},
        [&](TiffChunk const& chunk) {
            int const rows = static_cast<int>(chunk.rows), cols = static_cast<int>(chunk.columns);
            if (asStored) {
                block.image = cv::Mat(rows, cols, type, const_cast<unsigned char*>(chunk.planes[0]), chunk.rowBytes);
            } else {
                gathered.create(rows, cols, type);
                for (int r = 0; r < rows; ++r) {
                    unsigned char* to = gathered.ptr(r);
                    for (int c = 0; c < cols; ++c)
                        for (std::size_t k = 0; k < pick.size(); ++k, to += size) {
                            unsigned char const* from =
                                separate ? chunk.planes[static_cast<std::size_t>(pick[k])] + r * chunk.rowBytes + c * size
                                         : chunk.planes[0] + r * chunk.rowBytes + (c * spp + pick[k]) * size;
                            std::memcpy(to, from, size);
                        }
                }
                block.image = gathered;
            }
            target.Place(block, chunk.x, chunk.y);
            return true;
        },
        why);
}

// Any other kind, as libtiff's RGBA conversion converts it (8-bit RGBA,
// rows in stored order: the orientation is applied with the direct path's).
// The strips or tiles are decoded here, so that every error shows, and
// handed to the conversion's own routine for their kind.
bool ReadThroughRgba(TIFF* tiff, TiffMessages& messages, Target& target, std::string* why)
{
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tiff, message)) {
        *why = std::string("a kind of TIFF image the editor does not read (") + message + ")";
        return false;
    }
    TIFFRGBAImage image;
    if (!TIFFRGBAImageBegin(&image, tiff, 1, message)) {
        *why = std::string("a kind of TIFF image the editor does not read (") + message + ")";
        return false;
    }
    std::unique_ptr<TIFFRGBAImage, void (*)(TIFFRGBAImage*)> end(&image, TIFFRGBAImageEnd);
    // The conversion keeps alpha only for grey and RGB, which are read
    // directly: for the kinds left it would premultiply straight alpha, which
    // cannot be undone exactly, and drop associated alpha, leaving the colour
    // premultiplied in an opaque pixel.
    if (image.alpha == EXTRASAMPLE_UNASSALPHA) {
        *why = "straight alpha in a kind of TIFF image the editor reads without alpha only";
        return false;
    }
    std::uint16_t count = 0;
    std::uint16_t* types = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &types) && types &&
        std::find(types, types + count, EXTRASAMPLE_ASSOCALPHA) != types + count) {
        *why = "associated alpha in a kind of TIFF image the editor reads without alpha only";
        return false;
    }
    if (image.isContig ? !image.put.contig : !image.put.separate) {
        *why = "a kind of TIFF image the editor does not read";
        return false;
    }
    if (!StoredChunksFit(tiff, why))
        return false;
    // The planes of separate samples as the conversion takes them: one for
    // grey and palette, three for colour, then CMYK's black, which it takes
    // in the place of alpha.
    int const colourPlanes = image.photometric == PHOTOMETRIC_MINISWHITE || image.photometric == PHOTOMETRIC_MINISBLACK ||
                                     image.photometric == PHOTOMETRIC_PALETTE
                                 ? 1
                                 : 3;
    std::vector<int> planes = {0};
    if (!image.isContig) {
        for (int p = 1; p < colourPlanes; ++p)
            planes.push_back(p);
        if (image.alpha)
            planes.push_back(colourPlanes);
    }
    Samples block;
    block.rgb = true;
    block.orientation = target.orientation;
    cv::Mat raster;
    return ForEachChunk(
        tiff, messages, planes,
        [&](TiffChunk const& chunk) {
            // Memory order R, G, B, A: the raster's words hold red in the low
            // byte. A tile converts whole, then only its part in the image
            // is placed.
            raster.create(static_cast<int>(chunk.rows), static_cast<int>(chunk.width), CV_8UC4);
            auto* to = reinterpret_cast<std::uint32_t*>(raster.data);
            auto plane = [&](int p) { return const_cast<unsigned char*>(chunk.planes[static_cast<std::size_t>(p)]); };
            if (image.isContig) {
                image.put.contig(&image, to, chunk.x, chunk.y, chunk.width, chunk.rows, 0, 0, plane(0));
            } else {
                unsigned char* const r = plane(0);
                image.put.separate(&image, to, chunk.x, chunk.y, chunk.width, chunk.rows, 0, 0, r,
                                   colourPlanes > 1 ? plane(1) : r, colourPlanes > 1 ? plane(2) : r,
                                   image.alpha ? plane(colourPlanes) : nullptr);
            }
            block.image = raster.colRange(0, static_cast<int>(chunk.columns));
            target.Place(block, chunk.x, chunk.y);
            return true;
        },
        why);
}

}  // namespace

bool ReadTiffSize(std::string const& path, long long* width, long long* height, std::string* why)
{
    TiffMessages messages;
    Tiff tiff = Open(path, 0, &messages);
    std::uint32_t w = 0, h = 0;
    if (!tiff || !TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &h) ||
        w == 0 || h == 0) {
        *why = BrokenTiff(messages.error);
        return false;
    }
    bool const swapped = Orientation(tiff.get()) >= 5;
    *width = swapped ? h : w;
    *height = swapped ? w : h;
    return true;
}

std::shared_ptr<Picture> ReadTiffPicture(std::string const& path, std::size_t maxAllocation, std::string* why)
{
    TiffMessages messages;
    Tiff tiff = Open(path, maxAllocation, &messages);
    std::uint32_t width = 0, height = 0;
    if (!tiff || !TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) || width == 0 || height == 0) {
        *why = BrokenTiff(messages.error);
        return nullptr;
    }
    std::uint16_t spp = 1, bits = 1, format = SAMPLEFORMAT_UINT, photometric = PHOTOMETRIC_MINISBLACK;
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLEFORMAT, &format);
    if (!TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric)) {
        *why = BrokenTiff(messages.error);
        return nullptr;
    }
    bool const floats = format == SAMPLEFORMAT_IEEEFP && (bits == 32 || bits == 64);
    bool const unsignedInts = format == SAMPLEFORMAT_UINT && bits >= 1 && bits <= 16;
    if (!floats && !unsignedInts) {
        *why = SampleTypeName(format, bits) +
               " samples, which the editor does not read (it reads unsigned samples of up to 16 bits and 32- or "
               "64-bit floats)";
        return nullptr;
    }
    Target target{width, height, Orientation(tiff.get()), nullptr};
    bool const minIsWhite = photometric == PHOTOMETRIC_MINISWHITE && !floats;
    bool const grey = photometric == PHOTOMETRIC_MINISBLACK || minIsWhite;
    int const colours = photometric == PHOTOMETRIC_RGB ? 3 : grey ? 1 : 0;
    bool read = false;
    // Any number of extra samples: ForEachChunk bounds the bytes a pixel.
    if (colours > 0 && spp >= colours && (floats || bits == 8 || bits == 16)) {
        read = ReadDirect(tiff.get(), messages, target, spp, bits, format, colours, minIsWhite, why);
    } else if (floats) {
        *why = "float samples with photometric interpretation " + std::to_string(photometric) +
               ", which the editor does not read (float TIFFs are RGB, or grey with 0 as black)";
    } else {
        read = ReadThroughRgba(tiff.get(), messages, target, why);
    }
    return read ? target.picture : nullptr;
}

}  // namespace avxhost
