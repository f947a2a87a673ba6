// Damaged and hostile image files: each is refused with its reason or read
// whole, every pixel from the file, without taking memory for data the file
// does not hold, and without a word of the libraries' own on stderr.
#include "Platform/host/ImageFiles.h"

#include "Platform/host/tests/support/ExpectPixels.h"
#include "Platform/host/tests/support/ImageFixtures.h"
#include "tests/support/TempDir.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <tiffio.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <malloc.h>
#include <unistd.h>

namespace {

using avxhost::Picture;
namespace fx = imagefixtures;
using imagefixtures::ExpectFilePixels;
using imagefixtures::ExpectPixels;

std::string Bytes(std::vector<std::uint8_t> const& values) { return std::string(values.begin(), values.end()); }

// A picture whose every byte comes from position: no two rows alike, so
// that a strip read twice or a sample left out shows.
std::string Pattern(int width, int height, int samples)
{
    std::string data;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int s = 0; s < samples; ++s)
                data += static_cast<char>((x * 29 + y * 53 + s * 97 + 11) & 0xFF);
    return data;
}

std::vector<std::uint16_t> GreyRamp()
{
    std::vector<std::uint16_t> map(3 * 256);
    for (int i = 0; i < 256; ++i) {
        map[i] = static_cast<std::uint16_t>(257 * i);
        map[256 + i] = static_cast<std::uint16_t>(257 * (255 - i));
        map[512 + i] = static_cast<std::uint16_t>(257 * (i / 2));
    }
    return map;
}

fx::TiffImage Tiff(std::uint32_t width, std::uint32_t height, int photometric, int samples, int compression)
{
    fx::TiffImage t;
    t.width = width;
    t.height = height;
    t.photometric = photometric;
    t.samplesPerPixel = samples;
    t.compression = compression;
    t.rowsPerStrip = 16;
    t.data = Pattern(static_cast<int>(width), static_cast<int>(height), samples);
    if (photometric == PHOTOMETRIC_PALETTE)
        t.colourMap = GreyRamp();
    return t;
}

// The file's stored strips as given, everything else as `t` states.
std::string WithStrips(std::string const& path, fx::TiffImage t, std::vector<std::string> strips)
{
    t.rawStrips = std::move(strips);
    std::string error;
    EXPECT_TRUE(fx::WriteTiff(path, t, &error)) << error;
    return path;
}

// Every byte written to stderr while it lives.
class StderrCapture {
public:
    explicit StderrCapture(std::string path) : m_path(std::move(path))
    {
        std::fflush(stderr);
        std::cerr.flush();
        m_saved = dup(2);
        int const fd = open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        close(fd);
    }
    ~StderrCapture() { Restore(); }
    std::string Take()
    {
        Restore();
        return testsupport::ReadFile(m_path);
    }

private:
    void Restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        std::cerr.flush();
        dup2(m_saved, 2);
        close(m_saved);
        m_saved = -1;
    }
    std::string m_path;
    int m_saved = -1;
};

