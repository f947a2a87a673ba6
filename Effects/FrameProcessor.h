// The frame service the library hands to the host: copies, channel order and
// alpha operations, flips, YUY2 conversion, resizing and compositing over
// FrameParams records, without an effect.
#pragma once

#include "Common/Frame.h"
#include "Effects/EffectInterfaces.h"

#include <atomic>

// A reference-counted object whose operations keep no frame state between calls: each one rejects
// null records with false, then works on the caller's pixels, mostly through short-lived CFrame
// views handed to a processor. The protected destructor leaves Release as the way to end its life,
// so it has to live on the heap.
class FrameProcessor : public IFrameProcessor {
public:
    FrameProcessor();
    // A copy would skip the pool arrival made in the constructor but still run the departure in
    // the destructor, leaving the pool's user count unbalanced.
    FrameProcessor(FrameProcessor const&) = delete;
    FrameProcessor& operator=(FrameProcessor const&) = delete;

    HRESULT QueryInterface(_GUID const& id, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;

    bool Copy(FrameParams* src, FrameParams* dst) override;
    bool Resize(FrameParams* src, FrameParams* dst, int interpolation) override;
    bool ReverseChannels(FrameParams* src, FrameParams* dst) override;
    bool YUY2ToRGBA(FrameParams* src, FrameParams* dst, unsigned char alpha, IMemoryAllocator* allocator) override;
    bool RGBAToYUY2(FrameParams* src, FrameParams* dst, IMemoryAllocator* allocator) override;
    bool SetChannelValue(FrameParams* frame, unsigned channel, unsigned value) override;
    bool AlphaBlend(FrameParams* dst, FrameParams* over, FrameParams* under, bool premultiplied) override;
    bool SwapChannels(FrameParams* frame, unsigned* order) override;
    bool AlphaPremul(FrameParams* frame) override;
    bool AppleR4FLToARGB32(FrameParams* src, FrameParams* dst) override;
    bool ARGB32ToAppleR4FL(FrameParams* src, FrameParams* dst) override;
    bool FlipFrame(FrameParams* src, FrameParams* dst) override;
    // A record without pixels counts as success here, while the two-record flip returns false for
    // it.
    bool FlipFrame(FrameParams* frame) override;
    bool CopyChannel(FrameParams* src, FrameParams* dst, int srcChannel, int dstChannel) override;
    bool InvertChannel(FrameParams* frame, int channel) override;
    bool SqrInPlace(FrameParams* frame) override;
    bool SqrtInPlace(FrameParams* frame) override;
    bool ThresholdLTInPlace(FrameParams* frame, float const* thresholds) override;
    // The rectangle is inclusive: left 0 and right 99 span 100 columns. Into a destination 60 wide
    // only the first 60 are used, so the crop is enlarged or kept, not shrunk.
    bool ResizeCrop(FrameParams* src, tagRECT* rect, FrameParams* dst, int interpolation) override;

protected:
    ~FrameProcessor() override;

private:
    // Starts at 1 for the creator, who must call Release once without a prior AddRef.
    std::atomic<int32_t> m_nRefCount{1};
    CFrame m_Frame;  // unused
};
