/*
 * Gives the engine its OpenGL objects and sessions by passing the work to a resource manager, and
 * refuses or does nothing when there is none. Textures, buffers and shaders are created only after
 * a check that there is room for them. GPU work runs between BeginOpenGL and EndOpenGL, which
 * switch to a shared context and then back to the caller's. While GPU logs are on, failed shader
 * builds are collected in m_ShaderErrors, and BuildGPULog turns them into text along with frame
 * timings and the extension list.
 */
#include "MCHostLib/VideoHostGL.h"

#include "Common/OpenGLHelpers/ARBHelper.h"
#include "Common/OpenGLHelpers/GPUCaps.h"
#include "Common/VKDebug.h"
#include "MCHostLib/EngineRef.h"
#include "MCHostLib/GlobalRenderLock.h"
#include "Platform/gl/GLRoom.h"
#include "Platform/gl/IResourceManagerGL.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

// This class's broken invariants show the assertion box in every build.
#define VK_ASSERT_BOX(cond) ((void)::__VKDebug::AssertBox(#cond, __PRETTY_FUNCTION__, __FILE__, __LINE__, "%s", ""))

namespace {

char const* const kReportedExtensions[] = {
    "GL_ARB_color_buffer_float", "GL_ARB_shader_objects",          "GL_EXT_framebuffer_object",
    "GL_ARB_multitexture",       "GL_ARB_texture_non_power_of_two", "GL_ARB_texture_float",
    "GL_ARB_occlusion_query",    "GL_ARB_pixel_buffer_object",      "GL_ARB_vertex_buffer_object",
    "GL_ARB_vertex_program",
};

// These are bits of the kinds argument and can be combined: 5 asks for performance and shader
// errors.
constexpr unsigned kLogPerformance = 1;
constexpr unsigned kLogExtensions = 2;
constexpr unsigned kLogShaderErrors = 4;
constexpr int kShaderErrorBufferSize = 1024;
constexpr int kKeyPrefixBytes = 10;

}  // namespace

bool VideoHostGL::RoomForGL(std::size_t bytes)
{
    std::string why;
    if (glroom::RoomFor(bytes, &why))
        return true;
    // Only the first shortfall is kept; later refusals do not replace its reason.
    if (m_strRoomShortfall.empty())
        m_strRoomShortfall = why;
    return false;
}

bool VideoHostGL::CreateTexture(IGLContext* context, TextureParams* out, char const* name, int width, int height,
                                PixelFormat format, void* data, int pitch, bool* created)
{
    if (!out || !m_pResourceManager)
        return false;
    // Checked before the manager is asked. A refusal also resets the caller's structure, so no
    // texture from an earlier call is left in it.
    if (!RoomForGL(glroom::TextureBytes(width, height, format))) {
        if (created)
            *created = false;
        *out = TextureParams();
        return false;
    }
    *out = m_pResourceManager->CreateTexture(context, name, width, height, format, data, pitch, false, created);
    return out->pTexture != nullptr;
}

bool VideoHostGL::CreateBuffer(IGLContext* context, IGLBuffer*& out, char const* name, int size, unsigned usage,
                               void* data, bool* created)
{
    // Cleared before the checks, so a refusal cannot leave an old pointer with the caller.
    out = nullptr;
    if (created)
        *created = false;
    // A size of 0 or less asks for 0 bytes, which keeps a negative number from turning into a huge
    // unsigned one.
    if (!m_pResourceManager || !RoomForGL(size > 0 ? static_cast<std::size_t>(size) : 0))
        return false;
    out = m_pResourceManager->CreateBuffer(context, name, size, usage, data, created);
    // False can also come with out set, when the manager returned an object that is not valid.
    return out && out->IsValid();
}

bool VideoHostGL::CreateQueryObject(IGLContext* context, IGLQueryObject*& out, char const* name, bool* created)
{
    out = m_pResourceManager ? m_pResourceManager->CreateQueryObject(context, name, created) : nullptr;
    return out && out->IsValid();
}

