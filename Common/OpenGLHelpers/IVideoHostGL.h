// The host's GL services as the engine calls them: IVideoHostGL and
// IVideoHostGL2, and the GL objects the host hands out. One header serves the
// engine and the host plug-in, so slot order here is the binary contract.
//
// Contract the engine relies on:
// - every texture, buffer and program made during GetGPUCaps or RenderGPU is
//   freed before that call returns;
// - CreateShader takes two shader records whole (data, stored size, text size,
//   hash per stage). A text size of 0 marks plain GLSL of `stored` bytes (the
//   engine's copy program); otherwise the host unpacks `stored` bytes into a
//   text of `text` bytes and checks the hash. The third stage is never used.
#pragma once

#include "Common/OpenGLHelpers/GLGuard.h"
#include "Common/OpenGLHelpers/TextureParams.h"
#include "Effects/EffectInterfaces.h"

inline constexpr _GUID IID_GLContext = {0x58E18DD8, 0x0C44, 0x4B34, {0xAA, 0x9E, 0x2D, 0x43, 0x7E, 0xD9, 0xE3, 0x41}};
inline constexpr _GUID IID_GLShader = {0xA3D7C0BF, 0x8E97, 0x45FF, {0x9B, 0xA3, 0x6E, 0xDB, 0xD7, 0x68, 0x40, 0xA5}};
inline constexpr _GUID IID_GLTexture = {0x2F50E786, 0x7AF8, 0x4ACA, {0x82, 0x3C, 0x17, 0x0B, 0x18, 0x41, 0x89, 0x14}};
inline constexpr _GUID IID_GLTexture2 = {0x8DEB3DEE, 0xCFB7, 0x439B, {0xBE, 0xA0, 0xA7, 0x81, 0x5E, 0x56, 0x5B, 0x32}};
inline constexpr _GUID IID_GLBuffer = {0x20E92293, 0x28F7, 0x4F8B, {0xA0, 0x0B, 0x09, 0x02, 0xF5, 0x0A, 0xB1, 0x68}};
inline constexpr _GUID IID_GLBuffer2 = {0x2E06DEEF, 0xFE43, 0x447D, {0x94, 0x18, 0x7E, 0x76, 0x41, 0x7C, 0xB6, 0x39}};
inline constexpr _GUID IID_GLQueryObject = {0x6B2930EF, 0xA148, 0x4F28, {0x90, 0x6A, 0x22, 0x98, 0xD6, 0xB3, 0x0B, 0x18}};

class IVideoEffect;

// The context of one render; owned by the host.
class IGLContext : public IUnknown {
public:
    virtual bool MakeCurrent() = 0;
    virtual GLGuard const* GetCapabilities() = 0;
    // count is the number of values `out` has room for.
    virtual bool GetIntegerv(unsigned name, int* out, int count) = 0;
    virtual bool GetFloatv(unsigned name, float* out, int count) = 0;
    virtual bool Enable(unsigned capability) = 0;
    virtual bool Disable(unsigned capability) = 0;
    virtual void BlendColor(float r, float g, float b, float a) = 0;
    virtual bool BlendEquationSeparate(unsigned rgb, unsigned alpha) = 0;
    virtual bool BlendFuncSeparate(unsigned srcRGB, unsigned dstRGB, unsigned srcAlpha, unsigned dstAlpha) = 0;
    virtual void DebugMark(bool flag) = 0;
    // (target, 0) unbinds the target.
    virtual bool BindBuffer(unsigned target, unsigned buffer) = 0;
};

// Size of one record of IGLShader::GetUniforms; each begins with the
// NUL-terminated uniform name.
constexpr unsigned kGLUniformRecordSize = 68;

