// Crispen: sharpens with one 3 x 3 convolution whose centre weight grows with
// the Strength while the weights always sum to 1, so flat areas keep their
// brightness.
#pragma once

#include "Effects/EffectBase.h"

class CSharpen : public EffectBase<CSharpen> {
public:
    enum Param : unsigned { kStrength = 0, kParamCount };

    static EffectDescription const& Description();

    bool ProcessCPU(EffectCPUArgs& args);
    bool ProcessGL(EffectGLArgs& args);

    // s = 0.9 Strength. True when it sharpened; false when it copied the
    // source (s not above 0, or no scratch frame).
    bool Process(CFrame* src, CFrame* dst, float s, MemoryAllocator* allocator);
    // The three colour channels of a float frame held to 0..1; other
    // layouts are left alone.
    static void ClampImage(CFrame* frame);

    // The nine weights in row order for s.
    static void Kernel(float s, float (&kernel)[9]);
};
