// The GL toolkit on Mesa: quads into float and 8-bit targets against a CPU
// reference, the flip flag and sub-rectangles, blend state kept and restored,
// render targets and the extension test.
#include "Common/OpenGLHelpers/GLShaderProgram.h"
#include "Common/OpenGLHelpers/tests/support/GPUTestSupport.h"

// Needed ahead of the GL headers for the prototypes of the separate blend functions, which the
// tests call directly.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <vector>

using gltest::Depot;
using gltest::GPUTest;
using gltest::ImagesNear;

namespace {

// The base fixture hands each test a helper that is already bound to the host's context with its
// view set, so the tests can draw at once.
class GPUHelperTest : public GPUTest {
protected:
    // A program whose colour is (uv.x, uv.y, 0.25, 1) with uv the quad's
    // texture coordinate.
    void MakeGradientProgram(GLShaderProgram& program)
    {
        // An ASSERT can only be used in a function that returns void, hence the program as an out
        // parameter. On failure it leaves this helper, not the test that called it.
        ASSERT_TRUE(m_helper.CreateShader(
            Record(gltest::PlainVertexShader()),
            Record("#version 120\nvarying vec2 uv;\nvoid main() { gl_FragColor = vec4(uv, 0.25, 1.0); }\n"),
            program));
    }
};

// One drawing to compare. The rectangle is given in fractions of the target, from 0 to 1, and is
// read only when hasRect is set.
struct QuadCase {
    PixelFormat format;
    bool flip;
    bool hasRect;
    GPUStuff::TextureRect rect;
};

// Expected memory values (B, G, R, A) of a w x h target after a clear to 0.5
// and one gradient quad.
std::vector<float> ReferenceQuad(QuadCase const& c, int w, int h, float scale)
{
    // Without a rectangle the quad covers the whole target, which is the unit square.
    GPUStuff::TextureRect const r = c.hasRect ? c.rect : GPUStuff::TextureRect{0, 0, 1, 1};
    std::vector<float> out;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // GL decides coverage and interpolates at pixel centres, hence the half: with w = 6,
            // column 0 is taken at 0.5 / 6 = 0.083.
            double const cx = (x + 0.5) / w, cy = (y + 0.5) / h;
            // A pixel whose centre lies outside the rectangle keeps the clear value, in all four
            // channels.
            if (cx < r.x0 || cx > r.x1 || cy < r.y0 || cy > r.y1) {
                for (int k = 0; k < 4; ++k)
                    out.push_back(0.5f * scale);
                continue;
            }
            // The texture coordinate runs from 0 to 1 over the rectangle, not over the target. For
            // {0.5, 0, 1, 0.5} in a 6 x 4 target, the pixel at column 3, row 0 has cx = 0.583 and
            // cy = 0.125, so u = 0.167 and v = 0.25, or 0.75 when flipped.
            double const u = (cx - r.x0) / (r.x1 - r.x0);
            double v = (cy - r.y0) / (r.y1 - r.y0);
            if (c.flip)
                v = 1 - v;  // texture coordinate (0, 0) at the top edge
            // The shader writes red = u, green = v, blue = 0.25, but memory holds blue first, so
            // the values are pushed in reverse. The scale is 1 for float targets and 255 for
            // bytes.
            out.push_back(0.25f * scale);
            out.push_back(static_cast<float>(v * scale));
            out.push_back(static_cast<float>(u * scale));
            out.push_back(1.0f * scale);
        }
    }
    return out;
}

}  // namespace

