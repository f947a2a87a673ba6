#include "GPUProcessors/SegmentTree.h"

#include "Common/OpenGLHelpers/CommonShaders.h"
#include "GPUProcessors/Copy.h"

#include <cmath>

namespace GPUProcessors {

int CSegmentTree::PassCount(int size) { return static_cast<int>(std::log(size) / std::log(2.0) + 1); }

bool CSegmentTree::Process(TextureParams const& src, TextureParams const& dst)
{
    if (!m_pHelper || !CheckTexture(src) || !CheckTexture(dst) || !Distinct(src, dst)
        || !IsTexturesEqual(src, dst, false))
        return false;
    ScratchTexture scratch(*m_pHelper);
    if (!scratch.Create(src.nImageWidth, src.nImageHeight, IsARGBOrder(src) ? PixelFormatARGB32F : PixelFormatBGRA32F))
        return false;
    ProcessorProgram horizontal(*m_pHelper, CommonShaders::ssVertexDefault, CommonShaders::ssSegmentTree_Ver2H);
    ProcessorProgram vertical(*m_pHelper, CommonShaders::ssVertexDefault, CommonShaders::ssSegmentTree_Ver2V);
    // Sums are sensitive to any blending of neighbours: every read is nearest.
    if (!horizontal.Built() || !vertical.Built() || !DisableBlend() || !SetNearest(src) || !SetNearest(*scratch)
        || !SetNearest(dst))
        return false;

    TextureParams const* pair[2] = {&*scratch, &dst};
    // Each pass converts into its target's channel order, so every texture
    // always holds its values in its own order. A pass whose target cannot
    // be set would draw into the previous one: the call stops there.
    auto pass = [&](ProcessorProgram& program, TextureParams const& from, TextureParams const& to, int step) {
        return m_pHelper->SetRenderTarget(&to, false, false, false) && program.Bind()
               && program->SetFloat1("fPixelShift", static_cast<float>(std::ldexp(1.0, step)))
               && program->SetInt1("SwapChannels", SwapFlag(from, to)) && m_pHelper->BuildQuad(from, false, nullptr);
    };
    const int nh = PassCount(src.nImageWidth);
    for (int i = 0; i < nh; ++i)
        if (!pass(horizontal, i == 0 ? src : *pair[(i + 1) % 2], *pair[i % 2], i))
            return false;
    const int t0 = 1 - ((nh - 1) % 2);
    const int nv = PassCount(src.nImageHeight);
    for (int j = 0; j < nv; ++j)
        if (!pass(vertical, *pair[(t0 + j + 1) % 2], *pair[(t0 + j) % 2], j))
            return false;
    if ((t0 + nv - 1) % 2 == 0)
        return CCopy(m_pHelper).Process(*scratch, dst);
    return true;
}

bool CSegmentTree::IsSupported()
{
    return CCopy(m_pHelper).IsSupported() && Compiles(CommonShaders::ssVertexDefault, CommonShaders::ssSegmentTree_Ver2H)
           && Compiles(CommonShaders::ssVertexDefault, CommonShaders::ssSegmentTree_Ver2V);
}

}  // namespace GPUProcessors
