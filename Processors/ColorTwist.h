// Contrast, brightness, saturation, hue and a colour offset in one colour
// matrix, and the 5x5 matrix algebra it is built from.
//
// Matrices are applied to row vectors (c0, c1, c2, c3, 1) in BGRA memory
// order: c'j = sum_i ci * M[i][j] + M[4][j]; A x B applies A first. Every
// product writes back only the first four columns of its target.
#pragma once

#include "Common/Frame.h"

namespace Processors {

class CColorTwist {
public:
    // Below 0 gives 0, above 1 gives 1, anything else (NaN too) stays.
    static float Clamp32f(float x);
    // b = a x b when order is non-zero, else b x a; always true.
    static bool Multiply(float const (&a)[5][5], float (&b)[5][5], int order);
    // v'i = m[4][i] + sum_j<4 vj * m[j][i].
    static void TransformVector(float const (&m)[5][5], float (&v)[4]);
    // m = m x diag(s0, s1, s2, s3, 1).
    static void ScaleColors(float (&m)[5][5], float s0, float s1, float s2, float s3);
    // m = T x m, T's last row (t2, t1, t0, t3, 1).
    static void Translate(float (&m)[5][5], float t0, float t1, float t2, float t3);
    // m = Sat(s) x m with the weights 0.3086, 0.6094, 0.082 on rows 0, 1, 2.
    static void SetSaturation(float (&m)[5][5], float s);
    // Rotation of channels a and b (0..4; false and m unchanged otherwise).
    static bool RotateColor(float (&m)[5][5], float degrees, int a, int b, int order);
    static bool RotateRed(float (&m)[5][5], float degrees, int order);
    static bool RotateGreen(float (&m)[5][5], float degrees, int order);
    static bool RotateBlue(float (&m)[5][5], float degrees, int order);
    // Shear: H[y1][x] = f1, H[y2][x] = f2 (indices 0..4; false and m unchanged otherwise).
    static bool ShearColor(float (&m)[5][5], int x, int y1, float f1, int y2, float f2, int order);
    static bool ShearRed(float (&m)[5][5], float f1, float f2, int order);
    static bool ShearGreen(float (&m)[5][5], float f1, float f2, int order);
    static bool ShearBlue(float (&m)[5][5], float f1, float f2, int order);
    // Turns the colours about the axis fixed by the luminance weights
    // (0.082, 0.6094, 0.3086) for blue, green, red.
    static void RotateHue(float (&m)[5][5], float degrees);

    // The 3x4 twist of the settings (nominally 0..1, 0.5 neutral). colour is
    // 0x00BBGGRR; colourAmount 0.5 adds no colour. With keepOrder false the
    // twist takes and gives channels 0 and 2 swapped.
    static bool GetMatrix(float contrast, float brightness, float saturation, float hue, unsigned colour, float colourAmount,
                          PixelFormat format, float twist[3][4], bool keepOrder);
    static bool GetMatrix(float contrast, float brightness, float saturation, float hue, PixelFormat format,
                          float twist[3][4], bool keepOrder);

    // The twist over the common size of two frames of one format (0, 1, 3 or
    // 4); float results are limited to [0, 1]; alpha is the source's. A
    // single-channel frame is copied unchanged.
    bool Process(CFrame* src, CFrame* dst, float contrast, float brightness, float saturation, float hue, unsigned colour,
                 float colourAmount, MemoryAllocator& allocator);
    bool Process(CFrame* src, CFrame* dst, float contrast, float brightness, float saturation, float hue,
                 MemoryAllocator& allocator);

    // Every float of a float BGRA frame limited to [0, 1] in place.
    bool ClampValues(CFrame* frame);
};

}  // namespace Processors