bool VideoHostGL::CreateShader(IGLContext* context, IGLShader*& out, char const* vertex, char const* fragment,
                               char const* third, int vertexStored, int fragmentStored, int thirdStored,
                               int vertexText, int fragmentText, int thirdText, long long vertexHash,
                               long long fragmentHash, long long thirdHash)
{
    out = nullptr;
    // The driver compiles when it links the program and again when it first
    // draws with it.
    if (!m_pResourceManager || !RoomForGL(0))
        return false;
    char errors[kShaderErrorBufferSize] = {};
    // With logs on, 1023 characters are offered and the last byte is kept for the terminator. With
    // logs off, -1 is passed and no error is recorded.
    int const room = m_bGPULogs ? kShaderErrorBufferSize - 1 : -1;
    out = m_pResourceManager->CreateShader(context, vertex, fragment, third, vertexStored, fragmentStored,
                                           thirdStored, vertexText, fragmentText, thirdText, vertexHash,
                                           fragmentHash, thirdHash, errors, room);
    bool const built = out && out->IsValid();
    if (built || !m_bGPULogs)
        return built;

    // Key: the first bytes of both stages at 0 and 10, then both stages
    // whole. A negative stored size counts as empty.
    int const v = std::max(vertexStored, 0), f = std::max(fragmentStored, 0);
    // With 100 vertex and 50 fragment bytes the key has 170: prefixes at 0 and 10, the vertex
    // stage at 20 to 119, the fragment stage at 120 to 169. Parts that are not filled stay zero.
    std::vector<char> key(static_cast<std::size_t>(v) + static_cast<std::size_t>(f) + 20, 0);
    if (vertex && v > 0) {
        // A stage shorter than 10 bytes copies just what it has, so nothing is read past its end.
        std::memcpy(key.data(), vertex, static_cast<std::size_t>(std::min(v, kKeyPrefixBytes)));
        std::memcpy(key.data() + 20, vertex, static_cast<std::size_t>(v));
    }
    if (fragment && f > 0) {
        std::memcpy(key.data() + 10, fragment, static_cast<std::size_t>(std::min(f, kKeyPrefixBytes)));
        std::memcpy(key.data() + 20 + v, fragment, static_cast<std::size_t>(f));
    }
    // Makes sure the text ends inside the array before it is converted to a string.
    errors[kShaderErrorBufferSize - 1] = '\0';
    // The key holds the content of both stages, so the same pair failing again replaces its
    // message instead of adding an entry.
    m_ShaderErrors[VKMemoryBuffer(key.data(), static_cast<int>(key.size()))] = errors;
    return false;
}

void VideoHostGL::FreeBuffer(IGLBuffer* buffer)
{
    if (m_pResourceManager)
        m_pResourceManager->FreeBuffer(buffer);
}

void VideoHostGL::FreeTexture(TextureParams& texture)
{
    if (m_pResourceManager)
        m_pResourceManager->FreeTexture(texture);
}

void VideoHostGL::FreeQueryObject(IGLQueryObject* query)
{
    if (m_pResourceManager)
        m_pResourceManager->FreeQueryObject(query);
}

void VideoHostGL::FreeShader(IGLShader* shader)
{
    if (m_pResourceManager)
        m_pResourceManager->FreeShader(shader);
}

bool VideoHostGL::SetRenderTarget(IGLContext* context, TextureParams const* target, unsigned long samples,
                                  bool flag1, bool flag2)
{
    if (!m_pResourceManager || !m_pResourceManager->SetRenderTarget(context, target, samples, flag1, flag2))
        return false;
    // The viewport follows the target's image rectangle; with a null target it stays as it was.
    if (target)
        glViewport(target->nImageX, target->nImageY, target->nImageWidth, target->nImageHeight);
    return true;
}

bool VideoHostGL::DumpMultisampledRT(IGLContext* context, TextureParams const* target)
{
    return target && m_pResourceManager && m_pResourceManager->DumpMultisampledRT(context, target);
}

bool VideoHostGL::DumpTexture(IGLContext* context, TextureParams const& texture, int width, int height, int pitch,
                              void* data)
{
    return m_pResourceManager && m_pResourceManager->DumpTexture(context, texture, width, height, pitch, data);
}

