// Gentle Haze: blurs the picture, the horizontal size corrected for the pixel
// aspect and for one-field renders, and mixes the blur back with the picture.
#pragma once

#include "Effects/EffectBase.h"

class CBlur : public EffectBase<CBlur> {
public:
    enum Param : unsigned { kBlur = 0, kMix, kParamCount };

    static EffectDescription const& Description();

    bool ProcessCPU(EffectCPUArgs& args);
    bool ProcessGL(EffectGLArgs& args);
};
