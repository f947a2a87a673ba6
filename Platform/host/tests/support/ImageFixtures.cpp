/*
 * Builds image files in two ways: byte by byte as strings, and through libtiff and OpenEXR. The
 * string builders stack up: Little32 and Big32 give the integers, Crc32 and Zlib serve PngChunk
 * and Png, and Text, Attribute, Box and Float make the header that Exr writes. They don't check
 * that their arguments agree, so a caller can describe a file whose parts contradict each other,
 * and WriteBytes can put the result on disk. WriteTiff and WriteExr let the library write the file
 * and report failure through `error`. Calls share no state.
 */
#include "Platform/host/tests/support/ImageFixtures.h"

#include <ImfChannelList.h>
#include <ImfCompression.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfOutputFile.h>
#include <half.h>
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>

namespace imagefixtures {

namespace {

// The CRC that ends a PNG chunk, worked out bit by bit with no table: least significant bit first,
// starting from all ones and inverted at the end. For the bytes "IEND" it gives 0xAE426082.
std::uint32_t Crc32(std::string const& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        // `0u - (crc & 1u)` is all ones when the low bit is set and zero otherwise, so the
        // polynomial is mixed in without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

}  // namespace

// Wraps the data as a valid zlib stream without compressing it: a two-byte header, stored blocks,
// then the Adler-32 checksum, high byte first. The output is therefore the same whatever zlib
// version the tests link.
std::string Zlib(std::string const& data)
{
    std::string out = "\x78\x01";
    std::size_t at = 0;
    // A stored block holds at most 65535 bytes, since its length has 16 bits. 70000 bytes give a
    // block of 65535 with flag 0 and one of 4465 with the final flag 1. The loop tests at its end
    // so that empty data still gets one final block of length 0.
    do {
        std::size_t const n = std::min<std::size_t>(data.size() - at, 65535);
        out += static_cast<char>(at + n == data.size() ? 1 : 0);
        out += static_cast<char>(n & 0xFF);
        out += static_cast<char>(n >> 8);
        // The length is repeated as its complement, which an inflater checks: 4465 is 71 11,
        // followed by 8E EE.
        out += static_cast<char>(~n & 0xFF);
        out += static_cast<char>((~n >> 8) & 0xFF);
        out += data.substr(at, n);
        at += n;
    } while (at < data.size());
    // Both sums are reduced at each byte, so they can't overflow. Empty data leaves 1 and 0, a
    // checksum of 00000001.
    std::uint32_t a = 1, b = 0;
    for (unsigned char byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return out + Big32(b << 16 | a);
}

namespace {

// OpenEXR ends names with a zero byte.
std::string Text(std::string const& s) { return s + '\0'; }

// One attribute of an OpenEXR header. The size counts the value alone, so a reader can step over
// an attribute it doesn't know.
std::string Attribute(std::string const& name, std::string const& type, std::string const& value)
{
    return Text(name) + Text(type) + Little32(static_cast<std::uint32_t>(value.size())) + value;
}

// The corners in the order x min, y min, x max, y max, both ends inclusive. The cast keeps
// negative corners as two's complement.
std::string Box(int const box[4])
{
    std::string out;
    for (int i = 0; i < 4; ++i)
        out += Little32(static_cast<std::uint32_t>(box[i]));
    return out;
}

// Copies the bits rather than converting the number: 1.0f is 0x3F800000 and comes out as 00 00 80
// 3F.
std::string Float(float v)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    return Little32(bits);
}

// Hands libtiff's error to WriteTiff's caller through `user`, which must not be null. Each message
// replaces the one before, so the last one stays; text past 511 characters is cut.
__attribute__((format(printf, 4, 0))) int KeepTiffError(TIFF*, void* user, char const* module, char const* format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    *static_cast<std::string*>(user) = std::string(module ? module : "") + ": " + text;
    return 1;
}

}  // namespace

// Built from shifts, so the host's byte order doesn't matter: 0x12345678 gives 78 56 34 12.
std::string Little32(std::uint32_t v)
{
    return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF), static_cast<char>((v >> 16) & 0xFF),
            static_cast<char>(v >> 24)};
}

