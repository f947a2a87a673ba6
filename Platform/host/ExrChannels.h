// The channels of an OpenEXR file that the editor's picture takes, shared
// by the two OpenEXR decoders, and the spreading of a subsampled channel's
// samples over the pixels they stand for.
#pragma once

#include <opencv2/core.hpp>

#include <string>

namespace avxhost {

// One channel the picture takes: where its samples go among the
// interleaved floats, and how many pixels each sample stands for.
struct ExrChannel {
    std::string name;
    int slot = 0;
    int xSampling = 1;
    int ySampling = 1;
};

// How many of the pixels from `first` to `last` lie on a multiple of
// `sampling`: the samples a channel so sampled has among them.
long long SamplesBetween(int sampling, long long first, long long last);

// Writes `lines` lines of `width` samples of a subsampled channel into its
// slot of `image` (the data window's floats), the first line's samples
// standing for the rows from `row` on: each sample covers xSampling x
// ySampling pixels, cut at the image's bottom.
void SpreadSamples(cv::Mat& image, ExrChannel const& channel, float const* samples, int width, int lines, int row);

}  // namespace avxhost
