/*
 * Carries one binding from SetParams with a context to SetParams with null, and in between sets up
 * targets, view and quads for an effect. Binding saves the blend state and marks the view as
 * unset; unbinding puts the blend state back. The view set-up stores half the width and height,
 * and the quad code later scales its rectangles by them, so a view has to be configured before a
 * quad is built. Resource calls are forwarded to the bound host, while matrices and vertices go
 * straight to GL and so act on whichever context is current.
 */
#include "Common/OpenGLHelpers/GPUHelper.h"

#include "Common/OpenGLHelpers/GLShaderProgram.h"

// Has to stand before the GL headers, since glext.h declares its function prototypes only when
// this is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

namespace {

constexpr double kQuadDepthOffset = 0.00001;
constexpr GPUStuff::TextureRect kWholeRect = {0.0f, 0.0f, 1.0f, 1.0f};

}  // namespace

// ---------------------------------------------------------------------------
// GLBlender

unsigned GPUHelper::GLBlender::GLEquation(int equation)
{
    // The result 0 for an unlisted value is not a valid GL blend equation.
    switch (equation) {
    case Add:
        return GL_FUNC_ADD;
    case Subtract:
        return GL_FUNC_SUBTRACT;
    case Min:
        return GL_MIN;
    case Max:
        return GL_MAX;
    default:
        return 0;
    }
}

unsigned GPUHelper::GLBlender::GLFactor(int factor)
{
    // Indexed by the BlendFactor value, so the order here must match that enum: OneMinusSrcAlpha
    // is 7 and picks GL_ONE_MINUS_SRC_ALPHA. GL_ZERO is itself 0, so an out-of-range factor gives
    // the same result as Zero.
    static unsigned const table[] = {GL_ZERO,
                                     GL_ONE,
                                     GL_SRC_COLOR,
                                     GL_ONE_MINUS_SRC_COLOR,
                                     GL_DST_COLOR,
                                     GL_ONE_MINUS_DST_COLOR,
                                     GL_SRC_ALPHA,
                                     GL_ONE_MINUS_SRC_ALPHA,
                                     GL_DST_ALPHA,
                                     GL_ONE_MINUS_DST_ALPHA,
                                     GL_CONSTANT_COLOR,
                                     GL_ONE_MINUS_CONSTANT_COLOR,
                                     GL_CONSTANT_ALPHA,
                                     GL_ONE_MINUS_CONSTANT_ALPHA};
    return factor >= 0 && factor < static_cast<int>(sizeof(table) / sizeof(table[0])) ? table[factor] : 0;
}

bool GPUHelper::GLBlender::Initialize(IGLContext* context)
{
    m_pContext = context;
    // A null context counts as success; the saved values stay as they were, and Terminate will
    // then restore nothing.
    if (!context)
        return true;
    // Each call overwrites the saved values, so it must run before the effect changes any
    // blending. Whether GL_BLEND was enabled is not recorded.
    context->GetFloatv(GL_BLEND_COLOR, m_fBlendColor, 4);
    context->GetIntegerv(GL_BLEND_EQUATION_RGB, &m_nEquationRGB, 1);
    context->GetIntegerv(GL_BLEND_EQUATION_ALPHA, &m_nEquationAlpha, 1);
    context->GetIntegerv(GL_BLEND_SRC_RGB, &m_nSrcRGB, 1);
    context->GetIntegerv(GL_BLEND_SRC_ALPHA, &m_nSrcAlpha, 1);
    context->GetIntegerv(GL_BLEND_DST_RGB, &m_nDstRGB, 1);
    context->GetIntegerv(GL_BLEND_DST_ALPHA, &m_nDstAlpha, 1);
    return true;
}

bool GPUHelper::GLBlender::Terminate()
{
    // The context is forgotten below, so a second call restores nothing and still returns true.
    if (m_pContext) {
        m_pContext->BlendColor(m_fBlendColor[0], m_fBlendColor[1], m_fBlendColor[2], m_fBlendColor[3]);
        m_pContext->BlendEquationSeparate(static_cast<unsigned>(m_nEquationRGB),
                                          static_cast<unsigned>(m_nEquationAlpha));
        // Saved as src RGB, src alpha, dst RGB, dst alpha; restored in GL's
        // argument order.
        m_pContext->BlendFuncSeparate(static_cast<unsigned>(m_nSrcRGB), static_cast<unsigned>(m_nDstRGB),
                                      static_cast<unsigned>(m_nSrcAlpha), static_cast<unsigned>(m_nDstAlpha));
        m_pContext->Disable(GL_BLEND);
    }
    m_pContext = nullptr;
    return true;
}

bool GPUHelper::GLBlender::Enable(BlendEquation rgb, BlendEquation alpha)
{
    // Fails without an initialized context; the equations are set only once GL_BLEND has been
    // enabled.
    if (!m_pContext || !m_pContext->Enable(GL_BLEND))
        return false;
    return m_pContext->BlendEquationSeparate(GLEquation(rgb), GLEquation(alpha));
}

