// Interface of the GL resource manager bundle "GLDepot.bundle": its export
// GetResourceManagerGL and the manager object. The GL objects it hands out
// are those the engine's GPU layer declares.
#pragma once

#include "Common/OpenGLHelpers/IVideoHostGL.h"

inline constexpr _GUID IID_ResourceManagerGL = {0x6D1F2B7A, 0x3C4E, 0x4F12, {0x9A, 0x65, 0x1B, 0x7C, 0x2E, 0x90, 0x44, 0xD3}};
inline constexpr _GUID IID_ResourceManagerGL3 = {0x8E2A6C51, 0x7B9D, 0x4A08, {0xB3, 0x1F, 0x5C, 0xE4, 0x07, 0x9A, 0x62, 0x1B}};

class IResourceManagerGL : public IUnknown {
public:
    // A context sharing objects with `shareContext` (the caller's current
    // context, or null for the manager's own), or null when none can be made.
    // It stays with the caller until ReleaseContext.
    virtual IGLContext* GetSharedContext(void* shareContext) = 0;
    virtual void ReleaseContext(IGLContext* context) = 0;
    virtual bool SetRenderTarget(IGLContext* context, TextureParams const* target, unsigned long samples, bool flag1,
                                 bool flag2) = 0;
    virtual bool DumpMultisampledRT(IGLContext* context, TextureParams const* target) = 0;
    virtual bool DumpTexture(IGLContext* context, TextureParams const& texture, int width, int height, int pitch,
                             void* out) = 0;
    // Failed when the returned record holds no texture object.
    virtual TextureParams CreateTexture(IGLContext* context, char const* name, int width, int height,
                                        PixelFormat format, void* data, int pitch, bool flipped, bool* created) = 0;
    virtual IGLBuffer* CreateBuffer(IGLContext* context, char const* name, int size, unsigned usage, void* data,
                                    bool* created) = 0;
    virtual IGLQueryObject* CreateQueryObject(IGLContext* context, char const* name, bool* created) = 0;
    // On failure, with room above 0, the build log as a terminated text of at
    // most `room` bytes in `errors`; room -1 asks for no log.
    virtual IGLShader* CreateShader(IGLContext* context, char const* vertexData, char const* fragmentData,
                                    char const* thirdData, int vertexStored, int fragmentStored, int thirdStored,
                                    int vertexText, int fragmentText, int thirdText, long long vertexHash,
                                    long long fragmentHash, long long thirdHash, char* errors, int room) = 0;
    virtual void FreeBuffer(IGLBuffer* buffer) = 0;
    virtual void FreeTexture(TextureParams& texture) = 0;
    virtual void FreeQueryObject(IGLQueryObject* query) = 0;
    virtual void FreeShader(IGLShader* shader) = 0;
};

class IResourceManagerGL3 : public IResourceManagerGL {
public:
    // The image split into one plane per channel (memory order B, G, R, A);
    // `pitch` is the byte length of one plane row; a null plane is skipped.
    virtual bool DumpTextureToPlanes(IGLContext* context, TextureParams const& texture, int width, int height,
                                     int pitch, void* plane0, void* plane1, void* plane2, void* plane3) = 0;
};

extern "C" {
typedef IResourceManagerGL* (*GetResourceManagerGLProc)();
}
