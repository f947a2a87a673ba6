// The GL capability record: three optional entry points, then one flag per
// extension (1 present, 0 absent). The host's context returns its own record
// and GPUHelper copies it whole, host tail included.
#pragma once

#include <cstddef>
#include <cstdint>

struct GLGuard {
    void* m_pfnDrawArraysInstancedARB = nullptr;
    void* m_pfnDrawElementsInstancedARB = nullptr;
    void* m_pfnGetQueryObjecti64vEXT = nullptr;

    bool m_bShaderObjects = false;          // GL_ARB_shader_objects
    bool m_bFramebufferObject = false;      // GL_EXT_framebuffer_object
    bool m_bMultitexture = false;           // GL_ARB_multitexture
    bool m_bBlendColor = false;             // GL_EXT_blend_color
    bool m_bBlendMinmax = false;            // GL_EXT_blend_minmax
    bool m_bBlendFuncSeparate = false;      // GL_EXT_blend_func_separate
    bool m_bBlendEquationSeparate = false;  // GL_EXT_blend_equation_separate
    bool m_bFramebufferBlit = false;        // GL_EXT_framebuffer_blit
    bool m_bFramebufferMultisample = false; // GL_EXT_framebuffer_multisample
    bool m_bOcclusionQuery = false;         // GL_ARB_occlusion_query
    bool m_bTimerQuery = false;             // GL_EXT_timer_query and glGetQueryObjecti64vEXT
    bool m_bPixelBufferObject = false;      // GL_ARB_pixel_buffer_object
    bool m_bVertexBufferObject = false;     // GL_ARB_vertex_buffer_object
    bool m_bVertexProgram = false;          // GL_ARB_vertex_program
    bool m_bATIMeminfo = false;             // GL_ATI_meminfo
    bool m_bNVXGPUMemoryInfo = false;       // GL_NVX_gpu_memory_info
    bool m_bDrawInstanced = false;          // GL_ARB_draw_instanced and both instanced entry points
    bool m_bGeometryShader4 = false;        // GL_EXT_geometry_shader4
    bool m_bReserved = false;               // always 0
    bool m_bHalfFloatVertex = false;        // GL_ARB_half_float_vertex

    // The host's own fields; the engine never reads them.
    int32_t m_nHostValue = 0;
    int16_t m_nHostShort = 0;
    int8_t m_nHostByte = 0;
};

static_assert(offsetof(GLGuard, m_bShaderObjects) == 24 && offsetof(GLGuard, m_bHalfFloatVertex) == 43 &&
                  offsetof(GLGuard, m_nHostValue) == 44 && sizeof(GLGuard) == 56,
              "GLGuard is copied whole across the host boundary");
