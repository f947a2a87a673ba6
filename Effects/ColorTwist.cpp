#include "Effects/ColorTwist.h"

#include "Effects/ColorTwistKernels.h"
#include "Effects/EffectShaders.h"
#include "Platform/ipp/ippi_color.h"
#include "Processors/Channels.h"
#include "Processors/Layout.h"

#include <cmath>
#include <cstring>

namespace {

char const* const s_szPresetNames[] = {"Reset to None", "Black N White", "Dull",  "Green",       "High Contrast",
                                       "Moody",         "Night",         "Pastels", "Psychedelic", "Saturated"};

constexpr EffectValue F(float v) { return EffectValue::Float(v); }

// Contrast, Brightness, Saturation, Hue.
constexpr EffectValue s_llPresetData[] = {
    F(0.5001f), F(0.5001f), F(0.5001f), F(0.5001f),
    F(0.64f),   F(0.4951f), F(0.0f),    F(0.5751f),
    F(0.275f),  F(0.6f),    F(0.5f),    F(0.5001f),
    F(0.775f),  F(0.4951f), F(0.34f),   F(0.6901f),
    F(0.775f),  F(0.4701f), F(0.5001f), F(0.5001f),
    F(0.745f),  F(0.4151f), F(0.3301f), F(0.5001f),
    F(0.87f),   F(0.265f),  F(0.2f),    F(0.5701f),
    F(0.735f),  F(0.39f),   F(1.0f),    F(0.5001f),
    F(0.64f),   F(0.48f),   F(1.0f),    F(0.0f),
    F(0.5001f), F(0.5001f), F(0.8301f), F(0.5001f),
};

char const* const s_szToolTips[] = {
    "Sets image contrast",
    "Sets overall light level of the image",
    "Adjusts color strength",
    "Shifts colors for subtle changes",
};

constexpr EffectParamDesc s_Params[] = {
    FloatParam("Contrast", 0.64f, -100.0f, 100.0f, 0, 0, 48, 30),
    FloatParam("Brightness", 0.4951f, -100.0f, 100.0f, 66, 0, 48, 30),
    FloatParam("Saturation", 0.0f, -100.0f, 100.0f, 0, 90, 48, 30),
    FloatParam("Hue", 0.5751f, -100.0f, 100.0f, 66, 90, 48, 30),
};

const EffectShaderPair s_Shaders[] = {{&ssVertexDefault, &ssFragmentColorTwist}};

const EffectDescription s_Description = DescribeEffect<CColorTwist::kParamCount>(
    "Picture Adjust", 0x3C1, s_Params, s_szPresetNames, s_llPresetData, s_szToolTips, s_Shaders, 1);

using Matrix = CColorTwist::Matrix;

void Identity(Matrix& M)
{
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            M[i][j] = i == j ? 1.0f : 0.0f;
}

}  // namespace

EffectDescription const& CColorTwist::Description() { return s_Description; }

// ---------------------------------------------------------------------------
// The matrix

bool CColorTwist::Multiply(Matrix const& A, Matrix& M, int left)
{
    Matrix product;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 5; ++k)
                sum += left ? A[i][k] * M[k][j] : M[i][k] * A[k][j];
            product[i][j] = sum;
        }
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j)
            M[i][j] = product[i][j];
    return true;
}

void CColorTwist::ScaleColors(Matrix& M, float s0, float s1, float s2, float s3)
{
    Matrix S;
    Identity(S);
    S[0][0] = s0;
    S[1][1] = s1;
    S[2][2] = s2;
    S[3][3] = s3;
    Multiply(S, M, 0);
}

// The offsets land in reverse index order: t0 on red, t2 on blue.
void CColorTwist::Translate(Matrix& M, float t0, float t1, float t2, float t3)
{
    Matrix T;
    Identity(T);
    T[4][0] = t2;
    T[4][1] = t1;
    T[4][2] = t0;
    T[4][3] = t3;
    Multiply(T, M, 1);
}

