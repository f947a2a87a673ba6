/*
 * Centres a texture in a larger one and fills the margin from its edge texels, falling back to a
 * plain copy when there is no margin to fill.
 */
#include "GPUProcessors/CopyReplicateBorder.h"

#include "Common/OpenGLHelpers/CommonShaders.h"
#include "GPUProcessors/Copy.h"

namespace GPUProcessors {

bool CCopyReplicateBorder::Process(TextureParams const& src, TextureParams const& dst)
{
    if (!m_pHelper || !CheckTexture(src) || !CheckTexture(dst) || !Distinct(src, dst))
        return false;
    const int dw = dst.nImageWidth - src.nImageWidth;
    const int dh = dst.nImageHeight - src.nImageHeight;
    // Growth in one direction is enough for the border program: dw = 0 with dh = 10 is still drawn
    // below.
    if (dw < 0 || dh < 0 || (dw == 0 && dh == 0))
        return CCopy(m_pHelper).Process(src, dst);
    ProcessorProgram program(*m_pHelper, CommonShaders::ssVertexDefault, CommonShaders::ssCopyReplicateBorder_FCopy);
    // The halves are integer divisions. Growing from 100 to 105 columns gives dw = 5 and a shift
    // of 2, leaving 2 columns before the image and 3 after it.
    return program.Built() && SetNearest(src) && DisableBlend()
           && m_pHelper->SetRenderTarget(&dst, false, false, false) && program.Bind()
           && program->SetInt1("SwapChannels", SwapFlag(src, dst))
           && program->SetFloat2("vShift", static_cast<float>(dw / 2), static_cast<float>(dh / 2))
           && m_pHelper->BuildQuad(src, false, nullptr);
}

bool CCopyReplicateBorder::IsSupported()
{
    return CCopy(m_pHelper).IsSupported()
           && Compiles(CommonShaders::ssVertexDefault, CommonShaders::ssCopyReplicateBorder_FCopy);
}

}  // namespace GPUProcessors