// The reverse order, as PNG and the zlib checksum need it: 0x12345678 gives 12 34 56 78.
std::string Big32(std::uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 8) & 0xFF),
            static_cast<char>(v & 0xFF)};
}

// The length covers the data alone, but the CRC covers type and data together. `type` must be four
// characters for a reader to find the data.
std::string PngChunk(std::string const& type, std::string const& data)
{
    return Big32(static_cast<std::uint32_t>(data.size())) + type + data + Big32(Crc32(type + data));
}

// `rows` are packed scanlines without their filter byte, and neither their number nor their length
// is compared with the header. `extra` goes in unchanged between IHDR and IDAT, where a palette or
// transparency chunk belongs, so it must consist of whole chunks such as PngChunk makes.
std::string Png(std::uint32_t width, std::uint32_t height, int bitDepth, int colourType,
                std::vector<std::string> const& rows, std::string const& extra)
{
    std::string header = Big32(width) + Big32(height);
    header += static_cast<char>(bitDepth);
    header += static_cast<char>(colourType);
    // Compression, filter method and interlace, all zero: deflate, the standard filters, not
    // interlaced.
    header += std::string(3, '\0');
    std::string raw;
    // Each row starts with filter type 0, so its bytes are stored as they are.
    for (std::string const& row : rows)
        raw += '\0' + row;
    return "\x89PNG\r\n\x1a\n" + PngChunk("IHDR", header) + extra + PngChunk("IDAT", Zlib(raw)) +
           PngChunk("IEND", "");
}

// Writes the image as raw strips, tiles or encoded strips, in that order of preference. `error`
// must not be null, since the handler writes through it. Tags are set before any data, because
// libtiff fixes the layout at the first write.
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
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, image.compression);
    // Chroma at half width and half height, stated in the file rather than left to the default.
    if (image.photometric == PHOTOMETRIC_YCBCR)
        TIFFSetField(tiff, TIFFTAG_YCBCRSUBSAMPLING, 2, 2);
    if (image.compression == COMPRESSION_JPEG) {
        // Every strip a whole JPEG stream, so that strips can be copied raw.
        TIFFSetField(tiff, TIFFTAG_JPEGTABLESMODE, 0);
        // Lets the caller give RGB samples, which the codec turns into YCbCr. Raw strips are
        // already encoded and pass by the codec.
        if (image.photometric == PHOTOMETRIC_YCBCR && image.rawStrips.empty())
            TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    if (!image.extraSamples.empty())
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, static_cast<std::uint16_t>(image.extraSamples.size()),
                     image.extraSamples.data());
    if (image.orientation)
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, image.orientation);
    // The map holds all reds, then all greens, then all blues, so a third of it is one channel:
    // 768 values make three runs of 256.
    if (!image.colourMap.empty()) {
        std::size_t const n = image.colourMap.size() / 3;
        TIFFSetField(tiff, TIFFTAG_COLORMAP, image.colourMap.data(), image.colourMap.data() + n,
                     image.colourMap.data() + 2 * n);
    }
    // With separate planes each sample has a plane of its own, and a row then holds one sample per
    // pixel. `data` keeps the planes one after another.
    int const planes = image.planar == 2 ? image.samplesPerPixel : 1;
    std::size_t const pixelBits = static_cast<std::size_t>(image.bitsPerSample) * (planes > 1 ? 1 : image.samplesPerPixel);
    // Rows are padded to whole bytes: 5 pixels of 4 bits are 20 bits, which take 3 bytes.
    std::size_t const rowBytes = (image.width * pixelBits + 7) / 8;
    bool ok = true;
    if (!image.rawStrips.empty()) {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, image.rowsPerStrip ? image.rowsPerStrip : image.height);
        // Strips are numbered in the order given and their bytes go to the file as they are. After
        // a failure `ok` stops further writes.
        for (std::size_t i = 0; i < image.rawStrips.size(); ++i)
            ok = ok && TIFFWriteRawStrip(tiff, static_cast<std::uint32_t>(i), const_cast<char*>(image.rawStrips[i].data()),
                                         static_cast<tmsize_t>(image.rawStrips[i].size())) >= 0;
    } else if (image.tileSize) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, image.tileSize);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, image.tileSize);
        // Tiles are cut out pixel by pixel, so a pixel must fill whole bytes, and `data` must hold
        // all planes in full.
        std::size_t const pixelBytes = pixelBits / 8;
        std::vector<char> tile(static_cast<std::size_t>(image.tileSize) * image.tileSize * pixelBytes, 0);
        for (int plane = 0; plane < planes; ++plane)
            for (std::uint32_t y = 0; y < image.height; y += image.tileSize)
                for (std::uint32_t x = 0; x < image.width; x += image.tileSize) {
                    // Tiles at the right and bottom edges are filled in part. Without this the
                    // rest would keep pixels of the tile before.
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
                // With rows of 6 bytes, 2 rows to a strip and 15 bytes of data, the first strip
                // has 12 bytes and the second the 3 that are left.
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

// Gives the strips still encoded, in a form WriteTiff accepts as `rawStrips`. A file that won't
// open gives an empty list; a strip that can't be read gives an empty string, so the others keep
// their index.
std::vector<std::string> ReadRawStrips(std::string const& path)
{
    std::vector<std::string> strips;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff)
        return strips;
    for (std::uint32_t i = 0; i < TIFFNumberOfStrips(tiff); ++i) {
        std::string bytes(static_cast<std::size_t>(TIFFRawStripSize(tiff, i)), '\0');
        if (TIFFReadRawStrip(tiff, i, bytes.data(), static_cast<tmsize_t>(bytes.size())) < 0)
            bytes.clear();
        strips.push_back(bytes);
    }
    TIFFClose(tiff);
    return strips;
}

