// Minimum and maximum filters over a rectangular mask. The source pointer is
// the pixel under the anchor of the first destination pixel; the filters read
// neighbours outside the region (the caller provides those margins) and the
// fourth sample of each pixel is neither filtered nor written.
#pragma once

#include "Platform/ipp/ippdefs.h"

IppStatus ippiFilterMin_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize dstRoiSize,
                                IppiSize maskSize, IppiPoint anchor);
IppStatus ippiFilterMax_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize dstRoiSize,
                                IppiSize maskSize, IppiPoint anchor);
IppStatus ippiFilterMin_32f_AC4R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize dstRoiSize,
                                 IppiSize maskSize, IppiPoint anchor);
IppStatus ippiFilterMax_32f_AC4R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize dstRoiSize,
                                 IppiSize maskSize, IppiPoint anchor);
