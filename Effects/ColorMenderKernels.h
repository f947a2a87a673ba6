// Color Mender's float worker over rows of pixels, vectorised, and the curve
// its plain loop shares with it. Per pixel: H = (0.298 R + 0.586 G + 0.113 B)
// e; per colour sample c with its gain g, t = clamp01((min(1, g c) f + H) 2)
// and the result Curve(t); alpha clamped to [0, 1].
#pragma once

#include "Effects/UnitCurve.h"
#include "Processors/Layout.h"

#include <cmath>

namespace ColorMenderKernels {

constexpr float kPi = 3.1415927f;

// The film S-curve of weight k.
inline float SCurve(float v, float k) { return ((std::sin((v - 0.5f) * kPi) + 1.0f) * 0.5f) * k + v * (1.0f - k); }

// What each colour sample's t goes through: the S-curve, then the power
// gamma, each held to [0, 1].
inline float Curve(float t, float k, float gamma)
{
    return Processors::Clamp01(std::pow(Processors::Clamp01(SCurve(t, k)), gamma));
}

// The worker's constants as lanes of one pixel in memory order.
struct FloatLanes {
    float gain[4];  // 0 on alpha
    float e, f, k, gamma;
    UnitCurve const* curve;  // the fitted Curve, when FitsCurve
};

// Whether the vector rows take Curve from a fitted table (the processor has
// AVX2 with FMA, within the kernel width limit, and gamma lies within the
// fit): then the caller fits lanes.curve (FitCurve) once per render.
bool FitsCurve(float gamma);
void FitCurve(UnitCurve& curve, float k, float gamma);

// The worker over the leading pixels of a row of BGRA (alphaFirst false)
// or ARGB floats; returns the number done (0 when no vector kernel can run,
// or the plain kernels are forced).
int FloatRow(bool alphaFirst, const float* s, float* d, int count, FloatLanes const& lanes);

}  // namespace ColorMenderKernels
