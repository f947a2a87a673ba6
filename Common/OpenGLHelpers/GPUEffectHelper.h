// The GPU half of every GPU-capable effect: it obtains the host's GL
// services, binds its GPUHelper part to them and the host's context around
// the effect's own GetGPUCapsGL and RenderGL, saves and restores the blend
// state, and reports the start and end of every render to the GPU watch tool
// under a fresh render identifier.
#pragma once

#include "Common/OpenGLHelpers/GPUCaps.h"
#include "Common/OpenGLHelpers/GPUHelper.h"
#include "Effects/EffectInterfaces.h"

class GPUEffectHelper : public IVideoGPUEffect, public GPUHelper {
public:
    GPUEffectHelper() = default;

    bool GetGPUCaps(IVideoHost* host, IGLContext* context, GPUCaps* caps, unsigned size) override;
    bool RenderGPU(RenderType type, IVideoHost* host, IGLContext* context, TextureParams* src, TextureParams* src2,
                   TextureParams* dst, RenderInfo* info) override;

    virtual bool GetGPUCapsGL(IVideoHost* host, GPUCaps* caps, unsigned size) = 0;
    virtual bool RenderGL(IVideoHost* host, TextureParams* src, TextureParams* src2, TextureParams* dst,
                          RenderInfo* info) = 0;
};

// Where RenderGPU learns the effect library's display name, once per
// process. By default the engine's own export GetEffectsLibrary; null
// restores that. Without an engine in the image the name is "Unknown".
void SetEffectsLibraryProvider(GetEffectsLibraryProc provider);
