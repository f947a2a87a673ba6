// Dilation and erosion with an arbitrary mask and a replicated border.
// Non-zero mask bytes are the members of the neighbourhood; the mask's
// top-left corner lies at pixel - anchor. Pixels outside the region take the
// value of the nearest region pixel, so nothing outside the region is read.
// C4 forms process all four channels.
#pragma once

#include "Platform/ipp/ippdefs.h"

enum IppiBorderType {
    ippBorderConst = 0,
    ippBorderRepl = 1,
    ippBorderWrap = 2,
    ippBorderMirror = 3,
};

// The state holds a copy of the mask, its size, its anchor and the widest
// region it serves.
struct IppiMorphState;

IppStatus ippiMorphologyInitAlloc_8u_C1R(int roiWidth, const Ipp8u* pMask, IppiSize maskSize, IppiPoint anchor,
                                         IppiMorphState** ppState);
IppStatus ippiMorphologyInitAlloc_8u_C4R(int roiWidth, const Ipp8u* pMask, IppiSize maskSize, IppiPoint anchor,
                                         IppiMorphState** ppState);
IppStatus ippiMorphologyInitAlloc_32f_C1R(int roiWidth, const Ipp8u* pMask, IppiSize maskSize, IppiPoint anchor,
                                          IppiMorphState** ppState);
IppStatus ippiMorphologyInitAlloc_32f_C4R(int roiWidth, const Ipp8u* pMask, IppiSize maskSize, IppiPoint anchor,
                                          IppiMorphState** ppState);
IppStatus ippiMorphologyFree(IppiMorphState* pState);

// Only ippBorderRepl is supported; any other border type is refused.
IppStatus ippiDilateBorderReplicate_8u_C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize,
                                           IppiBorderType borderType, IppiMorphState* pState);
IppStatus ippiDilateBorderReplicate_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize,
                                           IppiBorderType borderType, IppiMorphState* pState);
IppStatus ippiDilateBorderReplicate_32f_C1R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep,
                                            IppiSize roiSize, IppiBorderType borderType, IppiMorphState* pState);
IppStatus ippiDilateBorderReplicate_32f_C4R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep,
                                            IppiSize roiSize, IppiBorderType borderType, IppiMorphState* pState);
IppStatus ippiErodeBorderReplicate_8u_C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize,
                                          IppiBorderType borderType, IppiMorphState* pState);
IppStatus ippiErodeBorderReplicate_8u_C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roiSize,
                                          IppiBorderType borderType, IppiMorphState* pState);
IppStatus ippiErodeBorderReplicate_32f_C1R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep,
                                           IppiSize roiSize, IppiBorderType borderType, IppiMorphState* pState);
IppStatus ippiErodeBorderReplicate_32f_C4R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep,
                                           IppiSize roiSize, IppiBorderType borderType, IppiMorphState* pState);
