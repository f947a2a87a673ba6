// The per-render GL toolkit: binds to one host and one context for a render
// or a capability query and offers render targets, textures, buffers, view
// set-up, quad drawing and program handling. Drawing is immediate-mode GL
// with fixed-function matrices; programs compute everything per pixel.
#pragma once

#include "Common/OpenGLHelpers/ARBHelper.h"
#include "Common/OpenGLHelpers/GLGuard.h"
#include "Common/OpenGLHelpers/IVideoHostGL.h"
#include "Common/OpenGLHelpers/TextureParams.h"

#include <cstdint>

class GLShaderProgram;

class GPUHelper : public ARBHelper, protected GLGuard {
public:
    // One stored shader, handed whole to the host's program creation.
    struct ShaderStruct {
        char const* pData;     // the stored bytes
        int32_t nStoredSize;   // bytes at pData
        int32_t nTextSize;     // length of the text the host obtains from them
        long long nHash;       // handed to the host with the record
    };

    // Keeps the blend state of one context so that it can be put back.
    class GLBlender {
    public:
        enum BlendEquation { Add = 0, Subtract = 1, Min = 2, Max = 3 };
        enum BlendFactor {
            Zero = 0,
            One = 1,
            SrcColor = 2,
            OneMinusSrcColor = 3,
            DstColor = 4,
            OneMinusDstColor = 5,
            SrcAlpha = 6,
            OneMinusSrcAlpha = 7,
            DstAlpha = 8,
            OneMinusDstAlpha = 9,
            ConstantColor = 10,
            OneMinusConstantColor = 11,
            ConstantAlpha = 12,
            OneMinusConstantAlpha = 13,
        };

        // Out-of-table values map to 0.
        static unsigned GLEquation(int equation);
        static unsigned GLFactor(int factor);

        bool Initialize(IGLContext* context);
        // Restores the saved state and disables GL_BLEND; forgets the context.
        bool Terminate();
        bool Enable(BlendEquation rgb, BlendEquation alpha);
        bool BlendFuncSeparate(BlendFactor srcRGB, BlendFactor dstRGB, BlendFactor srcAlpha, BlendFactor dstAlpha);

        IGLContext* GetContext() const { return m_pContext; }

    private:
        IGLContext* m_pContext = nullptr;
        float m_fBlendColor[4] = {0, 0, 0, 0};
        int32_t m_nEquationRGB = 0;
        int32_t m_nEquationAlpha = 0;
        int32_t m_nSrcRGB = 0;
        int32_t m_nSrcAlpha = 0;
        int32_t m_nDstRGB = 0;
        int32_t m_nDstAlpha = 0;
    };

    GPUHelper() = default;
    GPUHelper(GPUHelper const&) = delete;
    GPUHelper& operator=(GPUHelper const&) = delete;

    // Binding. A null context terminates the blender (blend state restored).
    bool SetParams(IVideoHostGL* host, IGLContext* context);

    // Render targets; null goes back to the context's default target.
    bool SetRenderTarget(TextureParams const* texture, bool multisample, bool flag1, bool flag2);

    bool CreateTexture(TextureParams& texture, int width, int height, PixelFormat format, void* data, int pitch);
    void CreateNamedTexture(TextureParams& texture, char const* name, int width, int height, PixelFormat format,
                            void* data, int pitch, bool* created);
    bool FreeTexture(TextureParams& texture);
    bool BindBuffer(unsigned target, IGLBuffer* buffer);
    bool FreeBuffer(IGLBuffer* buffer);

    // View set-up.
    void ConfigProjectionMatrix(float width, float height);
    void ConfigModelViewMatrix();
    void TuneViewMatrixes(float width, float height);
    void TuneViewNew(float width, float height);
    void SetGLStates();

    // Quads. The rectangle shapes only the geometry; texture coordinates
    // always run 0..1.
    GPUStuff::TextureRect GetPolygonRect(bool flip, GPUStuff::TextureRect const* rect) const;
    bool BuildQuad(TextureParams const& texture, bool flip, GPUStuff::TextureRect* rect);
    bool BuildQuad(TextureParams const& t0, TextureParams const& t1, bool flip, GPUStuff::TextureRect* rect);
    bool BuildQuad(TextureParams const& t0, TextureParams const& t1, TextureParams const& t2, bool flip,
                   GPUStuff::TextureRect* rect);
    bool ClearCurrentRT(float r, float g, float b, float a);

    void DebugMarkOutput(bool flag);
    int ClearGLErrors() { return 0; }

    // Programs.
    bool CreateShader(ShaderStruct vertex, ShaderStruct fragment, GLShaderProgram& program);
    bool FreeShader(GLShaderProgram& program);
    bool BindShader(GLShaderProgram& program);
    bool PrepareShader(TextureParams const* t0, TextureParams const* t1, TextureParams const* t2);
    bool CopyWithConvert(TextureParams* src, TextureParams* dst);

    // State for the processors and the effects.
    IGLContext* GetContext() const { return m_pContext; }
    IVideoHostGL* GetHost() const { return m_pHost; }
    GLBlender& GetBlender() { return m_Blender; }
    GLGuard const& GetGLGuard() const { return *this; }
    int GetRenderTargetWidth() const { return m_nRTWidth; }
    int GetRenderTargetHeight() const { return m_nRTHeight; }
    GLShaderProgram* GetCurrentProgram() const { return m_pCurrentProgram; }
    void SetCurrentProgram(GLShaderProgram* program) { m_pCurrentProgram = program; }
    bool IsViewSet() const { return m_bViewSet; }
    void SetViewSet(bool set) { m_bViewSet = set; }
    double GetHalfWidth() const { return m_dHalfWidth; }
    double GetHalfHeight() const { return m_dHalfHeight; }

private:
    void DrawQuad(bool flip, GPUStuff::TextureRect const* rect, bool multiTexture);

    GLBlender m_Blender;
    IGLContext* m_pContext = nullptr;
    IVideoHostGL* m_pHost = nullptr;
    double m_dHalfWidth = 0;
    double m_dHalfHeight = 0;
    double m_dDepth = 0;
    int32_t m_nRTWidth = 0;
    int32_t m_nRTHeight = 0;
    GLShaderProgram* m_pCurrentProgram = nullptr;
    bool m_bViewSet = false;
};