// A little-endian TIFF put together by hand: the 8-byte header, `data`, the directory, then the
// values too long for their entry. `data` starts at offset 8, which is what a strip offset in
// `entries` has to count from.
std::string TiffBytes(std::vector<TiffEntry> entries, std::string const& data)
{
    // TIFF wants the tags in ascending order. `entries` is a copy, so the caller's list keeps its
    // order.
    std::sort(entries.begin(), entries.end(), [](TiffEntry const& a, TiffEntry const& b) { return a.tag < b.tag; });
    // The directory must start at an even offset, hence the padding byte after odd data. With 5
    // bytes of data and 2 entries it starts at 14, and the long values at 14 + 2 + 24 + 4 = 44.
    std::uint32_t const directory = static_cast<std::uint32_t>(8 + data.size() + data.size() % 2);
    std::uint32_t spill = directory + 2 + 12 * static_cast<std::uint32_t>(entries.size()) + 4;
    auto little16 = [](std::uint32_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; };
    std::string table = little16(static_cast<std::uint32_t>(entries.size())), after;
    for (TiffEntry const& entry : entries) {
        std::string values;
        for (std::uint32_t v : entry.values)
            values += entry.type == 3 ? little16(v) : Little32(v);
        table += little16(entry.tag) + little16(entry.type) + Little32(static_cast<std::uint32_t>(entry.values.size()));
        // Up to four bytes stand in the entry itself, padded at the end; longer values leave their
        // offset there. Two 16-bit values fit, three go to `after`.
        if (values.size() <= 4) {
            table += values + std::string(4 - values.size(), '\0');
        } else {
            table += Little32(spill + static_cast<std::uint32_t>(after.size()));
            after += values;
        }
    }
    // No further directory follows.
    table += Little32(0);
    return std::string("II*\0", 4) + Little32(directory) + data + std::string(data.size() % 2, '\0') + table + after;
}

