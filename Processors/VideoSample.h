// The four pixel types. Members carry the same names in every layout so that
// a template over the pixel type reads the same for BGRA and ARGB.
#pragma once

#include <cstdint>

struct VideoSample {  // PixelFormat 0
    unsigned char blue;
    unsigned char green;
    unsigned char red;
    unsigned char alpha;
};

struct VideoSampleSwapped {  // PixelFormat 1
    unsigned char alpha;
    unsigned char red;
    unsigned char green;
    unsigned char blue;
};

struct VideoSampleFloat {  // PixelFormat 3
    float blue;
    float green;
    float red;
    float alpha;
};

struct VideoSampleSwappedFloat {  // PixelFormat 4
    float alpha;
    float red;
    float green;
    float blue;
};

static_assert(sizeof(VideoSample) == 4, "VideoSample is four packed bytes");
static_assert(sizeof(VideoSampleSwapped) == 4, "VideoSampleSwapped is four packed bytes");
static_assert(sizeof(VideoSampleFloat) == 16, "VideoSampleFloat is four packed floats");
static_assert(sizeof(VideoSampleSwappedFloat) == 16, "VideoSampleSwappedFloat is four packed floats");
