// CIE L*a*b* on packed 3-byte pixels, in memory order B, G, R, and L, a, b.
// The byte values go through the sRGB-to-XYZ matrix as they are (no
// linearisation), relative to the D65 white (Xn 0.950455, Zn 1.088753);
// 8-bit Lab holds L x 255 / 100, a + 128 and b + 128. Results are rounded
// to nearest and saturated.
#pragma once

#include "Platform/ipp/ippdefs.h"

IppStatus ippiBGRToLab_8u_C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize);
IppStatus ippiLabToBGR_8u_C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize);
