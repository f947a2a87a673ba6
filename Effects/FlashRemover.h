// Flash Calm: removes short flashes. When the frame is much brighter than the
// frames before it, it is replaced by the last normal frame, or by the
// average of that frame and the next one. Brightness is a frame's average
// intensity. With a host that delivers other frames of the clip they are
// fetched; otherwise the last normal frame is remembered per host instance.
#pragma once

#include "Effects/EffectBase.h"
#include "Effects/EffectsLibCache.h"

struct FlashInfo {
    int nFrame = -1;  // -1: none
    float fIntensity = 0.0f;
};

class CFlashRemover : public CPUEffectBase<CFlashRemover> {
public:
    enum Param : unsigned { kThreshold = 0, kParamCount };

    static EffectDescription const& Description();

    bool ProcessCPU(EffectCPUArgs& args);
    bool RenderUsingTimeAccess(EffectCPUArgs& args);
    bool RenderUsingCache(EffectCPUArgs& args);

    // The frame's mean of the luma (76 R + 149 G + 30 B) >> 8 over 255 for
    // 8-bit frames, of 0.298 R + 0.586 G + 0.113 B for float ones; 0 for
    // other layouts.
    static float GetAverageIntensity(CFrame& frame);
    // The per-layout means (8-bit ones on the 0..255 scale); step in pixels.
    template <class Pixel>
    static float getAverageIntensity8u(Pixel const* pixels, int step, int width, int height);
    template <class Pixel>
    static float getAverageIntensity32f(Pixel const* pixels, int step, int width, int height);

    // Frame f of the clip from the host into out (set up empty with the
    // source's layout); the host's handle, or null. The caller gives it back
    // with IVideoHost::ReleaseFrame and empties out.
    static void* GetFrameByIndex(int f, CFrame& out, IVideoHost* host, RenderInfo const* info);

    // The cache of the current key (inside a region of m_StaticCache).
    static int GetLastGoodFrameIndex();
    static float GetLastGoodFrameIntensity();
    static void DropCache();
    static void SaveLastGoodFrameInCache(CFrame& frame, int index, float intensity);
    static bool GetLastGoodFrameFromCache(CFrame& frame);
    void SaveCurrentPresetInCache(IVideoHost* host);
    bool IsCurrentPresetDiffersWithStoredInCache(IVideoHost* host);

    // The remembered frames of every host instance.
    static CEffectsLibCacheMT<FlashInfo> m_StaticCache;
};