IGLContext* VideoHostGL::BeginOpenGL(GLSessionInfo flushInfo, GLSessionInfo shareInfo)
{
    if (!m_pResourceManager)
        return nullptr;
    // glFlush acts on the context that is current now, so it has to come before MakeCurrent below.
    if (flushInfo.hContext)
        glFlush();
    IGLContext* hShared = m_pResourceManager->GetSharedContext(shareInfo.hContext);
    if (!hShared) {
        VK_ASSERT_BOX(hShared != NULL);
        return nullptr;
    }
    // On failure the shared context is given back and the caller's is made current again, so a
    // null result needs no EndOpenGL.
    if (!hShared->MakeCurrent()) {
        // Not current: nothing may be drawn through it.
        m_pResourceManager->ReleaseContext(hShared);
        CGLSetCurrentContext(shareInfo.hContext);
        return nullptr;
    }
    return hShared;
}

void VideoHostGL::EndOpenGL(IGLContext*& context, GLSessionInfo restoreInfo)
{
    IGLContext* pContext = context;
    if (!pContext)
        VK_ASSERT_BOX(pContext);
    if (!m_pResourceManager || !context)
        return;
    // Flushed while the session's context is still current; after the switch below, the call would
    // reach the caller's context instead.
    glFlush();
    m_pResourceManager->ReleaseContext(context);
    // Clears the caller's variable, so a second call with it cannot release the context twice.
    context = nullptr;
    CGLSetCurrentContext(restoreInfo.hContext);
}

bool VideoHostGL::IsSupportedGL(IVideoEffect* effect, IVideoGPUEffect** gpuEffect, bool* forced)
{
    EngineRef<IVideoGPUEffect> gpu = QueryEngine<IVideoGPUEffect>(effect, IID_VideoGPUEffect);
    // Cleared before the first return, so the caller finds null when the effect has no GPU
    // interface.
    if (gpuEffect)
        *gpuEffect = nullptr;
    if (!gpu)
        return false;
    GLSessionInfo current;
    current.hContext = CGLGetCurrentContext();
    bool supported = false;
    {
        // The inner block ends the session before the interface is handed out. If no session opens
        // or the caps cannot be read, the answer is false and forced keeps its old value.
        GLSessionGuard session(*this, current, current);
        GPUCaps caps;
        if (session.Context() && gpu->GetGPUCaps(this, session.Context(), &caps, kGPUCapsSize)) {
            supported = caps.bSupported != 0;
            if (forced)
                *forced = caps.bForcedCPU != 0;
        }
    }
    // Handed over even when the effect is not supported; the caller then owns the reference.
    if (gpuEffect)
        *gpuEffect = gpu.Detach();
    return supported;
}

bool VideoHostGL::GetEffectCaps(IVideoEffect* effect, GPUCaps& caps)
{
    EngineRef<IVideoGPUEffect> const gpu = QueryEngine<IVideoGPUEffect>(effect, IID_VideoGPUEffect);
    if (!gpu)
        return false;
    // Held until the caps have been read. The mutex is recursive, so a thread that already owns it
    // can come through here.
    std::lock_guard<std::recursive_mutex> lock(GlobalRenderLock::m_FieldLock);
    GLSessionInfo current;
    current.hContext = CGLGetCurrentContext();
    GLSessionGuard session(*this, current, current);
    IGLContext* cHolder = session.Context();
    if (!cHolder) {
        VK_ASSERT_BOX(cHolder != NULL);
        return false;
    }
    return gpu->GetGPUCaps(this, cHolder, &caps, kGPUCapsSize);
}

IUnknown* VideoHostGL::GetGlobalLogger()
{
    // The added reference belongs to the caller, who must release it; without a logger the result
    // is null.
    if (m_pLogger)
        m_pLogger->AddRef();
    return m_pLogger;
}

bool VideoHostGL::StartGPULogs()
{
    m_bGPULogs = true;
    return true;
}

bool VideoHostGL::StopGPULogs()
{
    m_bGPULogs = false;
    return true;
}

bool VideoHostGL::ClearGPULog(unsigned)
{
    // The argument has no effect: whatever kinds are asked for, the shader errors are what is
    // cleared.
    m_ShaderErrors.clear();
    return true;
}

