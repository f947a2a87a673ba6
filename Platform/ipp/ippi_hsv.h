// Hue, saturation and value of four-channel byte images. The first three
// bytes of a pixel in memory order are read as R, G, B (or H, S, V) and the
// three results written in the same places; the fourth byte of the
// destination keeps its value (the vector kernels write it back as they read
// it). Source and destination may be the same image.
//
// The stand-in's values (the primitives document no exact rounding): each
// byte is scaled by 1/255 in single precision, converted with the model of
// ippi_hsv_model.h and truncated back to a byte; H is a fraction of a full
// turn scaled to 0..255.
#pragma once

#include "Platform/ipp/ippdefs.h"

IppStatus ippiRGBToHSV_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize);
IppStatus ippiHSVToRGB_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize);
