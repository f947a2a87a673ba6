/*
 * Smooths colour channels while keeping edges, using IPP's 8-bit Gaussian bilateral filter on one
 * channel at a time. PlaneFilter owns the scratch planes and the filter state: Init allocates
 * them, SetSigmas fills the state and Run uses it, so they must be called in that order, though
 * the last two may be repeated. CBilateralFilter brings its input to 8-bit BGRA, optionally on to
 * HSV, and takes alpha from the source. CDetails filters byte frames directly, converts only float
 * ones and leaves the destination's alpha alone.
 */
#include "Processors/Bilateral.h"

#include "Platform/ipp/ippcore.h"
#include "Platform/ipp/ippi_bilateral.h"
#include "Processors/Channels.h"
#include "Processors/ColorSpace.h"
#include "Processors/Copy.h"
#include "Processors/HSV.h"
#include "Processors/KeptAlpha.h"
#include "Processors/Layout.h"

#include <algorithm>
#include <cmath>

namespace Processors {

namespace {

// One channel at a time through the Gaussian bilateral filter: the channel
// is extracted into a plane, placed in a plane with margins of half the
// kernel whose edges are replicated, filtered back into the first plane and
// inserted into the destination's channel.
class PlaneFilter {
public:
    PlaneFilter() = default;
    // Copying is barred because two objects holding the same m_pBuffer would both free it.
    PlaneFilter(PlaneFilter const&) = delete;
    PlaneFilter& operator=(PlaneFilter const&) = delete;
    ~PlaneFilter() { ippsFree(m_pBuffer); }

    // Call it once per object, since m_pBuffer is assigned without freeing an earlier block.
    bool Init(CommonSize size, int kernelWidth, int kernelHeight, MemoryAllocator* allocator)
    {
        m_size = size;
        m_kernel = IppiSize{kernelWidth, kernelHeight};
        // Odd kernels give equal margins on both sides: a 5 x 5 kernel has margins of 2, so a 100
        // x 80 image gets a padded plane of 104 x 84.
        m_marginX = kernelWidth / 2;
        m_marginY = kernelHeight / 2;
        int bytes = 0;
        // The order matters: the size query has to fill bytes before the allocation uses it, and a
        // failure at any step skips the rest.
        return m_plane.Init(size.width, size.height, 1, allocator, PixelFormatGray8, false)
               && m_padded.Init(size.width + 2 * m_marginX, size.height + 2 * m_marginY, 1, allocator, PixelFormatGray8, false)
               && IppSucceeded(ippiFilterBilateralGetBufSize_8u_C1R(ippiFilterBilateralGauss, size.Ipp(), m_kernel, &bytes))
               && (m_pBuffer = ippsMalloc_8u(bytes)) != nullptr;
    }

    // Both squared sigmas must be positive.
    bool SetSigmas(float valueSquareSigma, float positionSquareSigma)
    {
        // Rewrites the state in m_pBuffer that Run reads, so the sigmas can change between
        // channels without new allocations.
        return IppSucceeded(ippiFilterBilateralInit_8u_C1R(ippiFilterBilateralGauss, m_kernel, valueSquareSigma,
                                                           positionSquareSigma, 1, m_pBuffer));
    }

