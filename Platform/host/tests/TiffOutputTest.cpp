// The TIFF files the editor writes, as other readers see them: libtiff
// reads their tags without a warning, and their fourth sample is declared
// as alpha, unassociated, as the editor's pictures hold it.
#include "Platform/host/ImageFiles.h"

#include "tests/support/TempDir.h"

#include <tiffio.h>

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Writes one small picture through the editor's own writer under both TIFF suffixes, then opens
// the file with libtiff directly and checks the tags it finds. The handler collects libtiff's
// errors and warnings in a vector the test owns, so a message that would otherwise go unnoticed
// fails the test. Last, the editor's reader must give back the same pixels.
__attribute__((format(printf, 4, 0))) int KeepMessage(TIFF*, void* user, char const* module, char const* format,
                                                      va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    static_cast<std::vector<std::string>*>(user)->push_back(std::string(module ? module : "") + ": " + text);
    // Nonzero tells libtiff the message is handled, so its global handler stays out of it.
    return 1;
}

TEST(TiffOutput, TheFourthSampleIsDeclaredUnassociatedAlpha)
{
    testsupport::TempDir dir;
    for (char const* name : {"a.tif", "a.tiff"}) {
        SCOPED_TRACE(name);
        auto picture = avxhost::Picture::Make(3, 2);
        // The product wraps at 256 (12 * 23 = 276 becomes 20), so neighbouring bytes differ and
        // swapped channels would show.
        for (std::size_t i = 0; i < picture->pixels.size(); ++i)
            picture->pixels[i] = static_cast<unsigned char>(i * 23);
        std::string error;
        ASSERT_TRUE(avxhost::WritePicture(dir / name, *picture, &error)) << error;

        std::vector<std::string> messages;
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        TIFFOpenOptionsSetErrorHandlerExtR(options, KeepMessage, &messages);
        TIFFOpenOptionsSetWarningHandlerExtR(options, KeepMessage, &messages);
        TIFF* tiff = TIFFOpenExt((dir / name).c_str(), "r", options);
        // The open handle keeps its own copy of the handlers, but `messages` must outlive it.
        TIFFOpenOptionsFree(options);
        ASSERT_NE(tiff, nullptr);
        uint16_t samples = 0, photometric = 0, count = 0;
        // Points into libtiff's own memory, so it is read before TIFFClose.
        uint16_t* types = nullptr;
        EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples));
        EXPECT_TRUE(TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric));
        ASSERT_TRUE(TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &count, &types));
        EXPECT_EQ(samples, 4);
        EXPECT_EQ(photometric, PHOTOMETRIC_RGB);
        ASSERT_EQ(count, 1);
        EXPECT_EQ(types[0], EXTRASAMPLE_UNASSALPHA);
        TIFFClose(tiff);
        // The message is evaluated only on failure, when `messages` has a front.
        EXPECT_TRUE(messages.empty()) << messages.front();

        auto back = avxhost::ReadPicture(dir / name, &error);
        ASSERT_NE(back, nullptr) << error;
        EXPECT_TRUE(back->SamePixels(*picture));
    }
}

}  // namespace
