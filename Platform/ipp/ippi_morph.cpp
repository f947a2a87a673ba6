/*
 * Dilates or erodes an image region with a mask kept in a reusable state. An InitAlloc function
 * builds the state for one sample type, channel count and largest width; the filter functions take
 * it with each region, and ippiMorphologyFree ends its life. The filters only read the state, and
 * Morph refuses one made for another pixel format. Results go into the caller's buffer through an
 * OpenCV header.
 */
#include "Platform/ipp/ippi_morph.h"

#include "Platform/ipp/ippi_room.h"

#include <opencv2/imgproc.hpp>

#include <cstddef>
#include <new>
#include <vector>

// Created by InitAlloc and owned by the caller until ippiMorphologyFree. The depth and channels
// are kept so that Morph can check them.
struct IppiMorphState {
    int roiWidth = 0;
    int depth = 0;     // CV_8U or CV_32F
    int channels = 0;
    cv::Mat mask;      // 0 or 1 per member, owned
    IppiPoint anchor{0, 0};
};

namespace {

// Clears *ppState before the other checks, so it is null after each failure except a null ppState
// itself. The mask is copied, so the caller may release pMask afterwards.
IppStatus InitAlloc(int roiWidth, const Ipp8u* pMask, IppiSize maskSize, IppiPoint anchor, IppiMorphState** ppState,
                    int depth, int channels)
{
    if (!ppState)
        return ippStsNullPtrErr;
    *ppState = nullptr;
    if (!pMask)
        return ippStsNullPtrErr;
    if (roiWidth < 1)
        return ippStsSizeErr;
    if (maskSize.width < 1 || maskSize.height < 1)
        return ippStsMaskSizeErr;
    if (anchor.x < 0 || anchor.y < 0 || anchor.x >= maskSize.width || anchor.y >= maskSize.height)
        return ippStsAnchorErr;
    IppiMorphState* state = new (std::nothrow) IppiMorphState;
    if (!state)
        return ippStsNoMemErr;
    // Allocating the matrix can throw, and the state is still a raw pointer here, so both failure
    // exits delete it.
    try {
        state->mask.create(maskSize.height, maskSize.width, CV_8U);
        int members = 0;
        for (int y = 0; y < maskSize.height; ++y)
            for (int x = 0; x < maskSize.width; ++x) {
                // Mask rows are packed without padding: in a mask 3 wide, x = 1, y = 2 is byte 7.
                const bool member = pMask[static_cast<std::ptrdiff_t>(y) * maskSize.width + x] != 0;
                state->mask.at<uchar>(y, x) = member ? 1 : 0;
                members += member ? 1 : 0;
            }
        if (members == 0) {
            // A neighbourhood with no member has no defined extremum.
            delete state;
            return ippStsBadArgErr;
        }
    } catch (...) {
        delete state;
        return ippStsNoMemErr;
    }
    state->roiWidth = roiWidth;
    state->depth = depth;
    state->channels = channels;
    state->anchor = anchor;
    *ppState = state;
    return ippStsNoErr;
}

// On OpenCV with exact headers over the region: with a replicated border,
// OpenCV extends the region by its own edge pixels and reads nothing else.
template <class T>
IppStatus Morph(const T* pSrc, int srcStep, T* pDst, int dstStep, IppiSize roi, IppiBorderType border,
                IppiMorphState* state, int depth, int channels, bool dilate)
{
    if (!pSrc || !pDst || !state)
        return ippStsNullPtrErr;
    // The state limits only the width; its size says nothing about the region's height.
    if (roi.width < 1 || roi.height < 1 || roi.width > state->roiWidth)
        return ippStsSizeErr;
    if (state->depth != depth || state->channels != channels)
        return ippStsBadArgErr;
    if (border != ippBorderRepl)
        return ippStsNotSupportedModeErr;
    const long long rowBytes = static_cast<long long>(roi.width) * channels * static_cast<long long>(sizeof(T));
    if (srcStep < 1 || dstStep < 1 || (roi.height > 1 && (srcStep < rowBytes || dstStep < rowBytes)))
        return ippStsStepErr;
    // A float row must start on a whole sample, so a step of 18 is refused; for bytes this test
    // never fires.
    if (srcStep % static_cast<int>(sizeof(T)) != 0 || dstStep % static_cast<int>(sizeof(T)) != 0)
        return ippStsStepErr;
    try {
        const int type = CV_MAKETYPE(depth, channels);
        cv::Mat src(roi.height, roi.width, type, const_cast<T*>(pSrc), static_cast<std::size_t>(srcStep));
        // OpenCV filters in bands; an overlapping destination gets a copy of
        // the source first.
        const uchar* srcEnd = src.data + static_cast<std::size_t>(srcStep) * (roi.height - 1) + rowBytes;
        const uchar* dstBegin = reinterpret_cast<const uchar*>(pDst);
        // Both ends stop at the last row's pixels, without its padding: 3 rows of 40 bytes at a
        // step of 64 end at byte 168.
        const uchar* dstEnd = dstBegin + static_cast<std::size_t>(dstStep) * (roi.height - 1) + rowBytes;
        // Two side-by-side regions of one image count as overlapping even if they share no pixel;
        // that costs only a copy.
        if (dstBegin < srcEnd && src.data < dstEnd)
            src = src.clone();
        cv::Mat dst(roi.height, roi.width, type, pDst, static_cast<std::size_t>(dstStep));
        const uchar* before = dst.data;
        const cv::Point anchor(state->anchor.x, state->anchor.y);
        ipp_standin::WithinPoolRoom([&] {
            if (dilate)
                cv::dilate(src, dst, state->mask, anchor, 1, cv::BORDER_REPLICATE);
            else
                cv::erode(src, dst, state->mask, anchor, 1, cv::BORDER_REPLICATE);
        });
        // OpenCV allocates a new buffer when the size or type does not fit; the pixels would then
        // be missing from pDst, so a moved data pointer is an error.
        if (dst.data != before)
            return ippStsErr;
    } catch (...) {
        return ippStsErr;
    }
    return ippStsNoErr;
}

}  // namespace

