/*
 * Cleans an 8-bit frame with a median and a Wiener filter in sequence, the order being a
 * parameter. Render reads the three parameters, then runs both stages through ByteFilterRender
 * with an intermediate frame between them. The median stage and the preset data are borrowed from
 * CMedianFilter, while the Wiener stage does its own padding.
 */
#include "Effects/MedianFilterAndWiener.h"

#include "Effects/ByteFilterFrame.h"
#include "Effects/MedianFilter.h"
#include "Processors/Convolution.h"
#include "Processors/Copy.h"
#include "Processors/Layout.h"

namespace {

char const* const kOrderItems[] = {"Median -> Wiener", "Wiener -> Median"};

// Render reads these by position: 0 size, 1 mask, 2 order. MaskItems() may be called during static
// initialisation because the table behind it holds only string literal pointers and is ready
// before any such code runs.
const PlainParam kParams[CMedianFilterAndWiener::kParamCount] = {
    PlainFloat("Mask size Wiener", 0.65f, 0.0f, 10.0f),
    PlainChoice("Median Filter Mask", 0, CMedianFilter::kMaskCount, CMedianFilter::MaskItems(), 128),
    PlainChoice("Order filters", 0, 2, kOrderItems, 128),
};

}  // namespace

char const* CMedianFilterAndWiener::GetName() { return "MedianFilter And Wiener"; }

uint32_t CMedianFilterAndWiener::GetCaps() { return 0x41; }

bool CMedianFilterAndWiener::EnumParam(unsigned index, EffectParamSetup* setup)
{
    return FillParamSetup(kParams, index, setup);
}

char const* CMedianFilterAndWiener::EnumPreset(unsigned index) { return CMedianFilter::NullPreset(index); }

bool CMedianFilterAndWiener::EnumPresetData(unsigned preset, unsigned param, EffectParam* out)
{
    return CMedianFilter::NullPresetData(preset, param, out);
}

bool CMedianFilterAndWiener::RenderMedianFilter(CFrame* src, CFrame* dst, int maskIndex)
{
    return CMedianFilter::Filter(src, dst, maskIndex);
}

bool CMedianFilterAndWiener::RenderWiener(CFrame* src, CFrame* dst, float maskSize, MemoryAllocator* allocator)
{
    using Processors::LayoutClass;
    // Written as a negated range so that NaN is refused too. The upper limit is below 13 because
    // the size is truncated later: 12.9 passes and becomes 12, which the border still covers.
    if (!(maskSize >= 1.0f && maskSize < kWienerBorder + 1.0f) || Processors::Layout(src) != LayoutClass::Byte4
        || Processors::Layout(dst) != LayoutClass::Byte4)
        return false;
    const int w = src->m_nWidth, h = src->m_nHeight, border = kWienerBorder;
    CFrame padded, filtered;
    // Both work frames carry 12 extra pixels on every side, so 1920 x 1080 becomes 1944 x 1104.
    if (!padded.Init(w + 2 * border, h + 2 * border, src->m_nDepth, allocator, PixelFormatBGRA8, false)
        || !filtered.Init(w + 2 * border, h + 2 * border, src->m_nDepth, allocator, PixelFormatBGRA8, false))
        return false;
    Processors::CCopy copy;
    // The order matters: the picture goes inside the border, the border is filled from it, the
    // padded frame is filtered, and the inner part is copied out. The chain stops at the first
    // failure, so dst is not written unless the earlier steps succeeded.
    return copy.Process(src, 0, 0, w, h, &padded, border, border)
           && Processors::CFillBorder().Process(&padded, &padded, border, border)
           && Processors::CWiener().Process(&padded, &filtered, static_cast<int>(maskSize), allocator)
           && copy.Process(&filtered, border, border, w, h, dst, 0, 0);
}

bool CMedianFilterAndWiener::Render(IVideoHost* host, FrameParams* src, FrameParams*, FrameParams* dst, RenderInfo*)
{
    ByteFilterRender render(host, src, dst);
    if (!render.Valid())
        return false;
    // The default 0.65 gives 10 * 0.65 + 2 = 8.5, which RenderWiener truncates to a mask of 8.
    const float size = WienerSize(ReadFloat(host, 0, kParams[0].defaultValue.f[0]));
    const int mask = ReadChoice(host, 1);
    const bool wienerFirst = ReadChoice(host, 2) != 0;
    render.Run([&](CFrame* from, CFrame* to, MemoryAllocator* allocator) {
        // Holds the first stage's result at the source's size, so the second stage reads finished
        // pixels and not a frame being written.
        CFrame between;
        if (!between.Init(from->m_nWidth, from->m_nHeight, from->m_nDepth, nullptr, PixelFormatBGRA8, false))
            return false;
        // The first stage writes into between and the second reads from it; if the first fails,
        // the second is not run.
        if (wienerFirst)
            return RenderWiener(from, &between, size, allocator) && RenderMedianFilter(&between, to, mask);
        return RenderMedianFilter(from, &between, mask) && RenderWiener(&between, to, size, allocator);
    });
    return true;
}
