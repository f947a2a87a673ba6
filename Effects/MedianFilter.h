// "Median Filter": a median over one of six masks (rows, columns or squares of
// 3 or 5 pixels), on 8-bit frames. Not offered by the library object.
#pragma once

#include "Effects/PlainEffect.h"

class CMedianFilter : public CPlainEffect {
public:
    static constexpr unsigned kParamCount = 1;
    static constexpr int kMaskCount = 6;

    char const* GetName() override;
    uint32_t GetCaps() override;
    bool EnumParam(unsigned index, EffectParamSetup* setup) override;
    bool Render(IVideoHost* host, FrameParams* src, FrameParams* src2, FrameParams* dst, RenderInfo* info) override;
    char const* EnumPreset(unsigned index) override;
    bool EnumPresetData(unsigned preset, unsigned param, EffectParam* out) override;

    // The median with mask `maskIndex` from src into dst (8-bit BGRA) over
    // their common size, edge pixels repeated beyond the source; the fourth
    // byte of dst is not written. False for an index outside the masks, other
    // frames or a failed allocation.
    static bool Filter(CFrame* src, CFrame* dst, int maskIndex);

    // The median effects' single preset "null" (every value 0) and the items
    // of their mask choice.
    static char const* NullPreset(unsigned index);
    static bool NullPresetData(unsigned preset, unsigned param, EffectParam* out);
    static char const* const* MaskItems();

protected:
    ~CMedianFilter() override = default;
};
