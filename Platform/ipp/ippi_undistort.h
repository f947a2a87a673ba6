// Radial lens-distortion correction on packed three-byte pixels. For each
// destination pixel (u, v), with x = (u - cx) / fx, y = (v - cy) / fy and
// r2 = x * x + y * y, the source point is
//   (x * s * fx + cx, y * s * fy + cy),  s = 1 + k1 * r2 + k2 * r2 * r2,
// sampled bilinearly (pixel centres at whole coordinates, the result rounded
// to the nearest byte). A source point outside the image (beyond the first
// and last pixel centres) gives a black pixel, so every destination pixel of
// the region is written. The work buffer is not needed and may be null. A
// focal length of 0 (or any coefficient that is not finite) is refused.
// Source and destination must not overlap.
#pragma once

#include "Platform/ipp/ippdefs.h"

IppStatus ippiUndistortRadial_8u_C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize,
                                     Ipp32f fx, Ipp32f fy, Ipp32f cx, Ipp32f cy, Ipp32f k1, Ipp32f k2,
                                     Ipp8u* pBuffer);
