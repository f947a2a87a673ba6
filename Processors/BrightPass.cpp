#include "Processors/BrightPass.h"

#include "Platform/ipp/ippi_alloc.h"
#include "Platform/ipp/ippi_arith.h"
#include "Platform/ipp/ippi_color.h"
#include "Platform/ipp/ippi_gamma.h"
#include "Processors/Layout.h"
#include "Processors/PixelLoops.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace Processors {

namespace {

struct IppiFree {
    void operator()(void* p) const { ippiFree(p); }
};

constexpr int kBandRows = 32;

// A float image of the primitives with its row step.
struct FloatImage {
    std::unique_ptr<Ipp32f, IppiFree> data;
    int step = 0;
};

}  // namespace

float CBrightPass::Lightness(float y)
{
    // Both parts on the 0..1 scale, so that the curve is continuous at the joint.
    return y >= 0.008856f ? 1.16f * std::pow(y, 0.33333334f) - 0.16f : 9.033f * y;
}

void CBrightPass::Process(const CFrame* src, CFrame* dst, float exposure, float threshold)
{
    if (!src || !dst || src->m_pfPixelFormat != dst->m_pfPixelFormat || CommonLayout({src, dst}) != LayoutClass::Byte4)
        return;
    const CommonSize size = GetCommonSize({src, dst});
    if (size.Empty())
        return;
    // The float images hold a band of rows and go down the frame: every step
    // is per pixel, and small buffers stay in cache and need no fresh pages.
    const int bandRows = std::min(kBandRows, size.height);
    FloatImage colour, linear, luminance;
    colour.data.reset(ippiMalloc_32f_AC4(size.width, bandRows, &colour.step));
    linear.data.reset(ippiMalloc_32f_AC4(size.width, bandRows, &linear.step));
    luminance.data.reset(ippiMalloc_32f_C1(size.width, bandRows, &luminance.step));
    if (!colour.data || !linear.data || !luminance.data)
        return;
    // The colour bytes follow alpha in an alpha-first frame: the primitives
    // take the three after it, in red, green, blue order.
    const bool alphaFirst = IsAlphaFirst(src->m_pfPixelFormat);
    const int offset = alphaFirst ? 1 : 0;
    const Ipp32f weights[3] = {alphaFirst ? 0.2126f : 0.0722f, 0.7152f, alphaFirst ? 0.0722f : 0.2126f};
    const float gain = std::pow(10.0f, exposure);
    const Ipp32f gains[3] = {gain, gain, gain};
    for (int y0 = 0; y0 < size.height; y0 += bandRows) {
        const IppiSize roi{size.width, std::min(bandRows, size.height - y0)};
        const Ipp8u* from = PixelAddress(src, 0, y0) + offset;
        Ipp8u* to = PixelAddress(dst, 0, y0) + offset;
        if (!IppSucceeded(ippiScale_8u32f_AC4R(from, src->m_nByteSpan, colour.data.get(), colour.step, roi, 0.0f, 1.0f))
            || !IppSucceeded(ippiGammaInv_32f_AC4R(colour.data.get(), colour.step, linear.data.get(), linear.step, roi, 0.0f, 1.0f))
            || !IppSucceeded(ippiColorToGray_32f_AC4C1R(linear.data.get(), linear.step, luminance.data.get(), luminance.step, roi,
                                                        weights)))
            return;
        for (int y = 0; y < roi.height; ++y) {
            const Ipp32f* l = AdvanceBytes(luminance.data.get(), static_cast<std::ptrdiff_t>(y) * luminance.step);
            Ipp32f* c = AdvanceBytes(linear.data.get(), static_cast<std::ptrdiff_t>(y) * linear.step);
            for (int x = 0; x < roi.width; ++x)
                if (Lightness(l[x]) < threshold)
                    c[4 * x] = c[4 * x + 1] = c[4 * x + 2] = 0.0f;
        }
        if (!IppSucceeded(ippiMulC_32f_AC4R(linear.data.get(), linear.step, gains, colour.data.get(), colour.step, roi))
            || !IppSucceeded(ippiGammaFwd_32f_AC4R(colour.data.get(), colour.step, linear.data.get(), linear.step, roi, 0.0f, 1.0f))
            || !IppSucceeded(ippiScale_32f8u_AC4R(linear.data.get(), linear.step, to, dst->m_nByteSpan, roi, 0.0f, 1.0f)))
            return;
    }
}

}  // namespace Processors
