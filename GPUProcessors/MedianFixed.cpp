// The fixed-size median: one program per window size, each pixel's window
// read and its middle value selected in a single pass.
#include "GPUProcessors/Median.h"

#include "Common/OpenGLHelpers/CommonShaders.h"

namespace GPUProcessors {

namespace {

// The program of a size x size window; null for any other size.
GPUHelper::ShaderStruct const* FixedMedianShader(int size)
{
    switch (size) {
    case 3:
        return &CommonShaders::ssMedian_3x3;
    case 5:
        return &CommonShaders::ssMedian_5x5;
    case 7:
        return &CommonShaders::ssMedian_7x7;
    case 9:
        return &CommonShaders::ssMedian_9x9;
    case 11:
        return &CommonShaders::ssMedian_11x11;
    case 13:
        return &CommonShaders::ssMedian_13x13;
    default:
        return nullptr;
    }
}

}  // namespace

bool CMedian::Process2(TextureParams const& src, TextureParams const& dst, int size)
{
    GPUHelper::ShaderStruct const* fragment = FixedMedianShader(size);
    // The program neither converts the channel order nor rescales: the two
    // textures share their storage and their order.
    if (!m_pHelper || !fragment || !CheckTexture(src) || !CheckTexture(dst) || !Distinct(src, dst)
        || !IsTexturesEqual(src, dst, true) || OrderFlag(src) != OrderFlag(dst))
        return false;
    ProcessorProgram program(*m_pHelper, CommonShaders::ssVertexDefault, *fragment);
    bool ready = false;
    if (!StartPass(program, src, dst, ready))
        return false;
    return m_pHelper->BuildQuad(src, false, nullptr) && ready;
}

}  // namespace GPUProcessors
