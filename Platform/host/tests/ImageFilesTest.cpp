// The editor's image files: what it writes reads back, other layouts and
// depths become 8-bit BGRA, floats are clamped, and broken or missing files
// are refused with a reason.
#include "Platform/host/ImageFiles.h"

#include "tests/support/TempDir.h"

#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <limits>

namespace {

using avxhost::Picture;

// Every byte a function of position and channel; the padding holds a
// sentinel that must never reach a file.
std::shared_ptr<Picture> Pattern(int w, int h, int padding)
{
    auto p = Picture::Make(w, h, padding);
    std::fill(p->pixels.begin(), p->pixels.end(), 0xA5);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                p->Pixel(x, y)[c] = static_cast<unsigned char>(x * 37 + y * 11 + c * 60 + 3);
    return p;
}

TEST(ImageFiles, WhatIsWrittenReadsBack)
{
    testsupport::TempDir dir;
    for (char const* name : {"a.png", "a.tif", "a.TIFF", "a.exr"}) {
        SCOPED_TRACE(name);
        auto picture = Pattern(7, 5, 12);
        std::string error;
        ASSERT_TRUE(avxhost::WritePicture(dir / name, *picture, &error)) << error;
        auto back = avxhost::ReadPicture(dir / name, &error);
        ASSERT_NE(back, nullptr) << error;
        EXPECT_EQ(back->rowBytes, 7 * 4);
        EXPECT_TRUE(back->SamePixels(*picture));
    }
}

TEST(ImageFiles, OtherLayoutsAndDepthsBecomeOpaqueOrClampedBytes)
{
    testsupport::TempDir dir;
    struct Case {
        char const* name;
        cv::Mat image;
        cv::Vec4b expected;  // B, G, R, A of every pixel
    };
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
        setenv("OPENCV_IO_ENABLE_OPENEXR", "1", 0);
        ASSERT_TRUE(cv::imwrite(dir / c.name, c.image));
        std::string error;
        auto picture = avxhost::ReadPicture(dir / c.name, &error);
        ASSERT_NE(picture, nullptr) << error;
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
        for (int x = 0; x < 2; ++x)
            for (int ch = 0; ch < 4; ++ch)
                EXPECT_EQ(int(picture->Pixel(x, 0)[ch]), int(c.expected[ch])) << x << " channel " << ch;
    }
}

TEST(ImageFiles, BrokenMissingOrUnknownFilesAreRefusedWithAReason)
{
    testsupport::TempDir dir;
    std::ofstream(dir / "broken.png") << "\x89PNG\r\n\x1a\nnot really";
    std::ofstream(dir / "text.png") << "hello";
    std::string error;
    for (std::string const name : {"broken.png", "text.png", "absent.png", ""}) {
        SCOPED_TRACE(name);
        error.clear();
        EXPECT_EQ(avxhost::ReadPicture(dir / name, &error), nullptr);
        EXPECT_FALSE(error.empty());
    }
    auto picture = Pattern(2, 2, 0);
    for (std::string const name : {"a.jpg", "a", "nofolder/a.png"}) {
        SCOPED_TRACE(name);
        error.clear();
        EXPECT_FALSE(avxhost::WritePicture(dir / name, *picture, &error));
        EXPECT_FALSE(error.empty());
    }
    error.clear();
    EXPECT_FALSE(avxhost::WritePicture(dir / "empty.png", Picture(), &error));
    EXPECT_FALSE(error.empty());
}

TEST(ImageFiles, FrameFileNames)
{
    struct Case {
        char const* pattern;
        int frame;
        char const* expected;
        bool sequence;
    };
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

TEST(ImageFiles, ASequenceReadsItsFilesOnDemandAndMissesFramesItLacks)
{
    testsupport::TempDir dir;
    std::string error;
    for (int i = 3; i < 6; ++i)
        ASSERT_TRUE(avxhost::WritePicture(avxhost::FrameFileName(dir / "f%02d.png", i), *Pattern(2 + i, 2, 0), &error));
    avxhost::FileFrames files(dir / "f%02d.png", 3, 4);  // the fourth file is missing
    avxhost::FrameSource source = files.Source();
    for (int f = 0; f < 3; ++f) {
        auto picture = source(f, kAVXField_Both, kAVXFieldMode_Progressive);
        ASSERT_NE(picture, nullptr) << f;
        EXPECT_EQ(picture->width, 5 + f);
        EXPECT_EQ(source(f, kAVXField_Both, kAVXFieldMode_Progressive), picture) << "read once";
    }
    EXPECT_EQ(files.Error(), "");
    EXPECT_EQ(source(-1, kAVXField_Both, kAVXFieldMode_Progressive), nullptr);
    EXPECT_EQ(source(4, kAVXField_Both, kAVXFieldMode_Progressive), nullptr);
    EXPECT_EQ(files.Error(), "") << "outside the clip is no file error";
    EXPECT_EQ(source(3, kAVXField_Both, kAVXFieldMode_Progressive), nullptr);
    EXPECT_NE(files.Error().find("f06.png"), std::string::npos) << files.Error();

    avxhost::FileFrames still(dir / "f04.png", 0, 1);
    EXPECT_EQ(still.Source()(9, kAVXField_Both, kAVXFieldMode_Progressive)->width, 6) << "a still is every frame";
}

}  // namespace
