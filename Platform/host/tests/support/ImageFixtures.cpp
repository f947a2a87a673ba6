#include "Platform/host/tests/support/ImageFixtures.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace imagefixtures {

namespace {

std::uint32_t Crc32(std::string const& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A zlib stream of stored (uncompressed) deflate blocks.
std::string Stored(std::string const& data)
{
    std::string out = "\x78\x01";
    std::size_t at = 0;
    do {
        std::size_t const n = std::min<std::size_t>(data.size() - at, 65535);
        out += static_cast<char>(at + n == data.size() ? 1 : 0);
        out += static_cast<char>(n & 0xFF);
        out += static_cast<char>(n >> 8);
        out += static_cast<char>(~n & 0xFF);
        out += static_cast<char>((~n >> 8) & 0xFF);
        out += data.substr(at, n);
        at += n;
    } while (at < data.size());
    std::uint32_t a = 1, b = 0;
    for (unsigned char byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return out + Big32(b << 16 | a);
}

std::string Text(std::string const& s) { return s + '\0'; }

std::string Attribute(std::string const& name, std::string const& type, std::string const& value)
{
    return Text(name) + Text(type) + Little32(static_cast<std::uint32_t>(value.size())) + value;
}

std::string Box(int const box[4])
{
    std::string out;
    for (int i = 0; i < 4; ++i)
        out += Little32(static_cast<std::uint32_t>(box[i]));
    return out;
}

std::string Float(float v)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    return Little32(bits);
}

__attribute__((format(printf, 4, 0))) int KeepTiffError(TIFF*, void* user, char const* module, char const* format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    *static_cast<std::string*>(user) = std::string(module ? module : "") + ": " + text;
    return 1;
}

}  // namespace

std::string Little32(std::uint32_t v)
{
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF), static_cast<char>((v >> 16) & 0xFF),
            static_cast<char>(v >> 24)};
}

std::string Big32(std::uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 8) & 0xFF),
            static_cast<char>(v & 0xFF)};
}

std::string PngChunk(std::string const& type, std::string const& data)
{
    return Big32(static_cast<std::uint32_t>(data.size())) + type + data + Big32(Crc32(type + data));
}

std::string Png(std::uint32_t width, std::uint32_t height, int bitDepth, int colourType,
                std::vector<std::string> const& rows, std::string const& extra)
{
    std::string header = Big32(width) + Big32(height);
    header += static_cast<char>(bitDepth);
    header += static_cast<char>(colourType);
    header += std::string(3, '\0');
    std::string raw;
    for (std::string const& row : rows)
        raw += '\0' + row;
    return "\x89PNG\r\n\x1a\n" + PngChunk("IHDR", header) + extra + PngChunk("IDAT", Stored(raw)) +
           PngChunk("IEND", "");
}

