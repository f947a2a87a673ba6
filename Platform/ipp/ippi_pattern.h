// Test images.
#pragma once

#include "Platform/ipp/ippdefs.h"

// value = offset + slope * x (ippAxsHorizontal), offset + slope * y
// (ippAxsVertical) or offset + slope * x * y (ippAxsBoth), in every sample;
// 8-bit values are rounded and saturated.
IppStatus ippiImageRamp_8u_C4R(Ipp8u* pDst, int dstStep, IppiSize roiSize, float offset, float slope, IppiAxis axis);
IppStatus ippiImageRamp_32f_C4R(Ipp32f* pDst, int dstStep, IppiSize roiSize, float offset, float slope, IppiAxis axis);

// Jähne's zone plate: (1 + sin(pi / 2 * (dx^2 + dy^2) / height)) / 2 around
// the centre, times 255 for 8-bit images (rounded) and 1.0 for float.
IppStatus ippiImageJaehne_8u_C4R(Ipp8u* pDst, int dstStep, IppiSize roiSize);
IppStatus ippiImageJaehne_32f_C4R(Ipp32f* pDst, int dstStep, IppiSize roiSize);
