// The pixel aspect of a render as effects use it: the aspect, a unit vector
// built from it, and whether horizontal sizes are multiplied or divided by it.
#pragma once

#include "Effects/EffectInterfaces.h"

#include <cstdint>

class AspectHelper {
public:
    // keepWide: with an aspect above 1, horizontal sizes are divided by the
    // aspect instead of multiplied.
    AspectHelper(RenderInfo const* info, bool keepWide);

    float m_fAspect;
    float m_fDirX;
    float m_fDirY;
    bool m_bHasAspect;
    bool m_bMultiply;
    int32_t m_nAspect1024;
};
