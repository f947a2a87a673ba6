// Line Booster: unsharp masking. The frame is blurred and the blurred frame
// subtracted from it with a gain, out = (s + 1) src - s blur, so that edges
// and fine lines stand out.
#pragma once

#include "Effects/EffectBase.h"

class CUnsharpMask : public EffectBase<CUnsharpMask, CBaseEffectHelper> {
public:
    enum Param : unsigned { kDefinition = 0, kStrength, kParamCount };

    static EffectDescription const& Description();

    bool ProcessCPU(EffectCPUArgs& args);
    bool ProcessGL(EffectGLArgs& args);

    // The workers for pixel formats 0, 1, 3 and 4: gain s = 2 Strength,
    // definition d = Definition + 0.01; field doubles the horizontal blur.
    bool Process8u(CFrame* src, CFrame* dst, float gain, float definition, bool field, MemoryAllocator* allocator);
    bool Process8uSwapped(CFrame* src, CFrame* dst, float gain, float definition, bool field,
                          MemoryAllocator* allocator);
    bool Process32f(CFrame* src, CFrame* dst, float gain, float definition, bool field, MemoryAllocator* allocator);
    bool Process32fSwapped(CFrame* src, CFrame* dst, float gain, float definition, bool field,
                           MemoryAllocator* allocator);

    static int Clamp_S32_to_U8(int v) { return v <= 0 ? 0 : (v >= 255 ? 255 : v); }
    static float Clamp32f(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

    // The vertical blur size r for a work height: even, at least 2.
    static int BlurSize(float definition, int height);

private:
    template <class Pixel>
    bool Process(CFrame* src, CFrame* dst, float gain, float definition, bool field, MemoryAllocator* allocator,
                 PixelFormat blurFormat, bool blurFlipped);
};