// The product's own weights, kept as they are: 0.3086 sits on blue's row
// and 0.082 on red's.
void CColorTwist::SetSaturation(Matrix& M, float w)
{
    const float a[3] = {(1.0f - w) * 0.3086f, (1.0f - w) * 0.6094f, (1.0f - w) * 0.082f};
    Matrix S;
    Identity(S);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            S[i][j] = a[i] + (i == j ? w : 0.0f);
    Multiply(S, M, 1);
}

void CColorTwist::RotateColor(Matrix& M, float degrees, int a, int b, int left)
{
    const float theta = degrees * 0.017453292f;
    const float c = std::cos(theta), s = std::sin(theta);
    Matrix R;
    Identity(R);
    R[a][a] = c;
    R[b][b] = c;
    R[b][a] = s;
    R[a][b] = -s;
    Multiply(R, M, left);
}

void CColorTwist::ShearColor(Matrix& M, int x, int a, float va, int b, float vb, int left)
{
    Matrix S;
    Identity(S);
    S[a][x] = va;
    S[b][x] = vb;
    Multiply(S, M, left);
}

void CColorTwist::ShearRed(Matrix& M, float p, float q, int left) { ShearColor(M, 2, 0, p, 2, q, left); }
void CColorTwist::ShearGreen(Matrix& M, float p, float q, int left) { ShearColor(M, 1, 0, p, 2, q, left); }

void CColorTwist::ShearBlue(Matrix& M, float p, float, int left)
{
    Matrix S;
    Identity(S);
    S[1][0] = p;
    Multiply(S, M, left);
}

void CColorTwist::TransformVector(Matrix const& M, float (&v)[4])
{
    float out[4];
    for (int j = 0; j < 4; ++j)
        out[j] = v[0] * M[0][j] + v[1] * M[1][j] + v[2] * M[2][j] + v[3] * M[3][j] + M[4][j];
    std::memcpy(v, out, sizeof(out));
}

// A rotation about the grey axis that keeps the luminance: the grey axis is
// turned onto blue's, sheared so that luminance stays in the plane, turned
// by the angle and everything undone.
void CColorTwist::RotateHue(Matrix& M, float degrees)
{
    Matrix W;
    Identity(W);
    RotateColor(W, 45.0f, 1, 0, 0);
    RotateColor(W, -35.0f, 0, 2, 1);
    float luminance[4] = {0.082f, 0.6094f, 0.3086f, 1.0f};
    TransformVector(W, luminance);
    const float z = luminance[0] / luminance[2];
    Matrix Z;
    Identity(Z);
    Z[1][0] = z;
    Multiply(Z, W, 1);
    Matrix U;
    Identity(U);
    U[1][0] = -z;
    RotateColor(U, 35.0f, 0, 2, 1);
    RotateColor(U, -45.0f, 1, 0, 1);
    Multiply(W, M, 1);
    RotateColor(M, degrees, 2, 1, 1);
    Multiply(U, M, 1);
}

// On a pixel: hue, then saturation, then the offset, then the contrast factor.
void CColorTwist::BuildMatrix(Matrix& M, float contrast, float offset, float saturation, float hue)
{
    Identity(M);
    ScaleColors(M, 3.8f * contrast * contrast + 0.2f, 3.8f * contrast * contrast + 0.2f,
                3.8f * contrast * contrast + 0.2f, 1.0f);
    Translate(M, offset, offset, offset, 0.0f);
    SetSaturation(M, 3.0f * std::pow(saturation, 1.58496f));
    RotateHue(M, 180.0f - 360.0f * hue);
}

bool CColorTwist::ClampValues(CFrame* frame)
{
    if (frame)
        EffectCommon::ClampFloats(frame, frame->m_nWidth, frame->m_nHeight);
    return true;
}

// ---------------------------------------------------------------------------
// Rendering

bool CColorTwist::ProcessCPU(EffectCPUArgs& a)
{
    EffectParams const& p = a.params;
    const bool floats = Processors::ClassOfFormat(a.src->m_pfPixelFormat) == Processors::LayoutClass::Float4;
    const float brightness = p.Float(kBrightness);
    Matrix M;
    BuildMatrix(M, p.Float(kContrast), floats ? 2.0f * brightness - 1.0f : 512.0f * brightness - 256.0f,
                p.Float(kSaturation), p.Float(kHue));
    float twist[3][4];
    for (int i = 0; i < 3; ++i) {
        twist[i][0] = M[0][i];
        twist[i][1] = M[1][i];
        twist[i][2] = M[2][i];
        twist[i][3] = M[4][i];
    }
    return ColorTwistKernels::Twist(a.src, a.dst, twist) || PlainSteps(a, twist);
}

