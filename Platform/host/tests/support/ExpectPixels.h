// The editor's picture compared with the pixels a test expects.
#pragma once

#include "Platform/host/ImageFiles.h"

#include <opencv2/core.hpp>

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace imagefixtures {

// Every pixel of the picture, B, G, R, A, row by row, equal to `expected`.
inline void ExpectPixels(avxhost::Picture const& picture, std::vector<cv::Vec4b> const& expected)
{
    ASSERT_EQ(static_cast<std::size_t>(picture.width) * picture.height, expected.size());
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(int(picture.Pixel(x, y)[c]), int(expected[y * picture.width + x][c]))
                    << "pixel " << x << "," << y << " channel " << c;
}

// The file reads to a picture of exactly `expected`.
inline void ExpectFilePixels(std::string const& path, std::vector<cv::Vec4b> const& expected)
{
    std::string error;
    auto picture = avxhost::ReadPicture(path, &error);
    ASSERT_NE(picture, nullptr) << error;
    ExpectPixels(*picture, expected);
}

}  // namespace imagefixtures
