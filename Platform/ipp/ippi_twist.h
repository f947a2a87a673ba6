// A float colour matrix applied to four-channel byte images:
//   dst[i] = twist[i][0] * s0 + twist[i][1] * s1 + twist[i][2] * s2 + twist[i][3], i = 0..2,
// over the first three bytes of each pixel in memory order, evaluated in
// single precision, rounded half up and saturated to 0..255 (NaN gives 0).
// The fourth byte is neither read nor written. Source and destination may be
// the same image.
#pragma once

#include "Platform/ipp/ippdefs.h"

IppStatus ippiColorTwist32f_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize,
                                    const Ipp32f twist[3][4]);
