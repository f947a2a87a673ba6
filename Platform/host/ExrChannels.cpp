/*
 * Counts a subsampled channel's samples in a pixel range, and repeats them over the pixels they
 * cover in an interleaved image.
 */
#include "Platform/host/ExrChannels.h"

namespace avxhost {

namespace {

// Rounds down where / rounds towards zero, so ranges may start below 0.
long long FloorDiv(long long v, long long d) { return v / d - (v % d != 0 && (v < 0) != (d < 0) ? 1 : 0); }

}  // namespace

long long SamplesBetween(int sampling, long long first, long long last)
{
    // Sampling 2 from -3 to 4 gives 2 - (-2) = 4.
    return last < first ? 0 : FloorDiv(last, sampling) - FloorDiv(first - 1, sampling);
}

void SpreadSamples(cv::Mat& image, ExrChannel const& channel, float const* samples, int width, int lines, int row)
{
    int const channels = image.channels();
    for (int j = 0; j < lines; ++j) {
        float const* from = samples + static_cast<std::size_t>(j) * width;
        int const top = row + j * channel.ySampling;
        // Only rows are cut here: width * xSampling must fit the image's columns.
        for (int dy = 0; dy < channel.ySampling && top + dy < image.rows; ++dy) {
            float* to = image.ptr<float>(top + dy) + channel.slot;
            for (int i = 0; i < width; ++i)
                for (int dx = 0; dx < channel.xSampling; ++dx)
                    to[(static_cast<std::size_t>(i) * channel.xSampling + dx) * channels] = from[i];
        }
    }
}

}  // namespace avxhost
