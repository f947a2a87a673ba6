// OpenEXR files of half channels subsampled, or beside channels the picture
// leaves out, as the OpenEXR C++ library writes them: each reads to its
// pixels whatever its compression. A file whose header declares a channel
// at another sampling than its data holds is refused.
#include "Platform/host/ImageFiles.h"

#include "Platform/host/tests/support/ImageFixtures.h"
#include "tests/support/TempDir.h"

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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
fx::ExrImage HalfPicture(Layout const& layout, int compression)
{
    fx::ExrImage exr;
    exr.channels = layout.channels;
    exr.sampling = layout.sampling;
    int const window[4] = {0, 0, kWidth - 1, kHeight - 1};
    std::copy(window, window + 4, exr.data);
    std::copy(window, window + 4, exr.display);
    exr.compression = compression;
    exr.half = true;
    for (int y = 0; y < kHeight; ++y)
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

}  // namespace
