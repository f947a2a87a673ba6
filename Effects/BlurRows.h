// The tent blur handed row by row to an effect's next steps, for effects that
// go on pixel by pixel (Gentle Haze mixes, Line Booster subtracts): each row
// is finished while it is in cache instead of going through a frame of its
// own. The frame by frame steps stay as the plain twin that gives the same
// bytes.
#pragma once

#include "Effects/EffectBase.h"
#include "Platform/ipp/ippcore.h"
#include "Processors/Blur.h"
#include "Processors/Layout.h"

#include <algorithm>

namespace EffectCommon {

// The blur of src (sizes as CBlur::Process takes them, alpha blurred too)
// over the frames' common size, row y handed to finish(srcRow, blurredRow,
// dstRow, width) as rows of Pixel; rows come on several threads at once.
// False, with nothing to rely on in dst, when the frames share memory or
// differ in layout, or when the blur declines (samples its running sums
// cannot carry): the caller then takes its frame by frame steps. Forcing the
// plain kernels (ippStandInForcePlainKernels) forces those steps too.
template <class Pixel, class Finish>
bool BlurRowsInto(CFrame* src, CFrame* dst, float sizeX, float sizeY, Finish&& finish)
{
    if (ippStandInPlainKernelsForced() || !FramesApart(src, dst) || src->m_pfPixelFormat != dst->m_pfPixelFormat
        || Processors::Layout(src) != Processors::Layout(dst) || src->m_nDepth != static_cast<int>(sizeof(Pixel)))
        return false;
    const int w = std::min(src->m_nWidth, dst->m_nWidth), h = std::min(src->m_nHeight, dst->m_nHeight);
    CFrame from;
    if (w < 1 || h < 1 || !from.Init(src, 0, 0, w, h, src->m_bFlipped))
        return false;
    return Processors::CBlur().ProcessRows(&from, sizeX, sizeY, [&](int y, void const* blurred) {
        finish(Processors::Row<const Pixel>(src, y), static_cast<Pixel const*>(blurred), Processors::Row<Pixel>(dst, y), w);
    }) == Processors::CBlur::Rows::Done;
}

}  // namespace EffectCommon