// An OpenEXR file as bytes: header, offset table, chunks. Samples are written as plain 32-bit
// floats whatever `compression` says; that field sets the header value and the lines per chunk.
// `headerOnly` and `tableOnly` stop early and leave a file cut off after that part.
std::string Exr(ExrImage const& image)
{
    std::size_t const channelCount = image.channels.size();
    // Channels without a stated sampling have a sample at each pixel.
    auto sampling = [&](std::size_t c) { return c < image.sampling.size() ? image.sampling[c] : std::make_pair(1, 1); };
    std::string channels;
    for (std::size_t c = 0; c < channelCount; ++c)
        channels += Text(image.channels[c]) + Little32(2) + std::string(4, '\0') +
                    Little32(static_cast<std::uint32_t>(sampling(c).first)) +
                    Little32(static_cast<std::uint32_t>(sampling(c).second));
    // An empty name ends the channel list, as an empty attribute name ends the header below.
    channels += '\0';
    float const center[2] = {0.0f, 0.0f};
    std::string header = "\x76\x2f\x31\x01" + Little32(image.tile ? 2 | 0x200 : 2);
    header += Attribute("channels", "chlist", channels);
    header += Attribute("compression", "compression", std::string(1, static_cast<char>(image.compression)));
    header += Attribute("dataWindow", "box2i", Box(image.data));
    header += Attribute("displayWindow", "box2i", Box(image.display));
    header += Attribute("lineOrder", "lineOrder", std::string(1, '\0'));
    header += Attribute("pixelAspectRatio", "float", Float(1.0f));
    header += Attribute("screenWindowCenter", "v2f", Float(center[0]) + Float(center[1]));
    header += Attribute("screenWindowWidth", "float", Float(1.0f));
    if (image.tile)
        header += Attribute("tiles", "tiledesc",
                            Little32(static_cast<std::uint32_t>(image.tile)) +
                                Little32(static_cast<std::uint32_t>(image.tile)) + std::string(1, '\0'));
    header += '\0';
    if (image.headerOnly)
        return header;
    // The window includes both ends: 0 to 3 is 4 pixels wide.
    int const width = image.data[2] - image.data[0] + 1;
    int const height = image.data[3] - image.data[1] + 1;
    // Lines per chunk are fixed by the compression method, and readers work out the length of the
    // table from them. The tests run in this order because 5 and 9 would also match `>= 4`.
    int const lines = image.compression == 3 || image.compression == 5 ? 16 : image.compression == 9 ? 256
                      : image.compression >= 4 ? 32 : 1;
    // The table is as long as the windows demand, but its offsets point past the end of the file.
    // 40 lines at 16 to a chunk give 3 entries, at `end`, `end` + 64 and `end` + 128.
    if (image.tableOnly) {
        std::size_t const count = image.tile ? static_cast<std::size_t>((width + image.tile - 1) / image.tile) *
                                                   static_cast<std::size_t>((height + image.tile - 1) / image.tile)
                                             : static_cast<std::size_t>((height + lines - 1) / lines);
        std::uint64_t const end = header.size() + 8 * count;
        std::string offsets;
        for (std::size_t i = 0; i < count; ++i) {
            std::uint64_t const at = end + 64 * i;
            offsets += Little32(static_cast<std::uint32_t>(at)) + Little32(static_cast<std::uint32_t>(at >> 32));
        }
        return header + offsets;
    }
    // `x` and `y` count from the corner of the data window, not from the origin. Pixels the caller
    // left out read as 0.
    auto value = [&](int x, int y, std::size_t c) {
        std::size_t const i = (static_cast<std::size_t>(y) * width + x) * channelCount + c;
        return Float(i < image.pixels.size() ? image.pixels[i] : 0.0f);
    };
    // Each chunk: its lines (or its tile's rows), channel after channel,
    // each channel's samples where its sampling puts one; raw chunks take
    // their place, and their pictures may be too large to write out.
    bool const raw = !image.rawChunks.empty();
    std::vector<std::string> chunks;
    std::vector<std::string> prefixes;
    if (image.tile) {
        for (int ty = 0; ty * image.tile < height; ++ty)
            for (int tx = 0; tx * image.tile < width; ++tx) {
                std::string data;
                for (int y = ty * image.tile; !raw && y < std::min(height, (ty + 1) * image.tile); ++y)
                    for (std::size_t c = 0; c < channelCount; ++c)
                        for (int x = tx * image.tile; x < std::min(width, (tx + 1) * image.tile); ++x)
                            data += value(x, y, c);
                // Tile column and row, then the level in x and y, which is 0 as the file has one
                // level.
                prefixes.push_back(Little32(static_cast<std::uint32_t>(tx)) + Little32(static_cast<std::uint32_t>(ty)) +
                                   Little32(0) + Little32(0));
                chunks.push_back(data);
            }
    } else {
        for (int top = 0; top < height; top += lines) {
            std::string data;
            for (int y = top; !raw && y < std::min(height, top + lines); ++y)
                for (std::size_t c = 0; c < channelCount; ++c) {
                    auto const [xs, ys] = sampling(c);
                    if ((image.data[1] + y) % ys != 0)
                        continue;
                    for (int x = 0; x < width; ++x)
                        if ((image.data[0] + x) % xs == 0)
                            data += value(x, y, c);
                }
            // A scanline chunk names its first line in absolute coordinates, so a window starting
            // at -5 starts with -5.
            prefixes.push_back(Little32(static_cast<std::uint32_t>(image.data[1] + top)));
            chunks.push_back(data);
        }
    }
    // The windows decide how many chunks there are. Missing raw chunks become empty ones, surplus
    // ones are dropped.
    if (raw)
        for (std::size_t i = 0; i < chunks.size(); ++i)
            chunks[i] = i < image.rawChunks.size() ? image.rawChunks[i] : std::string();
    // Chunks start right after the table of 8-byte offsets, so its size must be known before the
    // first offset is written.
    std::size_t at = header.size() + chunks.size() * 8;
    std::string offsets, blocks;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        std::string const block = prefixes[i] + Little32(static_cast<std::uint32_t>(chunks[i].size())) + chunks[i];
        offsets += Little32(static_cast<std::uint32_t>(at)) + Little32(static_cast<std::uint32_t>(std::uint64_t(at) >> 32));
        blocks += block;
        at += block.size();
    }
    return header + offsets + blocks;
}

