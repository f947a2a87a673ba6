// OpenEXR files of half channels subsampled, or beside channels the picture
// leaves out, as the OpenEXR C++ library writes them: each reads to its
// pixels whatever its compression. A file whose header declares a channel
// at another sampling than its data was written with is refused.
#include "Platform/host/ImageFiles.h"

#include "Platform/host/tests/support/ImageFixtures.h"
#include "tests/support/TempDir.h"

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fx = imagefixtures;

constexpr int kWidth = 48;
constexpr int kHeight = 36;

// A channel's byte at (x, y): neighbours differ in every channel, and the
// channels differ from each other, so that a sample taken from another
// channel, line or column shows.
int ChannelByte(std::string const& name, int x, int y)
{
    if (name == "B")
        return 4 * x + y;
    if (name == "G")
        return 2 * x + 4 * y;
    if (name == "R")
        return 250 - 3 * x - y;
    if (name == "A")
        return 255 - x - 2 * y;
    if (name == "Y")
        return 3 * x + 2 * y;
    return (7 * x + 5 * y) % 256;
}

struct Layout {
    char const* name;
    std::vector<std::string> channels;  // sorted, as the format keeps them
    std::vector<std::pair<int, int>> sampling;
};

// The picture of `layout`, half channels, as the C++ library writes it.
fx::ExrImage HalfPicture(Layout const& layout, int compression, int height = kHeight)
{
    fx::ExrImage exr;
    exr.channels = layout.channels;
    exr.sampling = layout.sampling;
    int const window[4] = {0, 0, kWidth - 1, height - 1};
    std::copy(window, window + 4, exr.data);
    std::copy(window, window + 4, exr.display);
    exr.compression = compression;
    exr.half = true;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (std::string const& name : layout.channels)
                exr.pixels.push_back(ChannelByte(name, x, y) / 255.0f);
    return exr;
}

// B, G, R, A as the editor makes them of the layout's channels: a sample
// stands for its block of pixels, a missing colour is 0, missing alpha 255,
// Y is grey.
std::vector<cv::Vec4b> Expected(Layout const& layout)
{
    auto value = [&](std::string const& name, int x, int y, int otherwise) {
        for (std::size_t c = 0; c < layout.channels.size(); ++c)
            if (layout.channels[c] == name) {
                auto const [xs, ys] = c < layout.sampling.size() ? layout.sampling[c] : std::make_pair(1, 1);
                return ChannelByte(name, x - x % xs, y - y % ys);
            }
        return otherwise;
    };
    auto has = [&](char const* name) {
        return std::find(layout.channels.begin(), layout.channels.end(), name) != layout.channels.end();
    };
    bool const grey = !has("R") && !has("G") && !has("B");
    std::vector<cv::Vec4b> pixels;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            auto colour = [&](char const* name) {
                return static_cast<std::uint8_t>(grey ? value("Y", x, y, 0) : value(name, x, y, 0));
            };
            pixels.push_back({colour("B"), colour("G"), colour("R"), static_cast<std::uint8_t>(value("A", x, y, 255))});
        }
    return pixels;
}

// Every pixel within `tolerance` of `expected`; otherwise the worst one.
void ExpectPixelsWithin(avxhost::Picture const& picture, std::vector<cv::Vec4b> const& expected, int tolerance)
{
    ASSERT_EQ(static_cast<std::size_t>(picture.width) * picture.height, expected.size());
    int worst = 0, worstX = 0, worstY = 0, worstC = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            for (int c = 0; c < 4; ++c) {
                int const off = std::abs(int(picture.Pixel(x, y)[c]) - int(expected[y * picture.width + x][c]));
                if (off > worst) {
                    worst = off;
                    worstX = x;
                    worstY = y;
                    worstC = c;
                }
            }
    EXPECT_LE(worst, tolerance) << "pixel " << worstX << "," << worstY << " channel " << worstC << " is "
                                << int(picture.Pixel(worstX, worstY)[worstC]) << ", not "
                                << int(expected[worstY * picture.width + worstX][worstC]);
}

// Compressions 0 to 5 keep halves as they are; B44, B44A, DWAA and DWAB
// (6 to 9) lose a little of the ramps here (B44 up to 8 levels on the
// steepest, B at 4 x 4).
int Tolerance(int compression) { return compression <= 5 ? 0 : 8; }

