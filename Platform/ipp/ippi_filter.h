// Linear filters: the legacy one-dimensional row and column filters, the
// general two-dimensional filter and the adaptive Wiener filter.
//
// The legacy filters have no border handling: they read the caller's
// margins around the region, so the caller supplies them. They convolve:
// the kernel is used in inverse order, so output x of a row is
//   sum over k = 0 .. kernelSize-1 of kernel[k] * src[x + anchor - k]
// (the same along a column for the column filters, and along both axes for
// the two-dimensional filter, whose kernel is stored row by row). The window
// of output x is therefore src[x + anchor - (kernelSize - 1) .. x + anchor].
//
// 8u forms take an integer kernel and a divisor: the integer sum is divided
// with truncation toward zero and saturated to 0..255. 32f forms neither
// divide nor clamp. C4 forms filter all four channels; AC4 forms filter the
// first three and leave the fourth of the destination unwritten. Source and
// destination must not overlap.
#pragma once

#include "Platform/ipp/ippdefs.h"

IppStatus ippiFilterRow_8u_C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize dstRoiSize,
                               const Ipp32s* pKernel, int kernelSize, int xAnchor, int divisor);
IppStatus ippiFilterRow_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize dstRoiSize,
                               const Ipp32s* pKernel, int kernelSize, int xAnchor, int divisor);
IppStatus ippiFilterRow_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize dstRoiSize,
                                const Ipp32s* pKernel, int kernelSize, int xAnchor, int divisor);
IppStatus ippiFilterRow_32f_C1R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize dstRoiSize,
                                const Ipp32f* pKernel, int kernelSize, int xAnchor);
IppStatus ippiFilterRow_32f_C4R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize dstRoiSize,
                                const Ipp32f* pKernel, int kernelSize, int xAnchor);
IppStatus ippiFilterRow_32f_AC4R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize dstRoiSize,
                                 const Ipp32f* pKernel, int kernelSize, int xAnchor);

IppStatus ippiFilterColumn_8u_C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize dstRoiSize,
                                  const Ipp32s* pKernel, int kernelSize, int yAnchor, int divisor);
IppStatus ippiFilterColumn_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize dstRoiSize,
                                  const Ipp32s* pKernel, int kernelSize, int yAnchor, int divisor);
IppStatus ippiFilterColumn_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize dstRoiSize,
                                   const Ipp32s* pKernel, int kernelSize, int yAnchor, int divisor);
IppStatus ippiFilterColumn_32f_C1R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize dstRoiSize,
                                   const Ipp32f* pKernel, int kernelSize, int yAnchor);
IppStatus ippiFilterColumn_32f_C4R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize dstRoiSize,
                                   const Ipp32f* pKernel, int kernelSize, int yAnchor);
IppStatus ippiFilterColumn_32f_AC4R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize dstRoiSize,
                                    const Ipp32f* pKernel, int kernelSize, int yAnchor);

// Two-dimensional convolution with a float kernel of kernelSize.width
// columns and kernelSize.height rows. The 8u forms round the float sum to the
// nearest byte (ties to even) and saturate.
IppStatus ippiFilter_32f_C4R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize dstRoiSize,
                             const Ipp32f* pKernel, IppiSize kernelSize, IppiPoint anchor);
IppStatus ippiFilter32f_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize dstRoiSize,
                               const Ipp32f* pKernel, IppiSize kernelSize, IppiPoint anchor);
IppStatus ippiFilter32f_8u_C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize dstRoiSize,
                               const Ipp32f* pKernel, IppiSize kernelSize, IppiPoint anchor);

// Adaptive Wiener filter. For each channel, with the local mean m and
// variance v over the mask around the pixel (the mask's top-left corner at
// pixel - anchor) and the noise variance n:
//   dst = m + max(v - n, 0) / max(v, n) * (src - m)   (dst = m when both are 0)
// A noise entry of 0 asks for the estimate: the mean of the local variances
// over the region. A non-zero entry is taken as the noise variance in the
// data's own units (0..255 squared for 8u). 8u results are rounded to the
// nearest byte and saturated. The mask reads the caller's margins.
IppStatus ippiFilterWienerGetBufferSize(IppiSize dstRoiSize, IppiSize maskSize, int channels, int* pBufferSize);
IppStatus ippiFilterWiener_8u_C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize dstRoiSize,
                                  IppiSize maskSize, IppiPoint anchor, Ipp32f noise[1], Ipp8u* pBuffer);
IppStatus ippiFilterWiener_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize dstRoiSize,
                                  IppiSize maskSize, IppiPoint anchor, Ipp32f noise[4], Ipp8u* pBuffer);
IppStatus ippiFilterWiener_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize dstRoiSize,
                                   IppiSize maskSize, IppiPoint anchor, Ipp32f noise[3], Ipp8u* pBuffer);
IppStatus ippiFilterWiener_32f_C1R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize dstRoiSize,
                                   IppiSize maskSize, IppiPoint anchor, Ipp32f noise[1], Ipp8u* pBuffer);
IppStatus ippiFilterWiener_32f_C4R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize dstRoiSize,
                                   IppiSize maskSize, IppiPoint anchor, Ipp32f noise[4], Ipp8u* pBuffer);
IppStatus ippiFilterWiener_32f_AC4R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize dstRoiSize,
                                    IppiSize maskSize, IppiPoint anchor, Ipp32f noise[3], Ipp8u* pBuffer);
