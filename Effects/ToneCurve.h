// The sine S-curve of Hue Accent and Contrast: a blend, by strength x in
// [0, 1], of the identity and a half period of a sine around the middle
// value. x = 0 gives the identity, x = 1 the full S-curve.
#pragma once

constexpr int kToneCurveSize = 256;

// table[i] = (int)((s * x + t * (1 - x)) * 255) with t = i / 255 and
// s = (sin(t * pi - pi / 2) + 1) / 2. t runs over [0, 1] inclusive so that
// both ends and the identity are exact.
void BuildToneCurve(float x, unsigned char* table);
