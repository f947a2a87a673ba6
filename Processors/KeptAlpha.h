// A frame's alpha channel set aside in a plane and put back: for operations
// that finish by converting a whole working frame into the destination but
// leave the destination's alpha as it was.
#pragma once

#include "Common/Frame.h"

namespace Processors {

class KeptAlpha {
public:
    // Copies the alpha of a four-channel frame; false when the frame has no
    // alpha or the plane cannot be allocated.
    bool Save(CFrame* frame, MemoryAllocator* allocator);
    // Puts the saved alpha back into the same frame.
    bool Restore();

private:
    CFrame* m_pFrame = nullptr;
    CFrame m_plane;
};

}  // namespace Processors
