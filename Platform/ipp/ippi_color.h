// Colour conversions and 8-bit/float scaling. The four-channel byte
// conversions (AC4) read the first three samples of a pixel in memory order
// as R, G, B, write three and never write the fourth. 8-bit results are
// rounded to nearest and saturated.
#pragma once

#include "Platform/ipp/ippdefs.h"

// dst[i] = twist[i][0] * s0 + twist[i][1] * s1 + twist[i][2] * s2 + twist[i][3], i = 0..2.
IppStatus ippiColorTwist_32f_AC4R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize roiSize,
                                  const Ipp32f twist[3][4]);
IppStatus ippiColorTwist_32f_AC4IR(Ipp32f* pSrcDst, int srcDstStep, IppiSize roiSize, const Ipp32f twist[3][4]);
// The same on bytes, computed in float (the sums in that order) and rounded
// half up into 0..255 (NaN gives 0); the fourth sample keeps its value.
// Source and destination may be the same image. In ippi_twist.cpp.
IppStatus ippiColorTwist32f_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize,
                                    const Ipp32f twist[3][4]);

// grey = coeffs[0] * s0 + coeffs[1] * s1 + coeffs[2] * s2 into a one-channel image.
IppStatus ippiColorToGray_8u_AC4C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize,
                                    const Ipp32f coeffs[3]);
IppStatus ippiColorToGray_32f_AC4C1R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize roiSize,
                                     const Ipp32f coeffs[3]);
// Packed R, G, B to grey with 0.299, 0.587, 0.114.
IppStatus ippiRGBToGray_8u_C3C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize);

// Studio-range BT.601: Y 16..235, Cb and Cr 16..240 around 128, in the order Y, Cb, Cr.
IppStatus ippiRGBToYCbCr_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize);
IppStatus ippiYCbCrToRGB_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize);
// Y = 0.299 R + 0.587 G + 0.114 B, U = 0.492 (B - Y) + 128, V = 0.877 (R - Y) + 128.
IppStatus ippiRGBToYUV_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize);
IppStatus ippiYUVToRGB_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize);
// 4:2:2 Y0 Cb Y1 Cr pairs (YUY2) to and from packed R, G, B with the
// studio-range coefficients above; the width must be even. The chroma of a
// pair is the rounded mean of the two pixels' chroma.
IppStatus ippiYCbCr422ToRGB_8u_C2C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize);
IppStatus ippiRGBToYCbCr422_8u_C3C2R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize);
// The same conversions between 4:2:2 and four-channel B, G, R, A pixels: the
// first sets every alpha byte to aval, the second never reads alpha. These
// two also take odd widths: the 4:2:2 row still spans 2 * width bytes, its
// lone last pixel holding Y and Cb only; that pixel's Cr is taken from the
// pair before it when read back (128 in a one-pixel row).
IppStatus ippiYCbCr422ToBGR_8u_C2C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize,
                                     Ipp8u aval);
IppStatus ippiBGRToYCbCr422_8u_AC4C2R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize);

// Linear mapping between [0, 255] and [vMin, vMax]; float to byte saturates
// (NaN gives 0) and rounds half up.
IppStatus ippiScale_8u32f_C1R(const Ipp8u* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize roiSize, Ipp32f vMin, Ipp32f vMax);
IppStatus ippiScale_8u32f_C4R(const Ipp8u* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize roiSize, Ipp32f vMin, Ipp32f vMax);
IppStatus ippiScale_32f8u_C1R(const Ipp32f* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize, Ipp32f vMin, Ipp32f vMax);
IppStatus ippiScale_32f8u_C4R(const Ipp32f* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize, Ipp32f vMin, Ipp32f vMax);
