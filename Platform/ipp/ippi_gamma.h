// The BT.709 transfer function on float images, and the scaling between
// bytes and floats, on the first three samples of each four-sample pixel
// (AC4): the fourth sample is neither read nor written.
//
// Gamma (the stand-in's convention: the primitives document no more): a
// value v is first taken to x = (v - vMin) / (vMax - vMin). Forward gives
// 4.5 x below 0.018 and 1.099 x^0.45 - 0.099 from there; inverse gives
// x / 4.5 below 0.081 and ((x + 0.099) / 1.099)^(1 / 0.45) from there; the
// result is scaled back into [vMin, vMax]. Values outside the range follow
// the same formulas (negative ones the linear part); NaN stays NaN.
#pragma once

#include "Platform/ipp/ippdefs.h"

IppStatus ippiGammaFwd_32f_AC4R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize roiSize, Ipp32f vMin,
                                Ipp32f vMax);
IppStatus ippiGammaInv_32f_AC4R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize roiSize, Ipp32f vMin,
                                Ipp32f vMax);

// [0, 255] to [vMin, vMax] and back; float to byte saturates (NaN gives 0)
// and rounds half up, as the four-sample forms do.
IppStatus ippiScale_8u32f_AC4R(const Ipp8u* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize roiSize, Ipp32f vMin,
                               Ipp32f vMax);
IppStatus ippiScale_32f8u_AC4R(const Ipp32f* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize, Ipp32f vMin,
                               Ipp32f vMax);