IppStatus ippiMorphologyInitAlloc_8u_C1R(int w, const Ipp8u* m, IppiSize s, IppiPoint a, IppiMorphState** p)
{
    return InitAlloc(w, m, s, a, p, CV_8U, 1);
}
IppStatus ippiMorphologyInitAlloc_8u_C4R(int w, const Ipp8u* m, IppiSize s, IppiPoint a, IppiMorphState** p)
{
    return InitAlloc(w, m, s, a, p, CV_8U, 4);
}
IppStatus ippiMorphologyInitAlloc_32f_C1R(int w, const Ipp8u* m, IppiSize s, IppiPoint a, IppiMorphState** p)
{
    return InitAlloc(w, m, s, a, p, CV_32F, 1);
}
IppStatus ippiMorphologyInitAlloc_32f_C4R(int w, const Ipp8u* m, IppiSize s, IppiPoint a, IppiMorphState** p)
{
    return InitAlloc(w, m, s, a, p, CV_32F, 4);
}

IppStatus ippiMorphologyFree(IppiMorphState* pState)
{
    if (!pState)
        return ippStsNullPtrErr;
    delete pState;
    return ippStsNoErr;
}

// Defines one public filter. The depth must describe the same sample as T, since Morph measures
// rows with sizeof(T) but builds the OpenCV type from depth.
#define RB_MORPH(op, type, T, suffix, depth, channels, dilate)                                                          \
    IppStatus ippi##op##BorderReplicate_##type##_##suffix(const T* pSrc, int srcStep, T* pDst, int dstStep,            \
                                                          IppiSize roi, IppiBorderType border, IppiMorphState* state)  \
    {                                                                                                                   \
        return Morph<T>(pSrc, srcStep, pDst, dstStep, roi, border, state, depth, channels, dilate);                     \
    }

RB_MORPH(Dilate, 8u, Ipp8u, C1R, CV_8U, 1, true)
RB_MORPH(Dilate, 8u, Ipp8u, C4R, CV_8U, 4, true)
RB_MORPH(Dilate, 32f, Ipp32f, C1R, CV_32F, 1, true)
RB_MORPH(Dilate, 32f, Ipp32f, C4R, CV_32F, 4, true)
RB_MORPH(Erode, 8u, Ipp8u, C1R, CV_8U, 1, false)
RB_MORPH(Erode, 8u, Ipp8u, C4R, CV_8U, 4, false)
RB_MORPH(Erode, 32f, Ipp32f, C1R, CV_32F, 1, false)
RB_MORPH(Erode, 32f, Ipp32f, C4R, CV_32F, 4, false)

#undef RB_MORPH