TEST_F(GPUHelperTest, QuadsMatchTheReferenceInFloatAndByteTargets)
{
    // Padded targets: the image region sits inside a larger texture.
    Depot().SetTexturePadding(3, 2, 1, 2);
    GLShaderProgram program(true);
    MakeGradientProgram(program);
    // With these sizes no pixel centre falls on a rectangle edge at 0.5: columns 2 and 3 lie at
    // 0.417 and 0.583, rows 1 and 2 at 0.375 and 0.625. Coverage therefore does not hang on how an
    // edge is rounded.
    int const w = 6, h = 4;
    // Two formats, two flip settings and three extents make 12 cases: the whole target, its left
    // half, and a quarter that leaves both columns and rows uncovered.
    std::vector<QuadCase> cases;
    for (PixelFormat format : {PixelFormatBGRA32F, PixelFormatBGRA8}) {
        for (bool flip : {false, true}) {
            cases.push_back({format, flip, false, {}});
            cases.push_back({format, flip, true, {0, 0, 0.5f, 1}});
            cases.push_back({format, flip, true, {0.5f, 0, 1, 0.5f}});
        }
    }
    // BuildQuad wants a source texture, but the gradient shader samples none, so its size and
    // contents do not affect the result.
    TextureParams& source = Texture(1, 1, PixelFormatBGRA8);
    for (QuadCase const& c : cases) {
        SCOPED_TRACE(::testing::Message() << "format " << c.format << " flip " << c.flip << " rect "
                                          << (c.hasRect ? c.rect.x1 - c.rect.x0 : 1));
        TextureParams& target = Texture(w, h, c.format);
        // The target has to be set before the clear, which acts on whatever target is current.
        ASSERT_TRUE(m_helper.SetRenderTarget(&target, false, false, false));
        m_helper.ClearCurrentRT(0.5f, 0.5f, 0.5f, 0.5f);
        ASSERT_TRUE(m_helper.BindShader(program));
        // The case is const, so BuildQuad gets the address of a copy and the table row stays as it
        // is.
        GPUStuff::TextureRect rect = c.rect;
        m_helper.BuildQuad(source, c.flip, c.hasRect ? &rect : nullptr);
        // Bytes may be off by one step because some values fall between two: the clear value is
        // 0.5 * 255 = 127.5, which may be stored as 127 or 128. Float targets only have rounding
        // to allow for.
        if (c.format == PixelFormatBGRA8)
            EXPECT_TRUE(ImagesNear(gltest::ToFloats(ReadBytes(target)), ReferenceQuad(c, w, h, 255), w, 1.0));
        else
            EXPECT_TRUE(ImagesNear(ReadFloats(target), ReferenceQuad(c, w, h, 1), w, 1e-5));
    }
    // Leaves no test texture set as the render target when the fixture is taken down.
    m_helper.SetRenderTarget(nullptr, false, false, false);
}

TEST_F(GPUHelperTest, SecondPassIntoTheSameTargetIsNotDiscarded)
{
    // Passes draw at one depth with the depth test on and nobody clears
    // depth: this only works because targets have no depth attachment.
    GLShaderProgram program(true);
    // The colour is a uniform, so one program can draw both halves and the result tells which pass
    // reached which pixel.
    ASSERT_TRUE(m_helper.CreateShader(Record(gltest::PlainVertexShader()),
                                      Record("#version 120\nuniform vec3 Colour;\n"
                                             "void main() { gl_FragColor = vec4(Colour, 1.0); }\n"),
                                      program));
    TextureParams& target = Texture(4, 2, PixelFormatBGRA8);
    ASSERT_TRUE(m_helper.SetRenderTarget(&target, false, false, false));
    m_helper.ClearCurrentRT(0, 0, 0, 0);
    GPUStuff::TextureRect left = {0, 0, 0.5f, 1}, right = {0.5f, 0, 1, 1};
    // The program is bound before its colour is set, since GL's uniform calls write to the program
    // in use.
    ASSERT_TRUE(m_helper.BindShader(program));
    ASSERT_TRUE(program.SetFloat3("Colour", 1, 0, 0));
    // The target also serves as the source argument. That does no harm because this shader reads
    // no texture.
    m_helper.BuildQuad(target, false, &left);
    ASSERT_TRUE(program.SetFloat3("Colour", 0, 1, 0));
    m_helper.BuildQuad(target, false, &right);
    std::vector<unsigned char> const px = ReadBytes(target);
    for (int x = 0; x < 4; ++x) {
        // Pixels are B, G, R, A, so red is at offset 2 and green at offset 1. Column 2 is the
        // first of the right half: byte 10 must be 0 and byte 9 must be 255. Only the first row is
        // looked at.
        EXPECT_EQ(px[x * 4 + 2], x < 2 ? 255 : 0) << "red at column " << x;
        EXPECT_EQ(px[x * 4 + 1], x < 2 ? 0 : 255) << "green at column " << x;
    }
    m_helper.SetRenderTarget(nullptr, false, false, false);
}

