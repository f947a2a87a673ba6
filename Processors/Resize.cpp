/*
 * Scales a rectangle of one frame onto a rectangle of another through the IPP resize primitives,
 * with a separate factor for each axis. The whole-frame form hands full rectangles to the
 * rectangle form, which fills in missing factors and calls the file-local Resize to pick a kernel
 * by pixel layout. ProcessPart takes the same last step for a piece of the destination, after
 * Reads has worked out which source pixels that piece needs. Nothing is kept between calls: the
 * work buffer is allocated and freed within each one.
 */
#include "Processors/Resize.h"

#include "Platform/ipp/ippcore.h"
#include "Platform/ipp/ippi_resize.h"
#include "Processors/Layout.h"

#include <algorithm>
#include <cmath>

namespace Processors {

namespace {

// Codes without a case of their own, 1 included, mean linear. ProcessPart turns them away before
// they get here; Process lets them through.
int IppInterpolation(int code)
{
    switch (code) {
    case 0: return IPPI_INTER_NN;
    case 2: return IPPI_INTER_CUBIC;
    case 3: return IPPI_INTER_LANCZOS;
    default: return IPPI_INTER_LINEAR;
    }
}

// Right and bottom are exclusive, so a right edge of 640 fits a frame 640 wide. Empty and inverted
// rectangles fail, which lets callers divide by the width and height afterwards.
bool Inside(tagRECT const& r, CFrame const* f)
{
    return r.left >= 0 && r.top >= 0 && r.right > r.left && r.bottom > r.top && r.right <= f->m_nWidth
           && r.bottom <= f->m_nHeight;
}

// The resize of srcRect over dstRect by the factors, computing only the
// pixels of dstRoi and reading only srcRoi (both relative to the rectangles'
// corners, as the primitive takes them).
bool Resize(CFrame* src, CFrame* dst, tagRECT srcRect, tagRECT dstRect, IppiRect srcRoi, IppiRect dstRoi,
            int interpolation, double xFactor, double yFactor, double xShift, double yShift)
{
    if (src->m_nDepth != dst->m_nDepth)
        return false;
    const int sw = srcRect.right - srcRect.left, sh = srcRect.bottom - srcRect.top;
    const int format = src->m_pfPixelFormat;
    const int depth = src->m_nDepth;
    enum { None, Float1, Byte1, Byte4, Float4 } kind = None;
    // A depth of 4 bytes is either one float or four byte channels, so the format has to decide. A
    // depth of 1 is taken as one byte channel whatever the format says.
    if (depth == 4 && format == PixelFormatGray32F)
        kind = Float1;
    else if (depth == 1)
        kind = Byte1;
    else if (depth == 4 && (format == PixelFormatBGRA8 || format == PixelFormatARGB8))
        kind = Byte4;
    else if (depth == 16 && (format == PixelFormatBGRA32F || format == PixelFormatARGB32F))
        kind = Float4;
    const int sample = (kind == Float1 || kind == Float4) ? 4 : 1;
    if (kind == None || !IsRawFrame(src, depth, sample) || !IsRawFrame(dst, depth, sample))
        return false;

    const int channels = (kind == Byte4 || kind == Float4) ? 4 : 1;
    int bytes = 0;
    if (!IppSucceeded(ippiResizeGetBufSize(srcRoi, dstRoi, channels, IPPI_INTER_LINEAR, &bytes)))
        return false;
    Ipp8u* buffer = ippsMalloc_8u(bytes * 4);
    if (!buffer)
        return false;
    // Both pointers start at their rectangle's corner while the steps stay the frames' full byte
    // spans, so each row skips the pixels outside the rectangle.
    unsigned char* s = PixelAddress(src, srcRect.left, srcRect.top);
    unsigned char* d = PixelAddress(dst, dstRect.left, dstRect.top);
    const IppiSize srcSize{sw, sh};
    const int mode = IppInterpolation(interpolation);
    const int ss = src->m_nByteSpan, ds = dst->m_nByteSpan;
    IppStatus st = ippStsErr;
    switch (kind) {
    case Float1:
        st = ippiResizeSqrPixel_32f_C1R(reinterpret_cast<Ipp32f*>(s), srcSize, ss, srcRoi, reinterpret_cast<Ipp32f*>(d), ds,
                                        dstRoi, xFactor, yFactor, xShift, yShift, mode, buffer);
        break;
    case Byte1:
        st = ippiResizeSqrPixel_8u_C1R(s, srcSize, ss, srcRoi, d, ds, dstRoi, xFactor, yFactor, xShift, yShift, mode, buffer);
        break;
    case Byte4:
        st = ippiResizeSqrPixel_8u_C4R(s, srcSize, ss, srcRoi, d, ds, dstRoi, xFactor, yFactor, xShift, yShift, mode, buffer);
        break;
    case Float4:
        st = ippiResizeSqrPixel_32f_C4R(reinterpret_cast<Ipp32f*>(s), srcSize, ss, srcRoi, reinterpret_cast<Ipp32f*>(d), ds,
                                        dstRoi, xFactor, yFactor, xShift, yShift, mode, buffer);
        break;
    default:
        break;
    }
    ippsFree(buffer);
    return IppSucceeded(st);
}

}  // namespace

bool CResize::Process(CFrame* src, CFrame* dst, tagRECT srcRect, tagRECT dstRect, int interpolation, double xFactor,
                      double yFactor, double xShift, double yShift)
{
    if (!src || !dst || !src->m_pBuffer || !dst->m_pBuffer)
        return false;
    // Both rectangles must lie inside their frames: the pointers are offset
    // by them and the sizes come from them.
    if (!Inside(srcRect, src) || !Inside(dstRect, dst))
        return false;
    const int sw = srcRect.right - srcRect.left, sh = srcRect.bottom - srcRect.top;
    const int dw = dstRect.right - dstRect.left, dh = dstRect.bottom - dstRect.top;
    // Zero asks for the ratio of the rectangles: 640 source columns onto 320 give 0.5. Without the
    // cast the integer division would give 0.
    if (xFactor == 0.0)
        xFactor = static_cast<double>(dw) / sw;
    if (yFactor == 0.0)
        yFactor = static_cast<double>(dh) / sh;
    return Resize(src, dst, srcRect, dstRect, IppiRect{0, 0, sw, sh}, IppiRect{0, 0, dw, dh}, interpolation, xFactor,
                  yFactor, xShift, yShift);
}

// Takes part in destination frame coordinates and returns source frame coordinates, right and
// bottom exclusive. An empty part or rectangle gives an all-zero rectangle.
tagRECT CResize::Reads(tagRECT srcRect, tagRECT dstRect, tagRECT part)
{
    const int sw = srcRect.right - srcRect.left, sh = srcRect.bottom - srcRect.top;
    const int dw = dstRect.right - dstRect.left, dh = dstRect.bottom - dstRect.top;
    if (part.left >= part.right || part.top >= part.bottom || sw < 1 || sh < 1 || dw < 1 || dh < 1)
        return tagRECT{0, 0, 0, 0};
    // The primitive's mapping of a pixel's centre, x + 0.5 = (X + 0.5) / factor.
    const auto span = [](int from, int to, int dstStart, int dstLen, int srcLen, int* lo, int* hi) {
        // For 100 source columns onto 200 the factor is 2. Destination columns 40 to 79 have
        // centres that map to source columns 19 and 39, and the margin of four for the cubic and
        // Lanczos taps widens that to 15 up to, not including, 44. Clamping to the source keeps at
        // least one column.
        const double factor = static_cast<double>(dstLen) / srcLen;
        const double first = std::floor((from - dstStart + 0.5) / factor - 0.5);
        const double last = std::floor((to - 1 - dstStart + 0.5) / factor - 0.5);
        *lo = static_cast<int>(std::max(0.0, std::min(first - 4.0, srcLen - 1.0)));
        *hi = static_cast<int>(std::max(0.0, std::min(last + 4.0, srcLen - 1.0))) + 1;
    };
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    span(part.left, part.right, dstRect.left, dw, sw, &x0, &x1);
    span(part.top, part.bottom, dstRect.top, dh, sh, &y0, &y1);
    return tagRECT{srcRect.left + x0, srcRect.top + y0, srcRect.left + x1, srcRect.top + y1};
}

bool CResize::ProcessPart(CFrame* src, CFrame* dst, tagRECT srcRect, tagRECT dstRect, tagRECT part, int interpolation)
{
    if (!src || !dst || !src->m_pBuffer || !dst->m_pBuffer)
        return false;
    // Linear resizes of whole rectangles take OpenCV's route, whose values
    // the separable kernels do not reproduce.
    if (interpolation != 0 && interpolation != 2 && interpolation != 3)
        return false;
    // Single-channel frames are refused here, although Process accepts them.
    const LayoutClass layout = Layout(src);
    if (layout != LayoutClass::Byte4 && layout != LayoutClass::Float4)
        return false;
    // Process computes each row's pixels in groups of four from dstRect's
    // left edge, the last few one by one, and a NaN's bits can depend on
    // which of the two computed it: a part on that grid is computed as
    // Process computes it.
    constexpr int kGroup = 4;
    // With dstRect from 10 to 31, a part from 18 to 30 is on the grid, and one ending at 31 passes
    // as the true edge, but one ending at 28 is refused. Rows have no such grid.
    if ((part.left - dstRect.left) % kGroup != 0
        || (part.right != dstRect.right && (part.right - dstRect.left) % kGroup != 0))
        return false;
    if (!Inside(srcRect, src) || !Inside(dstRect, dst) || part.left < dstRect.left || part.top < dstRect.top
        || part.right > dstRect.right || part.bottom > dstRect.bottom || part.left >= part.right
        || part.top >= part.bottom)
        return false;
    const int sw = srcRect.right - srcRect.left, sh = srcRect.bottom - srcRect.top;
    const int dw = dstRect.right - dstRect.left, dh = dstRect.bottom - dstRect.top;
    // Indices beyond the source read its edge: a narrower source that
    // still holds every tap gives the same values.
    const tagRECT reads = Reads(srcRect, dstRect, part);
    // IppiRect holds a corner and a size where tagRECT holds edges, hence the subtractions.
    const IppiRect srcRoi{reads.left - srcRect.left, reads.top - srcRect.top, reads.right - reads.left,
                          reads.bottom - reads.top};
    const IppiRect dstRoi{part.left - dstRect.left, part.top - dstRect.top, part.right - part.left,
                          part.bottom - part.top};
    // The factors come from the whole rectangles, as Process derives them; the ratio of the two
    // regions would differ because of the margin and shift the sampling positions.
    return Resize(src, dst, srcRect, dstRect, srcRoi, dstRoi, interpolation, static_cast<double>(dw) / sw,
                  static_cast<double>(dh) / sh, 0.0, 0.0);
}

// Stretches the whole source over the whole destination, so the aspect ratio is not kept. Only the
// frame pointers are checked before their sizes are read; missing buffers and empty frames are
// refused by the call below.
bool CResize::Process(CFrame* src, CFrame* dst, int interpolation)
{
    if (!src || !dst)
        return false;
    const tagRECT s{0, 0, src->m_nWidth, src->m_nHeight};
    const tagRECT d{0, 0, dst->m_nWidth, dst->m_nHeight};
    return Process(src, dst, s, d, interpolation, 0.0, 0.0, 0.0, 0.0);
}

}  // namespace Processors
