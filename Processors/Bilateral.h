// Bilateral filters run channel by channel through the image primitives'
// Gaussian bilateral filter: one with a 5 x 5 kernel in RGB or HSV, one for
// detail whose kernel grows with the frame height.
#pragma once

#include "Common/Frame.h"

namespace Processors {

// Three sigmas (nominally 0..1), one per channel; each becomes the squared
// sigma (40 s + 0.05)^2 for both value and position. With useHSV the work
// runs on hue, saturation and value. Formats 0, 1 and 3, dst of src's
// format; alpha is the source's.
class CBilateralFilter {
public:
    bool Process(CFrame* src, CFrame* dst, float* sigmas, bool useHSV, MemoryAllocator* allocator);
};

// The colour channels of src into dst (formats 0, 1, 3, 4, one format for
// both) with a kernel of about `size` pixels per 240 rows of frame, half as
// tall with halfHeight; the edges are replicated. dst's alpha is not changed.
class CDetails {
public:
    bool Process(CFrame* src, CFrame* dst, float valueSigma, float positionSigma, int size, bool halfHeight,
                 MemoryAllocator* allocator);
    // The kernel for a frame height: odd sizes, at least 3 wide.
    static void KernelSize(int height, int size, bool halfHeight, int* width, int* kernelHeight);
};

}  // namespace Processors
