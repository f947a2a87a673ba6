/*
 * Copies a texture into another one, either whole or one channel at a time, converting the channel
 * order on the way. The Process variants check both textures and set the render target, then leave
 * the drawing to the matching ToCurrentRT, which can also be called alone on a target that is
 * already set. The single-channel draw relies on blending to preserve the rest of the target and
 * switches it off at the end.
 */
#include "GPUProcessors/Copy.h"

#include "Common/OpenGLHelpers/CommonShaders.h"

namespace GPUProcessors {

namespace {

bool IsChannel(int channel) { return channel >= 0 && channel <= 3; }

}  // namespace

bool CCopy::Process(TextureParams const& src, TextureParams const& dst)
{
    if (!m_pHelper || !CheckTexture(src) || !CheckTexture(dst) || !Distinct(src, dst))
        return false;
    // ToCurrentRT draws into whatever target is current, so dst has to be set first.
    if (!m_pHelper->SetRenderTarget(&dst, false, false, false))
        return false;
    return ToCurrentRT(src, SwapFlag(src, dst) != 0);
}

bool CCopy::ToCurrentRT(TextureParams const& src, bool swap)
{
    if (!m_pHelper || !CheckTexture(src))
        return false;
    ProcessorProgram program(*m_pHelper, CommonShaders::ssVertexDefault, CommonShaders::ssCopy_FCopy);
    return program.Built() && SetNearest(src) && DisableBlend() && program.Bind()
           && program->SetInt1("SwapChannels", swap ? 1 : 0) && m_pHelper->BuildQuad(src, false, nullptr);
}

// The other three channels come from what dst already holds, so its contents must be valid before
// the call. A channel outside 0..3 is rejected by ToCurrentRT, after the target has been switched
// to dst.
bool CCopy::ProcessChannel(TextureParams const& src, TextureParams const& dst, int srcChannel, int dstChannel)
{
    if (!m_pHelper || !CheckTexture(src) || !CheckTexture(dst) || !Distinct(src, dst))
        return false;
    if (!m_pHelper->SetRenderTarget(&dst, false, false, false))
        return false;
    return ToCurrentRT(src, SwapFlag(src, dst) != 0, srcChannel, dstChannel);
}

bool CCopy::ToCurrentRT(TextureParams const& src, bool swap, int srcChannel, int dstChannel)
{
    // Checked before the channel indexes anything: the blend colour here and
    // the component mask in the program.
    if (!m_pHelper || !CheckTexture(src) || !IsChannel(srcChannel) || !IsChannel(dstChannel))
        return false;
    ProcessorProgram program(*m_pHelper, CommonShaders::ssVertexDefault, CommonShaders::ssCopy_FCopy_Channel);
    if (!program.Built())
        return false;
    GPUHelper::GLBlender& blender = m_pHelper->GetBlender();
    using B = GPUHelper::GLBlender;
    bool drawn = false;
    const bool nearest = SetNearest(src);
    // Enable stands first and so runs even when the filter could not be set; the final
    // DisableBlend covers that case too.
    if (blender.Enable(B::Add, B::Add) && nearest) {
        // result = program * (1 - C) + target * C: C is 0 on the replaced
        // channel only, so the target keeps every other channel.
        float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        // For dstChannel 2 the constant is (1, 1, 0, 1): blue becomes program * 1 + target * 0,
        // red program * 0 + target * 1.
        colour[dstChannel] = 0.0f;
        if (IGLContext* context = blender.GetContext())
            context->BlendColor(colour[0], colour[1], colour[2], colour[3]);
        // The alpha factors use the constant's alpha component, so dstChannel 3 works like the
        // colour channels.
        drawn = blender.BlendFuncSeparate(B::OneMinusConstantColor, B::ConstantColor, B::OneMinusConstantColor,
                                          B::ConstantColor)
                && program.Bind() && program->SetInt1("SwapChannels", swap ? 1 : 0)
                && program->SetInt1("srcChannel", srcChannel) && program->SetInt1("dstChannel", dstChannel)
                && m_pHelper->BuildQuad(src, false, nullptr);
    }
    // Whatever was drawn, blending is off again: a pass not drawn is a failure.
    return DisableBlend() && drawn;
}

bool CCopy::IsSupported()
{
    return Compiles(CommonShaders::ssVertexDefault, CommonShaders::ssCopy_FCopy)
           && Compiles(CommonShaders::ssVertexDefault, CommonShaders::ssCopy_FCopy_Channel);
}

}  // namespace GPUProcessors
