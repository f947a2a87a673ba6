/*
 * Runs 8-bit frames through a 256-entry tone curve on the CPU, and can draw that curve as a graph.
 * Render reads the parameters, passes the frames to Contrast, then builds the same curve afresh
 * for Plot when a second input is given. Only the contrast value links the two steps, so either
 * can fail without stopping the other.
 */
#include "Effects/Contrast.h"

#include "Effects/ToneCurve.h"
#include "Processors/Layout.h"

#include <algorithm>

namespace {

// The order must follow CContrast::Param, because Render picks values by those indices; the
// assertion below checks only the count.
const PlainParam kParams[] = {
    PlainFloat("Brightness", 0.5f, -100.0f, 100.0f),
    PlainFloat("Contrast", 0.5f, -100.0f, 100.0f),
    PlainFloat("Power", 0.5f, 0.0f, 10.0f),
};
static_assert(sizeof(kParams) / sizeof(kParams[0]) == CContrast::kParamCount, "one setup per parameter");

// The offset is multiplied as ptrdiff_t so that a tall frame with wide rows does not overflow int.
unsigned char* RowOf(CFrame* f, int y) { return f->m_pBuffer + static_cast<std::ptrdiff_t>(y) * f->m_nByteSpan; }

}  // namespace

bool CContrast::EnumParam(unsigned index, EffectParamSetup* setup) { return FillParamSetup(kParams, index, setup); }

bool CContrast::Contrast(CFrame* src, CFrame* dst, float contrast, float, float)
{
    // Only 8-bit frames: a float plane has four bytes per pixel too, and
    // mapping its bytes would scramble the values.
    const Processors::LayoutClass layout = Processors::Layout(src);
    if ((layout != Processors::LayoutClass::Byte4 && layout != Processors::LayoutClass::Byte1)
        || Processors::Layout(dst) != layout)
        return false;
    unsigned char curve[kToneCurveSize];
    BuildToneCurve(contrast, curve);
    const int w = std::min(src->m_nWidth, dst->m_nWidth), h = std::min(src->m_nHeight, dst->m_nHeight);
    if (layout == Processors::LayoutClass::Byte1) {
        // Composing the curve with itself first leaves one lookup per pixel: if curve[100] is 80
        // and curve[80] is 55, a value of 100 becomes 55.
        unsigned char twice[kToneCurveSize];
        for (int i = 0; i < kToneCurveSize; ++i)
            twice[i] = curve[curve[i]];
        return EffectCommon::ForRows(h, w, [&](int y) {
            unsigned char const* in = RowOf(src, y);
            unsigned char* out = RowOf(dst, y);
            for (int x = 0; x < w; ++x)
                out[x] = twice[in[x]];
        });
    }
    // Colour bytes 0 to 2 of BGRA, 1 to 3 of ARGB; alpha is copied.
    if (src->m_pfPixelFormat != dst->m_pfPixelFormat)
        return false;
    // The formats are equal by now, so one alpha position serves both frames.
    const int alpha = Processors::AlphaIndex(src->m_pfPixelFormat), first = alpha == 0 ? 1 : 0;
    return EffectCommon::ForRows(h, w, [&](int y) {
        unsigned char const* in = RowOf(src, y);
        unsigned char* out = RowOf(dst, y);
        for (int x = 0; x < w; ++x, in += 4, out += 4) {
            const unsigned char a = in[alpha];
            for (int k = first; k < first + 3; ++k)
                out[k] = curve[in[k]];
            out[alpha] = a;
        }
    });
}

bool CContrast::Plot(FrameParams const& frame, unsigned char const* curve)
{
    CFrame view;
    view.Init(frame);
    if (Processors::Layout(&view) != Processors::LayoutClass::Byte4)
        return false;
    const int w = frame.width, h = frame.height;
    const int first = Processors::IsAlphaFirst(frame.format) ? 1 : 0;
    for (int x = 0; x < w; ++x) {
        // Widened so the product cannot overflow; at width 512, column 300 reads entry 150. As x
        // stays below w, the index stays inside the table.
        const int entry = curve[static_cast<long long>(x) * kToneCurveSize / w];
        // An entry is at most 255, so the mark stays below h: with 100 rows, 128 gives row 50 and
        // 255 gives row 99.
        const int mark = static_cast<int>(static_cast<long long>(h) * entry / kToneCurveSize);
        for (int y = 0; y < h; ++y) {
            // Rows in image order: a negative stride puts row 0 highest.
            unsigned char* p = frame.data + static_cast<std::ptrdiff_t>(y) * frame.stride + 4 * static_cast<std::ptrdiff_t>(x);
            const unsigned char v = y == mark ? 0 : 255;
            p[first] = p[first + 1] = p[first + 2] = v;
        }
    }
    return true;
}

bool CContrast::Render(IVideoHost* host, FrameParams* src, FrameParams* src2, FrameParams* dst, RenderInfo*)
{
    if (!host || !src || !dst || !src->data || !dst->data)
        return false;
    // Unless dismissed, this puts the source picture into the destination, so a refused layout
    // still yields an image.
    EffectCommon::SourceFallback fallback(src, dst);
    const auto values = ReadFloats(host, kParams);
    const float contrast = values[kContrast];
    CFrame srcFrame, dstFrame;
    srcFrame.Init(src);
    dstFrame.Init(dst);
    if (Contrast(&srcFrame, &dstFrame, contrast, values[kBrightness], values[kPower]))
        fallback.Dismiss();
    // Plot's result is ignored: a second input it cannot draw on does not change what Render
    // returns.
    if (src2 && src2->data) {
        unsigned char curve[kToneCurveSize];
        BuildToneCurve(contrast, curve);
        Plot(*src2, curve);
    }
    return true;
}
