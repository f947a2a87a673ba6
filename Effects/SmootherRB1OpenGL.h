// Skin Smooth: an edge-preserving bilateral filter whose window grows with
// the frame height. Neighbours count less the further away they are and the
// more their value differs, so surfaces smooth while edges stay.
#pragma once

#include "Effects/BaseEffectHelper.h"
#include "Effects/EffectBase.h"

class CSmootherRB1OpenGL : public EffectBase<CSmootherRB1OpenGL, CBaseEffectHelper> {
public:
    enum Param : unsigned { kSmoothing = 0, kParamCount };

    static EffectDescription const& Description();

    bool ProcessCPU(EffectCPUArgs& args);
    bool ProcessGL(EffectGLArgs& args);

    // Each colour plane of an 8-bit BGRA copy of src filtered with the image
    // primitives' Gaussian bilateral filter, the result written to dst in
    // dst's layout (alpha not meaningful). True when all three planes were
    // filtered; false when a frame is missing, the formats differ or a work
    // frame, the conversion or the filter fails.
    bool BilateralFilter(CFrame* src, CFrame* dst, float valueStrength, float distanceStrength, int baseKernel,
                         bool field, MemoryAllocator* allocator);

    // The CPU window for a work height of `height` lines: baseKernel scaled
    // by the height (240 lines, or one field of 480, as the unit), made odd;
    // a field's window is half as high, made odd.
    struct Window {
        int width;
        int height;
    };
    static Window KernelSize(int baseKernel, int height, bool field);
};
