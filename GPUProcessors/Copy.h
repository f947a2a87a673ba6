// Copies between textures: the whole image with channel-order conversion, and
// one channel into one channel of the target.
#pragma once

#include "GPUProcessors/GPUProcessor.h"

namespace GPUProcessors {

class CCopy : public CGPUProcessor {
public:
    explicit CCopy(GPUHelper* helper) : CGPUProcessor(helper) {}

    // dst = src in dst's channel order, over dst's image region.
    bool Process(TextureParams const& src, TextureParams const& dst);
    // src drawn into the current render target; swap exchanges BGRA and ARGB.
    bool ToCurrentRT(TextureParams const& src, bool swap);

    // Channel dstChannel of dst replaced by channel srcChannel of src (after
    // the conversion into dst's order); channels are GL components 0..3
    // (red, green, blue, alpha). The constant-colour blend that keeps the
    // other channels stays set until the render frame restores it.
    bool ProcessChannel(TextureParams const& src, TextureParams const& dst, int srcChannel, int dstChannel);
    bool ToCurrentRT(TextureParams const& src, bool swap, int srcChannel, int dstChannel);

    bool IsSupported();
    bool UnitTest();
};

}  // namespace GPUProcessors
