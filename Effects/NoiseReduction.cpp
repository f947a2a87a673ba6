/*
 * Removes isolated noisy pixels in two passes. Smooth builds a frame T from the neighbours of each
 * pixel, and Replace compares the source with T and pulls the pixels that stand out towards it.
 * Render reads the parameters, allocates T and keeps a fallback armed until both passes succeed.
 * Smooth must finish the whole frame before Replace starts, because the destination may be the
 * source itself and Smooth needs unchanged neighbours.
 */
#include "Effects/NoiseReduction.h"

#include "Processors/Layout.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Must stay in the order of the Param enum, since Render indexes the values read through this
// table with it; the assertion below checks only the count.
const PlainParam kParams[] = {
    PlainFloat("Threshold", 0.5f, 0.0f, 100.0f),
    PlainFloat("Suppression", 1.0f, 0.0f, 100.0f),
    PlainFloat("Coherency", 0.85f, 0.0f, 100.0f),
};
static_assert(sizeof(kParams) / sizeof(kParams[0]) == CNoiseReduction::kParamCount, "one setup per parameter");

// Valid for four-byte pixels only. The row offset is computed as a signed pointer-sized value, so
// a negative span walks upwards and large frames do not overflow int.
unsigned char const* PixelAt(CFrame const* f, int x, int y)
{
    return f->m_pBuffer + static_cast<std::ptrdiff_t>(y) * f->m_nByteSpan + 4 * static_cast<std::ptrdiff_t>(x);
}

int Clamp255(int v) { return std::min(std::max(v, 0), 255); }

// The first colour byte of a pixel: alpha comes first in ARGB frames.
int FirstColourByte(CFrame const* f) { return Processors::IsAlphaFirst(f->m_pfPixelFormat) ? 1 : 0; }

}  // namespace

bool CNoiseReduction::EnumParam(unsigned index, EffectParamSetup* setup)
{
    return FillParamSetup(kParams, index, setup);
}

bool CNoiseReduction::Smooth(CFrame* src, CFrame* t, unsigned char corner)
{
    // T may be larger than the source but not smaller, as it is written over the source's full
    // size.
    if (Processors::Layout(src) != Processors::LayoutClass::Byte4 || !t || !t->m_pBuffer || t->m_nDepth != 4
        || t->m_nWidth < src->m_nWidth || t->m_nHeight < src->m_nHeight)
        return false;
    const int w = src->m_nWidth, h = src->m_nHeight;
    const int c = corner;
    const int first = FirstColourByte(src);
    // Equals the sum of all weights, 4 * 255 + 4 * c, and so is never zero. With c = 0 the result
    // is the mean of the four edge neighbours; with c = 255 it is the mean of all eight. Edges of
    // 100 and corners of 200 then give 306000 / 2040 = 150.
    const int divisor = 4 * c + 1020;
    // Each row writes only its own row of T and reads only the source, so the result does not
    // depend on the order of the rows.
    return EffectCommon::ForRows(h, w, [&](int y) {
        unsigned char* out = t->m_pBuffer + static_cast<std::ptrdiff_t>(y) * t->m_nByteSpan;
        for (int x = 0; x < w; ++x, out += 4) {
            unsigned char const* centre = PixelAt(src, x, y);
            // Neighbours outside the frame stand in for the centre.
            auto at = [&](int dx, int dy) {
                const int nx = x + dx, ny = y + dy;
                return nx < 0 || ny < 0 || nx >= w || ny >= h ? centre : PixelAt(src, nx, ny);
            };
            unsigned char const* n = at(0, -1);
            unsigned char const* s = at(0, 1);
            unsigned char const* wst = at(-1, 0);
            unsigned char const* e = at(1, 0);
            unsigned char const* nw = at(-1, -1);
            unsigned char const* ne = at(1, -1);
            unsigned char const* sw = at(-1, 1);
            unsigned char const* se = at(1, 1);
            // The centre has no weight of its own, so an outlier does not hide itself by pulling T
            // towards its value. The largest sum, 520200, fits an int easily.
            for (int k = first; k < first + 3; ++k) {
                const int sum = 255 * (n[k] + s[k] + wst[k] + e[k]) + c * (nw[k] + ne[k] + sw[k] + se[k]);
                out[k] = static_cast<unsigned char>(Clamp255(sum / divisor));
            }
        }
    });
}