std::string VideoHostGL::BuildGPULog(unsigned kinds)
{
    std::string text;
    if ((kinds & kLogPerformance) && m_strEffectName.IsSet()) {
        text += m_strEffectName.ConstData();
        text += " performance information: ";
        // Written as a negation so that NaN is caught together with zero and negative times.
        if (!(m_dFrameTime > 0)) {
            text += "NOT AVALIABLE.\n";
        } else {
            text += "\n";
            char line[128];
            // Times are kept in seconds and shown in milliseconds: 0.0166 is printed as 16.60.
            std::snprintf(line, sizeof(line), "Total frame rendering time: %.2f milliseconds.\n", m_dFrameTime * 1000.0);
            text += line;
            std::snprintf(line, sizeof(line), "Effect rendering time: %f milliseconds.\n", m_dEffectTime * 1000.0);
            text += line;
            std::snprintf(line, sizeof(line), "Frame size: %d x %d\n", m_nFrameWidth, m_nFrameHeight);
            text += line;
        }
    }
    if (kinds & kLogExtensions) {
        std::string extensions;
        bool known = false;
        {
            std::lock_guard<std::recursive_mutex> lock(GlobalRenderLock::m_FieldLock);
            GLSessionGuard session(*this, GLSessionInfo(), GLSessionInfo());
            if (session.Context()) {
                if (auto const* names = reinterpret_cast<char const*>(glGetString(GL_EXTENSIONS))) {
                    // The names are copied while the session is open, because the string belongs
                    // to OpenGL; the copy is used after the session and the lock have ended.
                    extensions = names;
                    known = true;
                }
            }
        }
        text += "OpenGL extensions:\n";
        // When no session opened or no string came back, the heading stands alone and no extension
        // is reported as failed.
        if (known) {
            for (char const* name : kReportedExtensions) {
                text += name;
                text += ARBHelper::IsExtensionInString(extensions.c_str(), name) ? " : OK\n" : " : FAILED\n";
            }
        }
    }
    if (kinds & kLogShaderErrors) {
        text += "GL Shader errors: ";
        if (!m_bGPULogs) {
            text += "NOT AVALIABLE\n";
        } else if (m_ShaderErrors.empty()) {
            text += "ABSENT\n";
        } else {
            text += std::to_string(m_ShaderErrors.size()) + "\n";
            int n = 0;
            // Entries come in the order of their keys, not in the order in which the shaders
            // failed.
            for (auto const& entry : m_ShaderErrors) {
                text += "Error #" + std::to_string(++n) + ":\n";
                // 20 bytes cover exactly the two 10-byte prefixes at the start of the key, so both
                // stages can be recognised from this line.
                text += "In shader \"" + entry.first.ShowContent(20) + "\"\n";
                text += entry.second + "\n";
            }
        }
    }
    return text;
}

unsigned VideoHostGL::GetGPULog(unsigned kinds, char* buffer, unsigned size)
{
    std::string const text = BuildGPULog(kinds);
    if (buffer && size > 0) {
        std::size_t const n = std::min<std::size_t>(text.size(), size - 1);
        std::memcpy(buffer, text.data(), n);
        buffer[n] = '\0';
    }
    // The full length is returned even when the text was cut: 25 characters into a buffer of 10
    // store 9 and a null byte, and return 25. A null buffer can be used to ask for the length, and
    // each call builds the text anew.
    return static_cast<unsigned>(text.size());
}

bool VideoHostGL::DumpTextureToPlanes(IGLContext* context, TextureParams const& texture, int width, int height,
                                      int pitch, void* plane0, void* plane1, void* plane2, void* plane3)
{
    void* out = nullptr;
    // The plane dump needs a further interface of the manager; one that does not offer it gives
    // false and no plane is written.
    if (!m_pResourceManager || m_pResourceManager->QueryInterface(IID_ResourceManagerGL3, &out) != S_OK || !out)
        return false;
    auto* v3 = static_cast<IResourceManagerGL3*>(out);
    bool const ok = v3->DumpTextureToPlanes(context, texture, width, height, pitch, plane0, plane1, plane2, plane3);
    // Gives back the reference that QueryInterface added.
    v3->Release();
    return ok;
}
