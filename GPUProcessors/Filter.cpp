/*
 * Convolves a texture with a kernel given as floats. CFilter takes a kernel of varying size, cuts
 * it into 4 x 4 tiles and adds up one draw per tile by blending, in a float texture that is either
 * dst itself or a scratch copied to dst afterwards. CFilter3x3 needs a single draw and no
 * accumulation, but demands equal channel order.
 */
#include "GPUProcessors/Filter.h"

#include "Common/OpenGLHelpers/CommonShaders.h"
#include "GPUProcessors/Copy.h"

namespace GPUProcessors {

namespace {

bool IsFloatFormat(PixelFormat format)
{
    return format == PixelFormatBGRA32F || format == PixelFormatARGB32F || format == PixelFormatGPUAlphaLast
           || format == PixelFormatGPUAlphaFirst;
}

}  // namespace

bool CFilter::Process(TextureParams const& src, TextureParams const& dst, int kernelWidth, int kernelHeight,
                      float const* kernel, int anchorX, int anchorY)
{
    // The anchor tests also reject empty kernels: no anchor of 0 or more lies below a size of 0.
    if (!m_pHelper || !CheckTexture(src) || !CheckTexture(dst) || !Distinct(src, dst)
        || !IsTexturesEqual(src, dst, false) || !kernel || anchorX < 0 || anchorX >= kernelWidth || anchorY < 0
        || anchorY >= kernelHeight)
        return false;
    ProcessorProgram program(*m_pHelper, CommonShaders::ssVertexDefault, CommonShaders::ssFilter_FShader);
    if (!program.Built() || !SetNearest(src) || !DisableBlend())
        return false;

    // The program writes src's channel order, and the tiles only add up
    // unclamped in a float target.
    const bool direct = IsFloatFormat(dst.pfFormat) && OrderFlag(src) == OrderFlag(dst);
    ScratchTexture scratch(*m_pHelper);
    if (!direct
        && !scratch.Create(dst.nImageWidth, dst.nImageHeight,
                           IsARGBOrder(src) ? PixelFormatARGB32F : PixelFormatBGRA32F))
        return false;
    TextureParams const& target = direct ? dst : *scratch;
    if (!m_pHelper->SetRenderTarget(&target, false, false, false))
        return false;
    // The tiles are added to what the target holds, so it has to start from zero.
    m_pHelper->ClearCurrentRT(0, 0, 0, 0);

    using B = GPUHelper::GLBlender;
    B& blender = m_pHelper->GetBlender();
    // One and One add each draw to the target unchanged. If blending cannot be set up, the loops
    // are skipped and the call fails.
    bool drawn = blender.Enable(B::Add, B::Add) && blender.BlendFuncSeparate(B::One, B::One, B::One, B::One);
    // Rounds up: a 5 x 5 kernel takes 2 x 2 tiles, hence four draws.
    const int tilesX = (kernelWidth + 3) / 4, tilesY = (kernelHeight + 3) / 4;
    for (int ty = 0; drawn && ty < tilesY; ++ty) {
        for (int tx = 0; tx < tilesX; ++tx) {
            // Row-major tile, zero outside the kernel; the program reads
            // fMatrix[column][row], hence the transposed upload.
            float tile[16];
            for (int k = 0; k < 4; ++k)
                for (int l = 0; l < 4; ++l) {
                    // In that 5 x 5 case tile tx = 1 spans columns 4 to 7; only column 4 exists,
                    // and the bounds test below stops the others from reading the next row's
                    // values.
                    const int row = 4 * ty + k, column = 4 * tx + l;
                    tile[k * 4 + l] =
                        row < kernelHeight && column < kernelWidth ? kernel[row * kernelWidth + column] : 0.0f;
                }
            program.Bind();
            program->SetMatf4("fMatrix", true, tile);
            // The tile's first element relative to the anchor: with anchorX 2, tiles 0 and 1 start
            // at -2 and 2.
            program->SetInt2("vShift", 4 * tx - anchorX, 4 * ty - anchorY);
            m_pHelper->BuildQuad(src, false, nullptr);
        }
    }
    // DisableBlend stands first so that it runs even after a failed draw, and before the copy,
    // which must replace dst's contents rather than add to them.
    drawn = DisableBlend() && drawn;
    if (!direct)
        drawn = drawn && CCopy(m_pHelper).Process(*scratch, dst);
    return drawn;
}

bool CFilter::IsSupported()
{
    if (CCopy(m_pHelper).IsSupported())
        Compiles(CommonShaders::ssVertexDefault, CommonShaders::ssFilter_FShader);
    return true;
}

bool CFilter3x3::Process(TextureParams const& src, TextureParams const& dst, float const* kernel, bool transposed)
{
    // The program has no channel-order conversion.
    if (!m_pHelper || !kernel || !CheckTexture(src) || !CheckTexture(dst) || !Distinct(src, dst)
        || !IsTexturesEqual(src, dst, true) || OrderFlag(src) != OrderFlag(dst))
        return false;
    ProcessorProgram program(*m_pHelper, CommonShaders::ssVertexDefault, CommonShaders::ssFilter3x3_Filter);
    bool ready = false;
    if (!StartPass(program, src, dst, ready))
        return false;
    // The program reads fMatrix[column][row]: a row-major kernel goes up
    // transposed.
    program->SetMatf3("fMatrix", !transposed, kernel);
    return m_pHelper->BuildQuad(src, false, nullptr) && ready;
}

bool CFilter3x3::IsSupported()
{
    return Compiles(CommonShaders::ssVertexDefault, CommonShaders::ssFilter3x3_Filter);
}

}  // namespace GPUProcessors
