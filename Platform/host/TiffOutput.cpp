/*
 * Encodes an 8-bit BGRA picture as an RGBA TIFF through libtiff and turns any failure into one
 * reason for the caller. WriteTiff opens the file with its own message handlers, Encode sets the
 * tags and then writes the rows from top to bottom, and the file is closed before success is
 * judged. The Kept object carries the first error from libtiff's callback back to WriteTiff, so it
 * has to outlive the open file.
 */
#include "Platform/host/TiffOutput.h"

#include <tiffio.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace avxhost {

namespace {

struct Kept {
    std::string error;
    int system = 0;  // errno at libtiff's first error
};

__attribute__((format(printf, 4, 0))) int KeepError(TIFF*, void* user, char const* module, char const* format,
                                                    va_list args)
{
    auto* kept = static_cast<Kept*>(user);
    // Only the first error counts, as later ones may just follow from it. errno is taken before
    // the formatting, which could change it.
    if (kept->error.empty()) {
        kept->system = errno;
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        kept->error = (module && *module ? std::string(module) + ": " : std::string()) + text;
    }
    // A non-zero result tells libtiff the message is dealt with, so its global handler does not
    // print it.
    return 1;
}

int IgnoreWarning(TIFF*, void*, char const*, char const*, va_list) { return 1; }

bool Encode(TIFF* tiff, Picture const& picture)
{
    uint16_t const alpha[] = {EXTRASAMPLE_UNASSALPHA};
    // All tags must be set before the first row is written. The strip size comes last because
    // libtiff works it out from the width, samples and bits set above.
    if (!TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(picture.width)) ||
        !TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(picture.height)) ||
        !TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 4) || !TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8) ||
        !TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT) ||
        !TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) ||
        !TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, alpha) ||
        !TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) ||
        !TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) ||
        !TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW) ||
        !TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0)))
        return false;
    std::vector<unsigned char> row(static_cast<std::size_t>(picture.width) * 4);
    for (int y = 0; y < picture.height; ++y) {
        unsigned char const* bgra = picture.Row(y);
        // Swaps blue and red and keeps alpha: the bytes 10, 20, 30, 255 become 30, 20, 10, 255.
        for (std::size_t i = 0; i < row.size(); i += 4) {
            row[i] = bgra[i + 2];
            row[i + 1] = bgra[i + 1];
            row[i + 2] = bgra[i];
            row[i + 3] = bgra[i + 3];
        }
        if (TIFFWriteScanline(tiff, row.data(), static_cast<uint32_t>(y), 0) != 1)
            return false;
    }
    // Writes the last strip and the directory here, where a failure can still be returned;
    // TIFFClose returns nothing.
    return TIFFFlush(tiff) == 1;
}

}  // namespace

bool WriteTiff(std::string const& path, Picture const& picture, std::string* why)
{
    Kept kept;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) {
        *why = "libtiff cannot be started";
        return false;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options, KeepError, &kept);
    TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreWarning, nullptr);
    // Offsets of a classic TIFF stop at 4 GiB: a picture whose samples come
    // near that, however well they compress, is a BigTIFF.
    bool const big = 4.0 * picture.width * picture.height >= 2147483648.0;
    errno = 0;
    // "w8" asks for a BigTIFF. At 23170 by 23170 the samples take 2147395600 bytes and the file
    // stays classic; at 23171 by 23171 they take 2147580964 and it does not.
    TIFF* tiff = TIFFOpenExt(path.c_str(), big ? "w8" : "w", options);
    TIFFOpenOptionsFree(options);
    if (!tiff) {
        *why = errno ? std::strerror(errno) : kept.error.empty() ? "libtiff cannot open it" : kept.error;
        return false;
    }
    // Opening may leave errno set even when it succeeds; without this reset KeepError could report
    // that stale value.
    errno = 0;
    bool const ok = Encode(tiff, picture);
    // The flush wrote everything there is; closing frees the file.
    TIFFClose(tiff);
    // A kept error fails the write even when Encode returned true, which covers errors raised
    // during closing.
    if (ok && kept.error.empty())
        return true;
    *why = kept.system ? std::strerror(kept.system) : kept.error.empty() ? "libtiff cannot write it" : kept.error;
    return false;
}

}  // namespace avxhost