bool GPUHelper::GLBlender::BlendFuncSeparate(BlendFactor srcRGB, BlendFactor dstRGB, BlendFactor srcAlpha,
                                             BlendFactor dstAlpha)
{
    if (!m_pContext)
        return false;
    return m_pContext->BlendFuncSeparate(GLFactor(srcRGB), GLFactor(dstRGB), GLFactor(srcAlpha), GLFactor(dstAlpha));
}

// ---------------------------------------------------------------------------
// Binding, targets, textures, buffers

bool GPUHelper::SetParams(IVideoHostGL* host, IGLContext* context)
{
    // Both pointers may be null here. The blender keeps its own context pointer, which is why it
    // can still restore the state after m_pContext has been cleared.
    m_pHost = host;
    m_pContext = context;
    if (context) {
        // Copied whole, the host's own tail included.
        if (GLGuard const* caps = context->GetCapabilities())
            std::memcpy(static_cast<GLGuard*>(this), caps, sizeof(GLGuard));
        m_Blender.Initialize(context);
        // Matrices set for an earlier binding do not count for this one; TuneViewMatrixes sets the
        // flag again.
        m_bViewSet = false;
    } else {
        m_Blender.Terminate();
    }
    return true;
}

bool GPUHelper::SetRenderTarget(TextureParams const* texture, bool multisample, bool flag1, bool flag2)
{
    if (!m_pHost)
        return false;
    if (!multisample) {
        if (!m_pHost->SetRenderTarget(m_pContext, texture, 0, flag1, flag2))
            return false;
    } else {
        int samples = 0;
        if (m_pContext)
            m_pContext->GetIntegerv(GL_MAX_SAMPLES, &samples, 1);
        // Brings the first attempt below 8 samples: a maximum of 32 goes 16, 8, 4. Without a
        // context the count stays 0.
        while (samples >= 8)
            samples /= 2;
        // Each refusal halves the count, so 4 is followed by 2 and 1, and a refusal at 1 ends in
        // failure. A count of 0 gets a single attempt.
        while (!m_pHost->SetRenderTarget(m_pContext, texture, static_cast<unsigned long>(samples), flag1, flag2)) {
            samples /= 2;
            if (samples < 1)
                return false;
        }
    }
    // Reached only on success, so a failed call keeps the previous size. The default target is
    // recorded as 0 by 0.
    m_nRTWidth = texture ? texture->nImageWidth : 0;
    m_nRTHeight = texture ? texture->nImageHeight : 0;
    return true;
}

bool GPUHelper::CreateTexture(TextureParams& texture, int width, int height, PixelFormat format, void* data,
                              int pitch)
{
    return m_pHost &&
           m_pHost->CreateTexture(m_pContext, &texture, nullptr, width, height, format, data, pitch, nullptr);
}

void GPUHelper::CreateNamedTexture(TextureParams& texture, char const* name, int width, int height,
                                   PixelFormat format, void* data, int pitch, bool* created)
{
    // Without a host nothing happens and created is not written, so a caller that reads it must
    // preset it.
    if (m_pHost)
        m_pHost->CreateTexture(m_pContext, &texture, name, width, height, format, data, pitch, created);
}

bool GPUHelper::FreeTexture(TextureParams& texture)
{
    if (m_pHost)
        m_pHost->FreeTexture(texture);
    return true;
}

bool GPUHelper::BindBuffer(unsigned target, IGLBuffer* buffer)
{
    if (buffer)
        return buffer->Bind(target);
    // Buffer name 0 unbinds whatever is bound to the target.
    return m_pContext && m_pContext->BindBuffer(target, 0);
}

bool GPUHelper::FreeBuffer(IGLBuffer* buffer)
{
    if (m_pHost)
        m_pHost->FreeBuffer(buffer);
    return true;
}

// ---------------------------------------------------------------------------
// View set-up

void GPUHelper::ConfigProjectionMatrix(float width, float height)
{
    m_dDepth = 0;
    // The origin lies in the middle and one unit is one pixel of the given size: 1920 by 1080
    // spans -960..960 and -540..540. With the eye at z = 5, the planes 2 and 12 keep z from 3 down
    // to -7 visible.
    m_dHalfWidth = width * 0.5;
    m_dHalfHeight = height * 0.5;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-m_dHalfWidth, m_dHalfWidth, -m_dHalfHeight, m_dHalfHeight, 2, 12);
}

void GPUHelper::ConfigModelViewMatrix()
{
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The eye at (0, 0, 5) looking at the origin with y up: exactly a
    // translation by -5 along z, so no GLU is needed.
    glTranslated(0, 0, -5);
}

