// Picture Adjust: contrast, brightness, saturation and hue combined into one
// affine colour matrix, applied to every pixel.
#pragma once

#include "Effects/EffectBase.h"

class CColorTwist : public EffectBase<CColorTwist> {
public:
    enum Param : unsigned { kContrast = 0, kBrightness, kSaturation, kHue, kParamCount };

    // Row vectors: pixel (c0, c1, c2, c3, 1) maps to out_j = sum_i c_i M[i][j]
    // + M[4][j]; index 0 is blue, 1 green, 2 red, 3 alpha, 4 the constant.
    // Every operation below changes only the first four columns of M.
    typedef float Matrix[5][5];

    static EffectDescription const& Description();

    bool ProcessCPU(EffectCPUArgs& args);
    bool ProcessGL(EffectGLArgs& args);

    // The matrix of one render from the parameters; the brightness offset is
    // 2 B - 1 for float samples (and the GPU), 512 B - 256 for bytes.
    static void BuildMatrix(Matrix& M, float contrast, float offset, float saturation, float hue);

    // Multiplying by A on the left is M := A M, on the right M := M A.
    static void ScaleColors(Matrix& M, float s0, float s1, float s2, float s3);
    static void Translate(Matrix& M, float t0, float t1, float t2, float t3);
    static void SetSaturation(Matrix& M, float w);
    static void RotateColor(Matrix& M, float degrees, int a, int b, int left);
    static void RotateRed(Matrix& M, float degrees, int left) { RotateColor(M, degrees, 1, 0, left); }
    static void RotateGreen(Matrix& M, float degrees, int left) { RotateColor(M, degrees, 0, 2, left); }
    static void RotateBlue(Matrix& M, float degrees, int left) { RotateColor(M, degrees, 2, 1, left); }
    static void ShearColor(Matrix& M, int x, int a, float va, int b, float vb, int left);
    static void ShearRed(Matrix& M, float p, float q, int left);
    static void ShearGreen(Matrix& M, float p, float q, int left);
    static void ShearBlue(Matrix& M, float p, float q, int left);
    static void RotateHue(Matrix& M, float degrees);
    static bool Multiply(Matrix const& A, Matrix& M, int left);
    static void TransformVector(Matrix const& M, float (&v)[4]);
    static float Clamp32f(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }
    // All four samples of every pixel of a float frame held to [0, 1].
    static bool ClampValues(CFrame* frame);

private:
    // The steps through the image primitives, which the vectorised pass
    // reproduces.
    static bool PlainSteps(EffectCPUArgs& a, float const (&twist)[3][4]);
};