// The kinds libtiff converts itself (palette, YCbCr) and those read as
// stored (grey, RGB), each with the same damage: a Deflate or JPEG strip cut
// short or replaced by bytes no decoder takes, a strip past the file's end.
// Intact, each reads; damaged, each is refused with libtiff's reason.
TEST(HostileImages, DamagedTiffStripsAreRefusedWhateverTheKind)
{
    testsupport::TempDir dir;
    struct Kind {
        char const* name;
        fx::TiffImage tiff;
    };
    std::vector<Kind> const kinds = {
        {"palette", Tiff(16, 32, PHOTOMETRIC_PALETTE, 1, COMPRESSION_DEFLATE)},
        {"grey", Tiff(16, 32, PHOTOMETRIC_MINISBLACK, 1, COMPRESSION_DEFLATE)},
        {"ycbcr-jpeg", Tiff(16, 32, PHOTOMETRIC_YCBCR, 3, COMPRESSION_JPEG)},
        {"rgb-jpeg", Tiff(16, 32, PHOTOMETRIC_RGB, 3, COMPRESSION_JPEG)},
    };
    for (Kind const& kind : kinds) {
        SCOPED_TRACE(kind.name);
        std::string const intact = dir / (std::string(kind.name) + ".tif");
        std::string error;
        ASSERT_TRUE(fx::WriteTiff(intact, kind.tiff, &error)) << error;
        ASSERT_NE(avxhost::ReadPicture(intact, &error), nullptr) << error;
        std::vector<std::string> const strips = fx::ReadRawStrips(intact);
        ASSERT_EQ(strips.size(), 2u);
        struct Damage {
            char const* name;
            std::vector<std::string> strips;
        };
        std::vector<Damage> const damages = {
            {"second strip cut short", {strips[0], strips[1].substr(0, strips[1].size() / 2)}},
            {"first strip cut short", {strips[0].substr(0, strips[0].size() / 2), strips[1]}},
            {"no codec's data", {strips[0], std::string(strips[1].size(), '\x5A')}},
        };
        for (Damage const& damage : damages) {
            SCOPED_TRACE(damage.name);
            std::string const path = WithStrips(dir / "damaged.tif", kind.tiff, damage.strips);
            EXPECT_EQ(avxhost::ReadPicture(path, &error), nullptr);
            EXPECT_NE(error.find(path + "\" has a broken TIFF image ("), std::string::npos) << error;
        }
    }

    // A last JPEG strip coded at the full strip height (some writers do so)
    // holds all its rows: libtiff only warns, and the file reads.
    {
        fx::TiffImage full = Tiff(16, 32, PHOTOMETRIC_RGB, 3, COMPRESSION_JPEG);
        full.rowsPerStrip = 32;
        std::string error;
        ASSERT_TRUE(fx::WriteTiff(dir / "full.tif", full, &error)) << error;
        full.height = 24;
        std::string const path = WithStrips(dir / "padded.tif", full, fx::ReadRawStrips(dir / "full.tif"));
        auto picture = avxhost::ReadPicture(path, &error);
        ASSERT_NE(picture, nullptr) << error;
        EXPECT_EQ(picture->height, 24);
    }

    // The second strip of 16 rows lies beyond the end of a file that holds
    // only the first.
    for (int photometric : {PHOTOMETRIC_PALETTE, PHOTOMETRIC_MINISBLACK}) {
        SCOPED_TRACE(photometric);
        std::vector<fx::TiffEntry> entries = {
            {256, 3, {16}},          {257, 3, {32}},         {258, 3, {8}},        {259, 3, {1}},
            {262, 3, {std::uint32_t(photometric)}}, {273, 4, {8, 4096}}, {277, 3, {1}}, {278, 3, {16}},
            {279, 4, {256, 256}},
        };
        if (photometric == PHOTOMETRIC_PALETTE) {
            std::vector<std::uint16_t> const map = GreyRamp();
            entries.push_back({320, 3, std::vector<std::uint32_t>(map.begin(), map.end())});
        }
        std::string const path = dir / "past-the-end.tif";
        ASSERT_TRUE(fx::WriteBytes(path, fx::TiffBytes(entries, Pattern(16, 16, 1))));
        std::string error;
        EXPECT_EQ(avxhost::ReadPicture(path, &error), nullptr);
        EXPECT_NE(error.find("strip 1 lies beyond the end of the file"), std::string::npos) << error;
    }
}

// A Deflate strip whose stream runs on past the strip's bytes (an 'A' and
// then 258 more copies of it for a strip of 16) fills the strip from the
// stream: no byte of the picture is left to whatever memory held, as
// libtiff's faster inflater would leave all but the first.
TEST(HostileImages, ADeflateStripRunningPastItsRowsFillsThemFromTheStream)
{
    testsupport::TempDir dir;
    fx::TiffImage t = Tiff(16, 1, PHOTOMETRIC_MINISBLACK, 1, COMPRESSION_DEFLATE);
    std::string const path =
        WithStrips(dir / "overrun.tif", t, {std::string("\x78\xDA\x73\x74\x1C\xF1\x00\x00\x67\xF8\x41\xC4", 12)});
    for (int perturb : {0x55, 0xAA}) {
        mallopt(M_PERTURB, perturb);
        std::string error;
        auto picture = avxhost::ReadPicture(path, &error);
        mallopt(M_PERTURB, 0);
        ASSERT_NE(picture, nullptr) << error;
        ExpectPixels(*picture, std::vector<cv::Vec4b>(16, {0x41, 0x41, 0x41, 255}));
    }
}

// The kinds libtiff converts, strip by strip or tile by tile, in planes or
// interleaved, come out as libtiff's own conversion of the whole image.
TEST(HostileImages, TiffKindsLibtiffConvertsComeOutAsItsWholeImageConversion)
{
    testsupport::TempDir dir;
    auto tiled = [](fx::TiffImage t) {
        t.tileSize = 16;
        return t;
    };
    auto planes = [](fx::TiffImage t) {
        t.planar = PLANARCONFIG_SEPARATE;
        return t;
    };
    auto bits = [](fx::TiffImage t, int n) {
        t.bitsPerSample = n;
        std::size_t const rowBytes = (t.width * t.samplesPerPixel * n + 7) / 8;
        t.data = Pattern(static_cast<int>(rowBytes), static_cast<int>(t.height), 1);
        return t;
    };
    auto raw = [](fx::TiffImage t, std::vector<std::string> strips) {
        t.rawStrips = std::move(strips);
        return t;
    };
    struct Case {
        char const* name;
        fx::TiffImage tiff;
    };
    std::vector<Case> const cases = {
        {"palette strips", Tiff(20, 35, PHOTOMETRIC_PALETTE, 1, COMPRESSION_NONE)},
        {"palette tiles", tiled(Tiff(20, 35, PHOTOMETRIC_PALETTE, 1, COMPRESSION_LZW))},
        {"4-bit palette", bits(Tiff(21, 5, PHOTOMETRIC_PALETTE, 1, COMPRESSION_NONE), 4)},
        {"ycbcr jpeg", Tiff(24, 40, PHOTOMETRIC_YCBCR, 3, COMPRESSION_JPEG)},
        // 3 x 3 blocks of 2 x 2 luma samples and one pair of chroma samples,
        // the last block row cut to one line.
        {"ycbcr 4:2:0", raw(Tiff(6, 5, PHOTOMETRIC_YCBCR, 3, COMPRESSION_NONE), {Pattern(54, 1, 1)})},
        {"cmyk", Tiff(20, 18, PHOTOMETRIC_SEPARATED, 4, COMPRESSION_NONE)},
        {"cmyk planes", planes(Tiff(20, 18, PHOTOMETRIC_SEPARATED, 4, COMPRESSION_NONE))},
        {"cmyk tiles in planes", tiled(planes(Tiff(20, 18, PHOTOMETRIC_SEPARATED, 4, COMPRESSION_DEFLATE)))},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const path = dir / "kind.tif";
        std::string error;
        ASSERT_TRUE(fx::WriteTiff(path, c.tiff, &error)) << error;
        std::vector<std::uint32_t> raster(static_cast<std::size_t>(c.tiff.width) * c.tiff.height);
        TIFF* tiff = TIFFOpen(path.c_str(), "r");
        ASSERT_NE(tiff, nullptr);
        int const converted = TIFFReadRGBAImageOriented(tiff, c.tiff.width, c.tiff.height, raster.data(),
                                                        ORIENTATION_TOPLEFT, 1);
        TIFFClose(tiff);
        ASSERT_TRUE(converted);
        std::vector<cv::Vec4b> expected;
        for (std::uint32_t v : raster)
            expected.push_back({std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v), std::uint8_t(v >> 24)});
        ExpectFilePixels(path, expected);
    }
}