void GPUHelper::TuneViewMatrixes(float width, float height)
{
    ConfigProjectionMatrix(width, height);
    ConfigModelViewMatrix();
    m_bViewSet = true;
}

void GPUHelper::TuneViewNew(float width, float height)
{
    SetGLStates();
    TuneViewMatrixes(width, height);
}

void GPUHelper::SetGLStates()
{
    // The depth test is reversed: a larger depth wins over a cleared 0. A quad near z = 0 lies
    // about 5 from the eye, giving (5 - 2) / 10 = 0.3, which passes.
    glClearDepth(0);
    glDepthFunc(GL_GREATER);
    if (m_pContext) {
        m_pContext->Enable(GL_DEPTH_TEST);
        m_pContext->Disable(GL_ALPHA_TEST);
        // Blending is switched off here, so an effect that blends must enable it through the
        // blender after this call.
        if (m_Blender.GetContext())
            m_pContext->Disable(GL_BLEND);
        m_pContext->Disable(GL_LIGHTING);
        m_pContext->Disable(GL_TEXTURE_2D);
    }
    glColor3f(1, 1, 1);
}

// ---------------------------------------------------------------------------
// Quads

GPUStuff::TextureRect GPUHelper::GetPolygonRect(bool flip, GPUStuff::TextureRect const* rect) const
{
    GPUStuff::TextureRect const& r = rect ? *rect : kWholeRect;
    double const hw = m_dHalfWidth, hh = m_dHalfHeight;
    GPUStuff::TextureRect out;
    // Maps 0..1 onto the centred view: with a half width of 960, 0.25 becomes 480 - 960 = -480 and
    // 1 becomes 960. Before any view is configured the half sizes are 0 and the rectangle
    // collapses to a point.
    out.x0 = static_cast<float>(r.x0 * 2 * hw - hw);
    out.x1 = static_cast<float>(r.x1 * 2 * hw - hw);
    out.y0 = static_cast<float>(r.y0 * 2 * hh - hh);
    out.y1 = static_cast<float>(r.y1 * 2 * hh - hh);
    // Only the vertices swap; DrawQuad keeps its texture coordinates, so the image turns upside
    // down.
    if (flip) {
        float const y = out.y0;
        out.y0 = out.y1;
        out.y1 = y;
    }
    return out;
}

void GPUHelper::DrawQuad(bool flip, GPUStuff::TextureRect const* rect, bool multiTexture)
{
    GPUStuff::TextureRect const p = GetPolygonRect(flip, rect);
    float const z = static_cast<float>(m_dDepth - kQuadDepthOffset);
    // Both branches set the coordinates of texture unit 0 only, also when several textures are
    // bound.
    auto coord = [multiTexture](float s, float t) {
        if (multiTexture)
            glMultiTexCoord2fARB(GL_TEXTURE0, s, t);
        else
            glTexCoord2f(s, t);
    };
    glBegin(GL_TRIANGLE_STRIP);
    // glVertex takes the current texture coordinate with it, so each coordinate must precede its
    // vertex. The order left pair, then right pair makes the strip's two triangles cover the
    // rectangle.
    coord(0, 0);
    glVertex3f(p.x0, p.y0, z);
    coord(0, 1);
    glVertex3f(p.x0, p.y1, z);
    coord(1, 0);
    glVertex3f(p.x1, p.y0, z);
    coord(1, 1);
    glVertex3f(p.x1, p.y1, z);
    glEnd();
}

bool GPUHelper::BuildQuad(TextureParams const& texture, bool flip, GPUStuff::TextureRect* rect)
{
    // Unlike the overloads with more textures, this one does not call PrepareShader. The program
    // is given the whole rectangle even when rect narrows the geometry.
    if (m_pCurrentProgram && m_pCurrentProgram->ChecksUniforms())
        m_pCurrentProgram->SetTexInf(0, texture, kWholeRect);
    DrawQuad(flip, rect, false);
    return true;
}

bool GPUHelper::BuildQuad(TextureParams const& t0, TextureParams const& t1, bool flip, GPUStuff::TextureRect* rect)
{
    PrepareShader(&t0, &t1, nullptr);
    DrawQuad(flip, rect, true);
    return true;
}

bool GPUHelper::BuildQuad(TextureParams const& t0, TextureParams const& t1, TextureParams const& t2, bool flip,
                          GPUStuff::TextureRect* rect)
{
    PrepareShader(&t0, &t1, &t2);
    DrawQuad(flip, rect, true);
    return true;
}

bool GPUHelper::ClearCurrentRT(float r, float g, float b, float a)
{
    // Clears colour only and leaves the depth buffer as it is; the clear colour stays set in GL
    // afterwards.
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
    return true;
}

void GPUHelper::DebugMarkOutput(bool)
{
    if (m_pContext)
        m_pContext->DebugMark(false);
}
