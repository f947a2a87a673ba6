// Noise remover old: an impulse-noise remover for 8-bit four-byte frames. A
// 3 x 3 smoothing of the colour bytes gives T; pixels whose colour differs
// from T by the threshold or more move towards T by the Suppression
// fraction. Not offered by the library (see PlainEffect.h).
#pragma once

#include "Effects/PlainEffect.h"

class CNoiseReduction : public CPlainEffect {
public:
    enum Param : unsigned { kThreshold = 0, kSuppression, kCoherency, kParamCount };

    CNoiseReduction() = default;

    char const* GetName() override { return "Noise remover old"; }
    uint32_t GetCaps() override { return 0x1; }
    bool EnumParam(unsigned index, EffectParamSetup* setup) override;
    // False (nothing done) for a null host, source or destination; otherwise
    // true, with the source copied into the destination for frames other than
    // 8-bit four-byte ones or when T cannot be allocated.
    bool Render(IVideoHost* host, FrameParams* src, FrameParams* src2, FrameParams* dst, RenderInfo* info) override;

    // The colour bytes are bytes 0 to 2 of a BGRA pixel and 1 to 3 of an
    // ARGB one; alpha is never smoothed.
    //
    // The colour bytes of T (the source's size): per byte the sum of the four edge
    // neighbours weighted 255 and the four corners weighted `corner`, over
    // 4 * corner + 1020, in integers; a neighbour outside the frame takes the
    // centre pixel's value. T's alpha byte is not written.
    static bool Smooth(CFrame* src, CFrame* t, unsigned char corner);

    // Over the smaller size of source and destination (of one format): each
    // pixel is the source's, and where any colour byte differs from T by `threshold`
    // or more, those bytes become source + table[T] - table[source] with
    // table[i] = (int)(i * suppression + 0.5).
    static bool Replace(CFrame* src, CFrame* t, CFrame* dst, int threshold, float suppression);

protected:
    ~CNoiseReduction() override = default;
};
