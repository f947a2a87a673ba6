// Picture Adjust's colour twist in one pass over the frame: each colour
// channel from the twist rows (blue, green, red; the sums in that order, in
// float), bytes rounded half up into 0..255, floats held to [0, 1] (a NaN
// stays), alpha the source's. The vectorised rows give exactly what the
// effect's plain steps (the image primitives, the channel reversals, the
// clamp and the alpha copy) give; they run when the processor has AVX2 and
// the plain kernels are not forced.
#pragma once

#include "Common/Frame.h"

namespace ColorTwistKernels {

// Over the common size of two frames of one of the four layouts. False, with
// nothing written, when the vectorised rows cannot run.
bool Twist(CFrame* src, CFrame* dst, float const (&twist)[3][4]);

}  // namespace ColorTwistKernels
