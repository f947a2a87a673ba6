// Convolutions of textures, edges repeated. Both are correlations: the
// kernel is not mirrored.
#pragma once

#include "GPUProcessors/GPUProcessor.h"

namespace GPUProcessors {

class CFilter : public CGPUProcessor {
public:
    explicit CFilter(GPUHelper* helper) : CGPUProcessor(helper) {}

    // dst(x, y) = sum over f < kernelHeight, g < kernelWidth of
    // kernel[f * kernelWidth + g] * src(x - anchorX + g, y - anchorY + f), per
    // channel. The kernel is cut into 4 x 4 tiles, one pass each, added up in
    // a float target: dst itself when it is float and in src's channel order,
    // else a float scratch texture that is then copied into dst.
    bool Process(TextureParams const& src, TextureParams const& dst, int kernelWidth, int kernelHeight,
                 float const* kernel, int anchorX, int anchorY);

    // Always true; the program is compiled when the copy is supported.
    bool IsSupported();
    bool UnitTest();
};

class CFilter3x3 : public CGPUProcessor {
public:
    explicit CFilter3x3(GPUHelper* helper) : CGPUProcessor(helper) {}

    // dst(x, y) = sum over dy, dx in -1..1 of k[dy + 1][dx + 1] src(x + dx,
    // y + dy), k the nine values row by row, or column by column when
    // transposed. src and dst share size, storage format and channel order.
    bool Process(TextureParams const& src, TextureParams const& dst, float const* kernel, bool transposed);

    bool IsSupported();
    bool UnitTest();
};

}  // namespace GPUProcessors
