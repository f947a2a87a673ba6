// A texture centred in a larger one, its edge texels repeated outwards.
#pragma once

#include "GPUProcessors/GPUProcessor.h"

namespace GPUProcessors {

class CCopyReplicateBorder : public CGPUProcessor {
public:
    explicit CCopyReplicateBorder(GPUHelper* helper) : CGPUProcessor(helper) {}

    // With bx = (dst width - src width) / 2 and by likewise: dst(x, y) =
    // src(clamp(x - bx), clamp(y - by)). A dst that is not larger (or is
    // smaller in one direction) gets a plain copy instead.
    bool Process(TextureParams const& src, TextureParams const& dst);

    bool IsSupported();
    bool UnitTest();
};

}  // namespace GPUProcessors
