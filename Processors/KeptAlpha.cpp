/*
 * Sets a four-channel frame's alpha aside in a one-channel plane and writes it back later; Save
 * has to succeed before Restore, and the frame must stay alive and keep its format in between.
 */
#include "Processors/KeptAlpha.h"

#include "Processors/Copy.h"
#include "Processors/Layout.h"

namespace Processors {

bool KeptAlpha::Save(CFrame* frame, MemoryAllocator* allocator)
{
    const LayoutClass layout = Layout(frame);
    if (layout != LayoutClass::Byte4 && layout != LayoutClass::Float4)
        return false;
    const bool isFloat = layout == LayoutClass::Float4;
    if (!m_plane.Init(frame->m_nWidth, frame->m_nHeight, isFloat ? 4 : 1, allocator,
                      isFloat ? PixelFormatGray32F : PixelFormatGray8, frame->m_bFlipped))
        return false;
    // Recorded only once the plane exists; the frame is not owned.
    m_pFrame = frame;
    const int alpha = AlphaIndex(frame->m_pfPixelFormat);
    return CCopyPlane().Process(frame, &m_plane, alpha, 0);
}

bool KeptAlpha::Restore()
{
    if (!m_pFrame)
        return false;
    const int alpha = AlphaIndex(m_pFrame->m_pfPixelFormat);
    return CCopyPlane().Process(&m_plane, m_pFrame, 0, alpha);
}

}  // namespace Processors
