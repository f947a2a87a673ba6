// Base of the texture-to-texture operations: the effect's GPUHelper (not
// owned; null makes every operation answer false), the texture checks, and
// the program of one pass. A processor is built on the stack for one call and
// works only while the helper is bound to a host and a context.
#pragma once

#include "Common/OpenGLHelpers/GLShaderProgram.h"
#include "Common/OpenGLHelpers/GPUHelper.h"
#include "Common/OpenGLHelpers/TextureParams.h"

namespace GPUProcessors {

class ProcessorProgram;

class CGPUProcessor {
public:
    explicit CGPUProcessor(GPUHelper* helper) : m_pHelper(helper) {}
    ~CGPUProcessor() { m_pHelper = nullptr; }
    CGPUProcessor(CGPUProcessor const&) = delete;
    CGPUProcessor& operator=(CGPUProcessor const&) = delete;

    // A valid texture object with an image region of at least one pixel.
    static bool CheckTexture(TextureParams const& texture);
    // Equal image sizes and, when asked, equal storage formats.
    static bool IsTexturesEqual(TextureParams const& a, TextureParams const& b, bool withFormat);

protected:
    // Sampling a texture while rendering into it is undefined in GL: a pass
    // never takes the same texture object as source and target.
    static bool Distinct(TextureParams const& a, TextureParams const& b) { return a.pTexture != b.pTexture; }

    // Source filtering (GL_NEAREST or GL_LINEAR) through the texture object.
    static bool SetFilter(TextureParams const& texture, unsigned filter);
    bool SetNearest(TextureParams const& texture);
    // GL_BLEND off through the blender's context; false outside a bound render.
    bool DisableBlend();

    // The start of a pass whose filter and blend switch decide the answer but
    // do not stop the drawing: src nearest, blending off (their answers in
    // `ready`), dst the target, the program bound. False when the program was
    // not built or the target could not be set: nothing may be drawn then.
    bool StartPass(ProcessorProgram& program, TextureParams const& src, TextureParams const& dst, bool& ready);

    // Whether the helper's programs compile: each pair is built and freed.
    bool Compiles(GPUHelper::ShaderStruct const& vertex, GPUHelper::ShaderStruct const& fragment);

    GPUHelper* m_pHelper;
};

// The program of one processor pass, with uniform checking on unless asked
// otherwise, freed when the pass ends; the helper then no longer names it as
// its current program.
class ProcessorProgram {
public:
    ProcessorProgram(GPUHelper& helper, GPUHelper::ShaderStruct const& vertex, GPUHelper::ShaderStruct const& fragment,
                     bool checkUniforms = true);
    ~ProcessorProgram();
    ProcessorProgram(ProcessorProgram const&) = delete;
    ProcessorProgram& operator=(ProcessorProgram const&) = delete;

    bool Built() const { return m_bBuilt; }
    // Bound for the helper's current render target and made its current program.
    bool Bind() { return m_bBuilt && m_helper.BindShader(m_program); }
    GLShaderProgram* operator->() { return &m_program; }

private:
    GPUHelper& m_helper;
    GLShaderProgram m_program;
    bool m_bBuilt;
};

// A scratch texture of one call, returned to the host when the call ends.
class ScratchTexture {
public:
    explicit ScratchTexture(GPUHelper& helper) : m_helper(helper) {}
    ~ScratchTexture();
    ScratchTexture(ScratchTexture const&) = delete;
    ScratchTexture& operator=(ScratchTexture const&) = delete;

    bool Create(int width, int height, PixelFormat format);
    TextureParams& operator*() { return m_texture; }

private:
    GPUHelper& m_helper;
    TextureParams m_texture;
};

// 1 when the texture stores its channels in ARGB order.
inline int OrderFlag(TextureParams const& texture) { return IsARGBOrder(texture) ? 1 : 0; }
// 1 when the two textures store their channels in different orders.
inline int SwapFlag(TextureParams const& a, TextureParams const& b) { return OrderFlag(a) != OrderFlag(b) ? 1 : 0; }

}  // namespace GPUProcessors
