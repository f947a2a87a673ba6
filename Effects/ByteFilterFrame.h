// The frame of a render shared by the unregistered filter effects (Median
// Filter, MedianFilter And Wiener, UndistortRadial): their stages work on
// 8-bit BGRA frames and leave the fourth byte of their output undefined, so
// alpha-first frames go through BGRA working copies and the source's alpha is
// set aside and put back at the end. Whatever does not finish leaves a copy of
// the source in the destination.
#pragma once

#include "Common/Frame.h"
#include "Effects/EffectBase.h"
#include "Effects/EffectInterfaces.h"

#include <functional>

// One filter stage from a BGRA source into a BGRA destination (8-bit, four
// bytes per pixel) over their common size; false when it could not finish.
using ByteFilterStage = std::function<bool(CFrame* src, CFrame* dst, MemoryAllocator* allocator)>;

class ByteFilterRender {
public:
    // Until Run succeeds, leaving the scope copies the source into the
    // destination (a throw from the host's parameter reads included).
    ByteFilterRender(IVideoHost* host, FrameParams* src, FrameParams* dst);
    ByteFilterRender(ByteFilterRender const&) = delete;
    ByteFilterRender& operator=(ByteFilterRender const&) = delete;

    // A host and both frames with their pixels.
    bool Valid() const { return m_valid; }

    // The stage between BGRA views of the host's frames (formats 0 and 1 only;
    // float frames are not filtered), then the source's alpha into the
    // destination. False when anything failed; the source is then copied.
    bool Run(ByteFilterStage const& stage);

private:
    FrameParams* m_src;
    FrameParams* m_dst;
    bool m_valid;
    EffectCommon::SourceFallback m_fallback;
    MemoryAllocator m_allocator;
};
