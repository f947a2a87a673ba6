// Median filters: any (2a+1) x (2b+1) window by running histograms swept
// diagonal by diagonal across the padded image, or one fixed square window
// (3 to 13) by a single program.
#pragma once

#include "GPUProcessors/GPUProcessor.h"

namespace GPUProcessors {

class CMedian : public CGPUProcessor {
public:
    explicit CMedian(GPUHelper* helper) : CGPUProcessor(helper) {}

    // dst = per-channel median over the (2a+1) x (2b+1) window around each
    // pixel, edges replicated. src and dst share size and format; a = b = 0
    // is a copy.
    bool Process(TextureParams const& src, TextureParams const& dst, int a, int b);
    // dst = per-channel median over a size x size window; size 3, 5, 7, 9, 11
    // or 13, any other size answers false.
    bool Process2(TextureParams const& src, TextureParams const& dst, int size);

    bool IsSupported();
    bool UnitTest();
};

}  // namespace GPUProcessors