// libtiff's conversion drops the alpha of palette and CMYK images: their
// associated alpha would leave premultiplied colour in opaque pixels, so
// they are refused. (Grey of 8 or 16 bits, with 0 as white or as black, is
// read directly, its associated alpha divided out.)
TEST(HostileImages, AssociatedAlphaTheTiffConversionDropsIsRefused)
{
    testsupport::TempDir dir;
    auto alpha = [](fx::TiffImage t, std::string data) {
        t.extraSamples = {EXTRASAMPLE_ASSOCALPHA};
        t.data = std::move(data);
        return t;
    };
    struct Case {
        char const* name;
        fx::TiffImage tiff;
    };
    std::vector<Case> const refused = {
        {"palette", alpha(Tiff(1, 1, PHOTOMETRIC_PALETTE, 2, COMPRESSION_NONE), Bytes({128, 128}))},
        {"cmyk", alpha(Tiff(1, 1, PHOTOMETRIC_SEPARATED, 5, COMPRESSION_NONE), Bytes({64, 64, 64, 0, 128}))},
    };
    for (Case const& c : refused) {
        SCOPED_TRACE(c.name);
        std::string const path = dir / "alpha.tif";
        std::string error;
        ASSERT_TRUE(fx::WriteTiff(path, c.tiff, &error)) << error;
        EXPECT_EQ(avxhost::ReadPicture(path, &error), nullptr);
        EXPECT_NE(error.find("associated alpha in a kind of TIFF image the editor reads without alpha only"),
                  std::string::npos)
            << error;
    }
    std::string const path = dir / "grey.tif";
    std::string error;
    ASSERT_TRUE(fx::WriteTiff(path, alpha(Tiff(1, 1, PHOTOMETRIC_MINISWHITE, 2, COMPRESSION_NONE), Bytes({200, 128})),
                              &error))
        << error;
    ExpectFilePixels(path, {{110, 110, 110, 128}});  // white less 200 is 55, over 128/255
}

// The peak of the resident memory since the last call of ResetPeak, in kB.
long PeakKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1L;
}

// Writing 5 to clear_refs sets the peak back to what is resident now.
bool ResetPeak()
{
    std::ofstream reset("/proc/self/clear_refs");
    return static_cast<bool>(reset << "5" << std::flush);
}

// Expects the file to be refused, the peak of the resident memory growing
// by less than `limitKb` meanwhile; false, having checked nothing, when
// this kernel does not let a process reset its peak.
bool ExpectRefusedWithin(std::string const& path, long limitKb, std::string* error)
{
    if (!ResetPeak())
        return false;
    long const before = PeakKb();
    EXPECT_EQ(avxhost::ReadPicture(path, error), nullptr);
    EXPECT_LT(PeakKb() - before, limitKb) << "kB";
    return true;
}

char const* const kNoPeakReset = "this kernel does not let a process reset its peak resident memory";