// Writes through OpenEXR, which really compresses and can store half floats, unlike Exr above. The
// library throws on failure; the message goes to `error`, which must not be null.
bool WriteExr(std::string const& path, ExrImage const& image, std::string* error)
{
    int const width = image.data[2] - image.data[0] + 1;
    int const height = image.data[3] - image.data[1] + 1;
    Imath::Box2i const data(Imath::V2i(image.data[0], image.data[1]), Imath::V2i(image.data[2], image.data[3]));
    Imath::Box2i const display(Imath::V2i(image.display[0], image.display[1]),
                               Imath::V2i(image.display[2], image.display[3]));
    try {
        Imf::Header header(display, data);
        header.compression() = static_cast<Imf::Compression>(image.compression);
        std::size_t const channelCount = image.channels.size();
        // Both lists get their full size here because the frame buffer keeps bare pointers into
        // the inner vectors, which must stay in place until writePixels is done.
        std::vector<std::vector<float>> samples(channelCount);
        std::vector<std::vector<half>> halves(channelCount);
        Imf::FrameBuffer frame;
        for (std::size_t c = 0; c < channelCount; ++c) {
            auto const [xs, ys] = c < image.sampling.size() ? image.sampling[c] : std::make_pair(1, 1);
            Imf::PixelType const type = image.half ? Imf::HALF : Imf::FLOAT;
            header.channels().insert(image.channels[c], Imf::Channel(type, xs, ys));
            int const columns = width / xs;
            for (int y = 0; y < height; y += ys)
                for (int x = 0; x < width; x += xs) {
                    std::size_t const i = (static_cast<std::size_t>(y) * width + x) * channelCount + c;
                    samples[c].push_back(i < image.pixels.size() ? image.pixels[i] : 0.0f);
                }
            halves[c].assign(samples[c].begin(), samples[c].end());
            std::size_t const size = image.half ? sizeof(half) : sizeof(float);
            char* const base = image.half ? reinterpret_cast<char*>(halves[c].data())
                                          : reinterpret_cast<char*>(samples[c].data());
            // Make takes the window's corner and shifts the base pointer itself, so `base` is
            // simply the first stored sample.
            frame.insert(image.channels[c],
                         Imf::Slice::Make(type, base, data.min, width, height, size, columns * size, xs, ys));
        }
        // Takes the header as it is now, so the channels have to be in it already.
        Imf::OutputFile file(path.c_str(), header);
        file.setFrameBuffer(frame);
        file.writePixels(height);
    } catch (std::exception const& e) {
        *error = e.what();
        return false;
    }
    return true;
}

// Binary mode keeps newline bytes as they are. A file that won't open makes the write fail as
// well, so the one check at the end covers both.
bool WriteBytes(std::string const& path, std::string const& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace imagefixtures