    bool Run(CFrame* src, int from, CFrame* dst, int to)
    {
        // The filter is pointed at the image's first pixel inside the padded plane, so reads up to
        // half a kernel outside the image meet replicated edges. dst is written only by the last
        // copy, so an earlier failure leaves its channel as it was.
        return CCopyPlane().Process(src, &m_plane, from, 0) && CFillBorder().Process(&m_plane, &m_padded, m_marginX, m_marginY)
               && IppSucceeded(ippiFilterBilateral_8u_C1R(PixelAddress(&m_padded, m_marginX, m_marginY), m_padded.m_nByteSpan,
                                                          m_plane.m_pBuffer, m_plane.m_nByteSpan, m_size.Ipp(), m_kernel,
                                                          m_pBuffer))
               && CCopyPlane().Process(&m_plane, dst, 0, to);
    }

private:
    CommonSize m_size;
    IppiSize m_kernel{0, 0};
    int m_marginX = 0, m_marginY = 0;
    CFrame m_plane, m_padded;
    // Owned block that carries the filter state from SetSigmas to Run; it comes from ippsMalloc
    // and must go back through ippsFree.
    Ipp8u* m_pBuffer = nullptr;
};

// (40 s + 0.05)^2: a setting of 0..1 as the filter's squared sigma.
inline float SquareSigma(float s)
{
    // The offset keeps the result above zero for a setting of 0, as SetSigmas needs: 0 gives
    // 0.0025, and 1 gives 40.05 squared, about 1604.
    const float v = 40.0f * s + 0.05f;
    return v * v;
}

// Between a frame of format 0, 1 or 3 and an 8-bit BGRA working frame.
bool ToBgra8(CFrame* frame, CFrame* work)
{
    switch (frame->m_pfPixelFormat) {
    case PixelFormatBGRA8:
        return CCopy().Process(frame, work);
    case PixelFormatARGB8:
        // ARGB is BGRA with its four bytes reversed, so the same reversal works in both
        // directions.
        return CChannelReverse().Process(frame, work);
    default:
        return CColorSpaceConverter().Process(frame, work);
    }
}

// The way back from ToBgra8, chosen by the destination's format; after the check in
// CBilateralFilter::Process the default case is left with float BGRA alone.
bool FromBgra8(CFrame* work, CFrame* frame)
{
    switch (frame->m_pfPixelFormat) {
    case PixelFormatBGRA8:
        return CCopy().Process(work, frame);
    case PixelFormatARGB8:
        return CChannelReverse().Process(work, frame);
    default:
        return CColorSpaceConverter().Process(work, frame);
    }
}

}  // namespace

bool CBilateralFilter::Process(CFrame* src, CFrame* dst, float* sigmas, bool useHSV, MemoryAllocator* allocator)
{
    if (!src || !dst || !src->m_pBuffer || !dst->m_pBuffer || !sigmas)
        return false;
    const int format = src->m_pfPixelFormat;
    if (dst->m_pfPixelFormat != format || (format != PixelFormatBGRA8 && format != PixelFormatARGB8 && format != PixelFormatBGRA32F)
        || CommonLayout({src, dst}) == LayoutClass::None)
        return false;
    const CommonSize size = GetCommonSize({src, dst});
    CFrame work, result;
    PlaneFilter filter;
    // The empty test comes first so that nothing is allocated for frames without a common area.
    if (size.Empty() || !work.Init(size.width, size.height, 4, allocator, PixelFormatBGRA8, src->m_bFlipped)
        || !result.Init(size.width, size.height, 4, allocator, PixelFormatBGRA8, src->m_bFlipped)
        || !filter.Init(size, 5, 5, allocator))
        return false;
    // The loop below writes only channels 0 to 2 of result, so its alpha is copied beforehand to
    // make the frame complete before it is converted.
    if (!ToBgra8(src, &work) || (useHSV && !CRGBToHSV().Process(&work, &work)) || !CCopyPlane().Process(&work, &result, 3, 3))
        return false;
    // In HSV the value is filtered with the first sigma, the hue with the last.
    for (int i = 0; i < 3; ++i) {
        // In HSV the channels lie as hue 0, saturation 1, value 2, so the sigmas are handed out in
        // reverse; otherwise sigmas 0, 1 and 2 go to blue, green and red.
        const int channel = useHSV ? 2 - i : i;
        const float sigma = SquareSigma(sigmas[i]);
        if (!filter.SetSigmas(sigma, sigma) || !filter.Run(&work, channel, &result, channel))
            return false;
    }
    if (useHSV && !CHSVToRGB().Process(&result, &result))
        return false;
    // Alpha is copied straight from src in the original format, so a float alpha does not lose
    // precision in the 8-bit working frame. It has to follow the conversion, which writes whole
    // pixels.
    const int alpha = AlphaIndex(format);
    return FromBgra8(&result, dst) && CCopyPlane().Process(src, dst, alpha, alpha);
}

// With 480 rows and size 5, base is 2 and f about 1.87, so the width is 9.33 cut to 9. With
// halfHeight base is 4, f about 3.48 and the width 17; half of that is 8, made odd as 9.
void CDetails::KernelSize(int height, int size, bool halfHeight, int* width, int* kernelHeight)
{
    const float base = static_cast<float>(height) / 240.0f * (halfHeight ? 2.0f : 1.0f);
    // Both powers give 1 at base 1, so the size does not jump there. Below it the smaller exponent
    // shrinks the kernel slowly: 60 rows give 0.25 and a factor of about 0.66.
    const float f = base >= 1.0f ? std::pow(base, 0.9f) : std::pow(base, 0.3f);
    // The product is brought into a range an int can hold before the cast, which is undefined for
    // values out of range.
    int kx = static_cast<int>(ClampFinite(f * static_cast<float>(size), -1.0f, 65535.0f));
    kx += kx % 2 == 0 ? 1 : 0;
    // Catches zero and negative sizes too: 0 has just become 1 and now becomes 3.
    kx = kx <= 2 ? 3 : kx;
    int ky = halfHeight ? kx / 2 : kx;
    // The height may drop to 1, as a width of 3 halves to 1, which is already odd.
    ky += ky % 2 == 0 ? 1 : 0;
    *width = kx;
    *kernelHeight = ky;
}

bool CDetails::Process(CFrame* src, CFrame* dst, float valueSigma, float positionSigma, int size, bool halfHeight,
                       MemoryAllocator* allocator)
{
    if (!src || !dst || !src->m_pBuffer || !dst->m_pBuffer || src->m_pfPixelFormat != dst->m_pfPixelFormat)
        return false;
    const LayoutClass layout = CommonLayout({src, dst});
    if (layout != LayoutClass::Byte4 && layout != LayoutClass::Float4)
        return false;
    const CommonSize common = GetCommonSize({src, dst});
    int kx, ky;
    KernelSize(common.height, size, halfHeight, &kx, &ky);
    PlaneFilter filter;
    // Negative settings are raised to 0 because squaring would turn them into strong ones: -1
    // would give about 1596.
    if (common.Empty() || !filter.Init(common, kx, ky, allocator)
        || !filter.SetSigmas(SquareSigma(std::max(0.0f, valueSigma)), SquareSigma(std::max(0.0f, positionSigma))))
        return false;
    if (layout == LayoutClass::Byte4) {
        // The colour channels in place: blue, green, red in memory order.
        const bool alphaFirst = IsAlphaFirst(src->m_pfPixelFormat);
        for (int i = 0; i < 3; ++i) {
            // With alpha first the memory order is alpha, red, green, blue, so 3 - i visits 3, 2
            // and 1 and never the alpha at 0. If a later channel fails, the earlier ones have
            // already been written to dst.
            const int channel = alphaFirst ? 3 - i : i;
            if (!filter.Run(src, channel, dst, channel))
                return false;
        }
        return true;
    }
    // Float frames are filtered in 8-bit BGRA; the destination's alpha is
    // put back after the whole working frame is converted into it.
    CFrame work, result;
    KeptAlpha alpha;
    if (!work.Init(common.width, common.height, 4, allocator, PixelFormatBGRA8, src->m_bFlipped)
        || !result.Init(common.width, common.height, 4, allocator, PixelFormatBGRA8, src->m_bFlipped)
        || !CColorSpaceConverter().Process(src, &work) || !CCopyPlane().Process(&work, &result, 3, 3)
        || !alpha.Save(dst, allocator))
        return false;
    for (int channel = 0; channel < 3; ++channel)
        if (!filter.Run(&work, channel, &result, channel))
            return false;
    return CColorSpaceConverter().Process(&result, dst) && alpha.Restore();
}

}  // namespace Processors
