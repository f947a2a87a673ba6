// "UndistortRadial": radial lens-distortion correction of 8-bit frames, with
// focal lengths, principal point and two radial coefficients as parameters.
// Not offered by the library object.
#pragma once

#include "Effects/PlainEffect.h"

class CUndistortRadial : public CPlainEffect {
public:
    static constexpr unsigned kParamCount = 5;

    // The correction in pixels for a w x h picture, from the normalised
    // parameters.
    struct Lens {
        float fx, fy;  // focal lengths
        float cx, cy;  // principal point
        float k1, k2;  // radial coefficients
    };
    static Lens LensFor(float fX, float fY, float pointX, float pointY, float k1, float k2, int w, int h);

    char const* GetName() override;
    uint32_t GetCaps() override;
    bool EnumParam(unsigned index, EffectParamSetup* setup) override;
    bool Render(IVideoHost* host, FrameParams* src, FrameParams* src2, FrameParams* dst, RenderInfo* info) override;

    // src corrected into dst (8-bit BGRA, the fourth byte 255) through 24-bit
    // copies of the source's size. A lens the correction refuses (a focal
    // length of 0) leaves a copy of src in dst and still counts as done.
    static bool Correct(CFrame* src, CFrame* dst, Lens const& lens, MemoryAllocator* allocator);

protected:
    ~CUndistortRadial() override = default;
};
