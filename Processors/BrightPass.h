// A bright pass: pixels whose lightness is below a threshold go black, the
// others are scaled by 10^exposure in linear light.
#pragma once

#include "Common/Frame.h"

namespace Processors {

class CBrightPass {
public:
    // 8-bit frames of one four-channel format (0 or 1), over the common size;
    // alpha is left alone. Reports nothing: other frames, or buffers that
    // cannot be had, leave dst as it was. The lightness is CIE L* on a 0..1
    // scale: 1.16 Y^(1/3) - 0.16, or 9.033 Y for Y below 0.008856.
    static void Process(const CFrame* src, CFrame* dst, float exposure, float threshold);
    static float Lightness(float luminance);
};

}  // namespace Processors