TEST_F(GPUHelperTest, BlendStateComesBackAndBlendingEndsOff)
{
    IGLContext* const context = m_host.Context();
    // Unbinding changes blend state itself, so the state to be kept has to be set after this call.
    m_helper.SetParams(&m_host, nullptr);  // back to unbound; blending now off
    glBlendColor(0.125f, 0.25f, 0.5f, 0.75f);
    // Every equation and factor here differs from what the blender sets further down, and RGB
    // differs from alpha, so a value that was not restored or went to the wrong half cannot pass.
    glBlendEquationSeparate(GL_FUNC_SUBTRACT, GL_MAX);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_COLOR, GL_ZERO);
    glEnable(GL_BLEND);

    // Binding is the moment that counts: what GL holds now is what has to come back when the
    // helper is unbound.
    m_helper.SetParams(&m_host, context);
    GPUHelper::GLBlender& blender = m_helper.GetBlender();
    EXPECT_TRUE(blender.Enable(GPUHelper::GLBlender::Add, GPUHelper::GLBlender::Min));
    EXPECT_TRUE(blender.BlendFuncSeparate(GPUHelper::GLBlender::One, GPUHelper::GLBlender::ConstantColor,
                                          GPUHelper::GLBlender::Zero, GPUHelper::GLBlender::OneMinusDstAlpha));
    GLint value = 0;
    // Two values are read back from GL to show that the blender's own enum values arrived as the
    // right GL constants. Without this the later restore might have had nothing to undo.
    glGetIntegerv(GL_BLEND_DST_RGB, &value);
    EXPECT_EQ(value, GL_CONSTANT_COLOR);
    glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &value);
    EXPECT_EQ(value, GL_MIN);
    // Changed on the context, past the blender, and still expected to come back.
    context->BlendColor(1, 1, 1, 1);

    // A null context unbinds the helper, and this is what has to put the blend state back.
    m_helper.SetParams(&m_host, nullptr);
    GLfloat colour[4] = {};
    glGetFloatv(GL_BLEND_COLOR, colour);
    EXPECT_EQ(colour[0], 0.125f);
    EXPECT_EQ(colour[1], 0.25f);
    EXPECT_EQ(colour[2], 0.5f);
    EXPECT_EQ(colour[3], 0.75f);
    struct Expect {
        GLenum name;
        GLint value;
    } const expected[] = {{GL_BLEND_EQUATION_RGB, GL_FUNC_SUBTRACT}, {GL_BLEND_EQUATION_ALPHA, GL_MAX},
                          {GL_BLEND_SRC_RGB, GL_SRC_ALPHA},         {GL_BLEND_DST_RGB, GL_ONE_MINUS_SRC_ALPHA},
                          {GL_BLEND_SRC_ALPHA, GL_DST_COLOR},       {GL_BLEND_DST_ALPHA, GL_ZERO}};
    // The name is printed in hex because that is how the GL headers list the constants.
    for (Expect const& e : expected) {
        glGetIntegerv(e.name, &value);
        EXPECT_EQ(value, e.value) << std::hex << e.name;
    }
    // The enable flag is the exception to the restore: it was on before binding and still ends
    // off.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));

    // Without a context nothing is touched and the answers say so.
    GPUHelper::GLBlender idle;
    EXPECT_TRUE(idle.Terminate());
    EXPECT_FALSE(idle.Enable(GPUHelper::GLBlender::Add, GPUHelper::GLBlender::Add));
    EXPECT_FALSE(idle.BlendFuncSeparate(GPUHelper::GLBlender::One, GPUHelper::GLBlender::One,
                                        GPUHelper::GLBlender::One, GPUHelper::GLBlender::One));
    // Bound again, as the helper was when the test began.
    m_helper.SetParams(&m_host, context);
}

