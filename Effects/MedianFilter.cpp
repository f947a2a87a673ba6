/*
 * Replaces each colour byte of an 8-bit four-channel frame by the median of its neighbourhood,
 * taken over one of six masks. Render reads the mask choice from the host and runs Filter through
 * ByteFilterRender; Filter makes a copy with repeated edges and lets IPP take the median from it.
 * The preset and mask-name helpers are static because the chained median and Wiener effect uses
 * them too, as it does Filter.
 */
#include "Effects/MedianFilter.h"

#include "Effects/ByteFilterFrame.h"
#include "Platform/ipp/ippi_copy.h"
#include "Platform/ipp/ippi_median.h"
#include "Processors/Layout.h"

#include <cstring>

namespace {

// The anchor is the mask cell that lies over the output pixel. Each entry below uses the centre,
// size / 2 in integers: a 5-wide row has anchorX 2.
struct MedianMask {
    int width, height;
    int anchorX, anchorY;
};

const MedianMask kMasks[CMedianFilter::kMaskCount] = {
    {3, 1, 1, 0}, {5, 1, 2, 0}, {1, 3, 0, 1}, {3, 3, 1, 1}, {1, 5, 0, 2}, {5, 5, 2, 2},
};

// Parallel to kMasks: the position chosen here is the index used there, so both tables must be
// reordered together.
char const* const kMaskItems[CMedianFilter::kMaskCount] = {
    "Horizontal mask 3", "Horizontal mask 5", "Vertical mask 3", "Square mask 3", "Vertical mask 5", "Square mask 5",
};

const PlainParam kParams[CMedianFilter::kParamCount] = {
    PlainChoice("Median Filter Mask", 0, CMedianFilter::kMaskCount, kMaskItems, 128),
};

char const* const kNullPreset = "null";

}  // namespace

char const* CMedianFilter::GetName() { return "Median Filter"; }

uint32_t CMedianFilter::GetCaps() { return 0x41; }

bool CMedianFilter::EnumParam(unsigned index, EffectParamSetup* setup) { return FillParamSetup(kParams, index, setup); }

char const* CMedianFilter::EnumPreset(unsigned index) { return NullPreset(index); }

bool CMedianFilter::EnumPresetData(unsigned preset, unsigned param, EffectParam* out)
{
    return NullPresetData(preset, param, out);
}

char const* CMedianFilter::NullPreset(unsigned index) { return index == 0 ? kNullPreset : nullptr; }

bool CMedianFilter::NullPresetData(unsigned preset, unsigned param, EffectParam* out)
{
    if (preset != 0 || param > 1 || !out)
        return false;
    // All bytes zero read as 0 whether the value is taken as an integer or as a float.
    std::memset(out->bytes, 0, sizeof(out->bytes));
    return true;
}

char const* const* CMedianFilter::MaskItems() { return kMaskItems; }

bool CMedianFilter::Filter(CFrame* src, CFrame* dst, int maskIndex)
{
    using Processors::LayoutClass;
    // The index is checked before it reaches kMasks. The IPP calls below are for four 8-bit
    // channels, so both frames must have that layout.
    if (maskIndex < 0 || maskIndex >= kMaskCount || Processors::Layout(src) != LayoutClass::Byte4
        || Processors::Layout(dst) != LayoutClass::Byte4)
        return false;
    const MedianMask m = kMasks[maskIndex];
    const Processors::CommonSize size = Processors::GetCommonSize({src, dst});
    // No common area means nothing to filter, which counts as success and keeps zero sizes away
    // from IPP.
    if (size.Empty())
        return true;
    // The mask reads up to its own size beyond the picture: a bordered copy
    // repeats the edge pixels there.
    CFrame bordered;
    // The border is a full mask size on each side, more than the half mask that is read. With the
    // 3 x 1 mask a 100 x 50 picture becomes 106 x 52 and starts at column 3, row 1.
    if (!bordered.Init(size.width + 2 * m.width, size.height + 2 * m.height, src->m_nDepth, nullptr, PixelFormatBGRA8,
                       false))
        return false;
    // The last two arguments are the top border and then the left one, hence height before width.
    const IppStatus copied = ippiCopyReplicateBorder_8u_C4R(
        src->m_pBuffer, src->m_nByteSpan, size.Ipp(), bordered.m_pBuffer, bordered.m_nByteSpan,
        IppiSize{bordered.m_nWidth, bordered.m_nHeight}, m.height, m.width);
    if (!Processors::IppSucceeded(copied))
        return false;
    // The source pointer skips the border, so the mask can reach back into the repeated pixels.
    // The AC4 variant leaves the fourth byte of dst alone.
    return Processors::IppSucceeded(ippiFilterMedian_8u_AC4R(
        Processors::PixelAddress(&bordered, m.width, m.height), bordered.m_nByteSpan, dst->m_pBuffer, dst->m_nByteSpan,
        size.Ipp(), IppiSize{m.width, m.height}, IppiPoint{m.anchorX, m.anchorY}));
}

bool CMedianFilter::Render(IVideoHost* host, FrameParams* src, FrameParams*, FrameParams* dst, RenderInfo*)
{
    ByteFilterRender render(host, src, dst);
    if (!render.Valid())
        return false;
    // Read once before the run and captured by value, so the whole frame uses one mask.
    const int mask = ReadChoice(host, 0);
    render.Run([mask](CFrame* from, CFrame* to, MemoryAllocator*) { return Filter(from, to, mask); });
    return true;
}
