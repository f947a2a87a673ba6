/*
 * Provides what a texture-to-texture pass needs around its drawing: argument checks, GL state and
 * objects that live for one call. An operation builds a ProcessorProgram, hands it to StartPass
 * with its source and target, and draws when that answers true. Programs and scratch textures are
 * released by their destructors, so an early return needs no clean-up code.
 */
#include "GPUProcessors/GPUProcessor.h"

#include "Common/OpenGLHelpers/IVideoHostGL.h"

#include <GL/gl.h>

namespace GPUProcessors {

bool CGPUProcessor::CheckTexture(TextureParams const& texture)
{
    return texture.nImageWidth > 0 && texture.nImageHeight > 0 && texture.pTexture && texture.pTexture->IsValid();
}

bool CGPUProcessor::IsTexturesEqual(TextureParams const& a, TextureParams const& b, bool withFormat)
{
    if (a.nImageWidth != b.nImageWidth || a.nImageHeight != b.nImageHeight)
        return false;
    if (!withFormat)
        return true;
    return a.pTexture && b.pTexture && a.pTexture->GetFormat() == b.pTexture->GetFormat();
}

bool CGPUProcessor::SetFilter(TextureParams const& texture, unsigned filter)
{
    return texture.pTexture && texture.pTexture->SetFilter(filter);
}

bool CGPUProcessor::SetNearest(TextureParams const& texture) { return SetFilter(texture, GL_NEAREST); }

bool CGPUProcessor::DisableBlend()
{
    IGLContext* context = m_pHelper ? m_pHelper->GetBlender().GetContext() : nullptr;
    return context && context->Disable(GL_BLEND);
}

bool CGPUProcessor::StartPass(ProcessorProgram& program, TextureParams const& src, TextureParams const& dst,
                              bool& ready)
{
    if (!program.Built())
        return false;
    // `ready` stays unwritten when the program was not built, so callers give it a value first.
    // The target is set before Bind because the program is bound for the helper's current render
    // target.
    ready = SetNearest(src) && DisableBlend();
    if (!m_pHelper->SetRenderTarget(&dst, false, false, false))
        return false;
    program.Bind();
    return true;
}

bool CGPUProcessor::Compiles(GPUHelper::ShaderStruct const& vertex, GPUHelper::ShaderStruct const& fragment)
{
    if (!m_pHelper)
        return false;
    ProcessorProgram program(*m_pHelper, vertex, fragment);
    return program.Built();
}

// The initialiser of m_bBuilt calls CreateShader on m_program, so m_program must stay declared
// before m_bBuilt: members are constructed in declaration order.
ProcessorProgram::ProcessorProgram(GPUHelper& helper, GPUHelper::ShaderStruct const& vertex,
                                   GPUHelper::ShaderStruct const& fragment, bool checkUniforms)
    : m_helper(helper), m_program(checkUniforms), m_bBuilt(helper.CreateShader(vertex, fragment, m_program) && !m_program.IsEmpty())
{
}

ProcessorProgram::~ProcessorProgram()
{
    // m_program dies with this object, so the helper has to drop its pointer to it first.
    if (m_helper.GetCurrentProgram() == &m_program)
        m_helper.SetCurrentProgram(nullptr);
    m_helper.FreeShader(m_program);
}

ScratchTexture::~ScratchTexture()
{
    if (m_texture.pTexture)
        m_helper.FreeTexture(m_texture);
}

bool ScratchTexture::Create(int width, int height, PixelFormat format)
{
    return m_helper.CreateTexture(m_texture, width, height, format, nullptr, 0) && m_texture.pTexture;
}

}  // namespace GPUProcessors