TEST(GLBlenderTables, OutOfTableValuesMapToZero)
{
    // The equations have indices 0 to 3 and the factors 0 to 13. Both ends are checked together
    // with the first index outside on either side, 4 and -1 or 14 and -1.
    EXPECT_EQ(GPUHelper::GLBlender::GLEquation(0), static_cast<unsigned>(GL_FUNC_ADD));
    EXPECT_EQ(GPUHelper::GLBlender::GLEquation(3), static_cast<unsigned>(GL_MAX));
    EXPECT_EQ(GPUHelper::GLBlender::GLEquation(4), 0u);
    EXPECT_EQ(GPUHelper::GLBlender::GLEquation(-1), 0u);
    // GL_ZERO is itself 0, so for factors a result of 0 does not tell index 0 from an index
    // outside the table. For equations 0 does mean outside, since GL_FUNC_ADD is not 0.
    EXPECT_EQ(GPUHelper::GLBlender::GLFactor(0), static_cast<unsigned>(GL_ZERO));
    EXPECT_EQ(GPUHelper::GLBlender::GLFactor(10), static_cast<unsigned>(GL_CONSTANT_COLOR));
    EXPECT_EQ(GPUHelper::GLBlender::GLFactor(13), static_cast<unsigned>(GL_ONE_MINUS_CONSTANT_ALPHA));
    EXPECT_EQ(GPUHelper::GLBlender::GLFactor(14), 0u);
    EXPECT_EQ(GPUHelper::GLBlender::GLFactor(-1), 0u);
}

TEST(ARBHelperTest, ExtensionsMatchOnlyAsWholeWords)
{
    // A plain substring search would fail here. In the second row the first hit is the start of a
    // longer name, so the search has to go on to the next one; in the sixth row both hits are such
    // beginnings, so the answer is false. An empty name, which a substring search finds
    // everywhere, has to give false as well.
    struct Case {
        char const* extensions;
        char const* name;
        bool expected;
    } const cases[] = {
        {"GL_ARB_texture_float", "GL_ARB_texture", false},
        {"GL_ARB_texture_float GL_ARB_texture", "GL_ARB_texture", true},
        {"GL_ARB_texture GL_X", "GL_ARB_texture", true},
        {"GL_X GL_ARB_texture", "GL_ARB_texture", true},
        {"XGL_ARB_texture", "GL_ARB_texture", false},
        {"GL_ARB_textureX GL_ARB_texture_float", "GL_ARB_texture", false},
        {"GL_ARB_multitexture", "GL_ARB_multitexture", true},
        {"", "GL_ARB_multitexture", false},
        {nullptr, "GL_ARB_multitexture", false},
        {"GL_A", nullptr, false},
        {"GL_A", "", false},
    };
    for (auto const& c : cases)
        EXPECT_EQ(ARBHelper::IsExtensionInString(c.extensions, c.name), c.expected)
            << (c.extensions ? c.extensions : "(null)") << " / " << (c.name ? c.name : "(null)");
}

TEST(ARBHelperTest, EntryPointsComeFromTheGLLibrary)
{
    EXPECT_NE(ARBHelper::GetProcAddress("glDrawArraysInstancedARB"), nullptr);
    EXPECT_NE(ARBHelper::GetProcAddress("glGetQueryObjecti64vEXT"), nullptr);
    // glXGetProcAddress may return a non-null address even for a name nobody implements. Here an
    // unknown name must give null, so that a caller can test for it.
    EXPECT_EQ(ARBHelper::GetProcAddress("glNoSuchFunctionEXT"), nullptr);
    EXPECT_EQ(ARBHelper::GetProcAddress(nullptr), nullptr);
}

