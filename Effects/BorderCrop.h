// Edge Trim: crops equal margins off the left and right and off the top and
// bottom of the frame and fills it in one of four styles: the kept area scaled
// over the whole frame, the kept area in place over a scaled copy of itself,
// the kept area with its edge pixels stretched out to the frame's edges, or
// the kept area in place with transparent margins. A feather softens the edge
// of the kept area. The result uses alpha: the host composites it.
#pragma once

#include "Common/WinTypes.h"
#include "Effects/EffectBase.h"

class CBorderCrop : public EffectBase<CBorderCrop> {
public:
    enum Param : unsigned { kHorizCrop = 0, kVertCrop, kFeather, kCropStyle, kParamCount };
    enum Style : int { kScale = 0, kOverlay, kExtend, kTransparent };

    static EffectDescription const& Description();

    bool ProcessCPU(EffectCPUArgs& args);
    bool ProcessGL(EffectGLArgs& args);

    // The styles that need scratch frames; false, with the destination left
    // to the caller, when one cannot be made or a step fails. field doubles
    // the horizontal feather. Without an allocator of the host's own they
    // take one pass over the frame (BorderCropKernels) where it fits; the
    // plain twins draw each step into scratch frames, and with a host
    // allocator those frames are the host's.
    static bool Overlay(CFrame* src, CFrame* dst, tagRECT rect, float feather, bool field, MemoryAllocator* allocator);
    static bool Transparent(CFrame* src, CFrame* dst, tagRECT rect, float feather, bool field,
                            MemoryAllocator* allocator);
    static bool OverlayPlain(CFrame* src, CFrame* dst, tagRECT rect, float feather, bool field,
                             MemoryAllocator* allocator);
    static bool TransparentPlain(CFrame* src, CFrame* dst, tagRECT rect, float feather, bool field,
                                 MemoryAllocator* allocator);
    // Channel 0 of a one-channel mask: 1 (or 255) inside the rectangle, 0
    // outside, the edge blurred by a tent of the feather's size.
    static bool Feather(CFrame* mask, tagRECT rect, float feather, bool field, MemoryAllocator* allocator);
    static bool Extend(CFrame* src, CFrame* dst, tagRECT rect);
    static void ClampImage(CFrame* frame, int width, int height);
};
