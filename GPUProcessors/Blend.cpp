/*
 * Draws the blend of two textures into a third, with one fragment program per blend type. Process
 * checks the textures and the type, picks the program, tells it the channel order of each texture
 * separately and draws one quad. GetFragmentShader supplies the program for the types other than
 * Dodge, which Process handles itself.
 */
#include "GPUProcessors/Blend.h"

#include "Common/OpenGLHelpers/CommonShaders.h"
#include "GPUProcessors/Copy.h"

namespace GPUProcessors {

GPUHelper::ShaderStruct CBlend::GetFragmentShader(BlendTypeEnum type)
{
    switch (type) {
    case Hue:
        return CommonShaders::ssBlend_Hue;
    case Screen:
        return CommonShaders::ssBlend_Screen;
    case Multiply:
        return CommonShaders::ssBlend_Multiply;
    case Lighten:
        return CommonShaders::ssBlend_Lighten;
    case Darken:
        return CommonShaders::ssBlend_Darken;
    case ColorBurn:
        return CommonShaders::ssBlend_ColorBurn;
    case Negation:
        return CommonShaders::ssBlend_Negation;
    default:
        return CommonShaders::ssBlend_Pop;
    }
}

bool CBlend::Process(TextureParams const& src0, TextureParams const& src1, TextureParams const& dst,
                     BlendTypeEnum type, bool monochrome)
{
    if (!m_pHelper || !CheckTexture(src0) || !CheckTexture(src1) || !CheckTexture(dst))
        return false;
    if (!IsTexturesEqual(src0, src1, true) && !IsTexturesEqual(src0, dst, true))
        return false;
    // A texture that is sampled while it is also the render target gives undefined results in
    // OpenGL, so dst may be neither source.
    if (!Distinct(src0, dst) || !Distinct(src1, dst))
        return false;
    // Without this test a value outside the enumeration would reach the default branch of
    // GetFragmentShader and be drawn as Pop.
    if (type < Hue || type > Negation)
        return false;
    const bool dodge = type == Dodge;
    ProcessorProgram program(*m_pHelper, CommonShaders::ssVertexDefault,
                             dodge ? CommonShaders::ssBlend_Dodge : GetFragmentShader(type));
    // Monochrome is set for Dodge alone; for the other types the !dodge term is true and lets the
    // chain go on to the draw.
    return program.Built() && SetNearest(src0) && SetNearest(src1) && DisableBlend()
           && m_pHelper->SetRenderTarget(&dst, false, false, false) && program.Bind()
           && program->SetInt1("SwapChannelsSrc0", OrderFlag(src0))
           && program->SetInt1("SwapChannelsSrc1", OrderFlag(src1))
           && program->SetInt1("SwapChannelsDst", OrderFlag(dst))
           && (!dodge || program->SetInt1("Monochrome", monochrome ? 1 : 0))
           && m_pHelper->BuildQuad(src0, src1, false, nullptr);
}

bool CBlend::IsSupported(BlendTypeEnum type)
{
    if (CCopy(m_pHelper).IsSupported())
        Compiles(CommonShaders::ssVertexDefault, GetFragmentShader(type));
    return true;
}

}  // namespace GPUProcessors
