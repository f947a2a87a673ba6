// One- and two-dimensional convolution, the lens blur and the Wiener filter.
#pragma once

#include "Common/Frame.h"
#include "Processors/VideoSample.h"

namespace Processors {

// Column filter: kernel is int weights with a divisor for 8-bit frames,
// float weights for float frames. The region is src's width less 2 marginX
// by src's height less kernelSize (and never more than the window can read
// inside src: the window of output row i is src rows anchorY + i + anchorY -
// (kernelSize - 1) .. anchorY + i + anchorY, so 2 anchorY must be at least
// kernelSize - 1). The result lands at the position of its source pixels in
// a destination with room for the margins, else at the destination's origin.
class CFilterColumn {
public:
    bool Process(CFrame* src, CFrame* dst, const void* kernel, int kernelSize, int marginX, int anchorY, int divisor,
                 bool filterAlpha);
    // Swapped layouts: out[i] = sum over k of kernel[k] * in[i + anchor - kernelSize + 1 + k] down a column.
    // Steps in pixels. The window reads the caller's rows around the region.
    bool Process(VideoSampleSwapped* src, VideoSampleSwapped* dst, int srcStep, int dstStep, unsigned width,
                 unsigned height, const int* kernel, int kernelSize, int anchor, int divisor, bool filterAlpha);
    bool Process(VideoSampleSwappedFloat* src, VideoSampleSwappedFloat* dst, int srcStep, int dstStep, unsigned width,
                 unsigned height, const float* kernel, int kernelSize, int anchor, bool filterAlpha);
};

// The same along rows.
class CFilterRow {
public:
    bool Process(CFrame* src, CFrame* dst, const void* kernel, int kernelSize, int anchorX, int marginY, int divisor,
                 bool filterAlpha);
    bool Process(VideoSampleSwapped* src, VideoSampleSwapped* dst, int srcStep, int dstStep, unsigned width,
                 unsigned height, const int* kernel, int kernelSize, int anchor, int divisor, bool filterAlpha);
    bool Process(VideoSampleSwappedFloat* src, VideoSampleSwappedFloat* dst, int srcStep, int dstStep, unsigned width,
                 unsigned height, const float* kernel, int kernelSize, int anchor, bool filterAlpha);
};

// size x size convolution (kernel reversed, as the legacy primitives do) with
// the anchor at (size / 2, size / 2). The region is src less size rounded
// down to even, cut to what dst holds at its offset.
class CFilter {
public:
    bool Process(CFrame* src, CFrame* dst, float* kernel, int size, bool writeAtOrigin);
};

// A disc blur of diameter size (at most 50) through CFilter.
class CLensBlur {
public:
    bool Process(CFrame* src, CFrame* dst, float size, MemoryAllocator* allocator);
};

// Adaptive Wiener filter with the noise estimated from the frame.
class CWiener {
public:
    bool Process(CFrame* src, CFrame* dst, int maskWidth, int maskHeight, MemoryAllocator* allocator);
    bool Process(CFrame* src, CFrame* dst, int maskSize, MemoryAllocator* allocator);
};

}  // namespace Processors
