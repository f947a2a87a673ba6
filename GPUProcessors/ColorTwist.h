// A colour matrix over the colour channels of a texture.
#pragma once

#include "GPUProcessors/GPUProcessor.h"

namespace GPUProcessors {

class CColorTwist : public CGPUProcessor {
public:
    explicit CColorTwist(GPUHelper* helper) : CGPUProcessor(helper) {}

    // (R', G', B') = clamp01(matrix[row][0] R + [1] G + [2] B + [3]) for rows
    // 0, 1, 2; A' = clamp01(A).
    bool Process(TextureParams const& src, TextureParams const& dst, float const matrix[3][4]);

    bool IsSupported();
    bool UnitTest();
};

}  // namespace GPUProcessors
