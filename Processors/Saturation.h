// Saturation through hue, saturation and value, and a coloured monochrome.
#pragma once

#include "Common/Frame.h"
#include "Processors/VideoSample.h"

namespace Processors {

// amount -1..1 (limited to it): -1 removes all colour, 0 copies, 1 pushes
// every saturation to full. Formats 0, 1, 3 and 4, over the common size.
class CSaturation {
public:
    bool Process(CFrame* src, CFrame* dst, float amount);
};

// The luma of each pixel (0.298 R + 0.586 G + 0.113 B) times a colour given
// as 0x00BBGGRR; alpha is the source's.
class CMonoChrome {
public:
    bool Process(CFrame* src, CFrame* dst, unsigned colour);
    // Steps in pixels.
    bool Process(VideoSample* src, VideoSample* dst, unsigned width, unsigned height, unsigned colour, int srcStep, int dstStep);
    bool Process(VideoSampleSwapped* src, VideoSampleSwapped* dst, unsigned width, unsigned height, unsigned colour,
                 int srcStep, int dstStep);
    bool Process(VideoSampleFloat* src, VideoSampleFloat* dst, unsigned width, unsigned height, unsigned colour, int srcStep,
                 int dstStep);
    bool Process(VideoSampleSwappedFloat* src, VideoSampleSwappedFloat* dst, unsigned width, unsigned height, unsigned colour,
                 int srcStep, int dstStep);
};

}  // namespace Processors
