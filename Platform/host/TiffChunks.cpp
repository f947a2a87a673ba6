#include "Platform/host/TiffChunks.h"

#include <algorithm>
#include <memory>
#include <sys/stat.h>

namespace avxhost {

namespace {

// How many bytes one stored byte can decode to at most, 0 when the codec
// sets no such bound: a PackBits run of two bytes makes at most 128, every
// LZW code takes more than a byte and makes at most 4096, and Deflate
// stays below 1032 to 1.
std::uint64_t Expansion(std::uint16_t compression)
{
    switch (compression) {
    case COMPRESSION_NONE:
        return 1;
    case COMPRESSION_PACKBITS:
        return 128;
    case COMPRESSION_LZW:
        return 4096;
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE:
        return 2048;
    default:
        return 0;
    }
}

constexpr std::uint64_t kTileBytes = 64u << 20;
constexpr std::uint64_t kTilePixels = 4096u * 4096u;

struct Layout {
    std::uint32_t width = 0, height = 0;
    bool tiled = false;
    std::uint32_t chunkWidth = 0, chunkHeight = 0;
};

bool GetLayout(TIFF* tiff, Layout* layout)
{
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &layout->width) ||
        !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &layout->height) || layout->width == 0 || layout->height == 0)
        return false;
    layout->tiled = TIFFIsTiled(tiff) != 0;
    if (layout->tiled)
        return TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &layout->chunkWidth) &&
               TIFFGetField(tiff, TIFFTAG_TILELENGTH, &layout->chunkHeight) && layout->chunkWidth > 0 &&
               layout->chunkHeight > 0;
    std::uint32_t rowsPerStrip = layout->height;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    layout->chunkWidth = layout->width;
    layout->chunkHeight = rowsPerStrip == 0 ? layout->height : std::min(rowsPerStrip, layout->height);
    return true;
}

std::string ChunkName(bool tiled, std::uint32_t index)
{
    return (tiled ? "tile " : "strip ") + std::to_string(index);
}

}  // namespace

std::string BrokenTiff(std::string const& reason)
{
    return "a broken TIFF image" + (reason.empty() ? std::string() : " (" + reason + ")");
}

bool StoredChunksFit(TIFF* tiff, std::string* why)
{
    Layout layout;
    struct stat st {};
    if (!GetLayout(tiff, &layout) || fstat(TIFFFileno(tiff), &st) != 0) {
        *why = BrokenTiff("");
        return false;
    }
    std::uint64_t const fileSize = static_cast<std::uint64_t>(st.st_size);
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    std::uint64_t const expansion = Expansion(compression);
    std::uint32_t const count = layout.tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    std::uint32_t const perPlane = (layout.height + layout.chunkHeight - 1) / layout.chunkHeight;
    for (std::uint32_t i = 0; i < count; ++i) {
        int failed = 0;
        std::uint64_t const offset = TIFFGetStrileOffsetWithErr(tiff, i, &failed);
        std::uint64_t const bytes = TIFFGetStrileByteCountWithErr(tiff, i, &failed);
        if (failed || bytes == 0 || offset > fileSize || bytes > fileSize - offset) {
            *why = BrokenTiff(ChunkName(layout.tiled, i) + " lies beyond the end of the file");
            return false;
        }
        if (expansion == 0)
            continue;
        std::uint32_t const first = (layout.tiled ? 0 : i % perPlane) * layout.chunkHeight;
        std::uint64_t const decoded =
            layout.tiled ? TIFFTileSize64(tiff)
                         : TIFFVStripSize64(tiff, std::min(layout.chunkHeight, layout.height - first));
        if (decoded / expansion > bytes || (decoded / expansion == bytes && decoded % expansion != 0)) {
            *why = BrokenTiff(ChunkName(layout.tiled, i) + " holds " + std::to_string(bytes) +
                              " bytes, too few for the " + std::to_string(decoded) + " it decodes to");
            return false;
        }
    }
    return true;
}

