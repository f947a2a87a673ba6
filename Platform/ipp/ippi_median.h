// Median filter over a rectangular mask on four-sample byte pixels. The
// source pointer is the pixel under the anchor of the first destination
// pixel; the mask of destination pixel (x, y) covers source columns
// x - anchor.x .. x - anchor.x + mask.width - 1 and the rows likewise, so the
// caller provides the margins around the region. Each of the first three
// samples takes the middle value of its mask (the upper middle for an even
// count); the fourth sample of the destination is neither read nor written.
// Source and destination must not overlap.
#pragma once

#include "Platform/ipp/ippdefs.h"

IppStatus ippiFilterMedian_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize dstRoiSize,
                                   IppiSize maskSize, IppiPoint anchor);
