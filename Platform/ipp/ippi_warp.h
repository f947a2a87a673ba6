// Affine and perspective warps. Pixel centres lie at whole coordinates. The
// coefficients map source points to destination points:
//   affine:      x' = c[0][0] x + c[0][1] y + c[0][2],  y' = c[1][0] x + c[1][1] y + c[1][2]
//   perspective: x' = (c[0][0] x + c[0][1] y + c[0][2]) / (c[2][0] x + c[2][1] y + c[2][2]), y' likewise.
// Each destination pixel of dstROI is mapped back into the source and
// written only when that point lies inside srcROI (the rectangle from its
// first to its last pixel centre); every other destination pixel keeps its
// value. Neighbours of a sample beyond srcROI's edge take the nearest pixel
// of srcROI, so nothing outside srcROI is read.
//
// Interpolation: IPPI_INTER_NN, IPPI_INTER_LINEAR or IPPI_INTER_CUBIC (the
// 4-point Lagrange kernel of the resize); any other code is refused. 8u
// results are rounded to the nearest byte and saturated.
#pragma once

#include "Platform/ipp/ippdefs.h"
#include "Platform/ipp/ippi_resize.h"

enum {
    // Warning: the fourth vertices of the quadrangles do not agree with the
    // affine transform of the first three, which was used.
    ippStsAffineQuadChanged = 52,
};

IppStatus ippiWarpAffine_8u_C1R(const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcROI, Ipp8u* pDst,
                                int dstStep, IppiRect dstROI, const double coeffs[2][3], int interpolation);
IppStatus ippiWarpAffine_8u_C4R(const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcROI, Ipp8u* pDst,
                                int dstStep, IppiRect dstROI, const double coeffs[2][3], int interpolation);
IppStatus ippiWarpAffine_32f_C1R(const Ipp32f* pSrc, IppiSize srcSize, int srcStep, IppiRect srcROI, Ipp32f* pDst,
                                 int dstStep, IppiRect dstROI, const double coeffs[2][3], int interpolation);
IppStatus ippiWarpAffine_32f_C4R(const Ipp32f* pSrc, IppiSize srcSize, int srcStep, IppiRect srcROI, Ipp32f* pDst,
                                 int dstStep, IppiRect dstROI, const double coeffs[2][3], int interpolation);

// Maps srcQuad onto dstQuad by the affine transform of their first three
// vertices; only destination pixels whose source point also lies inside
// srcQuad (a convex quadrangle) are written. Returns ippStsAffineQuadChanged
// after warping when the fourth vertices disagree by more than 1e-3.
IppStatus ippiWarpAffineQuad_8u_C4R(const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcROI,
                                    const double srcQuad[4][2], Ipp8u* pDst, int dstStep, IppiRect dstROI,
                                    const double dstQuad[4][2], int interpolation);

// The images of the corners (x, y), (x + w - 1, y), (x + w - 1, y + h - 1),
// (x, y + h - 1) of srcROI: the first and last pixel centres.
IppStatus ippiGetAffineQuad(IppiRect srcROI, double quad[4][2], const double coeffs[2][3]);

// The perspective transform that maps those four corners of srcROI onto quad.
IppStatus ippiGetPerspectiveTransform(IppiRect srcROI, const double quad[4][2], double coeffs[3][3]);

IppStatus ippiWarpPerspective_8u_C4R(const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcROI, Ipp8u* pDst,
                                     int dstStep, IppiRect dstROI, const double coeffs[3][3], int interpolation);
IppStatus ippiWarpPerspective_32f_C4R(const Ipp32f* pSrc, IppiSize srcSize, int srcStep, IppiRect srcROI,
                                      Ipp32f* pDst, int dstStep, IppiRect dstROI, const double coeffs[3][3],
                                      int interpolation);
