// Photographic blends of a base image (src1, values a) with a blend layer
// (src2, values b): colour dodge, screen, two table-driven soft blends, and a
// colour painted through a mask. With `monochrome` the dodge, screen, cosine
// and glow blends compute one value from the red channel and write it into
// all three colour channels, leaving alpha alone.
#pragma once

#include "Common/Frame.h"
#include "Processors/VideoSample.h"

namespace Processors {

// a / (1 - b), limited to full scale; alpha is never written.
class CDodgeBlend {
public:
    bool Process(CFrame* src1, CFrame* src2, CFrame* dst, bool monochrome);
    // Steps in pixels.
    bool Process(VideoSample* src1, VideoSample* src2, VideoSample* dst, unsigned width, unsigned height, bool monochrome,
                 int step1, int step2, int step3);
    bool Process(VideoSampleSwapped* src1, VideoSampleSwapped* src2, VideoSampleSwapped* dst, unsigned width, unsigned height,
                 bool monochrome, int step1, int step2, int step3);
    bool Process(VideoSampleFloat* src1, VideoSampleFloat* src2, VideoSampleFloat* dst, unsigned width, unsigned height,
                 bool monochrome, int step1, int step2, int step3);
    bool Process(VideoSampleSwappedFloat* src1, VideoSampleSwappedFloat* src2, VideoSampleSwappedFloat* dst, unsigned width,
                 unsigned height, bool monochrome, int step1, int step2, int step3);
    // One channel, every byte.
    bool Process(unsigned char* src1, unsigned char* src2, unsigned char* dst, unsigned width, unsigned height, int step1,
                 int step2, int step3);
};

// 1 - (1 - a)(1 - b) on all four channels (alpha too) unless monochrome.
class CScreenBlend {
public:
    bool Process(CFrame* src1, CFrame* src2, CFrame* dst, bool monochrome);
    // Steps in pixels; the flag comes last.
    bool Process(VideoSample* src1, VideoSample* src2, VideoSample* dst, unsigned width, unsigned height, int step1, int step2,
                 int step3, bool monochrome);
    bool Process(VideoSampleSwapped* src1, VideoSampleSwapped* src2, VideoSampleSwapped* dst, unsigned width, unsigned height,
                 int step1, int step2, int step3, bool monochrome);
    bool Process(VideoSampleFloat* src1, VideoSampleFloat* src2, VideoSampleFloat* dst, unsigned width, unsigned height,
                 int step1, int step2, int step3, bool monochrome);
    bool Process(VideoSampleSwappedFloat* src1, VideoSampleSwappedFloat* src2, VideoSampleSwappedFloat* dst, unsigned width,
                 unsigned height, int step1, int step2, int step3, bool monochrome);
};

// min(255, T(a) + T(b)) on bytes 0, 1 and 2 of 8-bit four-channel frames,
// with a cosine table running from 0 to 127, or a sine table from 64 up to
// 128 and back; byte 3 is never written.
class CCosineBlend {
public:
    bool Process(CFrame* src1, CFrame* src2, CFrame* dst, bool monochrome);
};

class CGlowBlend {
public:
    bool Process(CFrame* src1, CFrame* src2, CFrame* dst, bool monochrome);
};

// A colour (0xAABBGGRR: red in the low byte) painted into src at (x, y)
// through a mask, written to the same place of dst; the region is the
// mask's size, cut to src and dst, and flipMask takes the mask's rows
// bottom-up. 8-bit images take a format-6 mask, float images a format-7
// mask; any other combination writes nothing. Always true.
class CBlendChannel {
public:
    bool Process(CFrame* mask, int x, int y, CFrame* src, CFrame* dst, unsigned int colour, bool flipMask);
};

}  // namespace Processors

// The mask blend for one pixel type: Sum the type the arithmetic runs in,
// Value the mask's element type, Full the full-scale value (255 or 1).
// Instances: (VideoSample, int, unsigned char, 255), (VideoSampleSwapped,
// int, unsigned char, 255), (VideoSampleFloat, float, float, 1),
// (VideoSampleSwappedFloat, float, float, 1). Frames whose depths do not fit
// the types are left alone.
template <class Pixel, class Sum, class Value, int Full>
bool ProcessBlendChannel(CFrame* mask, int x, int y, CFrame* src, CFrame* dst, Pixel colour, bool flipMask);
