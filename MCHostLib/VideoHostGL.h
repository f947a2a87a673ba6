// The engine's GL services over the GL resource manager: thin forwards for
// textures, buffers, programs and render targets, the shared-context bracket
// around GL work, the GPU capability queries, the shader-error log and the
// GPU report text. CMCVideoHost adds the IVideoHost part and the manager.
#pragma once

#include "Common/OpenGLHelpers/GLGuard.h"
#include "Common/OpenGLHelpers/IVideoHostGL.h"
#include "Common/VKString.h"
#include "MCHostLib/VKMemoryBuffer.h"
#include "Platform/gl/CGL.h"

#include <map>
#include <string>

class IResourceManagerGL;

class VideoHostGL : public IVideoHostGL2, GLGuard {
public:
    // The host context to flush before the switch (and to make current again
    // after it); the int is not read.
    struct GLSessionInfo {
        int nReserved = 0;
        CGLContextObj hContext = nullptr;
    };

    VideoHostGL() = default;
    ~VideoHostGL() override = default;
    VideoHostGL(VideoHostGL const&) = delete;
    VideoHostGL& operator=(VideoHostGL const&) = delete;

    void SetResourceManager(IResourceManagerGL* manager) { m_pResourceManager = manager; }
    IResourceManagerGL* GetResourceManager() const { return m_pResourceManager; }

    // IVideoHostGL
    bool CreateTexture(IGLContext* context, TextureParams* out, char const* name, int width, int height,
                       PixelFormat format, void* data, int pitch, bool* created) override;
    bool CreateBuffer(IGLContext* context, IGLBuffer*& out, char const* name, int size, unsigned usage, void* data,
                      bool* created) override;
    bool CreateQueryObject(IGLContext* context, IGLQueryObject*& out, char const* name, bool* created) override;
    bool CreateShader(IGLContext* context, IGLShader*& out, char const* vertex, char const* fragment,
                      char const* third, int vertexStored, int fragmentStored, int thirdStored, int vertexText,
                      int fragmentText, int thirdText, long long vertexHash, long long fragmentHash,
                      long long thirdHash) override;
    void FreeBuffer(IGLBuffer* buffer) override;
    void FreeTexture(TextureParams& texture) override;
    void FreeQueryObject(IGLQueryObject* query) override;
    void FreeShader(IGLShader* shader) override;
    bool SetRenderTarget(IGLContext* context, TextureParams const* target, unsigned long samples, bool flag1,
                         bool flag2) override;
    bool DumpMultisampledRT(IGLContext* context, TextureParams const* target) override;
    bool DumpTexture(IGLContext* context, TextureParams const& texture, int width, int height, int pitch,
                     void* data) override;
    bool GetEffectCaps(IVideoEffect* effect, GPUCaps& caps) override;
    IUnknown* GetGlobalLogger() override;
    bool StartGPULogs() override;
    bool StopGPULogs() override;
    unsigned GetGPULog(unsigned kinds, char* buffer, unsigned size) override;
    bool ClearGPULog(unsigned kinds) override;
    // IVideoHostGL2
    bool DumpTextureToPlanes(IGLContext* context, TextureParams const& texture, int width, int height, int pitch,
                             void* plane0, void* plane1, void* plane2, void* plane3) override;

    // The manager's shared context, current on this thread; null without a
    // manager or a context.
    IGLContext* BeginOpenGL(GLSessionInfo flushInfo, GLSessionInfo shareInfo);
    IGLContext* BeginOpenGL(GLSessionInfo info) { return BeginOpenGL(info, info); }
    // Gives the context back and makes the host's context current again
    // (none for a null one).
    void EndOpenGL(IGLContext*& context, GLSessionInfo restoreInfo);
    // Whether the effect can render on the GPU here; the effect's GPU
    // interface goes to *gpuEffect (one reference) when it has one.
    bool IsSupportedGL(IVideoEffect* effect, IVideoGPUEffect** gpuEffect, bool* forced);

    // Why a GL object was refused since the last ClearRoomShortfall: the
    // room the GL driver needs beside it under the address-space limit was
    // not there. Empty when none was.
    std::string const& RoomShortfall() const { return m_strRoomShortfall; }
    void ClearRoomShortfall() { m_strRoomShortfall.clear(); }

protected:
    // Whether `bytes` more of GL storage leave the driver its room; a
    // refusal is kept for RoomShortfall.
    bool RoomForGL(std::size_t bytes);

    IResourceManagerGL* m_pResourceManager = nullptr;

private:
    bool m_bGPULogs = true;
    double m_dFrameTime = -1.0;
    double m_dEffectTime = -1.0;
    int m_nFrameWidth = 0;
    int m_nFrameHeight = 0;
    VKString m_strEffectName;
    std::map<VKMemoryBuffer, std::string> m_ShaderErrors;
    IUnknown* m_pLogger = nullptr;
    std::string m_strRoomShortfall;

    std::string BuildGPULog(unsigned kinds);
};

// A GL session that ends when the scope does, whatever unwinds it.
class GLSessionGuard {
public:
    GLSessionGuard(VideoHostGL& host, VideoHostGL::GLSessionInfo flushInfo, VideoHostGL::GLSessionInfo shareInfo)
        : m_host(host), m_restore(shareInfo), m_context(host.BeginOpenGL(flushInfo, shareInfo))
    {
    }
    ~GLSessionGuard()
    {
        if (m_context)
            m_host.EndOpenGL(m_context, m_restore);
    }
    GLSessionGuard(GLSessionGuard const&) = delete;
    GLSessionGuard& operator=(GLSessionGuard const&) = delete;
    IGLContext* Context() const { return m_context; }

private:
    VideoHostGL& m_host;
    VideoHostGL::GLSessionInfo m_restore;
    IGLContext* m_context;
};