bool WriteTiff(std::string const& path, TiffImage const& image, std::string* error)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, KeepTiffError, error);
    TIFF* tiff = TIFFOpenExt(path.c_str(), "w", options);
    TIFFOpenOptionsFree(options);
    if (!tiff)
        return false;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, image.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, image.height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, image.samplesPerPixel);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, image.bitsPerSample);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, image.sampleFormat);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, image.photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, image.planar);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    if (!image.extraSamples.empty())
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, static_cast<std::uint16_t>(image.extraSamples.size()),
                     image.extraSamples.data());
    if (image.orientation)
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, image.orientation);
    if (!image.colourMap.empty()) {
        std::size_t const n = image.colourMap.size() / 3;
        TIFFSetField(tiff, TIFFTAG_COLORMAP, image.colourMap.data(), image.colourMap.data() + n,
                     image.colourMap.data() + 2 * n);
    }
    int const planes = image.planar == 2 ? image.samplesPerPixel : 1;
    std::size_t const pixelBits = static_cast<std::size_t>(image.bitsPerSample) * (planes > 1 ? 1 : image.samplesPerPixel);
    std::size_t const rowBytes = (image.width * pixelBits + 7) / 8;
    bool ok = true;
    if (image.tileSize) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, image.tileSize);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, image.tileSize);
        std::size_t const pixelBytes = pixelBits / 8;
        std::vector<char> tile(static_cast<std::size_t>(image.tileSize) * image.tileSize * pixelBytes, 0);
        for (int plane = 0; plane < planes; ++plane)
            for (std::uint32_t y = 0; y < image.height; y += image.tileSize)
                for (std::uint32_t x = 0; x < image.width; x += image.tileSize) {
                    std::fill(tile.begin(), tile.end(), 0);
                    for (std::uint32_t r = 0; r < image.tileSize && y + r < image.height; ++r)
                        for (std::uint32_t c = 0; c < image.tileSize && x + c < image.width; ++c)
                            std::memcpy(&tile[(r * image.tileSize + c) * pixelBytes],
                                        image.data.data() + plane * rowBytes * image.height + (y + r) * rowBytes +
                                            (x + c) * pixelBytes,
                                        pixelBytes);
                    ok = ok && TIFFWriteEncodedTile(tiff, TIFFComputeTile(tiff, x, y, 0, static_cast<std::uint16_t>(plane)),
                                                    tile.data(), static_cast<tmsize_t>(tile.size())) >= 0;
                }
    } else {
        std::uint32_t const rows = image.rowsPerStrip ? image.rowsPerStrip : image.height;
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rows);
        for (int plane = 0; plane < planes; ++plane)
            for (std::uint32_t y = 0; y < image.height; y += rows) {
                // Data short of the stated size makes a short strip.
                std::size_t const at = plane * rowBytes * image.height + y * rowBytes;
                if (at >= image.data.size())
                    break;
                std::size_t const n = std::min<std::size_t>(std::min(rows, image.height - y) * rowBytes,
                                                            image.data.size() - at);
                ok = ok && TIFFWriteEncodedStrip(tiff, TIFFComputeStrip(tiff, y, static_cast<std::uint16_t>(plane)),
                                                 const_cast<char*>(image.data.data()) + at,
                                                 static_cast<tmsize_t>(n)) >= 0;
            }
    }
    TIFFClose(tiff);
    return ok;
}

std::string Exr(ExrImage const& image)
{
    std::string channels;
    for (std::string const& name : image.channels)
        channels += Text(name) + Little32(2) + std::string(4, '\0') + Little32(1) + Little32(1);
    channels += '\0';
    float const center[2] = {0.0f, 0.0f};
    std::string header = "\x76\x2f\x31\x01" + Little32(2);
    header += Attribute("channels", "chlist", channels);
    header += Attribute("compression", "compression", std::string(1, '\0'));
    header += Attribute("dataWindow", "box2i", Box(image.data));
    header += Attribute("displayWindow", "box2i", Box(image.display));
    header += Attribute("lineOrder", "lineOrder", std::string(1, '\0'));
    header += Attribute("pixelAspectRatio", "float", Float(1.0f));
    header += Attribute("screenWindowCenter", "v2f", Float(center[0]) + Float(center[1]));
    header += Attribute("screenWindowWidth", "float", Float(1.0f));
    header += '\0';
    if (image.headerOnly)
        return header;
    int const width = image.data[2] - image.data[0] + 1;
    int const height = image.data[3] - image.data[1] + 1;
    std::size_t const channelCount = image.channels.size();
    std::size_t const lineBytes = 8 + static_cast<std::size_t>(width) * channelCount * 4;
    std::size_t const first = header.size() + static_cast<std::size_t>(height) * 8;
    std::string offsets, lines;
    for (int y = 0; y < height; ++y) {
        std::uint64_t const at = first + static_cast<std::size_t>(y) * lineBytes;
        offsets += Little32(static_cast<std::uint32_t>(at)) + Little32(static_cast<std::uint32_t>(at >> 32));
        lines += Little32(static_cast<std::uint32_t>(image.data[1] + y));
        lines += Little32(static_cast<std::uint32_t>(lineBytes - 8));
        for (std::size_t c = 0; c < channelCount; ++c)
            for (int x = 0; x < width; ++x) {
                std::size_t const i = (static_cast<std::size_t>(y) * width + x) * channelCount + c;
                lines += Float(i < image.pixels.size() ? image.pixels[i] : 0.0f);
            }
    }
    return header + offsets + lines;
}

bool WriteBytes(std::string const& path, std::string const& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace imagefixtures
