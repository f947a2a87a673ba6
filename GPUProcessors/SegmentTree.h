// Summed-area tables: log2(width) horizontal and log2(height) vertical
// prefix-sum passes between a float scratch texture and the target.
#pragma once

#include "GPUProcessors/GPUProcessor.h"

namespace GPUProcessors {

class CSegmentTree : public CGPUProcessor {
public:
    explicit CSegmentTree(GPUHelper* helper) : CGPUProcessor(helper) {}

    // dst(x, y) = sum over x' <= x, y' <= y of src(x', y'), per channel, in
    // dst's channel order. src and dst share the image size.
    bool Process(TextureParams const& src, TextureParams const& dst);

    bool IsSupported();
    bool UnitTest();

    // Passes of one direction for a size: int(ln(size) / ln 2 + 1).
    static int PassCount(int size);
};

}  // namespace GPUProcessors
