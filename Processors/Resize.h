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
    // Only the pixels of `part` (inside dstRect) of the resize that stretches
    // srcRect over dstRect (factors from the extents, no shifts): the same
    // values Process gives them, the rest of dst untouched. Reads only the
    // source pixels Reads() names. Four-channel frames, nearest neighbour,
    // cubic and Lanczos only (false for the linear codes), and the part's
    // left and right edges a multiple of 4 pixels from dstRect's left edge
    // (the right one may also be dstRect's): Process computes each row's
    // pixels in groups of four, and a NaN's bits can depend on the kernel.
    bool ProcessPart(CFrame* src, CFrame* dst, tagRECT srcRect, tagRECT dstRect, tagRECT part, int interpolation);
    // The source pixels inside srcRect that the pixels of `part` read: each
    // one's centre mapped into srcRect and four pixels either side of it,
    // more than any interpolation's support. Empty for an empty part.
    static tagRECT Reads(tagRECT srcRect, tagRECT dstRect, tagRECT part);
};

}  // namespace Processors
