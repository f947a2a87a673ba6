// Picture Adjust: contrast, brightness, saturation and hue combined into one
// affine colour matrix, applied to every pixel.
#pragma once

#include "Effects/EffectBase.h"
#include "Processors/ColorTwist.h"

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

    // The matrix algebra of the image library's colour twist; multiplying by
    // A on the left is M := A M, on the right M := M A.
    static void ScaleColors(Matrix& M, float s0, float s1, float s2, float s3)
    {
        Processors::CColorTwist::ScaleColors(M, s0, s1, s2, s3);
    }
    static void Translate(Matrix& M, float t0, float t1, float t2, float t3)
    {
        Processors::CColorTwist::Translate(M, t0, t1, t2, t3);
    }
    static void SetSaturation(Matrix& M, float w) { Processors::CColorTwist::SetSaturation(M, w); }
    static void RotateColor(Matrix& M, float degrees, int a, int b, int left)
    {
        Processors::CColorTwist::RotateColor(M, degrees, a, b, left);
    }
    static void RotateRed(Matrix& M, float degrees, int left) { RotateColor(M, degrees, 1, 0, left); }
    static void RotateGreen(Matrix& M, float degrees, int left) { RotateColor(M, degrees, 0, 2, left); }
    static void RotateBlue(Matrix& M, float degrees, int left) { RotateColor(M, degrees, 2, 1, left); }
    static void ShearColor(Matrix& M, int x, int a, float va, int b, float vb, int left)
    {
        Processors::CColorTwist::ShearColor(M, x, a, va, b, vb, left);
    }
    // This effect's own shears: [0][2] and [2][2]; [0][1] and [2][1]; [1][0].
    static void ShearRed(Matrix& M, float p, float q, int left) { ShearColor(M, 2, 0, p, 2, q, left); }
    static void ShearGreen(Matrix& M, float p, float q, int left) { ShearColor(M, 1, 0, p, 2, q, left); }
    static void ShearBlue(Matrix& M, float p, float, int left) { ShearColor(M, 0, 1, p, 1, p, left); }
    static void RotateHue(Matrix& M, float degrees) { Processors::CColorTwist::RotateHue(M, degrees); }
    static bool Multiply(Matrix const& A, Matrix& M, int left) { return Processors::CColorTwist::Multiply(A, M, left); }
    static void TransformVector(Matrix const& M, float (&v)[4]) { Processors::CColorTwist::TransformVector(M, v); }
    static float Clamp32f(float v) { return Processors::CColorTwist::Clamp32f(v); }
    // All four samples of every pixel of a float frame held to [0, 1].
    static bool ClampValues(CFrame* frame);

private:
    // The steps through the image primitives, which the vectorised pass
    // reproduces.
    static bool PlainSteps(EffectCPUArgs& a, float const (&twist)[3][4]);
};
