#include "Processors/Resize.h"

#include "Platform/ipp/ippcore.h"
#include "Platform/ipp/ippi_resize.h"
#include "Processors/Layout.h"

namespace Processors {

namespace {

int IppInterpolation(int code)
{
    switch (code) {
    case 0: return IPPI_INTER_NN;
    case 2: return IPPI_INTER_CUBIC;
    case 3: return IPPI_INTER_LANCZOS;
    default: return IPPI_INTER_LINEAR;
    }
}

bool Inside(tagRECT const& r, CFrame const* f)
{
    return r.left >= 0 && r.top >= 0 && r.right > r.left && r.bottom > r.top && r.right <= f->m_nWidth
           && r.bottom <= f->m_nHeight;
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
    if (xFactor == 0.0)
        xFactor = static_cast<double>(dw) / sw;
    if (yFactor == 0.0)
        yFactor = static_cast<double>(dh) / sh;
    if (src->m_nDepth != dst->m_nDepth)
        return false;

    const int format = src->m_pfPixelFormat;
    const int depth = src->m_nDepth;
    enum { None, Float1, Byte1, Byte4, Float4 } kind = None;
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
    const IppiRect srcRoi{0, 0, sw, sh};
    const IppiRect dstRoi{0, 0, dw, dh};
    int bytes = 0;
    if (!IppSucceeded(ippiResizeGetBufSize(srcRoi, dstRoi, channels, IPPI_INTER_LINEAR, &bytes)))
        return false;
    Ipp8u* buffer = ippsMalloc_8u(bytes * 4);
    if (!buffer)
        return false;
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

bool CResize::Process(CFrame* src, CFrame* dst, int interpolation)
{
    if (!src || !dst)
        return false;
    const tagRECT s{0, 0, src->m_nWidth, src->m_nHeight};
    const tagRECT d{0, 0, dst->m_nWidth, dst->m_nHeight};
    return Process(src, dst, s, d, interpolation, 0.0, 0.0, 0.0, 0.0);
}

}  // namespace Processors