// TIFFs of a few hundred bytes that claim one strip of 1 GiB or more are
// refused before anything is allocated for the strip, the reading taking
// far less memory than the claim: 4096 x 4096 pixels of eight 64-bit floats
// in 19 bytes of Deflate, which expands less than 1032 to 1; a small
// picture of 56,321 samples a pixel under a codec of no such bound; and
// under that codec one tile of 128 MiB for a picture of 100 x 60.
TEST(HostileImages, ATinyTiffClaimingAHugeStripTakesLittleMemory)
{
    testsupport::TempDir dir;
    std::string const deflate = fx::Zlib(std::string(8, '\0'));
    std::vector<std::uint16_t> const map = GreyRamp();
    struct Case {
        char const* name;
        std::vector<fx::TiffEntry> entries;
        char const* says;
    };
    std::vector<Case> const cases = {
        {"deflate",
         {{256, 3, {4096}}, {257, 3, {4096}}, {258, 3, std::vector<std::uint32_t>(8, 64)}, {259, 3, {8}},
          {262, 3, {1}}, {273, 4, {8}}, {277, 3, {8}}, {278, 3, {4096}}, {279, 4, {std::uint32_t(deflate.size())}},
          {339, 3, std::vector<std::uint32_t>(8, 3)}},
         "has a broken TIFF image (strip 0 holds 19 bytes, too few for the 1073741824 it decodes to)"},
        {"zstd",
         {{256, 3, {1777}}, {257, 3, {32}}, {258, 3, {8}}, {259, 3, {COMPRESSION_ZSTD}}, {262, 3, {3}},
          {273, 4, {8}}, {277, 3, {56321}}, {278, 3, {32}}, {279, 4, {std::uint32_t(deflate.size())}},
          {320, 3, std::vector<std::uint32_t>(map.begin(), map.end())}},
         "has 56321 bytes of samples a pixel, more than the editor reads (it reads up to 64)"},
        {"zstd tiles",
         {{256, 3, {100}}, {257, 3, {60}}, {258, 3, std::vector<std::uint32_t>(4, 64)}, {259, 3, {COMPRESSION_ZSTD}},
          {262, 3, {2}}, {277, 3, {4}}, {322, 4, {2048}}, {323, 4, {2048}}, {324, 4, {8}},
          {325, 4, {std::uint32_t(deflate.size())}}, {338, 3, {2}}, {339, 3, std::vector<std::uint32_t>(4, 3)}},
         "has 2048 x 2048 tiles of 134217728 bytes, more than the editor takes for tiles of a 100 x 60 image"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const path = dir / "claims.tif";
        ASSERT_TRUE(fx::WriteBytes(path, fx::TiffBytes(c.entries, deflate)));
        std::string error;
        if (!ExpectRefusedWithin(path, 32 * 1024, &error))
            GTEST_SKIP() << kNoPeakReset;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

fx::ExrImage Exr(std::vector<std::string> channels, std::array<int, 4> window, std::vector<float> pixels)
{
    fx::ExrImage exr;
    exr.channels = std::move(channels);
    std::copy(window.begin(), window.end(), exr.data);
    std::copy(window.begin(), window.end(), exr.display);
    exr.pixels = std::move(pixels);
    return exr;
}

// A subsampled channel's sample stands for every pixel of its block: alpha
// at half width, colour at half width and height, a window that starts at
// odd coordinates' even neighbours; tiles read whole too.
TEST(HostileImages, OpenExrSubsampledChannelsAreSpreadOverTheirPixels)
{
    testsupport::TempDir dir;
    // 4 x 2 pixels, channels A, B, G, R; A sampled at even x only.
    fx::ExrImage halfAlpha = Exr({"A", "B", "G", "R"}, {0, 0, 3, 1}, {});
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            halfAlpha.pixels.insert(halfAlpha.pixels.end(), {0.2f * (x + 1), 0.1f * x, 0.5f * y, 1.0f});
    halfAlpha.sampling = {{2, 1}};
    // 4 x 4 pixels from (-2, 2): B at half width and height, R at half width.
    fx::ExrImage halfColour = Exr({"B", "G", "R"}, {-2, 2, 1, 5}, {});
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            halfColour.pixels.insert(halfColour.pixels.end(), {0.1f * (x + 4 * y), 0.2f, 0.05f * x});
    halfColour.sampling = {{2, 2}, {1, 1}, {2, 1}};
    fx::ExrImage tiles = Exr({"B", "G", "R"}, {0, 0, 4, 2}, {});
    for (int i = 0; i < 15; ++i)
        tiles.pixels.insert(tiles.pixels.end(), {i / 20.0f, 1.0f, 0.0f});
    tiles.tile = 2;

    auto byte = [](float v) { return std::uint8_t(std::nearbyint(std::min(v, 1.0f) * 255)); };
    std::vector<cv::Vec4b> alphaExpected, colourExpected, tilesExpected;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            alphaExpected.push_back({byte(0.1f * x), byte(0.5f * y), 255, byte(0.2f * (x / 2 * 2 + 1))});
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            colourExpected.push_back({byte(0.1f * (x / 2 * 2 + 4 * (y / 2 * 2))), byte(0.2f), byte(0.05f * (x / 2 * 2)), 255});
    for (int i = 0; i < 15; ++i)
        tilesExpected.push_back({byte(i / 20.0f), 255, 0, 255});
    struct Case {
        char const* name;
        fx::ExrImage exr;
        std::vector<cv::Vec4b> expected;
    };
    std::vector<Case> const cases = {
        {"alpha at half width", halfAlpha, alphaExpected},
        {"colour at half size", halfColour, colourExpected},
        {"tiles", tiles, tilesExpected},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const path = dir / "sampled.exr";
        ASSERT_TRUE(fx::WriteBytes(path, fx::Exr(c.exr)));
        ExpectFilePixels(path, c.expected);
    }
}

// A channel on every second or every third line, in files the OpenEXR
// library writes with each of its compressions, reads spread over its
// lines, whether or not they divide a chunk's (16 lines for ZIP and PXR24,
// 32 for PIZ, B44 and DWAA, 256 for DWAB).
TEST(HostileImages, OpenExrChannelsOnEveryFewLinesReadWithEveryCompression)
{
    testsupport::TempDir dir;
    for (int sampling : {2, 3})
        for (int compression = 0; compression <= 9; ++compression) {
            SCOPED_TRACE("green on every " + std::to_string(sampling) + " lines, compression " +
                         std::to_string(compression));
            fx::ExrImage exr = Exr({"B", "G", "R"}, {0, 0, 7, 47}, {});
            std::vector<cv::Vec4b> expected;
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 8; ++x) {
                    exr.pixels.insert(exr.pixels.end(), {8 * x / 255.0f, 5 * y / 255.0f, 200 / 255.0f});
                    expected.push_back({static_cast<std::uint8_t>(8 * x), static_cast<std::uint8_t>(5 * (y - y % sampling)),
                                        200, 255});
                }
            exr.sampling = {{1, 1}, {1, sampling}, {1, 1}};
            exr.compression = compression;
            std::string const path = dir / "lines.exr";
            std::string error;
            ASSERT_TRUE(fx::WriteExr(path, exr, &error)) << error;
            ExpectFilePixels(path, expected);
        }
}

// OpenEXR files whose chunks are short, no zlib data or cut off: a reader
// that does not check them leaves samples unwritten or prints a message of
// its library's.
std::vector<std::pair<char const*, std::string>> DamagedExrFiles()
{
    fx::ExrImage zip = Exr({"B", "G", "R"}, {0, 0, 7, 3}, {});
    zip.compression = 3;
    fx::ExrImage shortZip = zip;
    shortZip.rawChunks = {fx::Zlib(std::string(7, '\x80'))};
    fx::ExrImage notZip = zip;
    notZip.rawChunks = {std::string(40, '\x33')};
    std::string const whole = fx::Exr(Exr({"Y"}, {0, 0, 3, 1}, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}));
    fx::ExrImage shortLine = Exr({"Y"}, {0, 0, 3, 1}, {});
    shortLine.rawChunks = {std::string(12, '\x40'), std::string(16, '\x40')};
    return {
        {"an uncompressed first line that holds 12 of its 16 bytes", fx::Exr(shortLine)},
        {"a ZIP block that inflates to 7 of its 384 bytes", fx::Exr(shortZip)},
        {"a ZIP block of no zlib data", fx::Exr(notZip)},
        {"the last line cut off", whole.substr(0, whole.size() - 8)},
        {"the lines cut off", whole.substr(0, whole.size() - 40)},
    };
}

TEST(HostileImages, DamagedOpenExrChunksAreRefused)
{
    testsupport::TempDir dir;
    for (auto const& [name, bytes] : DamagedExrFiles()) {
        SCOPED_TRACE(name);
        std::string const path = dir / "damaged.exr";
        ASSERT_TRUE(fx::WriteBytes(path, bytes));
        std::string error;
        EXPECT_EQ(avxhost::ReadPicture(path, &error), nullptr);
        EXPECT_NE(error.find(path + "\" has a broken OpenEXR image ("), std::string::npos) << error;
    }
}

// The OpenEXR library reads a channel list to its end of names, where the
// editor's header reader skips the size the attribute states: a list whose
// stated size hides a whole other header, of a far larger data window, is
// refused before the library's reading of it takes any memory.
TEST(HostileImages, AnOpenExrHeaderReadTwoWaysIsRefused)
{
    testsupport::TempDir dir;
    std::string bytes = fx::Exr(Exr({"B", "G", "R"}, {0, 0, 3, 1}, std::vector<float>(24, 0.5f)));
    fx::ExrImage wide = Exr({"B", "G", "R"}, {0, 0, 999999, 1}, {});
    wide.headerOnly = true;
    wide.compression = 8;  // DWAA: read through the C++ library
    std::string const list("channels\0chlist\0", 16);
    std::string const other = fx::Exr(wide);
    std::size_t const at = bytes.find(list) + list.size();
    std::uint32_t stated = 0;
    std::memcpy(&stated, bytes.data() + at, 4);
    // The other header's attributes after the channel list, and its end.
    std::string const hidden = other.substr(other.find("compression"));
    bytes.insert(at + 4 + stated, hidden);
    bytes.replace(at, 4, fx::Little32(stated + static_cast<std::uint32_t>(hidden.size())));
    std::string const path = dir / "two-ways.exr";
    ASSERT_TRUE(fx::WriteBytes(path, bytes));
    std::string error;
    if (!ExpectRefusedWithin(path, 16 * 1024, &error))
        GTEST_SKIP() << kNoPeakReset;
    EXPECT_NE(error.find("has a broken OpenEXR image (the OpenEXR library reads a data window of 1000000 x 2 from its "
                         "header, which states 4 x 2)"),
              std::string::npos)
        << error;
}

// OpenEXR files of a few kilobytes whose headers state pictures of
// gigabytes, with every chunk past the file's end, holding too few bytes
// for what it unpacks to, or stating sizes that only overlapping chunks
// could hold, are refused before memory is taken for the picture.
TEST(HostileImages, OpenExrChunksTheFileCannotHoldAreRefusedBeforeThePictureTakesMemory)
{
    testsupport::TempDir dir;
    auto claim = [](std::vector<std::string> channels, int width, int height, int compression) {
        fx::ExrImage exr = Exr(std::move(channels), {0, 0, width - 1, height - 1}, {});
        exr.compression = compression;
        exr.tableOnly = true;
        return exr;
    };
    fx::ExrImage tiles = claim({"R"}, 8192, 8192, 3);
    tiles.tile = 256;
    // 512 chunks of 8 bytes each.
    fx::ExrImage small = claim({"R"}, 16384, 8192, 3);
    small.tableOnly = false;
    small.rawChunks.assign(512, std::string(8, '\0'));
    std::string const eight = fx::Exr(small);
    // The same, each chunk's leader stating 600 bytes, which run on over
    // the chunks after it (the last one's are there).
    fx::ExrImage header = small;
    header.headerOnly = true;
    std::size_t const table = fx::Exr(header).size();
    std::string overlapping = eight + std::string(600, '\0');
    for (std::size_t i = 0; i < 512; ++i) {
        std::uint32_t at = 0;
        std::memcpy(&at, eight.data() + table + 8 * i, 4);
        overlapping.replace(at + 4, 4, fx::Little32(600));
    }
    struct Case {
        char const* name;
        std::string bytes;
        std::string says;
    };
    std::vector<Case> const cases = {
        {"DWAB, R and A, 16384 x 16384", fx::Exr(claim({"A", "R"}, 16384, 16384, 9)),
         "(chunk 0 cannot be read from the file"},
        {"ZIP, R, 16384 x 8192", fx::Exr(claim({"R"}, 16384, 8192, 3)), "(chunk 0 cannot be read from the file"},
        {"ZIP tiles, R, 8192 x 8192", fx::Exr(tiles), "(chunk 0 cannot be read from the file"},
        {"ZIP chunks of 8 bytes, R, 16384 x 8192", eight,
         "(chunk 0 holds 8 bytes, too few for the 1048576 it unpacks to)"},
        {"ZIP chunks overlapping, R, 16384 x 8192", overlapping,
         "(its chunks take more than the file's " + std::to_string(overlapping.size()) + " bytes)"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_LT(c.bytes.size(), 16384u);
        std::string const path = dir / "claims.exr";
        ASSERT_TRUE(fx::WriteBytes(path, c.bytes));
        std::string error;
        if (!ExpectRefusedWithin(path, 32 * 1024, &error))
            GTEST_SKIP() << kNoPeakReset;
        EXPECT_NE(error.find(path + "\" has a broken OpenEXR image " + c.says), std::string::npos) << error;
    }
}

// Whatever the allocator leaves in fresh memory, a file reads to the same
// picture or the same refusal: nothing of the picture comes from memory the
// file's data never reached. (glibc fills memory with the byte's
// complement as it hands it out and with the byte as it takes it back;
// under AddressSanitizer the setting has no effect.)
TEST(HostileImages, ReadingIsTheSameWhateverFreshMemoryHolds)
{
    testsupport::TempDir dir;
    std::vector<std::pair<char const*, std::string>> files = DamagedExrFiles();
    fx::ExrImage halfAlpha = Exr({"A", "B", "G", "R"}, {0, 0, 7, 1}, std::vector<float>(64, 0.25f));
    halfAlpha.sampling = {{2, 1}};
    files.push_back({"alpha at half width", fx::Exr(halfAlpha)});
    fx::ExrImage ySampled = Exr({"G", "R"}, {0, 0, 3, 3}, std::vector<float>(32, 0.75f));
    ySampled.sampling = {{1, 2}, {1, 1}};
    files.push_back({"green on every other line", fx::Exr(ySampled)});
    struct Read {
        std::vector<unsigned char> pixels;
        std::string error;
    };
    auto read = [](std::string const& path, int perturb) {
        mallopt(M_PERTURB, perturb);
        Read result;
        auto picture = avxhost::ReadPicture(path, &result.error);
        mallopt(M_PERTURB, 0);
        if (picture)
            result.pixels = picture->pixels;
        return result;
    };
    for (auto const& [name, bytes] : files) {
        SCOPED_TRACE(name);
        std::string const path = dir / "file.exr";
        ASSERT_TRUE(fx::WriteBytes(path, bytes));
        Read const first = read(path, 0x55);
        Read const second = read(path, 0xAA);
        EXPECT_EQ(first.error, second.error);
        EXPECT_TRUE(first.pixels == second.pixels);
    }
}

// An OpenEXR file with no colour channel (depth only, alpha only) or with
// luminance and chroma is refused, naming the channels it has.
TEST(HostileImages, OpenExrWithoutColourChannelsIsRefusedNamingItsChannels)
{
    testsupport::TempDir dir;
    struct Case {
        std::vector<std::string> channels;
        char const* says;
    };
    Case const cases[] = {
        {{"Z"}, "has no colour channels (it has Z; the editor reads R, G, B or Y, and A)"},
        {{"A"}, "has no colour channels (it has A; the editor reads R, G, B or Y, and A)"},
        {{"A", "Z"}, "has no colour channels (it has A, Z;"},
        {{"BY", "RY", "Y"}, "has luminance and chroma channels (BY, RY, Y), which the editor does not read"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.says);
        std::string const path = dir / "channels.exr";
        ASSERT_TRUE(fx::WriteBytes(path, fx::Exr(Exr(c.channels, {0, 0, 1, 0}, std::vector<float>(8, 0.5f)))));
        std::string error;
        EXPECT_EQ(avxhost::ReadPicture(path, &error), nullptr);
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

// A valid file's pixels as OpenCV decodes them, made bytes as the editor
// makes them: 16-bit samples rounded (v / 257), floats clamped to 0..1 and
// rounded to nearest even.
std::vector<cv::Vec4b> AsOpenCVDecodesIt(std::string const& path)
{
    setenv("OPENCV_IO_ENABLE_OPENEXR", "1", 0);
    cv::Mat const image = cv::imread(path, cv::IMREAD_UNCHANGED);
    auto byte = [&](int y, int x, int c) -> std::uint8_t {
        switch (image.depth()) {
        case CV_8U:
            return image.ptr<std::uint8_t>(y)[x * image.channels() + c];
        case CV_16U:
            return std::uint8_t((image.ptr<std::uint16_t>(y)[x * image.channels() + c] + 128u) / 257u);
        default: {
            float const v = image.ptr<float>(y)[x * image.channels() + c];
            return !(v > 0.0f) ? 0 : v >= 1.0f ? 255 : std::uint8_t(std::nearbyint(v * 255.0f));
        }
        }
    };
    std::vector<cv::Vec4b> pixels;
    for (int y = 0; y < image.rows; ++y)
        for (int x = 0; x < image.cols; ++x) {
            bool const grey = image.channels() < 3;
            pixels.push_back({byte(y, x, 0), byte(y, x, grey ? 0 : 1), byte(y, x, grey ? 0 : 2),
                              image.channels() == 4 ? byte(y, x, 3) : image.channels() == 2 ? byte(y, x, 1)
                                                                                            : std::uint8_t(255)});
        }
    return pixels;
}

// Valid files of every compression and sample type OpenEXR writes, and
// PNGs of every layout, read to the very pixels OpenCV decodes.
TEST(HostileImages, ValidFilesReadToThePixelsOpenCVDecodes)
{
    testsupport::TempDir dir;
    setenv("OPENCV_IO_ENABLE_OPENEXR", "1", 0);
    cv::Mat floats(23, 37, CV_32FC4);
    for (int y = 0; y < floats.rows; ++y)
        for (int x = 0; x < floats.cols; ++x)
            floats.at<cv::Vec4f>(y, x) = {x / 36.0f, y / 22.0f, 1.2f - (x + y) / 50.0f, (x * y % 17) / 16.0f};
    std::vector<std::string> paths;
    for (int type : {cv::IMWRITE_EXR_TYPE_HALF, cv::IMWRITE_EXR_TYPE_FLOAT})
        for (int compression = cv::IMWRITE_EXR_COMPRESSION_NO; compression <= cv::IMWRITE_EXR_COMPRESSION_DWAB;
             ++compression) {
            paths.push_back(dir / ("c" + std::to_string(compression) + "t" + std::to_string(type) + ".exr"));
            ASSERT_TRUE(cv::imwrite(paths.back(), floats, {cv::IMWRITE_EXR_TYPE, type, cv::IMWRITE_EXR_COMPRESSION,
                                                            compression}));
        }
    cv::Mat grey;
    cv::extractChannel(floats, grey, 1);
    paths.push_back(dir / "grey.exr");
    ASSERT_TRUE(cv::imwrite(paths.back(), grey));
    struct Png {
        char const* name;
        std::string bytes;
    };
    std::string const palette = fx::PngChunk("PLTE", std::string("\xFF\x00\x00\x00\x80\x00\x10\x20\x30", 9));
    std::vector<Png> const pngs = {
        {"grey1.png", fx::Png(9, 2, 1, 0, {std::string("\xA5\x80", 2), std::string("\x3C\x00", 2)})},
        {"grey4.png", fx::Png(3, 1, 4, 0, {std::string("\x1F\x80", 2)})},
        {"grey-trns.png", fx::Png(2, 1, 8, 0, {std::string("\x10\x20", 2)}, fx::PngChunk("tRNS", std::string("\x00\x10", 2)))},
        {"grey16-alpha.png", fx::Png(1, 1, 16, 4, {std::string("\x12\x34\x80\x01", 4)})},
        {"palette2.png", fx::Png(5, 1, 2, 3, {std::string("\x1B\x40", 2)}, palette)},
        {"palette-trns.png", fx::Png(3, 1, 8, 3, {std::string("\x00\x01\x02", 3)}, palette + fx::PngChunk("tRNS", "\x40"))},
        {"rgb-trns.png", fx::Png(2, 1, 8, 2, {std::string("\x01\x02\x03\x04\x05\x06", 6)},
                                 fx::PngChunk("tRNS", std::string("\x00\x01\x00\x02\x00\x03", 6)))},
        {"rgb16.png", fx::Png(1, 1, 16, 2, {std::string("\xFF\x00\x80\x7F\x00\x81", 6)})},
        {"rgba.png", fx::Png(1, 1, 8, 6, {std::string("\x09\x08\x07\x06", 4)})},
    };
    for (Png const& png : pngs) {
        paths.push_back(dir / png.name);
        ASSERT_TRUE(fx::WriteBytes(paths.back(), png.bytes));
    }
    for (std::string const& path : paths) {
        SCOPED_TRACE(path);
        ExpectFilePixels(path, AsOpenCVDecodesIt(path));
    }
}

// libpng alone stops at 1,000,000 pixels a side; the editor reads PNGs up to
// its own bound of 2^20, and writes what it reads, libpng saying nothing.
TEST(HostileImages, APngWiderThanAMillionPixelsReadsAndWritesBack)
{
    testsupport::TempDir dir;
    int const width = 1000001;
    std::string row(width, '\x40');
    row[width - 1] = '\xC0';
    std::string const path = dir / "wide.png";
    ASSERT_TRUE(fx::WriteBytes(path, fx::Png(width, 1, 8, 0, {row})));
    std::string error;
    auto picture = avxhost::ReadPicture(path, &error);
    ASSERT_NE(picture, nullptr) << error;
    ASSERT_EQ(picture->width, width);
    EXPECT_EQ(int(picture->Pixel(0, 0)[0]), 0x40);
    EXPECT_EQ(int(picture->Pixel(width - 1, 0)[1]), 0xC0);
    EXPECT_EQ(int(picture->Pixel(width - 1, 0)[3]), 255);

    picture->Pixel(1, 0)[3] = 0x21;
    StderrCapture capture(dir / "stderr");
    bool const written = avxhost::WritePicture(dir / "back.png", *picture, &error);
    EXPECT_EQ(capture.Take(), "");
    ASSERT_TRUE(written) << error;
    auto back = avxhost::ReadPicture(dir / "back.png", &error);
    ASSERT_NE(back, nullptr) << error;
    EXPECT_TRUE(back->SamePixels(*picture));
}

// A PNG the editor cannot write is refused with the true reason, libpng's
// or the system's, and libpng prints nothing.
TEST(HostileImages, APngThatCannotBeWrittenIsRefusedWithTheReason)
{
    testsupport::TempDir dir;
    ASSERT_EQ(symlink("/dev/full", (dir / "full.png").c_str()), 0);
    struct Case {
        std::string path;
        int width;
        char const* says;
    };
    Case const cases[] = {
        {dir / "wider.png", (1 << 20) + 1, "Image width exceeds user limit in IHDR"},
        {dir / "absent/a.png", 2, "No such file or directory"},
        {dir / "full.png", 300, "No space left on device"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.path);
        auto picture = Picture::Make(c.width, 1);
        std::string error;
        StderrCapture capture(dir / "stderr");
        EXPECT_FALSE(avxhost::WritePicture(c.path, *picture, &error));
        EXPECT_EQ(capture.Take(), "");
        EXPECT_EQ(error.rfind("cannot write \"" + c.path + "\": ", 0), 0u) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

// The editor's message is the only one: libpng, libtiff and the OpenEXR
// library print nothing of their own, whether a file is refused or read
// despite a fault its library only warns of.
TEST(HostileImages, ReadingPrintsNothingOfTheLibraries)
{
    testsupport::TempDir dir;
    std::string const png = fx::Png(2, 1, 8, 0, {std::string("\x10\x20", 2)});
    std::string badCrc = png.substr(0, 33) + fx::PngChunk("tEXt", std::string("a\0b", 3)) + png.substr(33);
    badCrc[33 + 4 + 4 + 3] ^= 0x01;  // the text chunk's CRC
    std::vector<std::pair<std::string, std::string>> files = {
        {"cut.png", png.substr(0, png.size() - 20)},
        {"text-crc.png", badCrc},
    };
    for (auto const& [name, bytes] : DamagedExrFiles())
        files.push_back({std::string(name) + ".exr", bytes});
    fx::TiffImage tiff = Tiff(16, 32, PHOTOMETRIC_RGB, 3, COMPRESSION_JPEG);
    std::string error;
    ASSERT_TRUE(fx::WriteTiff(dir / "whole.tif", tiff, &error)) << error;
    std::vector<std::string> strips = fx::ReadRawStrips(dir / "whole.tif");
    ASSERT_EQ(strips.size(), 2u);
    strips[0].resize(strips[0].size() / 2);
    WithStrips(dir / "cut.tif", tiff, strips);
    StderrCapture capture(dir / "stderr");
    for (auto const& [name, bytes] : files) {
        ASSERT_TRUE(fx::WriteBytes(dir / name, bytes));
        avxhost::ReadPicture(dir / name, &error);
    }
    avxhost::ReadPicture(dir / "cut.tif", &error);
    EXPECT_EQ(capture.Take(), "");
    EXPECT_NE(avxhost::ReadPicture(dir / "text-crc.png", &error), nullptr) << error;
}

}  // namespace
