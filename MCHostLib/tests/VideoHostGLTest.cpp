// The GL host services over the real GL manager on Mesa, in process: the GPU
// report text, the shader-error log and the forwards that change GL state.
#include "MCHostLib/MCVideoHost.h"

#include "Common/OpenGLHelpers/tests/support/GLTestHost.h"
#include "MCHostLib/tests/support/PluginFixture.h"
#include "Platform/gl/CGL.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

namespace {

// Drives a video host over a real GL manager taken from the shared test depot and checks what
// comes back. A GLHost in each test pairs one manager reference with one host and gives both up at
// the end. The log test moves through recording states (stopped, started, filled, cleared) and
// compares the report text after each. The forwarding test works inside a BeginOpenGL/EndOpenGL
// session and reads GL state directly, so a forward has to reach the real context to pass. The
// interface test needs no session and looks at queries, reference counts and refused handles.
constexpr acfUID kEffect = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
char kHost[] = "Avid Media Composer";

// A video host over a manager of its own, as the information handler makes
// one (no contexts: its report calls need none).
struct GLHost {
    // The fixture holds this reference itself and drops it in the destructor, so a test may set
    // the host's manager to null without upsetting the release.
    IResourceManagerGL* manager = gltest::Depot().GetResourceManagerGL();
    std::unique_ptr<CMCVideoHost> host;
    GLHost()
    {
        mchosttest::Printed([&] {
            host = std::make_unique<CMCVideoHost>(kEffect, nullptr, nullptr, nullptr, kAVXField_Both,
                                                  kAVXFieldMode_Progressive, kHost);
        });
        host->SetResourceManager(manager);
    }
    ~GLHost()
    {
        // The host goes first, so it is destroyed while the fixture's manager reference is still
        // held.
        host.reset();
        manager->Release();
    }
    // Asks twice: a null buffer of size 0 yields the length without the terminator, then a buffer
    // of n + 1 takes the text. For "GL Shader errors: ABSENT\n" n is 25, the buffer is 26 bytes,
    // and the resize drops the terminator so that string comparisons match.
    std::string Log(unsigned kinds)
    {
        unsigned const n = host->GetGPULog(kinds, nullptr, 0);
        std::string text(n + 1, '\0');
        EXPECT_EQ(host->GetGPULog(kinds, &text[0], n + 1), n);
        text.resize(n);
        return text;
    }
    // A program whose fragment stage does not compile.
    bool BuildBroken(IGLContext* context)
    {
        // The vertex stage is valid, so the failure comes from the undeclared name in the fragment
        // stage, which the log test later searches for.
        static char const vertex[] = "#version 120\nvoid main() { gl_Position = ftransform(); }\n";
        static char const fragment[] = "#version 120\nvoid main() { gl_FragColor = undefined_thing; }\n";
        IGLShader* shader = nullptr;
        // The lengths are passed without the terminating zero, hence sizeof minus one.
        bool const built = host->CreateShader(context, shader, vertex, fragment, nullptr, sizeof(vertex) - 1,
                                              sizeof(fragment) - 1, 0, 0, 0, 0, 0, 0, 0);
        // A failed build may still hand back an object, so it is freed whatever the result.
        if (shader)
            host->FreeShader(shader);
        return built;
    }
};

// Compared as one exact string, so the order and spacing of the lines matter as much as the OK
// answers.
char const kExtensionLines[] =
    "OpenGL extensions:\n"
    "GL_ARB_color_buffer_float : OK\nGL_ARB_shader_objects : OK\nGL_EXT_framebuffer_object : OK\n"
    "GL_ARB_multitexture : OK\nGL_ARB_texture_non_power_of_two : OK\nGL_ARB_texture_float : OK\n"
    "GL_ARB_occlusion_query : OK\nGL_ARB_pixel_buffer_object : OK\nGL_ARB_vertex_buffer_object : OK\n"
    "GL_ARB_vertex_program : OK\n";

TEST(VideoHostGL, ReportsExtensionsAndShaderErrors)
{
    GLHost gl;
    EXPECT_EQ(gl.Log(1), "");  // the performance record is never filled
    // The argument is a bit mask: 7 asks for kinds 1, 2 and 4 together. Kind 1 adds nothing and
    // kind 4 is the shader-error part, which leaves the extension list to kind 2.
    EXPECT_EQ(gl.Log(7), std::string(kExtensionLines) + "GL Shader errors: ABSENT\n");
    EXPECT_EQ(CGLGetCurrentContext(), nullptr) << "the report leaves no context current";
    gl.host->StopGPULogs();
    // The expected text must match the host's spelling letter for letter. Stopped recording reads
    // differently from recording with no errors, which gives ABSENT.
    EXPECT_EQ(gl.Log(4), "GL Shader errors: NOT AVALIABLE\n");
    // Recording has to be on again before the broken builds below, or there would be no entry to
    // check.
    gl.host->StartGPULogs();

    IGLContext* context = gl.host->BeginOpenGL(VideoHostGL::GLSessionInfo());
    ASSERT_NE(context, nullptr);
    EXPECT_FALSE(gl.BuildBroken(context));
    EXPECT_FALSE(gl.BuildBroken(context));  // the same pair: one entry
    // EndOpenGL takes the pointer by reference and must clear it, so the caller cannot go on using
    // a finished session.
    gl.host->EndOpenGL(context, VideoHostGL::GLSessionInfo());
    EXPECT_EQ(context, nullptr);

    std::string const log = gl.Log(4);
    // rfind with position 0 can match only at the start, so a result of 0 means "begins with". The
    // compiler's own message follows this prefix and varies with the driver, so it is only
    // searched for the undefined name.
    EXPECT_EQ(log.rfind("GL Shader errors: 1\nError #1:\nIn shader \"[ 35, 118, 101, 114, 115, 105, 111, 110,  32,  49, "
                        " 35, 118, 101, 114, 115, 105, 111, 110,  32,  49]\"\n",
                        0),
              0u)
        << log;
    EXPECT_NE(log.find("undefined_thing"), std::string::npos) << log;

    // A short buffer gets the start of the text, terminated; the answer is
    // still the whole length.
    char cut[10];
    // Filling with 'x' proves that the terminator is written by the call: ten bytes hold the nine
    // characters of "GL Shader" and a zero.
    std::memset(cut, 'x', sizeof(cut));
    EXPECT_EQ(gl.host->GetGPULog(4, cut, sizeof(cut)), log.size());
    EXPECT_STREQ(cut, "GL Shader");
    EXPECT_TRUE(gl.host->ClearGPULog(0));
    EXPECT_EQ(gl.Log(4), "GL Shader errors: ABSENT\n");
}

TEST(VideoHostGL, ForwardsToTheManager)
{
    GLHost gl;
    IGLContext* context = gl.host->BeginOpenGL(VideoHostGL::GLSessionInfo());
    ASSERT_NE(context, nullptr);
    TextureParams target;
    ASSERT_TRUE(gl.host->CreateTexture(context, &target, nullptr, 16, 8, PixelFormatBGRA8, nullptr, 0, nullptr));
    EXPECT_FALSE(target.bFlipped) << "engine textures are made unflipped";
    // Marker values: a width still 3 after the null target shows that the viewport was left alone,
    // while the real target must change it to its own 16 by 8.
    glViewport(1, 2, 3, 4);
    ASSERT_TRUE(gl.host->SetRenderTarget(context, nullptr, 0, false, false));
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 3) << "a null target sets no viewport";
    ASSERT_TRUE(gl.host->SetRenderTarget(context, &target, 0, false, false));
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 16);
    EXPECT_EQ(viewport[3], 8);
    EXPECT_FALSE(gl.host->CreateTexture(context, nullptr, nullptr, 16, 8, PixelFormatBGRA8, nullptr, 0, nullptr));
    EXPECT_FALSE(gl.host->DumpMultisampledRT(context, nullptr));

    unsigned char planes[4][16 * 8];
    // Four planes of 16 * 8 = 128 bytes each, with a row pitch of 16 and therefore no padding
    // between rows.
    EXPECT_TRUE(gl.host->DumpTextureToPlanes(context, target, 16, 8, 16, planes[0], planes[1], planes[2], planes[3]));
    // The same call that just succeeded must fail while the depot refuses; the setting is put back
    // to 0 at once because the depot is shared with other tests.
    gltest::Depot().RefuseVersion3(1);
    EXPECT_FALSE(gl.host->DumpTextureToPlanes(context, target, 16, 8, 16, planes[0], planes[1], planes[2], planes[3]));
    gltest::Depot().RefuseVersion3(0);
    gl.host->FreeTexture(target);
    gl.host->EndOpenGL(context, VideoHostGL::GLSessionInfo());

    // Without a manager nothing is asked of one.
    gl.host->SetResourceManager(nullptr);
    EXPECT_EQ(gl.host->BeginOpenGL(VideoHostGL::GLSessionInfo()), nullptr);
    EXPECT_FALSE(gl.host->CreateTexture(nullptr, &target, nullptr, 16, 8, PixelFormatBGRA8, nullptr, 0, nullptr));
    // Zero shows both that FreeTexture released the target and that the refused CreateTexture left
    // nothing behind.
    EXPECT_EQ(gltest::Depot().Counts().nTextures, 0);
}