// One linked program. Uniform setters answer false for a name the program
// does not have and for a GLSL type that does not match the setter.
// Matrices are taken column by column: m[c][r] in GLSL is values[c * N + r].
class IGLShader : public IUnknown {
public:
    virtual bool Use() = 0;
    virtual bool SetInt1(char const* name, int x) = 0;
    virtual bool SetInt2(char const* name, int x, int y) = 0;
    virtual bool SetFloat1(char const* name, float x) = 0;
    virtual bool SetFloat2(char const* name, float x, float y) = 0;
    virtual bool SetFloat3(char const* name, float x, float y, float z) = 0;
    virtual bool SetMatf3(char const* name, float const* values) = 0;
    virtual bool SetMatf4(char const* name, float const* values) = 0;
    virtual bool SetTexture(char const* name, IGLTexture* texture) = 0;
    // Null `records`: answers the number of active uniforms. Otherwise fills
    // at most `capacity` records of kGLUniformRecordSize bytes and answers
    // the number written.
    virtual unsigned GetUniforms(char* records, unsigned capacity) = 0;
    virtual bool GetAttribLocation(char const* name, int* location) = 0;
    virtual bool IsValid() = 0;
};

class IGLTexture : public IUnknown {
public:
    // GL_NEAREST or GL_LINEAR, for minification and magnification.
    virtual bool SetFilter(unsigned filter) = 0;
    // The storage format; compared for equality only.
    virtual int GetFormat() = 0;
    virtual bool IsValid() = 0;
};

class IGLBuffer : public IUnknown {
public:
    virtual bool Bind(unsigned target) = 0;
    virtual bool IsValid() = 0;
};

class IGLQueryObject : public IUnknown {
public:
    virtual bool IsValid() = 0;
};

class IVideoHostGL : public IVideoHost {
public:
    virtual bool CreateTexture(IGLContext* context, TextureParams* texture, char const* name, int width, int height,
                               PixelFormat format, void* data, int pitch, bool* created) = 0;
    virtual bool CreateBuffer(IGLContext* context, IGLBuffer*& buffer, char const* name, int size, unsigned usage,
                              void* data, bool* created) = 0;
    virtual bool CreateQueryObject(IGLContext* context, IGLQueryObject*& query, char const* name, bool* created) = 0;
    virtual bool CreateShader(IGLContext* context, IGLShader*& shader, char const* vertexData,
                              char const* fragmentData, char const* thirdData, int vertexStored, int fragmentStored,
                              int thirdStored, int vertexText, int fragmentText, int thirdText, long long vertexHash,
                              long long fragmentHash, long long thirdHash) = 0;
    virtual void FreeBuffer(IGLBuffer* buffer) = 0;
    virtual void FreeTexture(TextureParams& texture) = 0;
    virtual void FreeQueryObject(IGLQueryObject* query) = 0;
    virtual void FreeShader(IGLShader* shader) = 0;
    // Null target: back to the context's default target. On success the
    // viewport covers the target's image region.
    virtual bool SetRenderTarget(IGLContext* context, TextureParams const* target, unsigned long samples,
                                 bool flag1, bool flag2) = 0;
    virtual bool DumpMultisampledRT(IGLContext* context, TextureParams const* target) = 0;
    virtual bool DumpTexture(IGLContext* context, TextureParams const& texture, int width, int height, int pitch,
                             void* out) = 0;
    virtual bool GetEffectCaps(IVideoEffect* effect, GPUCaps& caps) = 0;
    virtual IUnknown* GetGlobalLogger() = 0;
    virtual bool StartGPULogs() = 0;
    virtual bool StopGPULogs() = 0;
    // kinds: 1 performance, 2 OpenGL extensions, 4 shader errors. Answers the
    // text's length without terminator; a buffer receives it cut to fit.
    virtual unsigned GetGPULog(unsigned kinds, char* buffer, unsigned size) = 0;
    virtual bool ClearGPULog(unsigned kinds) = 0;
};

class IVideoHostGL2 : public IVideoHostGL {
public:
    virtual bool DumpTextureToPlanes(IGLContext* context, TextureParams const& texture, int width, int height,
                                     int pitch, void* plane0, void* plane1, void* plane2, void* plane3) = 0;
};
