/*
 * Decodes the requested channels of an OpenEXR file into the caller's interleaved float image and
 * checks that each sample arrived. The target slots are first filled with a marker NaN;
 * full-resolution channels then decode straight into the image, subsampled ones into buffers of
 * their own that are spread over it after the read. A last scan for the marker turns a silent gap
 * into a refusal.
 */
#include "Platform/host/ExrImfFiles.h"

#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <new>

namespace avxhost {

namespace {

// A NaN whose low bits no decoder writes: a half converts to a float with
// its low 13 bits clear, and a float that a file stores as this very NaN
// is refused with the rest.
constexpr std::uint32_t kUnwritten = 0x7FBADBADu;

float Unwritten()
{
    float v = 0.0f;
    std::memcpy(&v, &kUnwritten, sizeof v);
    return v;
}

bool IsUnwritten(float v)
{
    // Compared as bits, since a NaN is unequal to everything, itself included.
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return bits == kUnwritten;
}

}  // namespace

bool ReadExrWithImf(std::string const& path, int x, int y, std::vector<ExrChannel> const& channels, cv::Mat& image,
                    std::string* why)
{
    try {
        // No worker threads: the chunks decode on the calling thread.
        Imf::InputFile file(path.c_str(), 0);
        Imath::Box2i const window = file.header().dataWindow();
        // Both ends of the window belong to it: 0 to 1919 is 1920 wide. The slices below point
        // into memory of the image's size, so a larger window would be written past its end.
        if (window.min.x != x || window.min.y != y || window.max.x - window.min.x + 1 != image.cols ||
            window.max.y - window.min.y + 1 != image.rows) {
            *why = "its data window is not the one its header states";
            return false;
        }
        float const unwritten = Unwritten();
        for (ExrChannel const& channel : channels)
            for (int row = 0; row < image.rows; ++row)
                for (int col = 0; col < image.cols; ++col)
                    image.ptr<float>(row)[col * image.channels() + channel.slot] = unwritten;
        Imf::FrameBuffer frame;
        // The frame buffer holds bare pointers into these, so they must live until readPixels is
        // done. Full-resolution channels leave theirs empty, which the spreading loop goes by.
        std::vector<std::vector<float>> subsampled(channels.size());
        Imath::V2i const origin(x, y);
        for (std::size_t i = 0; i < channels.size(); ++i) {
            ExrChannel const& channel = channels[i];
            if (channel.xSampling == 1 && channel.ySampling == 1) {
                frame.insert(channel.name, Imf::Slice::Make(Imf::FLOAT, image.ptr<float>(0) + channel.slot, origin,
                                                            image.cols, image.rows, image.elemSize(), image.step));
                continue;
            }
            std::size_t const width = static_cast<std::size_t>(image.cols / channel.xSampling);
            subsampled[i].assign(width * static_cast<std::size_t>(image.rows / channel.ySampling), unwritten);
            frame.insert(channel.name,
                         Imf::Slice::Make(Imf::FLOAT, subsampled[i].data(), origin, image.cols, image.rows, sizeof(float),
                                          width * sizeof(float), channel.xSampling, channel.ySampling));
        }
        file.setFrameBuffer(frame);
        file.readPixels(window.min.y, window.max.y);
        for (std::size_t i = 0; i < channels.size(); ++i)
            if (!subsampled[i].empty())
                SpreadSamples(image, channels[i], subsampled[i].data(), image.cols / channels[i].xSampling,
                              image.rows / channels[i].ySampling, 0);
    } catch (std::bad_alloc const&) {
        // Caught ahead of std::exception, its base, so that a lack of memory is not reported as a
        // fault of the file.
        throw;
    } catch (std::exception const& e) {
        *why = e.what();
        return false;
    }
    // The line is named in file coordinates: with y = -10, row 3 is line -7.
    for (ExrChannel const& channel : channels)
        for (int row = 0; row < image.rows; ++row)
            for (int col = 0; col < image.cols; ++col)
                if (IsUnwritten(image.ptr<float>(row)[col * image.channels() + channel.slot])) {
                    *why = "channel " + channel.name + " of the line at " + std::to_string(y + row) +
                           " is not all in the file";
                    return false;
                }
    return true;
}

}  // namespace avxhost
