// A weighted sum of two textures held between two limits.
#pragma once

#include "GPUProcessors/GPUProcessor.h"

namespace GPUProcessors {

class CCombine : public CGPUProcessor {
public:
    explicit CCombine(GPUHelper* helper) : CGPUProcessor(helper) {}

    // Per channel x = a src0 + b src1; dst = low when x < low, else high when
    // x > high, else x. dst must be neither source.
    bool Process(TextureParams const& src0, TextureParams const& src1, TextureParams const& dst, float a, float b,
                 float low, float high);

    bool IsSupported();
    bool UnitTest();
};

}  // namespace GPUProcessors
