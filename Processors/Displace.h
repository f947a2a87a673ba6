// Displacement of pixels by a map: along the map's gradient, and radially
// by the map's brightness.
#pragma once

#include "Common/Frame.h"

namespace Processors {

class CDisplacement {
public:
    // 8-bit BGRA src and dst, a BGRA or one-byte map. Each pixel at least
    // five pixels inside the frame moves along the map's gradient by
    // grey / 255 * height * 0.1 * amount; the outer five rows and columns
    // are not written.
    bool Process(CFrame* src, CFrame* map, CFrame* dst, float amount);
    // The gradient field is blurred (sizes 5 smoothX and 5 smoothY) before
    // use; every pixel is written. smoothY must be above 0.
    bool ProcessSmoothed(CFrame* src, CFrame* map, CFrame* dst, float amount, float smoothX, float smoothY);
    bool ProcessSmoothed8u(CFrame* src, CFrame* map, CFrame* dst, float amount, float smoothX, float smoothY);
    bool ProcessSmoothed32f(CFrame* src, CFrame* map, CFrame* dst, float amount, float smoothX, float smoothY);
};

// Scales positions about the centre by the map's brightness (depth 0.5
// leaves the positions as they are). Reports no result; frames it cannot
// use are left alone.
class CDisplace3D {
public:
    void Process(CFrame& src, CFrame& map, CFrame& dst, float depth);
};

}  // namespace Processors
