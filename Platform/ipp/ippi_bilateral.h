// Bilateral filter, Gaussian type, 8-bit single channel, over a kernel of
// kernelSize.width x kernelSize.height pixels centred on the output pixel
// (anchor at width/2, height/2). The window reads the caller's margins.
//
// The weights are this stand-in's decision (the primitive documents no
// exact formula): a neighbour at distance d pixels from the centre whose
// value differs from the centre's by D (in 8-bit units) weighs
//   exp(-d^2 / (2 posSquareSigma)) * exp(-D^2 / (2 valSquareSigma)),
// each factor rounded to single precision and held at or above 2^-62 (so
// weights never become subnormal). The output is the weighted mean, rounded
// to the nearest byte. A stepInKernel above 1 keeps only the taps whose
// offsets from the centre are multiples of it. Source and destination must
// not overlap.
#pragma once

#include "Platform/ipp/ippdefs.h"

enum IppiFilterBilateralType {
    ippiFilterBilateralGauss = 100,
    ippiFilterBilateralGaussFast = 101,  // not offered by the stand-in
};

// Size of the buffer that holds the filter's tables, for regions and kernels
// up to the given sizes.
IppStatus ippiFilterBilateralGetBufSize_8u_C1R(IppiFilterBilateralType filter, IppiSize maxDstRoiSize,
                                               IppiSize maxKernelSize, int* pBufferSize);
// Fills the buffer with the tables. Both squared sigmas must be positive.
IppStatus ippiFilterBilateralInit_8u_C1R(IppiFilterBilateralType filter, IppiSize kernelSize, Ipp32f valSquareSigma,
                                         Ipp32f posSquareSigma, int stepInKernel, Ipp8u* pBuffer);
// kernelSize must be the one the buffer was initialised with.
IppStatus ippiFilterBilateral_8u_C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize dstRoiSize,
                                     IppiSize kernelSize, Ipp8u* pBuffer);

// Test aid of this stand-in: the same filter as a plain loop over the taps,
// on one thread. Every path (plain, AVX2, AVX-512 with byte permutes; the
// widest the processor has within ippStandInLimitKernelWidth runs) gives
// identical bytes.
IppStatus ippStandInFilterBilateralReference_8u_C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep,
                                                    IppiSize dstRoiSize, IppiSize kernelSize, Ipp8u* pBuffer);
