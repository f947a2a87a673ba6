// Resizing with the square-pixel model. A destination pixel X (counted from
// pDst, whose origin is the image origin) samples the source at
//   sx = (X + 0.5 - xShift) / xFactor - 0.5
// (the same along y), with source pixel centres at whole numbers. Only the
// pixels of dstROI whose centre maps inside srcROI are written; samples
// beyond srcROI's edge take the nearest pixel of srcROI, so nothing outside
// srcROI is read.
//
// Kernels: nearest neighbour; linear; cubic, the 4-point Lagrange
// interpolator (passes through the samples, no overshoot tuning); Lanczos,
// 3 lobes (6 taps per axis, weights normalised to 1); supersampling (area
// averaging, downscaling with the plain mapping only). Kernels keep their
// support when downscaling. 8u results are rounded to the nearest byte and
// saturated; 32f results are not clamped.
#pragma once

#include "Platform/ipp/ippdefs.h"

enum {
    IPPI_INTER_NN = 1,
    IPPI_INTER_LINEAR = 2,
    IPPI_INTER_CUBIC = 4,
    IPPI_INTER_SUPER = 8,
    IPPI_INTER_LANCZOS = 16,
};

// The work buffer the resize asks for. The stand-in keeps its line buffers
// itself; the buffer is still required and must not be null.
IppStatus ippiResizeGetBufSize(IppiRect srcROI, IppiRect dstROI, int nChannel, int interpolation, int* pBufferSize);

IppStatus ippiResizeSqrPixel_8u_C1R(const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcROI, Ipp8u* pDst,
                                    int dstStep, IppiRect dstROI, double xFactor, double yFactor, double xShift,
                                    double yShift, int interpolation, Ipp8u* pBuffer);
IppStatus ippiResizeSqrPixel_8u_C4R(const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcROI, Ipp8u* pDst,
                                    int dstStep, IppiRect dstROI, double xFactor, double yFactor, double xShift,
                                    double yShift, int interpolation, Ipp8u* pBuffer);
IppStatus ippiResizeSqrPixel_32f_C1R(const Ipp32f* pSrc, IppiSize srcSize, int srcStep, IppiRect srcROI, Ipp32f* pDst,
                                     int dstStep, IppiRect dstROI, double xFactor, double yFactor, double xShift,
                                     double yShift, int interpolation, Ipp8u* pBuffer);
IppStatus ippiResizeSqrPixel_32f_C4R(const Ipp32f* pSrc, IppiSize srcSize, int srcStep, IppiRect srcROI, Ipp32f* pDst,
                                     int dstStep, IppiRect dstROI, double xFactor, double yFactor, double xShift,
                                     double yShift, int interpolation, Ipp8u* pBuffer);

// The legacy resize: srcROI (cut to the image) is resized by the factors into
// the dstRoiSize pixels at pDst, with the square-pixel mapping measured from
// the corners of srcROI and pDst and no shift:
//   sx = srcROI.x + (X + 0.5) / xFactor - 0.5
// (the same along y). Same kernels, edges and rounding as above, and only
// the pixels whose centre maps inside srcROI are written; no work buffer.
// Steps must be positive.
IppStatus ippiResize_8u_C4R(const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcROI, Ipp8u* pDst, int dstStep,
                            IppiSize dstRoiSize, double xFactor, double yFactor, int interpolation);
IppStatus ippiResize_32f_C4R(const Ipp32f* pSrc, IppiSize srcSize, int srcStep, IppiRect srcROI, Ipp32f* pDst,
                             int dstStep, IppiSize dstRoiSize, double xFactor, double yFactor, int interpolation);

// Test aid of this stand-in: the same resize computed pixel by pixel with
// the separable kernels (no OpenCV, no bands, no row cache), for NN, linear,
// cubic and Lanczos. The fast path gives identical results for NN, cubic and
// Lanczos, and for linear whenever shifts or factors leave OpenCV's mapping.
IppStatus ippStandInResizeReference(const void* pSrc, IppiSize srcSize, int srcStep, IppiRect srcROI, void* pDst,
                                    int dstStep, IppiRect dstROI, double xFactor, double yFactor, double xShift,
                                    double yShift, int interpolation, int channels, int isFloat);

// Test control of this stand-in: the line buffers of the next `count` row
// bands of the separable resize fail to allocate, as under a real shortage
// (the resize then answers ippStsNoMemErr). 0 by default and to stop.
void ippStandInFailResizeLineBuffers(int count);

// Test aid of this stand-in: the width in bits of the row kernels the last
// separable resize of this module ran, 256 (AVX2) or 128 (the baseline's
// SSE2); 0 before the first.
int ippStandInResizeRowKernelWidth();
