// Conversions between 8-bit and float frames, BGRA and ARGB, float ARGB and
// the 'r4fl' A Y'CbCr layout, packed 24-bit and 32-bit pixels, colour and
// grey, and the byte YCbCr, YUV and 4:2:2 conversions.
#pragma once

#include "Common/Frame.h"
#include "Processors/VideoSample.h"

class MemoryAllocator;

namespace Processors {

class CColorSpaceConverter {
public:
    // By (source format, destination format): 0 -> 3, 1 -> 4 and 0 -> 4
    // scale bytes by 1/255; 3 -> 0, 4 -> 1 and 4 -> 0 round floats to bytes;
    // 0 <-> 1 and 3 <-> 4 reverse the channels. 0 -> 4 and 4 -> 0 also reverse
    // the channel order. Any other pair is refused.
    bool Process(CFrame* src, CFrame* dst);
    // Row kernels, steps in pixels.
    bool Process(VideoSample* src, VideoSampleSwappedFloat* dst, int srcStep, int dstStep, unsigned width, unsigned height);
    bool Process(VideoSample* src, VideoSampleFloat* dst, int srcStep, int dstStep, unsigned width, unsigned height);
    bool Process(VideoSampleFloat* src, VideoSample* dst, int srcStep, int dstStep, unsigned width, unsigned height);
    bool Process(VideoSampleSwappedFloat* src, VideoSample* dst, int srcStep, int dstStep, unsigned width, unsigned height);

    // The three channels after alpha of two float ARGB frames (the same
    // buffer for in place): a 3x4 matrix, a per-channel multiply, a
    // per-channel add.
    bool ProcessColorMatrix32f(CFrame& src, CFrame& dst, const float twist[3][4]);
    bool ProcessMulC32f(CFrame& src, CFrame& dst, const float k[3]);
    bool ProcessAddC32f(CFrame& src, CFrame& dst, const float k[3]);

    // Float ARGB to and from 'r4fl' (A, Y', Cb', Cr'); always true.
    bool ARGB32ToAppleR4FL(CFrame& src, CFrame& dst);
    bool AppleR4FLToARGB32(CFrame& src, CFrame& dst);
};

// 8-bit <-> float with the value range 0..1: 3 -> 0, 4 -> 1, 7 -> 6, 0 -> 3, 1 -> 4, 6 -> 7.
class CConvert8u32f {
public:
    bool Process(CFrame* src, CFrame* dst);
};

// BGRA <-> ARGB.
class CSwapFormat {
public:
    bool Process(CFrame* frame);
    bool Process(CFrame* src, CFrame* dst);
};

// Packed 3-byte pixels (s0, s1, s2) to 4-byte pixels (s2, s1, s0, alpha).
class CRGB24ToRGB32 {
public:
    bool Process(CFrame* src, CFrame* dst, unsigned char alpha);
};

// 4-byte pixels (p0, p1, p2, p3) to packed 3-byte pixels (p2, p1, p0).
class CRGB32ToRGB24 {
public:
    bool Process(CFrame* src, CFrame* dst);
};

// Colour (8-bit or float four-channel, or packed 24-bit) to a grey plane.
class CRGBToGray {
public:
    bool Process(CFrame& src, CFrame& dst, MemoryAllocator* allocator);
};

// A grey plane into the three colour channels; alpha set to 255.
class CGrayToRGB {
public:
    bool Process(CFrame& src, CFrame& dst);
};

// Byte conversions of four-channel frames; the first three bytes of a pixel
// in memory order are taken as R, G, B and the fourth is left untouched.
class CRGBToYCbCr {
public:
    bool Process(CFrame* src, CFrame* dst);
};

class CYCbCrToRGB {
public:
    bool Process(CFrame* src, CFrame* dst);
};

class CRGBToYUV {
public:
    bool Process(CFrame* src, CFrame* dst);
};

class CYUVToRGB {
public:
    bool Process(CFrame* src, CFrame* dst);
};

// 4:2:2 YUY2 (2 bytes per pixel) to packed 24-bit, and back; even widths.
class CYUY2ToRGB24 {
public:
    bool Process(CFrame* src, CFrame* dst);
};

class CRGB24ToYUY2 {
public:
    bool Process(CFrame* src, CFrame* dst);
};

}  // namespace Processors
