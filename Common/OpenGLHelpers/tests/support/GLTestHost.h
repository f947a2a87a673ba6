// Test-only host GL services over the GL manager stand-in, for GPU tests until
// the plug-in's own GL host services exist. The bundle is loaded from the
// build tree; its test controls are reached through Depot().
#pragma once

#include "Common/OpenGLHelpers/IVideoHostGL.h"
#include "Platform/gl/GLDepotControls.h"
#include "Platform/gl/IResourceManagerGL.h"

#include <map>
#include <string>
#include <vector>

namespace gltest {

// The loaded bundle and its exports.
struct GLDepot {
    GetResourceManagerGLProc GetResourceManagerGL = nullptr;
    GLDepotFailNextProc FailNextCreateTexture = nullptr;
    GLDepotFailNextProc FailNextCreateShader = nullptr;
    GLDepotFailNextProc FailNextSetRenderTarget = nullptr;
    GLDepotRefuseVersion3Proc RefuseVersion3 = nullptr;
    GLDepotGetCountsProc GetCounts = nullptr;
    GLDepotSetTexturePaddingProc SetTexturePadding = nullptr;
    GLDepotEnableCallLogProc EnableCallLog = nullptr;
    GLDepotGetCallLogProc GetCallLogText = nullptr;
    GLDepotClearCallLogProc ClearCallLog = nullptr;
    GLDepotResetControlsProc ResetControls = nullptr;

    GLDepotCounts Counts() const;
    std::string CallLog() const;
};

// Loads the bundle once per process; aborts the test program when it is
// missing, since every GPU test depends on it.
GLDepot const& Depot();

class GLTestHost : public IVideoHostGL2 {
public:
    explicit GLTestHost(char const* hostName = "Test Host");
    ~GLTestHost() override;
    GLTestHost(GLTestHost const&) = delete;
    GLTestHost& operator=(GLTestHost const&) = delete;

    // The manager's shared context, current on this thread until End.
    bool Begin();
    void End();
    IGLContext* Context() const { return m_context; }
    IResourceManagerGL* Manager() const { return m_manager; }

    // Test knobs.
    void SetOfferGL(bool offer) { m_offerGL = offer; }
    void SetHostName(char const* name);
    void SetParamValue(unsigned index, EffectParam const& value) { m_params[index] = value; }
    ULONG References() const { return m_refs; }

    // Conveniences: a texture made from rows in memory (pitch 0: packed) and
    // the image region read back.
    TextureParams MakeTexture(int width, int height, PixelFormat format, void const* data, int pitch = 0);
    bool Read(TextureParams const& texture, void* out, int pitch = 0);

    // IUnknown
    HRESULT QueryInterface(_GUID const& id, void** out) override;
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override { return --m_refs; }

    // IVideoHost
    void GetParam(unsigned index, EffectParam* out, ParamType type) override;
    void SetParam(unsigned index, EffectParam* value, bool flag) override;
    void* GetFrame(RenderInfo* info, FrameParams* frame) override;
    void ReleaseFrame(void* handle, FrameParams* frame) override;
    void OnCustomUIEvent(UICallbackParams* params) override;
    HostInfo GetHostInfo() override;

    // IVideoHostGL
    bool CreateTexture(IGLContext* context, TextureParams* texture, char const* name, int width, int height,
                       PixelFormat format, void* data, int pitch, bool* created) override;
    bool CreateBuffer(IGLContext* context, IGLBuffer*& buffer, char const* name, int size, unsigned usage,
                      void* data, bool* created) override;
    bool CreateQueryObject(IGLContext* context, IGLQueryObject*& query, char const* name, bool* created) override;
    bool CreateShader(IGLContext* context, IGLShader*& shader, char const* vertexData, char const* fragmentData,
                      char const* thirdData, int vertexStored, int fragmentStored, int thirdStored, int vertexText,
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
                     void* out) override;
    bool GetEffectCaps(IVideoEffect* effect, GPUCaps& caps) override;
    IUnknown* GetGlobalLogger() override { return nullptr; }
    bool StartGPULogs() override { return true; }
    bool StopGPULogs() override { return true; }
    unsigned GetGPULog(unsigned kinds, char* buffer, unsigned size) override;
    bool ClearGPULog(unsigned) override { return true; }

    // IVideoHostGL2
    bool DumpTextureToPlanes(IGLContext* context, TextureParams const& texture, int width, int height, int pitch,
                             void* plane0, void* plane1, void* plane2, void* plane3) override;

    // The build log of the last shader that failed.
    std::string const& LastShaderLog() const { return m_lastShaderLog; }

private:
    IResourceManagerGL* m_manager = nullptr;
    IGLContext* m_context = nullptr;
    bool m_offerGL = true;
    bool m_hasName = true;
    std::string m_hostName;
    std::string m_helpFile;
    std::map<unsigned, EffectParam> m_params;
    std::string m_lastShaderLog;
    ULONG m_refs = 1;
};

// Bytes per pixel of the four-channel formats (4 for 8-bit, 16 for float).
int BytesPerPixel(PixelFormat format);

}  // namespace gltest
