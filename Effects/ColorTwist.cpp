/*
 * Turns the four sliders into one 5x5 colour matrix and applies it on the CPU or the GPU. Both
 * paths start from BuildMatrix and differ in the scale of the offset and in how they pass the
 * matrix on. ProcessCPU cuts it down to a 3x4 twist and tries the vector kernels first, then
 * PlainSteps, which does the same work through the image primitives. ProcessGL sends the same
 * coefficients as four uniforms to a single shader pass. Alpha is not changed by the matrix on the
 * CPU path.
 */
#include "Effects/ColorTwist.h"

#include "Effects/ColorTwistKernels.h"
#include "Effects/EffectShaders.h"
#include "Platform/ipp/ippi_color.h"
#include "Processors/Channels.h"
#include "Processors/Layout.h"

#include <cmath>

namespace {

// Ten names for the ten rows of four values in s_llPresetData, in the same order, so a preset is
// added or moved in both tables together.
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

// The order follows the Param enum, by which the render methods read the values. The defaults
// repeat the second preset row: 0.64, 0.4951, 0 and 0.5751.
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

// On a pixel: hue, then saturation, then the offset, then the contrast factor.
void CColorTwist::BuildMatrix(Matrix& M, float contrast, float offset, float saturation, float hue)
{
    // The calls run in the reverse of the order in which they act on a pixel. Pixels are row
    // vectors and each new matrix goes on the left, so the last call meets the pixel first.
    // Swapping two calls changes the picture: the offset, for instance, is multiplied by the
    // contrast factor because Translate comes after ScaleColors.
    Identity(M);
    // The factor grows with the square of the slider: 0 gives 0.2, 0.64 gives about 1.76 and 1
    // gives 4.
    ScaleColors(M, 3.8f * contrast * contrast + 0.2f, 3.8f * contrast * contrast + 0.2f,
                3.8f * contrast * contrast + 0.2f, 1.0f);
    Translate(M, offset, offset, offset, 0.0f);
    // The exponent is close to log2(3), so the middle of the slider gives a weight of 1: 0.5 to
    // that power is 1/3, times 3. The ends give 0 and 3.
    SetSaturation(M, 3.0f * std::pow(saturation, 1.58496f));
    // The middle of the slider is no rotation: 0.5 gives 0 degrees, 0 gives 180 and 1 gives -180.
    RotateHue(M, 180.0f - 360.0f * hue);
}

bool CColorTwist::ClampValues(CFrame* frame)
{
    // A null frame is skipped and still reported as success, so the result tells a caller nothing
    // about whether pixels were clamped.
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
    // Only the constant term depends on the scale of the samples, the factors do not. Brightness
    // 0.75 adds 0.5 to float samples or 128 to bytes, before contrast; 0.5 adds nothing in either
    // case.
    BuildMatrix(M, p.Float(kContrast), floats ? 2.0f * brightness - 1.0f : 512.0f * brightness - 256.0f,
                p.Float(kSaturation), p.Float(kHue));
    float twist[3][4];
    // Transposes the matrix: row i of twist holds what blue, green, red and the constant add to
    // output i. Row 3 of M, the alpha input, is left out, and no row is made for the alpha output.
    for (int i = 0; i < 3; ++i) {
        twist[i][0] = M[0][i];
        twist[i][1] = M[1][i];
        twist[i][2] = M[2][i];
        twist[i][3] = M[4][i];
    }
    // When the kernels decline or fail, PlainSteps computes the whole picture again from the
    // source.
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
        // Float results can leave [0, 1] and have to be brought back here; the byte branch has no
        // such step because a byte cannot hold an out-of-range value.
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
        // The twist's rows and columns count from blue, which fits alpha-last pixels only.
        // Reversing the four samples turns ARGB into BGRA, and reversing again turns it back.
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
        // Runs even if the twist failed. That touches only the scratch copy, which the next step
        // then does not copy out.
        if (floats)
            ClampValues(&twisted);
        done = done && reverse.Process(&twisted, &out);
    }
    // Has to follow the clamp, which also limits alpha: a float alpha of 1.5 in the source comes
    // out as 1.5, as it does from the vector kernels.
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
        // The columns are read 2, 1, 0 because the shader's vectors start at red while the matrix
        // starts at blue.
        program.SetFloat3("colorMatrix2", M[1][2], M[1][1], M[1][0]);
        program.SetFloat3("colorMatrix3", M[0][2], M[0][1], M[0][0]);
        // Row 4 is the constant; row 3, the alpha input, is not sent.
        program.SetFloat3("colorMatrix4", M[4][2], M[4][1], M[4][0]);
    });
    a.output = &target;
    return drawn;
}