bool ForEachChunk(TIFF* tiff, TiffMessages& messages, std::vector<int> const& planes,
                  std::function<bool(TiffChunk const&)> const& use, std::string* why)
{
    Layout layout;
    if (!GetLayout(tiff, &layout) || planes.empty()) {
        *why = BrokenTiff(messages.error);
        return false;
    }
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    if (!TIFFIsCODECConfigured(compression)) {
        *why = "compression " + std::to_string(compression) + ", which the editor does not decode";
        return false;
    }
    // libtiff's libdeflate path takes a stream that runs on past its strip
    // as whole though it stopped short of the strip's end; zlib fills the
    // strip from the stream.
    if ((compression == COMPRESSION_DEFLATE || compression == COMPRESSION_ADOBE_DEFLATE) &&
        !TIFFSetField(tiff, TIFFTAG_DEFLATE_SUBCODEC, DEFLATE_SUBCODEC_ZLIB)) {
        *why = BrokenTiff(messages.error);
        return false;
    }
    std::uint64_t const chunkBytes = layout.tiled ? TIFFTileSize64(tiff) : TIFFStripSize64(tiff);
    std::uint64_t const rowBytes = layout.tiled ? TIFFTileRowSize64(tiff) : TIFFScanlineSize64(tiff);
    if (chunkBytes == 0 || rowBytes == 0 || chunkBytes > static_cast<std::uint64_t>(PTRDIFF_MAX)) {
        *why = BrokenTiff(messages.error);
        return false;
    }
    // A tile may reach past its image (a strip never does), but not by
    // gigabytes that a few bytes under a codec of no bounded expansion could
    // claim: the buffers of one tile take at most 64 MiB (1024 x 1024 pixels
    // of the largest samples read) or the image's bytes, and its pixels,
    // which the RGBA conversion makes four bytes each, at most 4096 x 4096
    // or the image's. Tiles are multiples of 16 pixels a side, so the
    // image's size counts with its sides rounded up to 16: one tile may
    // cover the whole image.
    auto const wide = [](std::uint64_t v) { return static_cast<unsigned __int128>(v); };
    auto const grain = [](std::uint32_t side) { return (static_cast<std::uint64_t>(side) + 15) / 16 * 16; };
    unsigned __int128 const tileBytes = wide(chunkBytes) * planes.size();
    unsigned __int128 const grainRowBytes =
        (wide(TIFFScanlineSize64(tiff)) * grain(layout.width) + layout.width - 1) / layout.width;
    unsigned __int128 const imageBytes = grainRowBytes * grain(layout.height) * planes.size();
    unsigned __int128 const tilePixels = wide(layout.chunkWidth) * layout.chunkHeight;
    unsigned __int128 const imagePixels = wide(grain(layout.width)) * grain(layout.height);
    if (tileBytes > std::max(imageBytes, wide(kTileBytes)) || tilePixels > std::max(imagePixels, wide(kTilePixels))) {
        *why = std::to_string(layout.chunkWidth) + " x " + std::to_string(layout.chunkHeight) + " tiles of " +
               std::to_string(static_cast<std::uint64_t>(std::min(tileBytes, wide(UINT64_MAX)))) +
               " bytes, more than the editor takes for tiles of a " + std::to_string(layout.width) + " x " +
               std::to_string(layout.height) +
               " image (64 MiB and 4096 x 4096 pixels, or the image's size with its sides rounded up to 16)";
        return false;
    }
    // Up to eight 64-bit samples a pixel: more would let a few bytes of a
    // file claim gigabytes of buffers for a small picture.
    unsigned __int128 const chunkPixels = static_cast<unsigned __int128>(layout.chunkWidth) * layout.chunkHeight;
    auto const perPixel =
        static_cast<std::uint64_t>((static_cast<unsigned __int128>(chunkBytes) * planes.size() + chunkPixels - 1) / chunkPixels);
    if (perPixel > 64) {
        *why = std::to_string(perPixel) + " bytes of samples a pixel, more than the editor reads (it reads up to 64)";
        return false;
    }
    // Left as allocated: only what libtiff decodes into them is ever touched.
    std::vector<std::unique_ptr<unsigned char[]>> buffers;
    TiffChunk chunk;
    chunk.width = layout.chunkWidth;
    chunk.rowBytes = static_cast<std::size_t>(rowBytes);
    chunk.planes.assign(static_cast<std::size_t>(*std::max_element(planes.begin(), planes.end())) + 1, nullptr);
    for (int plane : planes) {
        buffers.emplace_back(new unsigned char[static_cast<std::size_t>(chunkBytes)]);
        chunk.planes[static_cast<std::size_t>(plane)] = buffers.back().get();
    }
    messages.error.clear();
    messages.warning.clear();
    messages.decoding = true;
    struct Done {
        TiffMessages& messages;
        ~Done() { messages.decoding = false; }
    } done{messages};
    for (std::uint32_t y = 0; y < layout.height; y += layout.chunkHeight) {
        chunk.y = y;
        chunk.rows = std::min(layout.chunkHeight, layout.height - y);
        for (std::uint32_t x = 0; x < layout.width; x += layout.chunkWidth) {
            chunk.x = x;
            chunk.columns = std::min(layout.chunkWidth, layout.width - x);
            for (std::size_t k = 0; k < planes.size(); ++k) {
                auto const plane = static_cast<std::uint16_t>(planes[k]);
                std::uint32_t const index =
                    layout.tiled ? TIFFComputeTile(tiff, x, y, 0, plane) : TIFFComputeStrip(tiff, y, plane);
                tmsize_t const expected =
                    layout.tiled ? static_cast<tmsize_t>(chunkBytes) : TIFFVStripSize(tiff, chunk.rows);
                tmsize_t const got =
                    layout.tiled
                        ? TIFFReadEncodedTile(tiff, index, buffers[k].get(), static_cast<tmsize_t>(chunkBytes))
                        : TIFFReadEncodedStrip(tiff, index, buffers[k].get(), static_cast<tmsize_t>(chunkBytes));
                if (!messages.error.empty() || !messages.warning.empty() || got != expected) {
                    std::string const& said = messages.error.empty() ? messages.warning : messages.error;
                    *why = BrokenTiff(!said.empty() ? said
                                                    : ChunkName(layout.tiled, index) + " decodes to " +
                                                          std::to_string(got) + " of its " +
                                                          std::to_string(expected) + " bytes");
                    return false;
                }
            }
            if (!use(chunk))
                return false;
        }
    }
    return true;
}

}  // namespace avxhost
