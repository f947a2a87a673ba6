// The capability record from the context's real extension string. The same
// body runs twice: as it is, and with extensions removed through
// MESA_EXTENSION_OVERRIDE, which must then read as unsupported.
#include "Common/OpenGLHelpers/tests/support/GPUTestSupport.h"

#include <GL/gl.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>
#include <string>

namespace {

// Names removed by MESA_EXTENSION_OVERRIDE ("-GL_X -GL_Y").
std::set<std::string> RemovedExtensions()
{
    std::set<std::string> removed;
    char const* value = std::getenv("MESA_EXTENSION_OVERRIDE");
    // A null from getenv becomes an empty string, because building a std::string from null is
    // undefined. With the variable unset the stream holds no words and the set stays empty.
    std::istringstream words(value ? value : "");
    std::string word;
    while (words >> word) {
        // Only words with a leading minus and a name behind it count: "-GL_X +GL_Y -" gives just
        // GL_X. A lone minus would otherwise put an empty name in the set.
        if (word.size() > 1 && word[0] == '-')
            removed.insert(word.substr(1));
    }
    return removed;
}

// The second program runs under its own suite name.
#ifndef RB_CAPABILITIES_SUITE
#define RB_CAPABILITIES_SUITE CapabilitiesTest
#endif

class RB_CAPABILITIES_SUITE : public gltest::GPUTest {
protected:
    GLGuard const& Caps() const { return m_helper.GetGLGuard(); }
};

}  // namespace

TEST_F(RB_CAPABILITIES_SUITE, FlagsFollowTheExtensionString)
{
    GLGuard const* hostCaps = m_host.Context()->GetCapabilities();
    ASSERT_NE(hostCaps, nullptr);
    // memcmp looks at padding bytes too, so this asks for a copy of the record as a block; a copy
    // made member by member could leave different padding.
    EXPECT_EQ(std::memcmp(&Caps(), hostCaps, sizeof(GLGuard)), 0) << "copied whole when binding";

    struct Flag {
        char const* extension;
        bool GLGuard::*flag;
    } const flags[] = {
        {"GL_ARB_shader_objects", &GLGuard::m_bShaderObjects},
        {"GL_EXT_framebuffer_object", &GLGuard::m_bFramebufferObject},
        {"GL_ARB_multitexture", &GLGuard::m_bMultitexture},
        {"GL_EXT_blend_color", &GLGuard::m_bBlendColor},
        {"GL_EXT_blend_minmax", &GLGuard::m_bBlendMinmax},
        {"GL_EXT_blend_func_separate", &GLGuard::m_bBlendFuncSeparate},
        {"GL_EXT_blend_equation_separate", &GLGuard::m_bBlendEquationSeparate},
        {"GL_EXT_framebuffer_blit", &GLGuard::m_bFramebufferBlit},
        {"GL_EXT_framebuffer_multisample", &GLGuard::m_bFramebufferMultisample},
        {"GL_ARB_occlusion_query", &GLGuard::m_bOcclusionQuery},
        {"GL_EXT_timer_query", &GLGuard::m_bTimerQuery},
        {"GL_ARB_pixel_buffer_object", &GLGuard::m_bPixelBufferObject},
        {"GL_ARB_vertex_buffer_object", &GLGuard::m_bVertexBufferObject},
        {"GL_ARB_vertex_program", &GLGuard::m_bVertexProgram},
        {"GL_ATI_meminfo", &GLGuard::m_bATIMeminfo},
        {"GL_NVX_gpu_memory_info", &GLGuard::m_bNVXGPUMemoryInfo},
        {"GL_ARB_draw_instanced", &GLGuard::m_bDrawInstanced},
        {"GL_EXT_geometry_shader4", &GLGuard::m_bGeometryShader4},
        {"GL_ARB_half_float_vertex", &GLGuard::m_bHalfFloatVertex},
    };
    std::set<std::string> const removed = RemovedExtensions();
    for (Flag const& f : flags) {
        // The expectation comes from the live context, so this loop holds on other drivers as
        // well.
        bool const supported = ARBHelper::IsExtensionSupported(f.extension);
        EXPECT_EQ(Caps().*f.flag, supported) << f.extension;
        // If the driver ignored the override, flag and lookup would both say true and agree. This
        // check makes sure that the removal took effect.
        if (removed.count(f.extension)) {
            EXPECT_FALSE(supported) << f.extension << " was removed";
        }
    }
    EXPECT_FALSE(Caps().m_bReserved);
    EXPECT_NE(Caps().m_pfnGetQueryObjecti64vEXT, nullptr);
    // Equality also holds when both sides are null, so this line does not require the driver to
    // have the entry point. The pointer above has to be there even in the run with extensions
    // removed.
    EXPECT_EQ(Caps().m_pfnDrawArraysInstancedARB, ARBHelper::GetProcAddress("glDrawArraysInstancedARB"));

    // Mesa's software renderer has everything but these three.
    std::string const renderer = reinterpret_cast<char const*>(glGetString(GL_RENDERER));
    // GTEST_SKIP leaves the test here, after the checks that suit any driver. The fixed list of
    // absent extensions below fits only this renderer.
    if (renderer.find("llvmpipe") == std::string::npos)
        GTEST_SKIP() << "not llvmpipe: " << renderer;
    for (Flag const& f : flags) {
        // With "-GL_ARB_multitexture" in the override, that flag is expected false in this run and
        // true in the plain one; the three named extensions are expected false in both.
        bool const absent = std::strcmp(f.extension, "GL_ATI_meminfo") == 0 ||
                            std::strcmp(f.extension, "GL_NVX_gpu_memory_info") == 0 ||
                            std::strcmp(f.extension, "GL_EXT_geometry_shader4") == 0 ||
                            removed.count(f.extension) > 0;
        EXPECT_EQ(Caps().*f.flag, !absent) << f.extension;
    }
}