namespace {

// A context that reports a chosen GL_MAX_SAMPLES and otherwise forwards.
class SamplesContext : public IGLContext {
public:
    // The real context is borrowed, not owned, and has to outlive this object.
    SamplesContext(IGLContext* real, int maxSamples) : m_real(real), m_maxSamples(maxSamples) {}
    HRESULT QueryInterface(_GUID const& id, void** out) override { return m_real->QueryInterface(id, out); }
    // The object lives on the stack of the test, so the counts are constants and nothing is ever
    // deleted.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    bool MakeCurrent() override { return m_real->MakeCurrent(); }
    GLGuard const* GetCapabilities() override { return m_real->GetCapabilities(); }
    bool GetIntegerv(unsigned name, int* out, int count) override
    {
        // Only this one query is answered here, by writing a single value whatever the count says.
        if (name == GL_MAX_SAMPLES) {
            *out = m_maxSamples;
            return true;
        }
        return m_real->GetIntegerv(name, out, count);
    }
    bool GetFloatv(unsigned name, float* out, int count) override { return m_real->GetFloatv(name, out, count); }
    bool Enable(unsigned c) override { return m_real->Enable(c); }
    bool Disable(unsigned c) override { return m_real->Disable(c); }
    void BlendColor(float r, float g, float b, float a) override { m_real->BlendColor(r, g, b, a); }
    bool BlendEquationSeparate(unsigned a, unsigned b) override { return m_real->BlendEquationSeparate(a, b); }
    bool BlendFuncSeparate(unsigned a, unsigned b, unsigned c, unsigned d) override
    {
        return m_real->BlendFuncSeparate(a, b, c, d);
    }
    void DebugMark(bool flag) override { m_real->DebugMark(flag); }
    bool BindBuffer(unsigned target, unsigned buffer) override { return m_real->BindBuffer(target, buffer); }

private:
    IGLContext* m_real;
    int m_maxSamples;
};

// A host that records the sample counts offered and accepts only one.
class SamplesHost : public gltest::GLTestHost {
public:
    bool SetRenderTarget(IGLContext* context, TextureParams const* target, unsigned long samples, bool a,
                         bool b) override
    {
        // Recorded before the decision, so refused offers are in the list too and in the order
        // they came.
        offers.push_back(samples);
        if (samples != accept)
            return false;
        // The base gets 0 samples whatever count was accepted, so the test does not need a driver
        // that can multisample.
        return GLTestHost::SetRenderTarget(context, target, 0, a, b);
    }
    std::vector<unsigned long> offers;
    // The table uses 99 for "refuse everything", as no case leads to an offer of that size.
    unsigned long accept = 99;
};

}  // namespace

TEST(GPUHelperTargets, MultisampleOffersHalveUntilAcceptedOrBelowOne)
{
    // This test does not use the fixture, so it has to start its own host before it can ask for a
    // context.
    SamplesHost host;
    ASSERT_TRUE(host.Begin());
    // A maximum of 16 is first offered as 4, while 4, 7 and 0 are offered as they are. After a
    // refusal the count is halved, 4, 2, 1, and when it would drop below 1 the switch fails.
    struct Case {
        int maxSamples;
        unsigned long accept;
        std::vector<unsigned long> offers;
        bool result;
    } const cases[] = {
        {16, 99, {4, 2, 1}, false},
        {16, 2, {4, 2}, true},
        {4, 99, {4, 2, 1}, false},
        {7, 7, {7}, true},
        {0, 0, {0}, true},  // a driver without multisampling is offered 0
    };
    TextureParams target = host.MakeTexture(3, 2, PixelFormatBGRA8, nullptr);
    for (Case const& c : cases) {
        SamplesContext context(host.Context(), c.maxSamples);
        GPUHelper helper;
        helper.SetParams(&host, &context);
        // The host is shared by all cases, so the offers of the previous one have to be dropped
        // before the call.
        host.offers.clear();
        host.accept = c.accept;
        EXPECT_EQ(helper.SetRenderTarget(&target, true, false, false), c.result) << c.maxSamples;
        EXPECT_EQ(host.offers, c.offers) << c.maxSamples;
        // The helper is new in each case, so after a failure its width is still 0, while an
        // accepted target gives the texture's 3.
        EXPECT_EQ(helper.GetRenderTargetWidth(), c.result ? 3 : 0);
        // Unbound while the context it points to still exists.
        helper.SetParams(nullptr, nullptr);
    }
    host.FreeTexture(target);
}

