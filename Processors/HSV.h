// Hue, saturation and value. The colour members of a pixel in BGRA memory
// order play red, green and blue (the blue member plays red); ARGB pixels are
// taken in that same order. A converted pixel carries H in its blue member,
// S in green, V in red and keeps its alpha. Float values are 0..1 (H a
// fraction of a full turn); bytes are 0..255, truncated.
#pragma once

#include "Common/Frame.h"
#include "Processors/VideoSample.h"

namespace Processors {

class CRGBToHSV {
public:
    static VideoSampleFloat HSVAFromBGRA(VideoSampleFloat const& p);
    static VideoSampleFloat HSVAFromARGB(VideoSampleSwappedFloat const& p);
    static VideoSampleSwappedFloat HSVAFromARGBSwap(VideoSampleSwappedFloat const& p);
    static VideoSample HSVAFromBGRA(VideoSample const& p);
    static VideoSample HSVAFromARGB(VideoSampleSwapped const& p);
    static VideoSampleSwapped HSVAFromARGBSwap(VideoSampleSwapped const& p);

    // Steps in pixels.
    bool Process(VideoSampleFloat* src, VideoSampleFloat* dst, unsigned width, unsigned height, int srcStep, int dstStep);
    bool Process(VideoSampleSwappedFloat* src, VideoSampleFloat* dst, unsigned width, unsigned height, int srcStep, int dstStep);
    bool Process(VideoSampleSwapped* src, VideoSample* dst, unsigned width, unsigned height, int srcStep, int dstStep);

    // By the source's format; the destination (of the same layout class)
    // receives HSVA pixels in BGRA member order. In place is allowed.
    bool Process(CFrame* src, CFrame* dst);
};

class CHSVToRGB {
public:
    static VideoSampleFloat BGRAFromHSVA(VideoSampleFloat const& p);
    static VideoSampleSwappedFloat ARGBFromHSVA(VideoSampleFloat const& p);
    static VideoSampleSwappedFloat BGRAFromHSVASwap(VideoSampleSwappedFloat const& p);
    static VideoSample BGRAFromHSVA(VideoSample const& p);
    static VideoSampleSwapped ARGBFromHSVA(VideoSample const& p);
    static VideoSampleSwapped BGRAFromHSVASwap(VideoSample const& p);

    // Steps in pixels.
    bool Process(VideoSampleFloat* src, VideoSampleFloat* dst, unsigned width, unsigned height, int srcStep, int dstStep);
    bool Process(VideoSampleFloat* src, VideoSampleSwappedFloat* dst, unsigned width, unsigned height, int srcStep, int dstStep);
    bool Process(VideoSample* src, VideoSampleSwapped* dst, unsigned width, unsigned height, int srcStep, int dstStep);

    // By the destination's format; the source holds HSVA pixels of the same
    // layout class. In place is allowed.
    bool Process(CFrame* src, CFrame* dst);
};

}  // namespace Processors
