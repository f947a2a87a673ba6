// Alpha compositing and premultiplication of 8-bit images whose fourth
// sample is alpha.
#pragma once

#include "Platform/ipp/ippdefs.h"

// src1 composited with src2 by alphaType; ippAlphaOver and ippAlphaOverPremul
// are supported. Unlike the other AC4 primitives this one writes the
// composited alpha into the fourth sample.
//   over:         colour = (a1 * s1 + k * s2) / 255, k = a2 * (255 - a1) / 255; alpha = a1 + k
//   over premul:  colour = s1 + s2 * (255 - a1) / 255;                          alpha = a1 + a2 * (255 - a1) / 255
// Divisions truncate; results are limited to 255.
IppStatus ippiAlphaComp_8u_AC4R(const Ipp8u* pSrc1, int src1Step, const Ipp8u* pSrc2, int src2Step, Ipp8u* pDst, int dstStep,
                                IppiSize roiSize, IppiAlphaType alphaType);

// Colour samples times alpha / 255, truncated; the destination's alpha is not written.
IppStatus ippiAlphaPremul_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize);
