// Dilation and erosion with elliptical masks and a replicated border.
#pragma once

#include "Common/Frame.h"

namespace Processors {

// The region is src's own size; dst must be at least as large (a smaller
// dst returns false). The mask is maskWidth x maskHeight with the anchor at
// its centre (maskWidth / 2, maskHeight / 2).
class CDilateEllipse {
public:
    bool Process(CFrame* src, CFrame* dst, int maskWidth, int maskHeight, MemoryAllocator* allocator);
    bool Process(CFrame* src, CFrame* dst, int maskSize, MemoryAllocator* allocator);
};

class CErodeEllipse {
public:
    bool Process(CFrame* src, CFrame* dst, int maskWidth, int maskHeight, MemoryAllocator* allocator);
    // A circle of diameter maskSize; no form for one float channel.
    bool Process(CFrame* src, CFrame* dst, int maskSize, MemoryAllocator* allocator);
};

}  // namespace Processors
