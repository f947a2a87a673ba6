// Levels: input black and white points, a gamma-like curve and output black
// and white points, applied to the colour channels; alpha is copied.
//
// The points are bytes, also for float frames (where they are divided by
// 255). gamma runs nominally from -1 to 1: at or above 0 the curve's power is
// gamma^6 * 99 + 1 (1..100), below 0 it is (gamma + 1) * 0.9 + 0.1 (0.1..1).
#pragma once

#include "Common/Frame.h"
#include "Processors/VideoSample.h"

namespace Processors {

class CAdjustLevels {
public:
    // Formats 0, 1, 3 and 4 over the common size.
    bool Process(CFrame* src, CFrame* dst, unsigned char inBlack, float gamma, unsigned char inWhite, unsigned char outBlack,
                 unsigned char outWhite);
    // The curve applied to the luma of 8-bit BGRA pixels and the change blended
    // in by a one-channel mask (inverted with invertMask).
    bool Process(CFrame* src, CFrame* mask, CFrame* dst, unsigned char inBlack, float gamma, unsigned char inWhite,
                 unsigned char outBlack, unsigned char outWhite, bool invertMask);

    // Row kernels for (VideoSample, unsigned char), (VideoSampleSwapped,
    // unsigned char), (VideoSampleFloat, float), (VideoSampleSwappedFloat,
    // float); steps in bytes.
    template <class Pixel, class Value>
    bool Process(Pixel* src, Pixel* dst, int width, int height, int srcStep, int dstStep, unsigned char inBlack, float gamma,
                 unsigned char inWhite, unsigned char outBlack, unsigned char outWhite);

    // One value through the curve: a byte with the table of (i / 255)^power,
    // or a float (the points in 0..1) with the power itself.
    static unsigned char ProcessColor(unsigned char value, unsigned char inBlack, float* table, unsigned char inWhite,
                                      unsigned char outBlack, unsigned char outWhite);
    static float ProcessColor(float value, float inBlack, float power, float inWhite, float outBlack, float outWhite);

    // The curve's power for a gamma setting.
    static float Power(float gamma);
    // table[i] = (i / 255)^power for i = 0..255.
    static void FillTable(float power, float table[256]);
};

}  // namespace Processors
