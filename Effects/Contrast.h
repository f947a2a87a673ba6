// Contrast: a tone-curve test effect. Maps the colour bytes through the sine
// S-curve of strength Contrast and plots the curve into the second input.
// Brightness and Power are read but do not change the picture. Not offered
// by the library (see PlainEffect.h).
#pragma once

#include "Effects/PlainEffect.h"

class CContrast : public CPlainEffect {
public:
    enum Param : unsigned { kBrightness = 0, kContrast, kPower, kParamCount };

    CContrast() = default;

    char const* GetName() override { return "Contrast"; }
    uint32_t GetCaps() override { return 0xC1; }
    bool EnumParam(unsigned index, EffectParamSetup* setup) override;
    // False (nothing done) for a null host, source or destination; otherwise
    // true, with the source copied into the destination when the curve
    // cannot be applied. src2, when given with four-byte pixels, receives the
    // plot of the curve.
    bool Render(IVideoHost* host, FrameParams* src, FrameParams* src2, FrameParams* dst, RenderInfo* info) override;

    // The curve for strength `contrast` over the smaller size of two 8-bit
    // frames of one layout: one-byte frames map each value through the curve
    // twice, four-byte frames their colour bytes (0 to 2 of BGRA, 1 to 3 of
    // ARGB) once with alpha copied. False, with nothing written, for missing
    // or other frames.
    static bool Contrast(CFrame* src, CFrame* dst, float contrast, float brightness, float power);

    // The curve as a plot: per column the entry (column * 256 / width) gives
    // the row height * entry / 256 (row 0 first in image order); every pixel
    // of the column gets its colour bytes set to 255, the one on that row 0.
    // Alpha is left alone. False for a frame without 8-bit four-byte pixels.
    static bool Plot(FrameParams const& frame, unsigned char const* curve);

protected:
    ~CContrast() override = default;
};
