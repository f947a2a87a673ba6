/*
 * Draws the limited weighted sum of two textures into a third with a single program.
 */
#include "GPUProcessors/Combine.h"

#include "Common/OpenGLHelpers/CommonShaders.h"

namespace GPUProcessors {

bool CCombine::Process(TextureParams const& src0, TextureParams const& src1, TextureParams const& dst, float a,
                       float b, float low, float high)
{
    // Sizes are not compared here, and src0 and src1 may be the same texture; only dst has to
    // differ from both.
    if (!m_pHelper || !CheckTexture(src0) || !CheckTexture(src1) || !CheckTexture(dst) || !Distinct(src0, dst)
        || !Distinct(src1, dst))
        return false;
    ProcessorProgram program(*m_pHelper, CommonShaders::ssVertexBiTexture, CommonShaders::ssCombine_FCombine);
    // With a = 1, b = -1 and limits 0 and 1, inputs 0.2 and 0.5 give -0.3, stored as 0; inputs 0.8
    // and 0.5 give 0.3.
    return program.Built() && SetNearest(src0) && SetNearest(src1) && DisableBlend()
           && m_pHelper->SetRenderTarget(&dst, false, false, false) && program.Bind()
           && program->SetInt1("SwapChannelsSrc0", OrderFlag(src0))
           && program->SetInt1("SwapChannelsSrc1", OrderFlag(src1))
           && program->SetInt1("SwapChannelsDst", OrderFlag(dst)) && program->SetFloat2("vCoefficients", a, b)
           && program->SetFloat2("vClamp", low, high) && m_pHelper->BuildQuad(src0, src1, false, nullptr);
}

bool CCombine::IsSupported()
{
    return Compiles(CommonShaders::ssVertexBiTexture, CommonShaders::ssCombine_FCombine);
}

}  // namespace GPUProcessors