TEST(VideoHost, AnswersOnlyItsOwnInterfaces)
{
    GLHost gl;
    struct Case {
        _GUID const* id;
        bool answered;
    } const cases[] = {{&IID_VideoHost, true},     {&IID_VideoHostGL, true},       {&IID_VideoHostGL2, true},
                       {&IID_IUnknown, true},      {&IID_MemoryAllocator, false}, {&IID_VideoEffect, false}};
    for (Case const& c : cases) {
        // Starts as a non-null marker, so a refused query passes only if the host writes null to
        // it.
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(gl.host->QueryInterface(*c.id, &out) == S_OK, c.answered);
        EXPECT_EQ(out != nullptr, c.answered);
        // Each answered query adds a reference; giving it back here is what lets the count below
        // be exactly 1.
        if (out)
            gl.host->Release();
    }
    EXPECT_EQ(gl.host->QueryInterface(IID_VideoHost, nullptr), E_POINTER);
    EXPECT_EQ(gl.host->RefCount(), 1u);
    HostInfo const info = gl.host->GetHostInfo();
    EXPECT_STREQ(info.pHostName, "Avid Media Composer");
    EXPECT_EQ(info.dwCaps, 1u);
    EXPECT_NE(std::string(info.pHelpFile).find("/helpfiles/redirect.php?nle=MediaComposer"), std::string::npos);
    // A group parameter needs no host call.
    EffectParam value{};
    EXPECT_TRUE(gl.host->GetParamValue(0, &value, ParamTypeGroup));
    EXPECT_EQ(value.Type, ParamTypeGroup);
    // Handles it cannot have given are refused.
    FrameParams frame{};
    EXPECT_FALSE(gl.host->ReleaseFrameHandle(nullptr, &frame));
    EXPECT_FALSE(gl.host->ReleaseFrameHandle(reinterpret_cast<void*>(static_cast<uintptr_t>(0xFFFFFFFFu)), &frame));
}

}  // namespace