bool CNoiseReduction::Replace(CFrame* src, CFrame* t, CFrame* dst, int threshold, float suppression)
{
    if (Processors::Layout(src) != Processors::LayoutClass::Byte4 || Processors::Layout(dst) != Processors::LayoutClass::Byte4
        || !t || !t->m_pBuffer || t->m_nDepth != 4)
        return false;
    // T is included in the minimum, so a smaller T limits the area instead of being read past its
    // end.
    const int w = std::min({src->m_nWidth, dst->m_nWidth, t->m_nWidth});
    const int h = std::min({src->m_nHeight, dst->m_nHeight, t->m_nHeight});
    // Both frames keep their colour bytes in the same places.
    if (src->m_pfPixelFormat != dst->m_pfPixelFormat)
        return false;
    const int first = FirstColourByte(src);
    const int alpha = Processors::AlphaIndex(src->m_pfPixelFormat);
    // Holds each byte value scaled by suppression and rounded. At 0.5, table[100] is 50 and
    // table[200] is 100, so a noisy 200 over a smoothed 100 becomes 200 + 50 - 100 = 150, halfway;
    // at 1 it becomes 100, the smoothed value.
    int table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<int>(static_cast<float>(i) * suppression + 0.5f);
    return EffectCommon::ForRows(h, w, [&](int y) {
        unsigned char* out = dst->m_pBuffer + static_cast<std::ptrdiff_t>(y) * dst->m_nByteSpan;
        for (int x = 0; x < w; ++x, out += 4) {
            unsigned char const* in = PixelAt(src, x, y);
            unsigned char const* smooth = PixelAt(t, x, y);
            int v[3];
            bool noisy = false;
            // The decision is taken over all three colour bytes before any is written: one byte at
            // or above the threshold moves the whole colour. A threshold of 0 marks every pixel.
            for (int k = 0; k < 3; ++k) {
                v[k] = in[first + k];
                noisy = noisy || std::abs(v[k] - smooth[first + k]) >= threshold;
            }
            out[alpha] = in[alpha];  // src may be dst: each byte is read before it is written
            // Clamping matters when suppression exceeds 1 and the step overshoots: at 2.5 the same
            // pair gives 200 + 250 - 500 = -50, stored as 0.
            for (int k = 0; k < 3; ++k)
                out[first + k] = static_cast<unsigned char>(
                    noisy ? Clamp255(v[k] + table[smooth[first + k]] - table[v[k]]) : v[k]);
        }
    });
}

bool CNoiseReduction::Render(IVideoHost* host, FrameParams* src, FrameParams*, FrameParams* dst, RenderInfo*)
{
    if (!host || !src || !dst || !src->data || !dst->data)
        return false;
    // Created after the null checks because it works on both records. From here on, a return
    // without Dismiss leaves the source picture in the destination.
    EffectCommon::SourceFallback fallback(src, dst);
    const auto values = ReadFloats(host, kParams);
    const float threshold = values[kThreshold], suppression = values[kSuppression], coherency = values[kCoherency];
    CFrame srcFrame, dstFrame;
    srcFrame.Init(src);
    dstFrame.Init(dst);
    // 8-bit four-byte frames only; anything else keeps the source.
    if (Processors::Layout(&srcFrame) != Processors::LayoutClass::Byte4
        || Processors::Layout(&dstFrame) != Processors::LayoutClass::Byte4)
        return true;
    // Declared before T, so it is destroyed after T and outlives the frame that was given its
    // address.
    MemoryAllocator allocator(host);
    CFrame t;
    // The BGRA tag holds for ARGB sources too: Smooth and Replace take the colour offsets from the
    // source's format and apply them to T.
    if (!t.Init(srcFrame.m_nWidth, srcFrame.m_nHeight, 4, &allocator, PixelFormatBGRA8, srcFrame.m_bFlipped))
        return true;
    // The corner weight as written: 0 below full Coherency, 255 at it.
    const unsigned char corner = static_cast<unsigned char>(static_cast<int>(coherency) * 255);
    // The threshold becomes a byte difference, truncated: 0.5 gives 127. The fallback is dismissed
    // only when both passes report success, so a failed pass ends with the plain source.
    if (Smooth(&srcFrame, &t, corner)
        && Replace(&srcFrame, &t, &dstFrame, static_cast<int>(threshold * 255.0f), suppression))
        fallback.Dismiss();
    return true;
}