bool CColorTwist::PlainSteps(EffectCPUArgs& a, float const (&twist)[3][4])
{
    const Processors::CommonSize size = Processors::GetCommonSize({a.src, a.dst});
    // The clamp and the later steps stay inside the area the twist wrote.
    CFrame out;
    if (!out.Init(a.dst, 0, 0, size.width, size.height, a.dst->m_bFlipped))
        return false;
    const PixelFormat format = a.src->m_pfPixelFormat;
    const bool floats = Processors::ClassOfFormat(format) == Processors::LayoutClass::Float4;
    bool done;
    if (format == PixelFormatBGRA8) {
        done = ippiColorTwist32f_8u_AC4R(a.src->m_pBuffer, a.src->m_nByteSpan, out.m_pBuffer, out.m_nByteSpan,
                                         size.Ipp(), twist) == ippStsNoErr;
    } else if (format == PixelFormatBGRA32F) {
        done = ippiColorTwist_32f_AC4R(reinterpret_cast<const Ipp32f*>(a.src->m_pBuffer), a.src->m_nByteSpan,
                                       reinterpret_cast<Ipp32f*>(out.m_pBuffer), out.m_nByteSpan, size.Ipp(), twist)
               == ippStsNoErr;
        ClampValues(&out);
    } else {
        // Alpha-first frames go through alpha-last copies. Without them
        // nothing would be drawn: the source is copied instead.
        CFrame forward, twisted;
        const int depth = floats ? 16 : 4;
        const PixelFormat order = floats ? PixelFormatBGRA32F : PixelFormatBGRA8;
        if (!forward.Init(size.width, size.height, depth, a.allocator, order, a.src->m_bFlipped)
            || !twisted.Init(size.width, size.height, depth, a.allocator, order, a.src->m_bFlipped))
            return false;
        Processors::CChannelReverse reverse;
        done = reverse.Process(a.src, &forward);
        if (floats)
            done = done
                   && ippiColorTwist_32f_AC4R(reinterpret_cast<const Ipp32f*>(forward.m_pBuffer), forward.m_nByteSpan,
                                              reinterpret_cast<Ipp32f*>(twisted.m_pBuffer), twisted.m_nByteSpan,
                                              size.Ipp(), twist)
                          == ippStsNoErr;
        else
            done = done
                   && ippiColorTwist32f_8u_AC4R(forward.m_pBuffer, forward.m_nByteSpan, twisted.m_pBuffer,
                                                twisted.m_nByteSpan, size.Ipp(), twist)
                          == ippStsNoErr;
        if (floats)
            ClampValues(&twisted);
        done = done && reverse.Process(&twisted, &out);
    }
    return done && EffectCommon::RestoreSourceAlpha(a.src, &out);
}

bool CColorTwist::ProcessGL(EffectGLArgs& a)
{
    EffectParams const& p = a.params;
    Matrix M;
    BuildMatrix(M, p.Float(kContrast), 2.0f * p.Float(kBrightness) - 1.0f, p.Float(kSaturation), p.Float(kHue));
    TextureParams& target = a.textures[0];
    const bool drawn = DrawPass(*a.programs[0], target, *a.src, [&](GLShaderProgram& program) {
        // Each uniform is one input's contribution to the output's red,
        // green and blue.
        program.SetFloat3("colorMatrix1", M[2][2], M[2][1], M[2][0]);
        program.SetFloat3("colorMatrix2", M[1][2], M[1][1], M[1][0]);
        program.SetFloat3("colorMatrix3", M[0][2], M[0][1], M[0][0]);
        program.SetFloat3("colorMatrix4", M[4][2], M[4][1], M[4][0]);
    });
    a.output = &target;
    return drawn;
}
