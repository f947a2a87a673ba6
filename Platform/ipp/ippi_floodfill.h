// Flood fill: the 4-connected region of pixels equal to the seed pixel's
// value, in place, set to a new value. The work buffer, sized by
// ippiFloodFillGetSize for the whole region, marks the pixels visited, so a
// new value equal to the old one ends as well.
#pragma once

#include "Platform/ipp/ippdefs.h"

// What a fill reports: the number of pixels filled, the value they held
// (in value[0]) and their bounding rectangle.
struct IppiConnectedComp {
    Ipp64f area;
    Ipp64f value[3];
    IppiRect rect;
};

IppStatus ippiFloodFillGetSize(IppiSize roiSize, int* pBufSize);

// pRegion may be null. A seed outside the region is ippStsOutOfRangeErr;
// a float seed that is not a number equals no pixel and fills nothing.
IppStatus ippiFloodFill_4Con_8u_C1IR(Ipp8u* pImage, int imageStep, IppiSize roiSize, IppiPoint seed, Ipp8u newVal,
                                     IppiConnectedComp* pRegion, Ipp8u* pBuffer);
IppStatus ippiFloodFill_4Con_32f_C1IR(Ipp32f* pImage, int imageStep, IppiSize roiSize, IppiPoint seed, Ipp32f newVal,
                                      IppiConnectedComp* pRegion, Ipp8u* pBuffer);
