// The editor's image files: what it writes reads back, other layouts and
// depths become 8-bit BGRA, floats are clamped, and broken or missing files
// are refused with a reason.
#include "Platform/host/ImageFiles.h"

#include "Platform/host/tests/support/ExpectPixels.h"
#include "Platform/host/tests/support/ImageFixtures.h"
#include "tests/support/TempDir.h"

#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

namespace {

using avxhost::Picture;
namespace fx = imagefixtures;
using imagefixtures::ExpectFilePixels;
using imagefixtures::ExpectPixels;

// Samples as a file stores them, in native byte order.
template <typename T>
std::string Stored(std::vector<T> const& values)
{
    return std::string(reinterpret_cast<char const*>(values.data()), values.size() * sizeof(T));
}

// The TIFF, written to `path`, reads to exactly `expected`.
void ExpectTiffPixels(std::string const& path, fx::TiffImage const& tiff, std::vector<cv::Vec4b> const& expected)
{
    // An ASSERT in this helper returns from the helper alone, so when a file can't be written the
    // calling test still goes on to its next case.
    std::string error;
    ASSERT_TRUE(fx::WriteTiff(path, tiff, &error)) << error;
    ExpectFilePixels(path, expected);
}

// Every byte a function of position and channel; the padding holds a
// sentinel that must never reach a file.
std::shared_ptr<Picture> Pattern(int w, int h, int padding)
{
    auto p = Picture::Make(w, h, padding);
    // The fill covers the whole buffer, and the loop below overwrites only the pixels, so 0xA5
    // stays behind in the padding alone.
    std::fill(p->pixels.begin(), p->pixels.end(), 0xA5);
    // The cast keeps the low byte, so values wrap rather than saturate: x = 6, y = 4, c = 3 gives
    // 222 + 44 + 180 + 3 = 449, stored as 193. Alpha varies like the colours, so a format that
    // dropped or forced it would be noticed.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                p->Pixel(x, y)[c] = static_cast<unsigned char>(x * 37 + y * 11 + c * 60 + 3);
    return p;
}

// A round trip through each format the editor writes, with one extension in capitals to show that
// its case does not matter. The comparison is exact, so it also holds the EXR path to giving back
// the same bytes.
TEST(ImageFiles, WhatIsWrittenReadsBack)
{
    testsupport::TempDir dir;
    for (char const* name : {"a.png", "a.tif", "a.TIFF", "a.exr"}) {
        SCOPED_TRACE(name);
        // The 12 bytes of padding make the source's rows longer than its pixels need. What is read
        // back must be packed, at 7 * 4 = 28 bytes a row, so the two pictures differ in row length
        // and SamePixels has to compare them by pixel.
        auto picture = Pattern(7, 5, 12);
        std::string error;
        ASSERT_TRUE(avxhost::WritePicture(dir / name, *picture, &error)) << error;
        auto back = avxhost::ReadPicture(dir / name, &error);
        ASSERT_NE(back, nullptr) << error;
        EXPECT_EQ(back->rowBytes, 7 * 4);
        EXPECT_TRUE(back->SamePixels(*picture));
    }
}

// OpenCV writes these files, not the editor's own writer, so the reader is tested on layouts that
// WritePicture's 8-bit BGRA pictures would not exercise.
TEST(ImageFiles, OtherLayoutsAndDepthsBecomeOpaqueOrClampedBytes)
{
    testsupport::TempDir dir;
    struct Case {
        char const* name;
        cv::Mat image;
        cv::Vec4b expected;  // B, G, R, A of every pixel
    };
    // A byte v widens to 16 bits as 257 * v, since 257 * 255 = 65535, so 257 * 9 must come back as
    // 9. Floats scale by 255: 0.2 gives 51, 0.5 gives 127.5 and so 128, while 1.5 and -0.25 stop
    // at 255 and 0. An image without alpha reads as opaque.
    Case const cases[] = {
        {"grey.png", cv::Mat(2, 3, CV_8UC1, cv::Scalar(77)), {77, 77, 77, 255}},
        {"bgr.png", cv::Mat(2, 3, CV_8UC3, cv::Scalar(10, 20, 30)), {10, 20, 30, 255}},
        {"deep.png", cv::Mat(2, 3, CV_16UC4, cv::Scalar(0, 257 * 9, 65535, 257 * 128)), {0, 9, 255, 128}},
        {"deep.tif", cv::Mat(2, 3, CV_16UC3, cv::Scalar(257 * 200, 0, 257)), {200, 0, 1, 255}},
        // Out of range floats are clamped; 0.5 rounds to 128.
        {"float.exr", cv::Mat(2, 3, CV_32FC4, cv::Scalar(1.5, -0.25, 0.5, 1.0)), {255, 0, 128, 255}},
        {"float3.exr", cv::Mat(2, 3, CV_32FC3, cv::Scalar(0.0, 1.0, 0.2)), {0, 255, 51, 255}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // OpenCV keeps its OpenEXR codec switched off unless this variable is set, so it has to be
        // set before imwrite meets an .exr name. The last argument, 0, leaves a value already in
        // the environment alone.
        setenv("OPENCV_IO_ENABLE_OPENEXR", "1", 0);
        ASSERT_TRUE(cv::imwrite(dir / c.name, c.image));
        std::string error;
        auto picture = avxhost::ReadPicture(dir / c.name, &error);
        ASSERT_NE(picture, nullptr) << error;
        // The size is asserted before the loop because the loop indexes a fixed 3 x 2 picture.
        // Unequal sides also reveal a swap of width and height.
        ASSERT_EQ(picture->width, 3);
        ASSERT_EQ(picture->height, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                for (int ch = 0; ch < 4; ++ch)
                    ASSERT_EQ(picture->Pixel(x, y)[ch], c.expected[ch]) << x << "," << y << " channel " << ch;
    }
}

// Floats at or above 1 are full, however large: a product through a 32-bit
// int would wrap to 0 for 8.4e6 and more. NaN is nothing.
TEST(ImageFiles, FloatsAtOrAboveOneReadAsFullBytes)
{
    testsupport::TempDir dir;
    float const inf = std::numeric_limits<float>::infinity();
    float const nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        char const* name;
        cv::Scalar bgra;
        cv::Vec4b expected;
    };
    // 8.4e6 * 255 = 2,142,000,000 lies just below the largest 32-bit int, 2,147,483,647, and 8.5e6
    // * 255 = 2,167,500,000 just above it, so the pair straddles the point of overflow; 3e9 is too
    // large for an int even before scaling. 0.999 gives 254.7, which rounds to 255. The TIFF row
    // holds that reading path to the same rule as the EXR ones.
    Case const cases[] = {
        {"large.exr", {8.4e6, 8.5e6, 1e30, 1e30}, {255, 255, 255, 255}},
        {"inf.exr", {inf, 1.0, 0.999, inf}, {255, 255, 255, 255}},
        {"low.exr", {nan, -inf, -1e30, 0.5}, {0, 0, 0, 128}},
        {"large.tif", {8.4e6, 1e30, inf, 3e9}, {255, 255, 255, 255}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        setenv("OPENCV_IO_ENABLE_OPENEXR", "1", 0);
        ASSERT_TRUE(cv::imwrite(dir / c.name, cv::Mat(1, 2, CV_32FC4, c.bgra)));
        std::string error;
        auto picture = avxhost::ReadPicture(dir / c.name, &error);
        ASSERT_NE(picture, nullptr) << error;
        // EXPECT rather than ASSERT lets one run report each wrong channel, and the casts to int
        // make the message compare numbers instead of characters.
        for (int x = 0; x < 2; ++x)
            for (int ch = 0; ch < 4; ++ch)
                EXPECT_EQ(int(picture->Pixel(x, 0)[ch]), int(c.expected[ch])) << x << " channel " << ch;
    }
}

// TIFF colour and alpha as stored: straight alpha is not premultiplied on
// the way in, associated alpha is divided out (rounded, halves up), grey
// keeps its alpha, and the kinds libtiff converts to RGBA (palette, grey of
// fewer than 8 bits) read as it converts them.
TEST(ImageFiles, TiffColourAndAlphaReadAsStored)
{
    testsupport::TempDir dir;
    // These are the values of TIFF's ExtraSamples tag, which says what the samples after the
    // colours mean.
    std::uint16_t const straight = 2, associated = 1, unspecified = 0;
    // A TIFF colour map is three runs of 256 entries of 16 bits, all the reds, then the greens,
    // then the blues. Here entry i is red 255 - i, green i, blue 7, so index 0 reads as BGR {7, 0,
    // 255} and index 255 as {7, 255, 0}; a mix-up of the runs changes both.
    std::vector<std::uint16_t> ramp(3 * 256);
    for (int i = 0; i < 256; ++i) {
        ramp[i] = static_cast<std::uint16_t>(257 * (255 - i));  // red
        ramp[256 + i] = static_cast<std::uint16_t>(257 * i);    // green
        ramp[512 + i] = static_cast<std::uint16_t>(257 * 7);    // blue
    }
    // Builds grey images as well as RGB: three samples or more are declared RGB (2), fewer are
    // grey with 0 as black (1). With two samples the second is therefore an extra one, whether or
    // not `extras` declares it. Cases needing another layout change the result afterwards.
    auto rgb = [](int w, int h, int spp, int bits, std::vector<std::uint16_t> extras, std::string data) {
        fx::TiffImage t;
        t.width = static_cast<std::uint32_t>(w);
        t.height = static_cast<std::uint32_t>(h);
        t.samplesPerPixel = spp;
        t.bitsPerSample = bits;
        t.photometric = spp >= 3 ? 2 : 1;
        t.extraSamples = std::move(extras);
        t.data = std::move(data);
        return t;
    };
    struct Case {
        char const* name;
        fx::TiffImage tiff;
        std::vector<cv::Vec4b> expected;
    };
    // Data is stored R, G, B, A and expected as B, G, R, A. For associated alpha each colour is c
    // * 255 / a: 64 at alpha 128 gives 127.5, so 128; 10 at 100 gives 25.5, so 26; 200 at 100
    // gives 510, held to 255; alpha 0 gives all zeros instead of a division by zero. In
    // "alphasecond" the declared alpha, 50, wins over the undescribed 99 before it. The bilevel
    // byte 0xA0 starts with the bits 1, 0, 1: white, black, white.
    std::vector<Case> cases = {
        {"straight8", rgb(2, 1, 4, 8, {straight}, Stored<std::uint8_t>({255, 128, 0, 128, 10, 20, 30, 0})),
         {{0, 128, 255, 128}, {30, 20, 10, 0}}},
        {"straight16", rgb(1, 1, 4, 16, {straight}, Stored<std::uint16_t>({65535, 257 * 128, 0, 257 * 128})),
         {{0, 128, 255, 128}}},
        {"greyalpha8", rgb(2, 1, 2, 8, {straight}, Stored<std::uint8_t>({200, 64, 7, 255})),
         {{200, 200, 200, 64}, {7, 7, 7, 255}}},
        {"greyalpha16", rgb(1, 1, 2, 16, {straight}, Stored<std::uint16_t>({257 * 9, 257 * 3})), {{9, 9, 9, 3}}},
        // An extra sample of no stated meaning is straight alpha: the editor's
        // own RGBA files are written so.
        {"unspecified", rgb(1, 1, 4, 8, {unspecified}, Stored<std::uint8_t>({255, 128, 0, 128})), {{0, 128, 255, 128}}},
        {"undeclared", rgb(1, 1, 2, 8, {}, Stored<std::uint8_t>({90, 40})), {{90, 90, 90, 40}}},
        {"alphasecond", rgb(1, 1, 5, 8, {unspecified, straight}, Stored<std::uint8_t>({1, 2, 3, 99, 50})),
         {{3, 2, 1, 50}}},
        {"associated8", rgb(3, 1, 4, 8, {associated}, Stored<std::uint8_t>({128, 64, 0, 128, 9, 9, 9, 0, 200, 10, 0, 100})),
         {{0, 128, 255, 128}, {0, 0, 0, 0}, {0, 26, 255, 100}}},
        {"associated16", rgb(1, 1, 4, 16, {associated}, Stored<std::uint16_t>({32768, 16384, 0, 32768})),
         {{0, 128, 255, 128}}},
        {"float32", [&] {
             auto t = rgb(2, 1, 4, 32, {straight}, Stored<float>({1.0f, 0.5f, 0.0f, 0.5f, 1e30f, -1.0f, 0.2f, 1.0f}));
             // Sample format 3 is TIFF's floating point. It must be set by hand because the bit
             // depth alone does not tell floats from integers.
             t.sampleFormat = 3;
             return t;
         }(),
         {{0, 128, 255, 128}, {51, 0, 255, 255}}},
        {"float64grey", [&] {
             auto t = rgb(2, 1, 1, 64, {}, Stored<double>({0.2, 2.0}));
             t.sampleFormat = 3;
             return t;
         }(),
         {{51, 51, 51, 255}, {255, 255, 255, 255}}},
        {"planes", [&] {
             // One plane after another: reds 255, 1, greens 128, 2, blues 0, 3, alphas 128, 4.
             // Read as interleaved samples, the first pixel would wrongly be red 255, green 1,
             // blue 128, alpha 2.
             auto t = rgb(2, 1, 4, 8, {straight}, Stored<std::uint8_t>({255, 1, 128, 2, 0, 3, 128, 4}));
             t.planar = 2;
             return t;
         }(),
         {{0, 128, 255, 128}, {3, 2, 1, 4}}},
        {"palette", [&] {
             auto t = rgb(2, 1, 1, 8, {}, Stored<std::uint8_t>({0, 255}));
             // Photometric 3 makes each sample an index into the colour map, so the stored 0 and
             // 255 pick its first and last entries.
             t.photometric = 3;
             t.colourMap = ramp;
             return t;
         }(),
         {{7, 0, 255, 255}, {7, 255, 0, 255}}},
        {"miniswhite", [&] {
             auto t = rgb(2, 1, 1, 8, {}, Stored<std::uint8_t>({0, 200}));
             // Photometric 0 stores white as 0, so a stored 200 reads as 255 - 200 = 55.
             t.photometric = 0;
             return t;
         }(),
         {{255, 255, 255, 255}, {55, 55, 55, 255}}},
        {"bilevel", rgb(3, 1, 1, 1, {}, Stored<std::uint8_t>({0xA0})),
         {{255, 255, 255, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}}},
    };
    // Strips of one row, and tiles overhanging the image, in 16 bits.
    std::vector<std::uint16_t> big;
    std::vector<cv::Vec4b> bigExpected;
    // Red is x, green is y and blue is x + y, at most 19 + 17 = 36, so a row or tile put in the
    // wrong place shows up as wrong colours. Samples go in as R, G, B and the expectation as B, G,
    // R.
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 20; ++x) {
            big.insert(big.end(), {std::uint16_t(257 * x), std::uint16_t(257 * y), std::uint16_t(257 * (x + y))});
            bigExpected.push_back({std::uint8_t(x + y), std::uint8_t(y), std::uint8_t(x), 255});
        }
    cases.push_back({"strips", rgb(20, 18, 3, 16, {}, Stored(big)), bigExpected});
    // The case just added is changed in place, so this line has to follow its own push_back. One
    // row to a strip splits the 18 rows into 18 strips.
    cases.back().tiff.rowsPerStrip = 1;
    cases.push_back({"tiles", rgb(20, 18, 3, 16, {}, Stored(big)), bigExpected});
    // Tiles of 16 on a picture of 20 x 18 make a grid of 2 x 2 covering 32 x 32, so the right
    // tiles overhang by 12 columns and the lower ones by 14 rows. The overhang must be cropped,
    // not carried into the next row.
    cases.back().tiff.tileSize = 16;

    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectTiffPixels(dir / (std::string(c.name) + ".tif"), c.tiff, c.expected);
    }
}

// A TIFF's orientation places its stored rows and columns as OpenCV does:
// mirrored, turned, or with rows and columns swapped, whatever the kind of
// samples.
TEST(ImageFiles, TiffOrientationPlacesTheStoredPixels)
{
    testsupport::TempDir dir;
    // Stored: 1 2 3 / 4 5 6; the picture, row by row, for each orientation.
    std::vector<std::vector<int>> const expected = {
        {1, 2, 3, 4, 5, 6}, {3, 2, 1, 6, 5, 4}, {6, 5, 4, 3, 2, 1}, {4, 5, 6, 1, 2, 3},
        {1, 4, 2, 5, 3, 6}, {4, 1, 5, 2, 6, 3}, {6, 3, 5, 2, 4, 1}, {3, 6, 2, 5, 1, 4},
    };
    for (int bits : {8, 16}) {
        for (bool palette : {false, true}) {
            // The map built below has 256 entries a colour, enough for 8-bit indices only, so
            // there is no 16-bit palette round.
            if (palette && bits == 16)
                continue;
            for (int orientation = 1; orientation <= 8; ++orientation) {
                SCOPED_TRACE(std::to_string(bits) + (palette ? " palette" : "") + " orientation " +
                             std::to_string(orientation));
                fx::TiffImage t;
                t.width = 3;
                t.height = 2;
                t.bitsPerSample = bits;
                t.orientation = orientation;
                if (palette) {
                    t.photometric = 3;
                    t.colourMap.assign(3 * 256, 0);
                    // An identity map: index v gives the grey v in all three colours, so the
                    // palette rounds share the expectations of the plain grey ones while the
                    // reader has to look colours up.
                    for (int i = 0; i < 256; ++i)
                        t.colourMap[i] = t.colourMap[256 + i] = t.colourMap[512 + i] = static_cast<std::uint16_t>(257 * i);
                }
                // The 16-bit samples are 257 times the 8-bit ones, 771 = 257 * 3 for example, so
                // both depths read as the same bytes 1 to 6.
                t.data = bits == 8 ? Stored<std::uint8_t>({1, 2, 3, 4, 5, 6})
                                   : Stored<std::uint16_t>({257, 514, 771, 1028, 1285, 1542});
                std::string const path = dir / "turned.tif";
                std::string error;
                ASSERT_TRUE(fx::WriteTiff(path, t, &error)) << error;
                auto picture = avxhost::ReadPicture(path, &error);
                ASSERT_NE(picture, nullptr) << error;
                // Orientations 5 to 8 exchange rows and columns, turning the stored 3 x 2 into 2 x
                // 3. Both shapes hold six pixels, so the sides are checked by themselves before
                // the flat list of pixels.
                bool const swapped = orientation >= 5;
                ASSERT_EQ(picture->width, swapped ? 2 : 3);
                ASSERT_EQ(picture->height, swapped ? 3 : 2);
                std::vector<cv::Vec4b> pixels;
                // Orientations count from 1 and the table from 0. Orientation 6, for example,
                // takes the sixth row, 4 1 / 5 2 / 6 3, which is the stored picture turned a
                // quarter clockwise.
                for (int v : expected[orientation - 1])
                    pixels.push_back({std::uint8_t(v), std::uint8_t(v), std::uint8_t(v), 255});
                ExpectPixels(*picture, pixels);
            }
        }
    }
}

// A sample type the reader does not convert is refused by name, never
// thrown out of the reader or read as garbage.
TEST(ImageFiles, TiffSampleTypesTheEditorDoesNotConvertAreRefusedByName)
{
    testsupport::TempDir dir;
    struct Case {
        int format, bits, spp;
        char const* says;
    };
    // Format is TIFF's sample format: 1 unsigned, 2 signed, 3 floating point, 4 untyped. The same
    // width can be readable in one format and refused in another: 32-bit floats are read elsewhere
    // in these tests, 32-bit unsigned integers are refused here.
    Case const cases[] = {
        {2, 8, 3, "signed 8-bit samples"},   {2, 16, 1, "signed 16-bit samples"}, {2, 16, 4, "signed 16-bit samples"},
        {1, 32, 1, "unsigned 32-bit samples"}, {3, 16, 3, "float 16-bit samples"}, {4, 8, 1, "untyped 8-bit samples"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.says);
        fx::TiffImage t;
        t.width = 2;
        t.height = 2;
        t.samplesPerPixel = c.spp;
        t.photometric = c.spp >= 3 ? 2 : 1;
        t.bitsPerSample = c.bits;
        t.sampleFormat = c.format;
        // Four pixels of spp samples; multiplying before dividing by 8 keeps the byte count exact,
        // 4 * 4 * 16 / 8 = 32 for the four-sample case. The file is complete, so its sample type
        // is what is left to refuse.
        t.data = std::string(4u * c.spp * c.bits / 8, '\x85');
        std::string const path = dir / "typed.tif";
        std::string error;
        ASSERT_TRUE(fx::WriteTiff(path, t, &error)) << error;
        EXPECT_EQ(avxhost::ReadPicture(path, &error), nullptr);
        // The message must name both the sample type and the file. `error` is new in each round,
        // so text from an earlier refusal can't satisfy either check.
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
}

// Interleaved samples laid out in planes: every pixel's first sample, then
// every pixel's second, and so on.
std::vector<std::uint16_t> InPlanes(std::vector<std::uint16_t> const& interleaved, int samples)
{
    // For each sample s the inner loop starts at s and steps by a whole pixel. With two samples,
    // g0 a0 g1 a1 becomes g0 g1 a0 a1; the length does not change.
    std::vector<std::uint16_t> planes;
    for (int s = 0; s < samples; ++s)
        for (std::size_t i = static_cast<std::size_t>(s); i < interleaved.size(); i += static_cast<std::size_t>(samples))
            planes.push_back(interleaved[i]);
    return planes;
}

// Samples of 8 or 16 bits as a file stores them.
std::string StoredAs(int bits, std::vector<std::uint16_t> const& values)
{
    // For 8 bits each value is narrowed to its low byte, so callers must pass values of at most
    // 255. Any other depth is stored as 16 bits.
    return bits == 8 ? Stored(std::vector<std::uint8_t>(values.begin(), values.end())) : Stored(values);
}

// Grey stored with 0 as white, alone or with an extra sample, interleaved
// or in planes, in 8 or 16 bits, reads as white less the stored value,
// rounded to the nearest byte (the 16-bit value 257 g + d, |d| < 128.5, is
// the byte g); alpha as stored, associated alpha divided out of the grey.
TEST(ImageFiles, TiffMinIsWhiteGreyReadsInvertedInEveryLayout)
{
    testsupport::TempDir dir;
    std::uint16_t const associated = 1, straight = 2, unspecified = 0;
    struct Pixel {
        // g is the grey byte expected, d how far the 16-bit sample lies from 257 * g, and alpha a
        // byte. The 8-bit rounds leave d out.
        int g, d, alpha;
    };
    // The offsets come close to the rounding limit on both sides. {10, -100} is 2570 - 100 = 2470,
    // and 2470 / 257 = 9.6 rounds to 10, while keeping just the high byte would give 9. At the
    // ends of the range, 0 has a positive offset and 255 a negative one, so the sample stays
    // within 16 bits.
    std::vector<Pixel> const pixels = {{0, 100, 255}, {255, -100, 0}, {10, -100, 128},
                                       {200, 120, 64}, {64, 0, 128},  {1, -128, 1}};
    // Grey premultiplied by alpha (as white less the stored value), 8 and
    // 16 bits, and the straight grey and alpha they stand for.
    struct Premultiplied {
        std::uint16_t c8, a8, c16, a16;
        int g, alpha;
    };
    // Grey 64 at alpha 128 stands for 64 * 255 / 128 = 127.5, so 128, and 55 at 128 for 109.6, so
    // 110. The 16-bit columns describe the same pixels: 14135 = 257 * 55 and 32896 = 257 * 128.
    // Alpha 0 must read as all zeros.
    std::vector<Premultiplied> const premultiplied = {
        {255, 255, 65535, 65535, 255, 255}, {0, 0, 0, 0, 0, 0},          {64, 128, 16384, 32768, 128, 128},
        {100, 255, 25700, 65535, 100, 255}, {55, 128, 14135, 32896, 110, 128}, {128, 255, 32896, 65535, 128, 255},
    };
    struct Extra {
        char const* name;
        int samples;
        std::vector<std::uint16_t> types;
    };
    // "Undeclared" has two samples but an empty type list, and must read like the straight and the
    // unspecified ones.
    Extra const extras[] = {
        {"grey", 1, {}},
        {"straight alpha", 2, {straight}},
        {"unspecified extra", 2, {unspecified}},
        {"undeclared extra", 2, {}},
        {"associated alpha", 2, {associated}},
    };
    for (int bits : {8, 16})
        for (int planar : {1, 2})
            for (Extra const& extra : extras) {
                SCOPED_TRACE(std::to_string(bits) + "-bit " + extra.name + (planar == 2 ? " in planes" : ""));
                int const white = bits == 8 ? 255 : 65535;
                std::vector<std::uint16_t> values;
                std::vector<cv::Vec4b> expected;
                if (extra.types == std::vector<std::uint16_t>{associated}) {
                    for (Premultiplied const& p : premultiplied) {
                        // The grey is inverted for storage but its alpha is not. The reader has to
                        // undo them in that order: the premultiplied 64 is stored as 191, 255 -
                        // 191 gives 64 again, and only then does dividing by alpha 128 give 128.
                        // Dividing the stored 191 first would overflow to full and invert to
                        // black.
                        values.push_back(static_cast<std::uint16_t>(white - (bits == 8 ? p.c8 : p.c16)));
                        values.push_back(bits == 8 ? p.a8 : p.a16);
                        auto const g = static_cast<std::uint8_t>(p.g);
                        expected.push_back({g, g, g, static_cast<std::uint8_t>(p.alpha)});
                    }
                } else {
                    for (Pixel const& p : pixels) {
                        // In 16 bits the pixel {10, -100} is stored as 65535 - 2470 = 63065, so
                        // inversion and rounding are tested together.
                        values.push_back(static_cast<std::uint16_t>(white - (bits == 8 ? p.g : 257 * p.g + p.d)));
                        if (extra.samples == 2)
                            values.push_back(static_cast<std::uint16_t>(bits == 8 ? p.alpha : 257 * p.alpha));
                        auto const g = static_cast<std::uint8_t>(p.g);
                        // Without a second sample there is no alpha to read, and the picture must
                        // be opaque.
                        expected.push_back({g, g, g, static_cast<std::uint8_t>(extra.samples == 2 ? p.alpha : 255)});
                    }
                }
                // Both pixel tables have six entries, which fill this 3 x 2 picture exactly.
                fx::TiffImage t;
                t.width = 3;
                t.height = 2;
                t.samplesPerPixel = extra.samples;
                t.bitsPerSample = bits;
                t.photometric = 0;
                t.planar = planar;
                t.extraSamples = extra.types;
                // Values are collected interleaved and rearranged only here, so the expectation,
                // listed pixel by pixel, is the same for both layouts.
                t.data = StoredAs(bits, planar == 2 ? InPlanes(values, extra.samples) : values);
                ExpectTiffPixels(dir / "white.tif", t, expected);
            }
}

// Every 16-bit grey value, with 0 as black and with 0 as white, reads as
// the nearest byte.
TEST(ImageFiles, TiffSixteenBitGreyRoundsToTheNearestByteWhicheverIsWhite)
{
    testsupport::TempDir dir;
    // One pixel for each 16-bit value fills 256 x 256 exactly, with value v at column v % 256 and
    // row v / 256. The loop counts in size_t because a 16-bit counter could not reach 65536.
    std::vector<std::uint16_t> ramp(65536);
    for (std::size_t v = 0; v < ramp.size(); ++v)
        ramp[v] = static_cast<std::uint16_t>(v);
    for (int photometric : {0, 1}) {
        SCOPED_TRACE(photometric == 0 ? "min-is-white" : "min-is-black");
        fx::TiffImage t;
        t.width = 256;
        t.height = 256;
        t.bitsPerSample = 16;
        t.photometric = photometric;
        t.data = Stored(ramp);
        std::string const path = dir / "ramp.tif";
        std::string error;
        ASSERT_TRUE(fx::WriteTiff(path, t, &error)) << error;
        auto picture = avxhost::ReadPicture(path, &error);
        ASSERT_NE(picture, nullptr) << error;
        // Mismatches are counted, not asserted one by one, so a wrong rounding gives a single
        // message with the count and the lowest stored value affected.
        int off = 0, first = -1;
        for (int v = 0; v < 65536; ++v) {
            // 257 is odd, so no value falls exactly between two bytes and the direction of
            // rounding halves does not matter: 128 / 257 = 0.498 gives 0, 129 / 257 = 0.502 gives
            // 1. Min-is-white inverts in 16 bits before dividing.
            long const grey = std::lround((photometric == 0 ? 65535 - v : v) / 257.0);
            unsigned char const* pixel = picture->Pixel(v % 256, v / 256);
            if (pixel[0] != grey || pixel[1] != grey || pixel[2] != grey || pixel[3] != 255) {
                off += 1;
                first = first < 0 ? v : first;
            }
        }
        EXPECT_EQ(off, 0) << "pixels off, the first of value " << first;
    }
}

// Whatever the number of extra samples, interleaved or in planes, the
// first declared as alpha is alpha, else the first of no stated meaning.
TEST(ImageFiles, TiffExtraSamplesFollowOneRuleForAlphaWhateverTheirCount)
{
    testsupport::TempDir dir;
    std::uint16_t const straight = 2, unspecified = 0;
    struct Declared {
        char const* name;
        std::uint16_t first, second;
        int alpha;  // which extra sample is alpha
    };
    // An unspecified sample is alpha only where no extra is declared as alpha, so in "straight
    // second" the first extra must be passed over.
    Declared const declared[] = {
        {"unspecified", unspecified, unspecified, 0},
        {"straight first", straight, unspecified, 0},
        {"straight second", unspecified, straight, 1},
    };
    // Within a pixel the samples all differ, since 23 * s does not repeat modulo 256 for the at
    // most 11 samples used here. Taking the wrong one as alpha or as a colour therefore always
    // shows. Pixel 3, sample 10 is 120 + 230 + 5 = 355, masked to 99.
    auto sample = [](int pixel, int s) { return static_cast<std::uint16_t>((pixel * 40 + s * 23 + 5) & 0xFF); };
    for (int colours : {1, 3})
        for (int extras = 1; extras <= 8; ++extras)
            for (Declared const& d : declared)
                for (int planar : {1, 2}) {
                    // With a single extra sample there is no second one to declare as alpha, so
                    // that combination is skipped.
                    if (d.alpha >= extras)
                        continue;
                    int const samples = colours + extras;
                    SCOPED_TRACE(std::to_string(colours) + " colours, " + std::to_string(extras) + " extras, " +
                                 d.name + (planar == 2 ? ", in planes" : ""));
                    fx::TiffImage t;
                    t.width = 2;
                    t.height = 2;
                    t.samplesPerPixel = samples;
                    t.photometric = colours == 3 ? 2 : 1;
                    t.planar = planar;
                    // All extras start out unspecified and only the first two take the case's
                    // types; the guard keeps the second assignment inside a list of one.
                    t.extraSamples.assign(static_cast<std::size_t>(extras), unspecified);
                    t.extraSamples[0] = d.first;
                    if (extras > 1)
                        t.extraSamples[1] = d.second;
                    std::vector<std::uint16_t> values;
                    std::vector<cv::Vec4b> expected;
                    for (int i = 0; i < 4; ++i) {
                        for (int s = 0; s < samples; ++s)
                            values.push_back(sample(i, s));
                        // RGB is stored red first, so blue is sample 2 and green sample 1; grey
                        // repeats sample 0 in all three. Alpha lies after the colours: with three
                        // colours and the second extra as alpha it is sample 3 + 1 = 4.
                        auto const b = static_cast<std::uint8_t>(sample(i, colours == 3 ? 2 : 0));
                        auto const g = static_cast<std::uint8_t>(sample(i, colours == 3 ? 1 : 0));
                        auto const r = static_cast<std::uint8_t>(sample(i, 0));
                        expected.push_back({b, g, r, static_cast<std::uint8_t>(sample(i, colours + d.alpha))});
                    }
                    t.data = StoredAs(8, planar == 2 ? InPlanes(values, samples) : values);
                    ExpectTiffPixels(dir / "extras.tif", t, expected);
                }
}

// Tiles may reach far past a small picture: tiles of 512 and of 1024
// pixels a side of three 64-bit floats on a picture of 100 x 60.
TEST(ImageFiles, TiffTilesLargerThanThePictureRead)
{
    testsupport::TempDir dir;
    std::vector<double> samples;
    std::vector<cv::Vec4b> expected;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x) {
            // Each sample is a byte divided by 255, so reading must give that byte back: red 2 * x
            // reaches 198 and green 4 * y reaches 236, both without wrapping. The constant blue is
            // 128.
            samples.insert(samples.end(), {2 * x / 255.0, 4 * y / 255.0, 128 / 255.0});
            expected.push_back({128, static_cast<std::uint8_t>(4 * y), static_cast<std::uint8_t>(2 * x), 255});
        }
    // One tile covers the whole picture at either size. At 24 bytes a pixel the tiles take 6 MiB
    // and 24 MiB unpacked, against 144,000 bytes for the picture, so a limit drawn from the
    // picture's size alone would refuse them.
    for (std::uint32_t tile : {512u, 1024u}) {
        SCOPED_TRACE(tile);
        fx::TiffImage t;
        t.width = 100;
        t.height = 60;
        t.samplesPerPixel = 3;
        t.bitsPerSample = 64;
        t.sampleFormat = 3;
        t.photometric = 2;
        t.tileSize = tile;
        // Compression 8 is TIFF's deflate, so the reader must also unpack a tile much larger than
        // the picture.
        t.compression = 8;
        t.data = Stored(samples);
        ExpectTiffPixels(dir / "tiles.tif", t, expected);
    }
}

// TIFF tiles are multiples of 16 pixels a side: a picture of 2050 x 2050
// float RGBA stored as one tile of 2064 x 2064 (65 MiB, more than both the
// 64 MiB any tile may take and the picture's own bytes) reads.
TEST(ImageFiles, TiffOneTileOverAPictureWhoseSidesAreNotMultiplesOfSixteenReads)
{
    testsupport::TempDir dir;
    // 2050 = 128 * 16 + 2, so the smallest tile that covers a side is 129 * 16 = 2064. At 16 bytes
    // a pixel the tile takes 68,161,536 bytes and the picture 67,240,000, both above 64 MiB, which
    // is 67,108,864.
    constexpr std::uint32_t side = 2050;
    fx::TiffImage t;
    t.width = side;
    t.height = side;
    t.samplesPerPixel = 4;
    t.bitsPerSample = 32;
    t.sampleFormat = 3;
    t.photometric = 2;
    t.extraSamples = {2};  // straight alpha
    t.tileSize = 2064;
    t.compression = 8;
    std::vector<float> samples;
    samples.reserve(std::size_t{side} * side * 4);
    // Each ramp repeats every 256 pixels and is a byte divided by 255, so it reads back as that
    // byte; the constant 0.5 gives 127.5 and so 128.
    for (std::uint32_t y = 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x)
            samples.insert(samples.end(), {(x % 256) / 255.0f, (y % 256) / 255.0f, 0.5f, ((x + y) % 256) / 255.0f});
    t.data = Stored(samples);
    std::string const path = dir / "one-tile.tif";
    std::string error;
    ASSERT_TRUE(fx::WriteTiff(path, t, &error)) << error;
    auto const picture = avxhost::ReadPicture(path, &error);
    ASSERT_NE(picture, nullptr) << error;
    ASSERT_EQ(picture->width, int(side));
    ASSERT_EQ(picture->height, int(side));
    long long wrong = 0;
    for (std::uint32_t y = 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x) {
            cv::Vec4b const expected(128, static_cast<std::uint8_t>(y % 256), static_cast<std::uint8_t>(x % 256),
                                     static_cast<std::uint8_t>((x + y) % 256));
            // Adds one for each pixel with any of its four bytes wrong. With over four million
            // pixels, one total is checked at the end instead of an expectation for each.
            wrong += std::memcmp(picture->Pixel(int(x), int(y)), expected.val, 4) != 0;
        }
    EXPECT_EQ(wrong, 0);
}

// The header is read first: a picture larger than the editor reads is
// refused with its size, before a byte of it is allocated, and never with
// an assertion text of OpenCV's. The limit can be lowered.
TEST(ImageFiles, PicturesLargerThanTheEditorReadsAreRefusedFromTheirHeader)
{
    testsupport::TempDir dir;
    // Window corners are inclusive, so a last column and row of 39999 make 40000 x 40000. Here the
    // display window is the huge one.
    fx::ExrImage wide;
    wide.channels = {"Y"};
    wide.display[2] = 39999;
    wide.display[3] = 39999;
    wide.headerOnly = true;
    fx::ExrImage deep = wide;
    // Swapping the windows makes the stored data huge and the display window ordinary. The reader
    // has to check both, and its message says "stores" for the data window and "is" for the
    // picture.
    std::swap(deep.data, deep.display);
    struct Case {
        char const* name;
        std::string bytes;
        char const* says;
    };
    // The PNGs are given no rows, so nothing but the header can supply the size. "long.png" has
    // only 2,000,000 pixels, fewer than the 2050 x 2050 picture read in the test above, so the
    // length of a side must be limited as well as the pixel count.
    std::vector<Case> const cases = {
        {"big.png", fx::Png(40000, 40000, 8, 2, {}), "is 40000 x 40000 pixels, larger than the editor reads"},
        {"long.png", fx::Png(2000000, 1, 8, 0, {}), "is 2000000 x 1 pixels, larger than the editor reads"},
        {"window.exr", fx::Exr(wide), "is 40000 x 40000 pixels, larger than the editor reads"},
        {"data.exr", fx::Exr(deep), "stores 40000 x 40000 pixels, larger than the editor reads"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(fx::WriteBytes(dir / c.name, c.bytes));
        std::string error;
        EXPECT_EQ(avxhost::ReadPicture(dir / c.name, &error), nullptr);
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(error.find("Assertion"), std::string::npos) << error;
    }
    fx::TiffImage tiff;
    tiff.width = 40000;
    tiff.height = 40000;
    // One byte of data stands in a file that declares 1.6 thousand million pixels; the expected
    // message is about the size, so the check has to come before the pixels are read.
    tiff.data = "x";
    std::string error;
    ASSERT_TRUE(fx::WriteTiff(dir / "big.tif", tiff, &error)) << error;
    EXPECT_EQ(avxhost::ReadPicture(dir / "big.tif", &error), nullptr);
    EXPECT_NE(error.find("is 40000 x 40000 pixels, larger than the editor reads"), std::string::npos) << error;

    auto picture = Pattern(3, 2, 0);
    ASSERT_TRUE(avxhost::WritePicture(dir / "small.png", *picture, &error)) << error;
    // The last argument is the limit in pixels, and it is inclusive: 3 x 2 = 6 passes a limit of 6
    // and is refused at 5, with the limit named in the message.
    EXPECT_NE(avxhost::ReadPicture(dir / "small.png", &error, 6), nullptr) << error;
    EXPECT_EQ(avxhost::ReadPicture(dir / "small.png", &error, 5), nullptr);
    EXPECT_NE(error.find("is 3 x 2 pixels, larger than the editor reads (5 pixels"), std::string::npos) << error;
}

// An OpenEXR picture is its display window; the stored pixels (the data
// window) lie at their offset in it, cropped to it. Outside them the picture
// is black, transparent when the file has alpha and opaque when not.
TEST(ImageFiles, OpenExrDataWindowsLieAtTheirOffsetInTheDisplayWindow)
{
    testsupport::TempDir dir;
    struct Case {
        char const* name;
        std::vector<std::string> channels;
        // Both windows are first column, first row, last column, last row, inclusive: {0, 0, 3, 2}
        // is 4 x 3. The pixels list their samples in the order of `channels`, so alpha comes first
        // where there is one.
        std::array<int, 4> data, display;
        std::vector<float> pixels;
        int width, height;
        std::vector<cv::Vec4b> expected;
    };
    cv::Vec4b const clear{0, 0, 0, 0}, black{0, 0, 0, 255};
    // In "inside" the two stored pixels start at (1, 1) of a 4 x 3 picture, so they are entries 4
    // + 1 = 5 and 6; the first, A 1, B 0.2, G 0.4, R 0.6, reads as {51, 102, 153, 255}. "Overhang"
    // keeps only its last pixel, at (0, 0). In "origin" the display window starts at (10, 20), so
    // data at (11, 21) lands on (1, 1). "Outside", "beside" and "above" do not meet the display
    // window at all and still read, as pure background.
    std::vector<Case> const cases = {
        {"inside", {"A", "B", "G", "R"}, {1, 1, 2, 1}, {0, 0, 3, 2}, {1, 0.2f, 0.4f, 0.6f, 0.5f, 1, 1, 1}, 4, 3,
         {clear, clear, clear, clear, clear, {51, 102, 153, 255}, {255, 255, 255, 128}, clear, clear, clear, clear, clear}},
        {"opaque", {"B", "G", "R"}, {1, 0, 1, 0}, {0, 0, 1, 1}, {1, 0, 0}, 2, 2, {black, {255, 0, 0, 255}, black, black}},
        {"overhang", {"B", "G", "R"}, {-1, -1, 0, 0}, {0, 0, 1, 1}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1}, 2, 2,
         {{255, 255, 255, 255}, black, black, black}},
        {"origin", {"B", "G", "R"}, {11, 21, 11, 21}, {10, 20, 11, 21}, {0, 1, 0}, 2, 2,
         {black, black, black, {0, 255, 0, 255}}},
        {"outside", {"A", "B", "G", "R"}, {5, 5, 5, 5}, {0, 0, 1, 0}, {1, 1, 1, 1}, 2, 1, {clear, clear}},
        {"beside", {"B", "G", "R"}, {5, 0, 6, 0}, {0, 0, 1, 0}, {1, 1, 1, 1, 1, 1}, 2, 1, {black, black}},
        {"above", {"B", "G", "R"}, {0, -3, 1, -3}, {0, 0, 1, 0}, {1, 1, 1, 1, 1, 1}, 2, 1, {black, black}},
        {"window", {"B", "G", "R"}, {0, 0, 1, 0}, {0, 0, 1, 0}, {1, 0, 0, 0, 1, 0}, 2, 1, {{255, 0, 0, 255}, {0, 255, 0, 255}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        fx::ExrImage exr;
        exr.channels = c.channels;
        std::copy(c.data.begin(), c.data.end(), exr.data);
        std::copy(c.display.begin(), c.display.end(), exr.display);
        exr.pixels = c.pixels;
        std::string const path = dir / (std::string(c.name) + ".exr");
        ASSERT_TRUE(fx::WriteBytes(path, fx::Exr(exr)));
        std::string error;
        auto picture = avxhost::ReadPicture(path, &error);
        ASSERT_NE(picture, nullptr) << error;
        // The size must be that of the display window, even where the data window is larger,
        // smaller or elsewhere.
        ASSERT_EQ(picture->width, c.width);
        ASSERT_EQ(picture->height, c.height);
        ExpectPixels(*picture, c.expected);
    }
}

// Inputs the fuzzer found, each a trap for the reader: read or refused,
// never undefined behaviour.
TEST(ImageFiles, FuzzFindingsAreReadOrRefused)
{
    testsupport::TempDir dir;
    // Each finding gives its length explicitly, because the bytes contain zeros and a string built
    // from the literal alone would end at the first one.
    std::vector<std::string> const findings = {
        // An OpenEXR data window to the right of a display window one row
        // high: its row lies wholly outside the picture, and placing it
        // must point at none of its samples.
        std::string(
        "\x76\x2f\x31\x01\x02\x00\x00\x00\x63\x68\x61\x6e\x6e\x65\x6c\x73\x00\x63\x68\x6c\x69\x73\x74\x00\x49"
        "\x00\x00\x00\xbd\x00\x02\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00\x42\x00\x02\x00"
        "\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00\x47\x00\x02\x00\x00\x00\x00\x00\x00\x00\x01"
        "\x00\x00\x00\x01\x00\x00\x00\x52\x00\x02\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00"
        "\x00\x63\x6f\x6d\x70\x72\x65\x73\x73\x69\x6f\x6e\x00\x63\x6f\x6d\x70\x72\x65\x73\x73\x69\x6f\x6e\x00"
        "\x01\x00\x00\x00\x03\x64\x61\x74\x61\x57\x69\x6e\x64\x6f\x77\x00\x62\x6f\x78\x32\x69\x00\x10\x00\x00"
        "\x00\xc5\x00\x00\x00\x00\x00\x00\x00\xfe\x00\x00\x00\x01\x00\x00\x00\x64\x69\x73\x70\x6c\x61\x79\x57"
        "\x69\x6e\x64\x6f\x77\x00\x62\x6f\x78\x32\x69\x00\x10\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x03"
        "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x64"
        "\xf0\xf0\x3e\xc2\xc0\x40\x3d\x91\x90\x10",
            235),
    };
    for (std::size_t i = 0; i < findings.size(); ++i) {
        SCOPED_TRACE(i);
        // The name has no extension, so it gives the reader no hint of the format.
        ASSERT_TRUE(fx::WriteBytes(dir / "finding", findings[i]));
        std::string error;
        auto picture = avxhost::ReadPicture(dir / "finding", &error);
        // Either outcome will do, but a refusal must come with a reason: a null picture and an
        // empty error together fail.
        EXPECT_TRUE(picture != nullptr || !error.empty());
    }
}

// PNG's own kinds, as OpenCV decodes them: grey with alpha, palettes with
// transparency, 16 bits.
TEST(ImageFiles, PngKindsKeepTheirAlpha)
{
    testsupport::TempDir dir;
    struct Case {
        char const* name;
        std::string bytes;
        std::vector<cv::Vec4b> expected;
    };
    // Strings holding a zero byte need their explicit length. The grey samples 0xC8 and 0x0A are
    // 200 and 10, and the 16-bit 0x0909 = 257 * 9 reads as 9. The palette has two colours but its
    // tRNS chunk only one alpha, 0x80; PNG treats entries beyond the chunk as opaque, hence 128
    // and then 255.
    std::vector<Case> const cases = {
        {"greyalpha.png", fx::Png(2, 1, 8, 4, {std::string("\xC8\x40\x0A\xFF", 4)}), {{200, 200, 200, 64}, {10, 10, 10, 255}}},
        {"greyalpha16.png", fx::Png(1, 1, 16, 4, {std::string("\x09\x09\x80\x00", 4)}), {{9, 9, 9, 128}}},
        {"palette.png",
         fx::Png(2, 1, 8, 3, {std::string("\x00\x01", 2)},
                 fx::PngChunk("PLTE", std::string("\xFF\x00\x00\x00\x00\xFF", 6)) + fx::PngChunk("tRNS", "\x80")),
         {{0, 0, 255, 128}, {255, 0, 0, 255}}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(fx::WriteBytes(dir / c.name, c.bytes));
        std::string error;
        auto picture = avxhost::ReadPicture(dir / c.name, &error);
        ASSERT_NE(picture, nullptr) << error;
        ExpectPixels(*picture, c.expected);
    }
}

// Reading and writing share one contract: failure is a null picture or false, and the error text
// is filled in.
TEST(ImageFiles, BrokenMissingOrUnknownFilesAreRefusedWithAReason)
{
    testsupport::TempDir dir;
    // The temporary streams are destroyed at the end of their statements, so both files are
    // flushed and closed before they are read. The first has a valid PNG signature followed by
    // junk, so recognising the format is not enough to accept it.
    std::ofstream(dir / "broken.png") << "\x89PNG\r\n\x1a\nnot really";
    std::ofstream(dir / "text.png") << "hello";
    std::string error;
    for (std::string const name : {"broken.png", "text.png", "absent.png", ""}) {
        SCOPED_TRACE(name);
        // Cleared in each round, or the message of the previous failure would satisfy the check
        // that there is one.
        error.clear();
        EXPECT_EQ(avxhost::ReadPicture(dir / name, &error), nullptr);
        EXPECT_FALSE(error.empty());
    }
    auto picture = Pattern(2, 2, 0);
    // Three different reasons to refuse: a format the editor does not write, a name without an
    // extension, and a folder that does not exist.
    for (std::string const name : {"a.jpg", "a", "nofolder/a.png"}) {
        SCOPED_TRACE(name);
        error.clear();
        EXPECT_FALSE(avxhost::WritePicture(dir / name, *picture, &error));
        EXPECT_FALSE(error.empty());
    }
    error.clear();
    // The name and folder would do here, so it is the default-constructed Picture that must be
    // refused.
    EXPECT_FALSE(avxhost::WritePicture(dir / "empty.png", Picture(), &error));
    EXPECT_FALSE(error.empty());
}

// Pins down which names count as a sequence and what file each frame then gets; the two functions
// have to agree on every pattern.
TEST(ImageFiles, FrameFileNames)
{
    struct Case {
        char const* pattern;
        int frame;
        char const* expected;
        bool sequence;
    };
    // A sequence has exactly one frame field, %d or %0Nd. N is a minimum width, so frame 123 under
    // %02d keeps its three digits. "%%" becomes "%" only in a sequence: "a%%b%03d.png" gives
    // "a%b004.png", while "100%%.png" has no field and stays as written. Two fields, other
    // conversions, a width without its zero, a zero width or a lone "%" at the end leave the name
    // literal.
    Case const cases[] = {
        {"still.png", 5, "still.png", false},
        {"f%d.png", 7, "f7.png", true},
        {"f%04d.png", 7, "f0007.png", true},
        {"f%02d.png", 123, "f123.png", true},
        {"a%%b%03d.png", 4, "a%b004.png", true},
        {"100%%.png", 1, "100%%.png", false},
        {"%d/%d.png", 1, "%d/%d.png", false},
        {"f%s.png", 1, "f%s.png", false},
        {"f%4d.png", 1, "f%4d.png", false},
        {"f%00d.png", 1, "f%00d.png", false},
        {"f%x.png", 1, "f%x.png", false},
        {"f%", 1, "f%", false},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(avxhost::FrameFileName(c.pattern, c.frame), c.expected) << c.pattern;
        EXPECT_EQ(avxhost::IsSequencePattern(c.pattern), c.sequence) << c.pattern;
    }
}

// FileFrames hands out a source that reads files when asked, and failures of that source are
// reported through the Error of the object it came from.
TEST(ImageFiles, ASequenceReadsItsFilesOnDemandAndMissesFramesItLacks)
{
    testsupport::TempDir dir;
    std::string error;
    // Writes f03.png to f05.png with widths 5, 6 and 7, so the width of a picture tells which file
    // it was read from.
    for (int i = 3; i < 6; ++i)
        ASSERT_TRUE(avxhost::WritePicture(avxhost::FrameFileName(dir / "f%02d.png", i), *Pattern(2 + i, 2, 0), &error));
    // The first file number is 3 and the clip has 4 frames, so clip frame f reads file 3 + f, and
    // frame 3 asks for f06.png.
    avxhost::FileFrames files(dir / "f%02d.png", 3, 4);  // the fourth file is missing
    avxhost::FrameSource source = files.Source();
    for (int f = 0; f < 3; ++f) {
        auto picture = source(f, kAVXField_Both, kAVXFieldMode_Progressive);
        ASSERT_NE(picture, nullptr) << f;
        EXPECT_EQ(picture->width, 5 + f);
        // Comparing the pointers shows that a second request returns the very same picture rather
        // than an equal one read again.
        EXPECT_EQ(source(f, kAVXField_Both, kAVXFieldMode_Progressive), picture) << "read once";
    }
    EXPECT_EQ(files.Error(), "");
    // Frames -1 and 4 lie just outside the clip's 0 to 3 and give nothing without an error. They
    // are asked for before the missing file, since after it Error would no longer be empty.
    EXPECT_EQ(source(-1, kAVXField_Both, kAVXFieldMode_Progressive), nullptr);
    EXPECT_EQ(source(4, kAVXField_Both, kAVXFieldMode_Progressive), nullptr);
    EXPECT_EQ(files.Error(), "") << "outside the clip is no file error";
    // Frame 3 is within the clip but its file was not written, so this time the error must name
    // it.
    EXPECT_EQ(source(3, kAVXField_Both, kAVXFieldMode_Progressive), nullptr);
    EXPECT_NE(files.Error().find("f06.png"), std::string::npos) << files.Error();

    // A name without a frame field is a still: frame 9 returns it although the count is 1. Its
    // width is 2 + 4 = 6, from the f04.png written above.
    avxhost::FileFrames still(dir / "f04.png", 0, 1);
    EXPECT_EQ(still.Source()(9, kAVXField_Both, kAVXFieldMode_Progressive)->width, 6) << "a still is every frame";
}

}  // namespace
