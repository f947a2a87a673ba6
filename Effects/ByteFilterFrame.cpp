/*
 * Runs a caller's filter stage between two host frames so that the destination ends up with either
 * the full result or the source. The constructor checks the pointers and arms the fallback. Run
 * then saves the alpha, puts working copies in place of alpha-first frames, calls the stage,
 * copies back and restores the alpha.
 */
#include "Effects/ByteFilterFrame.h"

#include "Effects/PlainEffect.h"
#include "Processors/Channels.h"
#include "Processors/Layout.h"

#include <algorithm>

using Processors::LayoutClass;

// The order of the tests matters: src->data and dst->data are read only once both pointers are
// known to be non-null.
ByteFilterRender::ByteFilterRender(IVideoHost* host, FrameParams* src, FrameParams* dst)
    : m_src(src), m_dst(dst), m_valid(host && src && dst && src->data && dst->data), m_fallback(src, dst),
      m_allocator(host)
{
}

bool ByteFilterRender::Run(ByteFilterStage const& stage)
{
    if (!m_valid)
        return false;
    CFrame src, dst;
    src.Init(m_src);
    dst.Init(m_dst);
    if (Processors::Layout(&src) != LayoutClass::Byte4 || Processors::Layout(&dst) != LayoutClass::Byte4)
        return false;
    SourceAlphaPlane alpha;
    if (!alpha.Save(&src, src.m_nWidth, src.m_nHeight, &m_allocator))
        return false;

    // Alpha-first frames are reversed into BGRA: the stages filter bytes 0-2
    // and would otherwise treat alpha as a colour and lose blue.
    Processors::CChannelReverse reverse;
    CFrame srcWork, dstWork;
    CFrame* from = &src;
    CFrame* to = &dst;
    if (src.m_pfPixelFormat == PixelFormatARGB8) {
        if (!srcWork.Init(src.m_nWidth, src.m_nHeight, 4, &m_allocator, PixelFormatBGRA8, src.m_bFlipped)
            || !reverse.Process(&src, &srcWork))
            return false;
        from = &srcWork;
    }
    if (dst.m_pfPixelFormat == PixelFormatARGB8) {
        // The stages write the common size only; so does the copy back.
        const int w = std::min(src.m_nWidth, dst.m_nWidth), h = std::min(src.m_nHeight, dst.m_nHeight);
        if (!dstWork.Init(w, h, 4, &m_allocator, PixelFormatBGRA8, dst.m_bFlipped))
            return false;
        to = &dstWork;
    }
    if (!stage(from, to, &m_allocator))
        return false;
    if (to == &dstWork && !reverse.Process(&dstWork, &dst))
        return false;
    if (!alpha.Restore(&dst))
        return false;
    // Comes last because each earlier return must leave the fallback armed, so that it overwrites
    // whatever a half-finished stage put in the destination.
    m_fallback.Dismiss();
    return true;
}
