// The mode-selected blend and its per-value mode functions (a from the base
// image, b from the blend layer). The 8-bit screen and multiply divide by 256
// (a shift), not by 255.
#pragma once

#include "Common/Frame.h"

namespace Processors {

class CBlends {
public:
    // Modes 0 pop, 1 screen, 2 multiply, 3 lighten, 4 darken, 5 colour dodge,
    // 6 colour burn, 7 negation: the colour channels of dst from those of
    // src1 and src2 over the common size (formats 0, 1, 3, 4; alpha is never
    // written). Mode 8 ignores dst: byte 0 of every 4-byte src2 pixel is
    // mixed with byte 0 of src1 by the alpha (byte 3) of the first pixel of
    // its src1 row. Other modes are refused.
    bool Process(CFrame* src1, CFrame* src2, CFrame* dst, int mode);
};

}  // namespace Processors

// 8-bit values 0..255 in and out.
int ModePop8u(int a, int b);
int ModeScreen8u(int a, int b);
int ModeMultiply8u(int a, int b);
int ModeLighten8u(int a, int b);
int ModeDarken8u(int a, int b);
int ModeColorDodge8u(int a, int b);
int ModeColorBurn8u(int a, int b);
int ModeNegation8u(int a, int b);

// Float values, nominally 0..1.
float ModePop32f(float a, float b);
float ModeScreen32f(float a, float b);
float ModeMultiply32f(float a, float b);
float ModeLighten32f(float a, float b);
float ModeDarken32f(float a, float b);
float ModeColorDodge32f(float a, float b);
float ModeColorBurn32f(float a, float b);
float ModeNegation32f(float a, float b);
