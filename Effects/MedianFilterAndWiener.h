// "MedianFilter And Wiener": the median of "Median Filter" chained with an
// adaptive Wiener filter, in either order, on 8-bit frames. Not offered by the
// library object.
#pragma once

#include "Effects/PlainEffect.h"

class CMedianFilterAndWiener : public CPlainEffect {
public:
    static constexpr unsigned kParamCount = 3;
    // The Wiener stage works in a copy with this border on every side, so its
    // mask may be at most this large.
    static constexpr int kWienerBorder = 12;

    char const* GetName() override;
    uint32_t GetCaps() override;
    bool EnumParam(unsigned index, EffectParamSetup* setup) override;
    bool Render(IVideoHost* host, FrameParams* src, FrameParams* src2, FrameParams* dst, RenderInfo* info) override;
    char const* EnumPreset(unsigned index) override;
    bool EnumPresetData(unsigned preset, unsigned param, EffectParam* out) override;

    // The Wiener mask size for the "Mask size Wiener" value (0..1): 2 to 12.
    static float WienerSize(float value) { return 10.0f * value + 2.0f; }

    // The two stages, 8-bit BGRA to BGRA; true when done. The median as in
    // "Median Filter". The Wiener filter with a square mask of (int)maskSize
    // (1 to 12) over the source's size, edge pixels repeated beyond it; the
    // fourth byte of dst is left undefined.
    bool RenderMedianFilter(CFrame* src, CFrame* dst, int maskIndex);
    bool RenderWiener(CFrame* src, CFrame* dst, float maskSize, MemoryAllocator* allocator);

protected:
    ~CMedianFilterAndWiener() override = default;
};