TEST_F(GPUHelperTest, RenderTargetSizeFollowsAcceptedSwitchesOnly)
{
    TextureParams& a = Texture(5, 3, PixelFormatBGRA8);
    ASSERT_TRUE(m_helper.SetRenderTarget(&a, false, false, false));
    EXPECT_EQ(m_helper.GetRenderTargetWidth(), 5);
    EXPECT_EQ(m_helper.GetRenderTargetHeight(), 3);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // GL_VIEWPORT returns x, y, width and height, so index 2 is the width.
    EXPECT_EQ(viewport[2], 5) << "the host sets the viewport to the image region";

    TextureParams& b = Texture(2, 7, PixelFormatBGRA8);
    // Makes the host refuse the next switch, with a target whose width and height both differ from
    // the current one.
    Depot().FailNextSetRenderTarget(1);
    EXPECT_FALSE(m_helper.SetRenderTarget(&b, false, false, false));
    EXPECT_EQ(m_helper.GetRenderTargetWidth(), 5) << "a refusal keeps the old size";

    // A null target is an accepted switch as well, and takes the size back to 0 x 0.
    ASSERT_TRUE(m_helper.SetRenderTarget(nullptr, false, false, false));
    EXPECT_EQ(m_helper.GetRenderTargetWidth(), 0);
    EXPECT_EQ(m_helper.GetRenderTargetHeight(), 0);
}

TEST_F(GPUHelperTest, ViewAndFixedStateAreSetForFullScreenPasses)
{
    // Nothing is set up in the test itself: it reads what the fixture's binding and view setup
    // left in GL.
    EXPECT_TRUE(m_helper.IsViewSet());
    EXPECT_DOUBLE_EQ(m_helper.GetHalfWidth(), 5.0);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    GLint depthFunc = 0;
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    EXPECT_EQ(depthFunc, GL_GREATER);

    // The model-view matrix is the look-at from (0, 0, 5): a translation.
    GLdouble m[16] = {};
    glGetDoublev(GL_MODELVIEW_MATRIX, m);
    // GL returns matrices column by column, so the translation is in elements 12 to 14 and the -5
    // is its z part.
    GLdouble const expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_DOUBLE_EQ(m[i], expected[i]) << i;
    glGetDoublev(GL_PROJECTION_MATRIX, m);
    // An orthographic scale is 1 / half extent, and 1 / 5 = 0.2 fits the half width checked above.
    // As 0.2 has no exact binary form, it is compared as a float.
    EXPECT_FLOAT_EQ(static_cast<float>(m[0]), 0.2f);
    EXPECT_FLOAT_EQ(static_cast<float>(m[5]), 0.2f);

    m_helper.SetParams(&m_host, m_host.Context());
    EXPECT_FALSE(m_helper.IsViewSet()) << "binding clears the view-set flag";
}

TEST_F(GPUHelperTest, TexturesAndBuffersGoThroughTheHost)
{
    TextureParams texture;
    ASSERT_TRUE(m_helper.CreateTexture(texture, 3, 2, PixelFormatARGB32F, nullptr, 0));
    EXPECT_EQ(texture.nImageWidth, 3);
    EXPECT_TRUE(m_helper.FreeTexture(texture));
    // Freeing clears the pointer in the caller's record, which is then used again for the named
    // texture.
    EXPECT_EQ(texture.pTexture, nullptr);

    bool created = false;
    // The return value is not looked at; the flag tells whether this first use of the name made a
    // new texture.
    m_helper.CreateNamedTexture(texture, "named", 2, 2, PixelFormatBGRA8, nullptr, 0, &created);
    EXPECT_TRUE(created);
    m_helper.FreeTexture(texture);

    IGLBuffer* buffer = nullptr;
    // The buffer is made by the host and only bound and freed through the helper.
    ASSERT_TRUE(m_host.CreateBuffer(m_host.Context(), buffer, nullptr, 16, GL_DYNAMIC_DRAW, nullptr, nullptr));
    EXPECT_TRUE(m_helper.BindBuffer(GL_ARRAY_BUFFER, buffer));
    GLint bound = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_NE(bound, 0);
    // A null buffer means binding name 0, which is GL's way to unbind. It is done before the
    // buffer is freed.
    EXPECT_TRUE(m_helper.BindBuffer(GL_ARRAY_BUFFER, nullptr));
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
    EXPECT_TRUE(m_helper.FreeBuffer(buffer));
}
