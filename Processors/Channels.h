// Channel order, inversion and mirroring.
#pragma once

#include "Common/Frame.h"
#include "Processors/VideoSample.h"

namespace Processors {

class CChannelReverse {
public:
    // Each pixel's four channels in reverse order, over the common size; when
    // src and dst share the buffer, dst is reversed in place over its own size.
    bool Process(CFrame* src, CFrame* dst);
    bool Process8u(CFrame* src, CFrame* dst);
    bool Process32f(CFrame* src, CFrame* dst);
    // In place over the whole frame: new channel i = old channel order[i];
    // entries above 3 are refused.
    bool Process(CFrame* frame, unsigned int* order);
    bool Process8u(CFrame* frame, unsigned int* order);
};

// One channel (0..3, memory order) of every pixel inverted in place: 255 - v
// or 1 - v. Single-channel frames invert every value.
class CInvertChannel {
public:
    bool Process(CFrame* frame, int channel);
    // width * height consecutive four-sample pixels; the step is not used.
    bool Process(unsigned char* data, int channel, unsigned long step, unsigned long width, unsigned long height);
    bool Process(float* data, int channel, unsigned long step, unsigned long width, unsigned long height);
};

// All channels inverted from src into dst over the common size.
class CInvert {
public:
    bool Process(CFrame* src, CFrame* dst);
    // Steps in pixels.
    bool Process(VideoSample* src, VideoSample* dst, unsigned width, unsigned height, int srcStep, int dstStep);
    bool Process(VideoSampleFloat* src, VideoSampleFloat* dst, unsigned width, unsigned height, int srcStep, int dstStep);
};

// Rows in reverse order (top to bottom), in place or into dst over the common size.
class CFlip {
public:
    bool Process(CFrame* frame);
    bool Process(CFrame* src, CFrame* dst);
};

}  // namespace Processors
