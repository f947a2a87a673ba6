// Clamping, per-channel scaling, square, square root and thresholds, minimum
// and maximum filters, and test patterns.
#pragma once

#include "Common/Frame.h"

namespace Processors {

// Every value of the whole frame limited to [low, high] in place (alpha too:
// a four-channel row counts as one channel of four times the width).
class CClamp {
public:
    bool Process(CFrame* frame, float low, float high);
};

// Each channel times its own factor (four factors in memory order).
class CMultPlane {
public:
    bool Process(CFrame* src, CFrame* dst, float* factors);
};

class CMultPlaneInPlace {
public:
    bool Process(CFrame* frame, float* factors);
};

// Float four-channel frames only, in place over the whole frame.
class CSqrInPlace {
public:
    bool Process(CFrame* frame);
};

// A negative value becomes NaN and the result is false.
class CSqrtInPlace {
public:
    bool Process(CFrame* frame);
};

// Values below their channel's threshold are raised to it.
class CThresholdLTInPlace {
public:
    bool Process(CFrame* frame, const float* thresholds);
};

// Minimum and maximum over a square mask of maskSize pixels; the result lands
// on its centre pixel and a margin of maskSize / 2 stays unwritten; alpha is
// not written. Float BGRA and 8-bit BGRA only.
class CMin {
public:
    bool Process(CFrame* src, CFrame* dst, int maskSize);
};

class CMax {
public:
    bool Process(CFrame* src, CFrame* dst, int maskSize);
};

// A test pattern: a ramp along both axes when ramp is non-zero, else Jähne's zone plate.
class CPrefill {
public:
    bool Process(CFrame* frame, unsigned int ramp);
};

}  // namespace Processors
