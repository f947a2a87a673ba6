/*
 * Smooths a texture while keeping its edges, either in one two-dimensional pass or in a horizontal
 * and then a vertical pass through a scratch texture. Sizes and sigmas are turned into exponent
 * factors here, once per draw, and handed to the fragment programs as uniforms. Settings that
 * leave nothing to smooth end in CCopy, which is why both support checks ask for the copy as well.
 * Arguments are checked before anything is drawn, and a failed check answers false.
 */
#include "GPUProcessors/Bilateral.h"

#include "Common/OpenGLHelpers/CommonShaders.h"
#include "GPUProcessors/Copy.h"

#include <GL/gl.h>

#include <cmath>

namespace GPUProcessors {

// A kernel of 5 on 1080 lines: base 4.5, factor 4.5^0.9 = 3.87, half 2 * 3.87 = 7.74, times 1.1 =
// 8.5, cut to 8, made odd 9. On 240 lines the same kernel gives 2.2, cut to 2, so 3. Sizes 0 and 1
// halve to 0 and give 1, which Process treats as a copy.
int CBilateralFast2::ScaledKernel(int kernelSize, int imageHeight)
{
    // The window grows with the height, 240 lines being the unit: slowly
    // below it, almost linearly above. The halving is an integer division,
    // the first product single precision, the factor 1.1 double.
    const float base = static_cast<float>(imageHeight) / 240.0f;
    const double exponent = base < 1.0f ? static_cast<double>(0.3f) : static_cast<double>(0.9f);
    const float factor = static_cast<float>(std::pow(static_cast<double>(base), exponent));
    const float half = static_cast<float>(kernelSize / 2) * factor;
    return static_cast<int>(static_cast<double>(half) * 1.1) | 1;
}

bool CBilateralFast2::Process(TextureParams const& src, TextureParams const& dst, float valueSigma,
                              float positionSigma, int kernelWidth, int kernelHeight, BilataralMode mode)
{
    if (!m_pHelper || !CheckTexture(src) || !CheckTexture(dst) || !Distinct(src, dst)
        || !IsTexturesEqual(src, dst, true) || kernelWidth < 0 || kernelHeight < 0)
        return false;
    // This test comes before the window is scaled, so a tiny or negative sigma copies whatever the
    // kernel size.
    if (static_cast<double>(valueSigma) < 0.001 || static_cast<double>(positionSigma) < 0.001)
        return CCopy(m_pHelper).Process(src, dst);
    // Both axes scale with the height, so the image width has no influence on the window.
    const int kx = ScaledKernel(kernelWidth, src.nImageHeight);
    const int ky = ScaledKernel(kernelHeight, src.nImageHeight);
    // One axis of a single pixel is enough to copy: a 1 x 9 window does not smooth vertically
    // either.
    if (kx <= 1 || ky <= 1)
        return CCopy(m_pHelper).Process(src, dst);

    // Colour differences reach the program in 0..1 units, the sigma in 8-bit
    // units: the 255^2 goes into the value factor.
    const float v = 40.0f * valueSigma + 0.05f;
    // The added 0.05 keeps the divisors below well away from zero. For valueSigma 1, v is 40.05
    // and the value factor -32512.5 / 1604 = -20.27, so a difference of 0.1 (25.5 levels) weighs
    // exp(-0.203) = 0.82.
    const float p = 40.0f * positionSigma + 0.05f;
    const float valueFactor = -0.5f * 255.0f * 255.0f / (v * v);
    const float positionFactor = -0.5f / (p * p);

    ProcessorProgram program(*m_pHelper, CommonShaders::ssVertexDefault, CommonShaders::ssBilateralFast);
    // The chain stops at the first step that fails. The uniforms follow Bind because they belong
    // to the bound program, and the quad comes last so that it is drawn with all of them set.
    return program.Built() && SetFilter(src, GL_LINEAR) && SetFilter(dst, GL_LINEAR)
           && m_pHelper->SetRenderTarget(&dst, false, false, false) && program.Bind()
           && program->SetInt1("SwapChannelsSrc", SwapFlag(src, dst)) && program->SetInt2("iKernelSize", kx, ky)
           && program->SetFloat1("inValSigma", valueFactor) && program->SetFloat1("inPosSigma", positionFactor)
           && program->SetInt1("AlpaProcMode", mode) && m_pHelper->BuildQuad(src, false, nullptr);
}

bool CBilateralFast2::IsSupported()
{
    return Compiles(CommonShaders::ssVertexDefault, CommonShaders::ssBilateralFast) && CCopy(m_pHelper).IsSupported();
}

bool CBilateralFast::Process(TextureParams const& src, TextureParams const& dst, int kernelWidth, int kernelHeight,
                             float valueSigma, float positionSigma)
{
    if (!m_pHelper || !CheckTexture(src) || !CheckTexture(dst) || !Distinct(src, dst)
        || !IsTexturesEqual(src, dst, true) || kernelWidth < 0 || kernelHeight < 0)
        return false;
    // A zero in either direction copies the whole image: 0 x 5 does no vertical smoothing, whereas
    // 1 x 5 copies in the first pass and still filters in the second.
    if (kernelWidth == 0 || kernelHeight == 0)
        return CCopy(m_pHelper).Process(src, dst);
    ScratchTexture scratch(*m_pHelper);
    // The scratch texture takes src's size and format, so a difference in channel order is left to
    // the second pass.
    return scratch.Create(src.nImageWidth, src.nImageHeight, src.pfFormat)
           && ProcessDirection(src, *scratch, kernelWidth, valueSigma, positionSigma, Horizontal)
           && ProcessDirection(*scratch, dst, kernelHeight, valueSigma, positionSigma, Vertical);
}

bool CBilateralFast::ProcessDirection(TextureParams const& src, TextureParams const& dst, int kernelSize,
                                      float valueSigma, float positionSigma, Direction direction)
{
    if (!m_pHelper || !CheckTexture(src) || !CheckTexture(dst) || !Distinct(src, dst)
        || !IsTexturesEqual(src, dst, false) || kernelSize < 0)
        return false;
    // A window of one tap is a copy; so is a sigma that is not above 0, whose
    // factors below would be infinite.
    if (kernelSize < 2 || !(valueSigma > 0.0f) || !(positionSigma > 0.0f))
        return CCopy(m_pHelper).Process(src, dst);
    ProcessorProgram program(*m_pHelper, CommonShaders::ssVertexDefault,
                             direction == Horizontal ? CommonShaders::ssBilateralFast_Horizontal
                                                     : CommonShaders::ssBilateralFast_Vertical);
    if (!program.Built() || !m_pHelper->SetRenderTarget(&dst, false, false, false))
        return false;

    // Tap i of h at the normalised distance (1.1 - sigma) / 2 * i / h; the
    // adjustment divides every weight by the window's total spatial weight.
    const int h = kernelSize / 2;
    const float q = -1.0f / (2.0f * positionSigma * positionSigma);
    // h is at least 1 here, since sizes below 2 were copied above. Sizes 4 and 5 both give h = 2.
    // Above a positionSigma of 1.1 the step turns negative, which the squaring of d cancels.
    const float step = (1.1f - positionSigma) * 0.5f / static_cast<float>(h);
    float s = 0.0f;
    // Sums one side of the window only; the adjustment below doubles it and adds 1 for the centre
    // tap.
    for (int i = 1; i <= h; ++i) {
        const float d = step * static_cast<float>(i);
        s += std::exp(d * d * q);
    }
    const float scale = std::fabs(1.1f - positionSigma) * 0.5f / static_cast<float>(h);
    program.Bind();
    program->SetInt1("SwapChannels", SwapFlag(src, dst));
    program->SetInt1("nKernelHalfSize", h);
    // With positionSigma 0.5 and h = 2 the scale is 0.15 and this factor -0.045, so taps 1 and 2
    // weigh exp(-0.045) = 0.956 and exp(-0.18) = 0.835, the same terms as in the loop.
    program->SetFloat1("fPosScale", (-0.5f / (positionSigma * positionSigma)) * scale * scale);
    program->SetFloat1("fValScale", -0.5f / (valueSigma * valueSigma));
    // The negative logarithm is a division once it is added inside the exponent. In the same
    // example s = 1.791, the total 4.583 and the adjustment -1.522. It must be derived from the
    // same h and positionSigma as fPosScale, or the weights no longer match their total.
    program->SetFloat1("fPosAdjustment", -std::log(2.0f * s + 1.0f));
    return m_pHelper->BuildQuad(src, false, nullptr);
}

bool CBilateralFast::IsSupported()
{
    return CCopy(m_pHelper).IsSupported()
           && Compiles(CommonShaders::ssVertexDefault, CommonShaders::ssBilateralFast_Horizontal)
           && Compiles(CommonShaders::ssVertexDefault, CommonShaders::ssBilateralFast_Vertical);
}

}  // namespace GPUProcessors
