#include "Platform/host/ExrChannels.h"

namespace avxhost {

void SpreadSamples(cv::Mat& image, ExrChannel const& channel, float const* samples, int width, int lines, int row)
{
    int const channels = image.channels();
    for (int j = 0; j < lines; ++j) {
        float const* from = samples + static_cast<std::size_t>(j) * width;
        int const top = row + j * channel.ySampling;
        for (int dy = 0; dy < channel.ySampling && top + dy < image.rows; ++dy) {
            float* to = image.ptr<float>(top + dy) + channel.slot;
            for (int i = 0; i < width; ++i)
                for (int dx = 0; dx < channel.xSampling; ++dx)
                    to[(static_cast<std::size_t>(i) * channel.xSampling + dx) * channels] = from[i];
        }
    }
}

}  // namespace avxhost