TEST(ExrSampling, HalfChannelsReadToTheirPixelsWhateverTheirSamplingAndCompression)
{
    testsupport::TempDir dir;
    auto rgba = [](std::pair<int, int> s) {
        return std::vector<std::pair<int, int>>{{1, 1}, s, {1, 1}, s};
    };
    std::vector<Layout> const layouts = {
        {"B and R at 2 x 2 beside A and G", {"A", "B", "G", "R"}, rgba({2, 2})},
        {"B and R at 1 x 2 beside A and G", {"A", "B", "G", "R"}, rgba({1, 2})},
        {"B and R at 3 x 3 beside A and G", {"A", "B", "G", "R"}, rgba({3, 3})},
        {"B and R at 1 x 3 beside A and G", {"A", "B", "G", "R"}, rgba({1, 3})},
        {"B and R at 2 x 3 beside A and G", {"A", "B", "G", "R"}, rgba({2, 3})},
        {"B, G and R at 2 x 2", {"B", "G", "R"}, {{2, 2}, {2, 2}, {2, 2}}},
        {"B, G and R at 4 x 4", {"B", "G", "R"}, {{4, 4}, {4, 4}, {4, 4}}},
        {"A, B, G and R at 2 x 2", {"A", "B", "G", "R"}, {{2, 2}, {2, 2}, {2, 2}, {2, 2}}},
        {"A, B, G and R at 4 x 4", {"A", "B", "G", "R"}, {{4, 4}, {4, 4}, {4, 4}, {4, 4}}},
        {"G alone at 2 x 2", {"B", "G", "R"}, {{1, 1}, {2, 2}, {1, 1}}},
        {"G alone at 1 x 2", {"B", "G", "R"}, {{1, 1}, {1, 2}, {1, 1}}},
        {"G alone at 4 x 4", {"B", "G", "R"}, {{1, 1}, {4, 4}, {1, 1}}},
        {"B alone at 2 x 1", {"B", "G", "R"}, {{2, 1}, {1, 1}, {1, 1}}},
        {"A alone at 2 x 2", {"A", "B", "G", "R"}, {{2, 2}}},
        {"Y at 2 x 2 beside A", {"A", "Y"}, {{1, 1}, {2, 2}}},
        {"G and R beside a channel the picture leaves out", {"G", "R", "Z"}, {}},
        {"B and G beside a channel the picture leaves out", {"B", "G", "Z"}, {}},
        {"Y beside two channels the picture leaves out", {"U", "V", "Y"}, {}},
        {"B, G, R beside a channel at 2 x 2 the picture leaves out", {"B", "G", "R", "Z"}, {{1, 1}, {1, 1}, {1, 1}, {2, 2}}},
    };
    for (Layout const& layout : layouts)
        for (int compression = 0; compression <= 9; ++compression) {
            SCOPED_TRACE(std::string(layout.name) + ", compression " + std::to_string(compression));
            std::string const path = dir / "sampled.exr";
            std::string error;
            ASSERT_TRUE(fx::WriteExr(path, HalfPicture(layout, compression), &error)) << error;
            auto const picture = avxhost::ReadPicture(path, &error);
            ASSERT_NE(picture, nullptr) << error;
            ExpectPixelsWithin(*picture, Expected(layout), Tolerance(compression));
        }
}

// Four lines of halves of every bit pattern but infinities and NaNs, which
// no codec makes smaller: the library stores the one chunk as it is.
fx::ExrImage NoisePicture(Layout const& layout, int compression)
{
    fx::ExrImage exr = HalfPicture(layout, compression, 4);
    std::uint32_t state = 12345;
    for (float& v : exr.pixels) {
        state = state * 1664525u + 1013904223u;
        int const exponent = static_cast<int>(state >> 27) % 30 + 1;
        int const mantissa = static_cast<int>(state >> 8) & 1023;
        v = std::ldexp(1.0f + mantissa / 1024.0f, exponent - 15) * ((state & 0x80) ? -1.0f : 1.0f);
    }
    return exr;
}

// The file with channel `name` declared at `x` x `y` in its channel list
// (each entry: the name and its 0, the pixel type, pLinear and three
// reserved bytes, then the two samplings).
std::string Redeclared(std::string bytes, std::string const& name, int x, int y)
{
    std::string const list("channels\0chlist\0", 16);
    std::size_t at = bytes.find(list);
    EXPECT_NE(at, std::string::npos);
    for (at += list.size() + 4; at < bytes.size() && bytes[at] != '\0';) {
        std::size_t const end = bytes.find('\0', at);
        bool const wanted = bytes.compare(at, end - at, name) == 0;
        at = end + 1 + 8;
        if (wanted)
            bytes.replace(at, 8, fx::Little32(static_cast<std::uint32_t>(x)) + fx::Little32(static_cast<std::uint32_t>(y)));
        at += 8;
    }
    return bytes;
}

// B written at every pixel and declared at another sampling afterwards: the
// file is refused with every compression, whether its chunks are compressed
// or (noise) stored as they are. The DWA decoder takes each channel's share
// of a chunk by the header alone: the counts in the chunk's leader tell
// what it holds.
TEST(ExrSampling, DataWrittenAtAnotherSamplingThanDeclaredIsRefused)
{
    testsupport::TempDir dir;
    Layout const rgb{"B, G and R", {"B", "G", "R"}, {}};
    for (bool noise : {false, true})
        for (int compression = 0; compression <= 9; ++compression) {
            std::pair<int, int> const redeclared[] = {{kWidth, 2}, {2, noise ? 4 : kHeight}, {4, 4}};
            for (auto const& [x, y] : redeclared) {
                SCOPED_TRACE(std::string(noise ? "noise" : "ramps") + ", compression " + std::to_string(compression) +
                             ", B declared at " + std::to_string(x) + " x " + std::to_string(y));
                std::string const written = dir / "written.exr";
                std::string error;
                fx::ExrImage const exr = noise ? NoisePicture(rgb, compression) : HalfPicture(rgb, compression);
                ASSERT_TRUE(fx::WriteExr(written, exr, &error)) << error;
                std::string const path = dir / "redeclared.exr";
                ASSERT_TRUE(fx::WriteBytes(path, Redeclared(testsupport::ReadFile(written), "B", x, y)));
                EXPECT_EQ(avxhost::ReadPicture(path, &error), nullptr);
                EXPECT_NE(error.find("has a broken OpenEXR image"), std::string::npos) << error;
                std::string const declared = "as declared (B " + std::to_string(x) + " x " + std::to_string(y);
                if (compression >= 8 && !noise) {
                    EXPECT_NE(error.find(declared), std::string::npos) << error;
                }
            }
        }
}

}  // namespace
