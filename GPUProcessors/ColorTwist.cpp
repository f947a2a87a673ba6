/*
 * Applies a 3 x 4 colour matrix in one draw, passing it to the fragment program as four column
 * vectors.
 */
#include "GPUProcessors/ColorTwist.h"

#include "Common/OpenGLHelpers/CommonShaders.h"

namespace GPUProcessors {

bool CColorTwist::Process(TextureParams const& src, TextureParams const& dst, float const matrix[3][4])
{
    if (!m_pHelper || !matrix || !CheckTexture(src) || !CheckTexture(dst) || !Distinct(src, dst)
        || !IsTexturesEqual(src, dst, false))
        return false;
    ProcessorProgram program(*m_pHelper, CommonShaders::ssVertexDefault, CommonShaders::ssColorTwist_CTwist);
    bool ready = false;
    if (!StartPass(program, src, dst, ready))
        return false;
    program->SetInt1("SwapChannelsSrc", OrderFlag(src));
    program->SetInt1("SwapChannelsDst", OrderFlag(dst));
    static char const* const kColumns[] = {"colorMatrix1", "colorMatrix2", "colorMatrix3", "colorMatrix4"};
    // Each column gathers one input's weights for the three output rows; the fourth holds the
    // offsets. An identity matrix with 0.1 in matrix[0][3] sends (0.1, 0, 0) as colorMatrix4.
    for (int c = 0; c < 4; ++c)
        program->SetFloat3(kColumns[c], matrix[0][c], matrix[1][c], matrix[2][c]);
    // The quad is drawn whatever ready says; a false value still makes the call fail.
    return m_pHelper->BuildQuad(src, false, nullptr) && ready;
}

bool CColorTwist::IsSupported()
{
    return Compiles(CommonShaders::ssVertexDefault, CommonShaders::ssColorTwist_CTwist);
}

}  // namespace GPUProcessors
