// Rectangle-to-rectangle resizing.
#pragma once

#include "Common/Frame.h"
#include "Common/WinTypes.h"

namespace Processors {

// Interpolation codes: 0 nearest neighbour, 1 linear, 2 cubic, 3 Lanczos,
// anything else linear. Both rectangles must lie inside their frames and be
// non-empty. A factor of exactly 0 becomes the destination extent over the
// source extent. 8-bit results saturate; float results are not clamped.
class CResize {
public:
    bool Process(CFrame* src, CFrame* dst, tagRECT srcRect, tagRECT dstRect, int interpolation, double xFactor,
                 double yFactor, double xShift, double yShift);
    // The whole of src into the whole of dst.
    bool Process(CFrame* src, CFrame* dst, int interpolation);
};

}  // namespace Processors
