/*
 * Remaps a frame's lightness and colour bytes in 8-bit Lab through two cached lookup tables.
 * Render checks its arguments and arms a fallback, then Process converts the source to 8-bit BGRA,
 * drops alpha, goes to Lab, applies the tables and returns the same way. Alpha is set aside at the
 * start and put back at the end, because the three-byte steps cannot carry it. The destination
 * stays unwritten until the last line of Process, so an earlier failure leaves it to the fallback.
 */
#include "Effects/ColorsPop.h"

#include "Platform/ipp/ippi_lab.h"
#include "Processors/Channels.h"
#include "Processors/ColorSpace.h"
#include "Processors/Copy.h"

#include <algorithm>
#include <cmath>

namespace {

// In Param order, because Process indexes the values read through this list with kLight and
// kColor.
const PlainParam kParams[] = {
    PlainFloat("Light", 0.5f, 0.0f, 100.0f),
    PlainFloat("Color", 0.5f, 0.0f, 100.0f),
};
static_assert(sizeof(kParams) / sizeof(kParams[0]) == CColorsPop::kParamCount, "one setup per parameter");

// The source in the 8-bit BGRA working frame, and back into the destination.
bool ToWorking(CFrame* src, CFrame* work)
{
    switch (src->m_pfPixelFormat) {
    case PixelFormatBGRA8: return Processors::CCopy().Process(src, work);
    case PixelFormatARGB8: return Processors::CChannelReverse().Process(src, work);
    case PixelFormatBGRA32F: return Processors::CColorSpaceConverter().Process(src, work);
    default: return false;
    }
}

// Accepts float ARGB, which ToWorking refuses: a float BGRA source may still be written to a float
// ARGB destination.
bool FromWorking(CFrame* work, CFrame* dst)
{
    switch (dst->m_pfPixelFormat) {
    case PixelFormatBGRA8: return Processors::CCopy().Process(work, dst);
    case PixelFormatARGB8: return Processors::CChannelReverse().Process(work, dst);
    case PixelFormatBGRA32F:
    case PixelFormatARGB32F: return Processors::CColorSpaceConverter().Process(work, dst);
    default: return false;
    }
}

// A NaN on either side counts as a change, so its table is rebuilt on each render instead of being
// taken as current.
bool Differs(float stored, float value) { return std::isnan(stored) || std::isnan(value) || stored != value; }

}  // namespace

bool CColorsPop::EnumParam(unsigned index, EffectParamSetup* setup) { return FillParamSetup(kParams, index, setup); }

void CColorsPop::CreateTables(float x, unsigned char* table) { BuildToneCurve(x, table); }

void CColorsPop::UpdateTables(float light, float color)
{
    // Each table has its own stored value, so moving one control rebuilds one table. The value is
    // stored after the build.
    if (Differs(m_fLight, light)) {
        CreateTables(light, m_LightTable);
        m_fLight = light;
        ++m_nTableBuilds;
    }
    if (Differs(m_fColor, color)) {
        CreateTables(color, m_ColorTable);
        m_fColor = color;
        ++m_nTableBuilds;
    }
}

bool CColorsPop::Render(IVideoHost* host, FrameParams* src, FrameParams*, FrameParams* dst, RenderInfo*)
{
    if (!host || !src || !dst || !src->data || !dst->data || src->format == PixelFormatARGB32F)
        return false;
    // Armed before any work, so each failing path in Process ends with the source in the
    // destination; only a full success dismisses it.
    EffectCommon::SourceFallback fallback(src, dst);
    MemoryAllocator allocator(host);
    CFrame srcFrame, dstFrame;
    srcFrame.Init(src);
    dstFrame.Init(dst);
    if (Process(host, &srcFrame, &dstFrame, &allocator))
        fallback.Dismiss();
    // True even when Process failed, since the fallback then supplies the picture.
    return true;
}

bool CColorsPop::Process(IVideoHost* host, CFrame* src, CFrame* dst, MemoryAllocator* allocator)
{
    // Frames of different classes (8-bit and float) would leave a result
    // that is neither: refused before anything is written.
    if (!EffectCommon::FramesMatch(src, dst))
        return false;
    const auto values = ReadFloats(host, kParams);
    const int w = std::min(src->m_nWidth, dst->m_nWidth), h = std::min(src->m_nHeight, dst->m_nHeight);
    const bool flipped = src->m_bFlipped;

    SourceAlphaPlane alpha;
    CFrame x;
    // Alpha is saved at the common size of both frames, before any conversion can lose it.
    if (!alpha.Save(src, w, h, allocator) || !x.Init(w, h, 4, allocator, PixelFormatBGRA8, flipped)
        || !ToWorking(src, &x))
        return false;

    // Must run before the row loop below, which only reads the tables.
    UpdateTables(values[kLight], values[kColor]);

    // Packed three-byte frames: the picture, its Lab values, the picture again.
    CFrame rgb, lab, back;
    if (!rgb.Init(w, h, 3, allocator, PixelFormatBGRA8, flipped) || !lab.Init(w, h, 3, allocator, PixelFormatBGRA8, flipped)
        || !back.Init(w, h, 3, allocator, PixelFormatBGRA8, flipped))
        return false;
    if (!Processors::CRGB32ToRGB24().Process(&x, &rgb))
        return false;
    const IppiSize size{w, h};
    if (ippiBGRToLab_8u_C3R(rgb.m_pBuffer, rgb.m_nByteSpan, lab.m_pBuffer, lab.m_nByteSpan, size) != ippStsNoErr)
        return false;
    const bool mapped = EffectCommon::ForRows(h, w, [&](int y) {
        // Widened before multiplying so that the row offset of a large frame cannot overflow an
        // int.
        unsigned char* p = lab.m_pBuffer + static_cast<std::ptrdiff_t>(y) * lab.m_nByteSpan;
        for (int i = 0; i < w; ++i, p += 3) {
            // Byte 0 is L, bytes 1 and 2 are a and b. These two share a table, so both colour axes
            // get the same curve.
            p[0] = m_LightTable[p[0]];
            p[1] = m_ColorTable[p[1]];
            p[2] = m_ColorTable[p[2]];
        }
    });
    if (!mapped
        || ippiLabToBGR_8u_C3R(lab.m_pBuffer, lab.m_nByteSpan, back.m_pBuffer, back.m_nByteSpan, size) != ippStsNoErr)
        return false;

    // The working frame becomes Y: the picture with alpha 255.
    return Processors::CRGB24ToRGB32().Process(&back, &x, 255) && FromWorking(&x, dst) && alpha.Restore(dst);
}
