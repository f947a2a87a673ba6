// Tone Wash's three CPU steps (saturation, tint, gamma and film curve) in one
// pass over the rows, vectorised: bytes through the saturation step and one
// table per colour sample (the tint table followed by the gamma table), floats
// with the curve of the last two steps fitted once per render. The effect's
// plain steps are the twin: bytes come out the same, floats within a few
// units of 1e-7.
#pragma once

#include "Common/Frame.h"

namespace ToneWashKernels {

// The brightness exponent 0.5^(2 b - 1) of Brightness b.
float Gamma(float b);
// The gamma and film curve of one value: e = v^gamma, then the S-curve
// (sin(e pi - pi/2) + 1) / 2 of weight k, its argument computed in double.
float Film(float v, float k, float gamma);

// Over the common size of two frames of one of the four layouts. w and
// wColour are the saturation step's weights, tables the composed red, green
// and blue tables; tints the red, green and blue amounts, s the signed
// saturation, k the Film Gamma and gamma the brightness exponent. False,
// with nothing written, when the vector kernels cannot run.
bool Process8u(CFrame* src, CFrame* dst, int w, int wColour, unsigned char const (&tables)[3][256]);
bool ProcessFloat(CFrame* src, CFrame* dst, float s, float const (&tints)[3], float k, float gamma);

}  // namespace ToneWashKernels
