/*
 * Converts pixels between RGB orders, YCbCr, YUV, packed 4:2:2 and grey, applies a 3x4 colour
 * matrix to float pixels, and maps samples linearly between bytes and floats. The exported
 * functions are thin: they pick a pixel or row formula and its byte layout and hand them to a
 * template in the unnamed namespace, which checks both images with CheckTwo before it walks the
 * rows by their byte steps. Packed RGB to grey is the exception: it wraps the caller's buffers as
 * cv::Mat and lets OpenCV convert them. Formulas work in float, and byte results are rounded once,
 * at the store.
 */
#include "Platform/ipp/ippi_color.h"

#include "Platform/ipp/ippi_cv.h"
#include "Platform/ipp/ippi_internal.h"
#include "Platform/ipp/ippi_room.h"
#include "Platform/ipp/ippi_simd.h"

#include <opencv2/imgproc.hpp>

using ipp_standin::CheckImage;
using ipp_standin::CheckTwo;
using ipp_standin::RoundToByte;
using ipp_standin::RowAt;

namespace {

// Three samples of every pixel in, three out; the fourth is neither read nor written.
template <class Convert>
IppStatus ConvertAC4(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi, Convert convert)
{
    // Both sides are checked as 4 bytes per pixel although three are used, because the loop steps
    // both pointers by 4.
    IppStatus s = CheckTwo(pSrc, srcStep, 4, pDst, dstStep, 4, roi);
    if (s != ippStsNoErr)
        return s;
    for (int y = 0; y < roi.height; ++y) {
        const Ipp8u* src = RowAt(pSrc, srcStep, y);
        Ipp8u* dst = RowAt(pDst, dstStep, y);
        for (int x = 0; x < roi.width; ++x, src += 4, dst += 4) {
            float out[3];
            // The three inputs are passed by value before the first store, so a pixel can be
            // converted onto itself; the callback leaves unrounded floats in out.
            convert(static_cast<float>(src[0]), static_cast<float>(src[1]), static_cast<float>(src[2]), out);
            dst[0] = RoundToByte(out[0]);
            dst[1] = RoundToByte(out[1]);
            dst[2] = RoundToByte(out[2]);
        }
    }
    return ippStsNoErr;
}

// The chroma weights of each row sum to 0, so any grey input lands on 128 in Cb and Cr. White
// gives Y = 0.859 * 255 + 16 = 235.045, stored as 235; black gives 16.
inline void RGBToYCbCr(float r, float g, float b, float out[3])
{
    out[0] = 0.257f * r + 0.504f * g + 0.098f * b + 16.0f;
    out[1] = -0.148f * r - 0.291f * g + 0.439f * b + 128.0f;
    out[2] = 0.439f * r - 0.368f * g - 0.071f * b + 128.0f;
}

// Removes the offsets first, then applies the inverse weights: Y 235 gives 1.164 * 219 = 254.9,
// stored as 255. Results can leave the byte range, as with Y 235 and Cr 240, where R is about
// 433.7, so callers must saturate them.
inline void YCbCrToRGB(float yy, float cb, float cr, float out[3])
{
    const float y = 1.164f * (yy - 16.0f);
    cb -= 128.0f;
    cr -= 128.0f;
    out[0] = y + 1.596f * cr;
    out[1] = y - 0.813f * cr - 0.392f * cb;
    out[2] = y + 2.017f * cb;
}

// One row of 4:2:2 (Y0 Cb Y1 Cr per pair of pixels) to pixels of Bytes bytes
// holding R, G and B at the given offsets and, when A >= 0, `alpha` at A.
// A lone last pixel of an odd width holds only Y and Cb in its two bytes; it
// takes the Cr of the pair before it (neutral in a one-pixel row), so nothing
// past the row's 2 * width bytes is read.
template <int Bytes, int R, int G, int B, int A>
void Row422ToPixels(const Ipp8u* src, Ipp8u* dst, int width, Ipp8u alpha)
{
    // Writes one output pixel; the template offsets decide the byte order, so the same loop serves
    // R, G, B and B, G, R, A.
    auto put = [alpha](Ipp8u* d, float y, float cb, float cr) {
        float rgb[3];
        YCbCrToRGB(y, cb, cr, rgb);
        d[R] = RoundToByte(rgb[0]);
        d[G] = RoundToByte(rgb[1]);
        d[B] = RoundToByte(rgb[2]);
        // With A = -1 the store is dropped at compile time; a run-time test would still compile an
        // index of -1.
        if constexpr (A >= 0)
            d[A] = alpha;
    };
    int x = 0;
    for (; x + 1 < width; x += 2, src += 4, dst += 2 * Bytes) {
        // The two pixels of a pair share one Cb and one Cr and differ only in Y, so colour detail
        // inside a pair is not restored.
        const float cb = src[1], cr = src[3];
        put(dst, src[0], cb, cr);
        put(dst + Bytes, src[2], cb, cr);
    }
    // src has already moved past the last full pair, so src[-1] is that pair's Cr. For width 3,
    // src stands at byte 4 and src[-1] reads byte 3; for width 1 no pair came before, hence the x
    // > 0 test.
    if (x < width)
        put(dst, src[0], src[1], x > 0 ? static_cast<float>(src[-1]) : 128.0f);
}

// The reverse: a pair's chroma is the rounded mean of its two pixels' chroma;
// a lone last pixel writes its own Y and Cb and nothing more.
template <int Bytes, int R, int G, int B>
void PixelsToRow422(const Ipp8u* src, Ipp8u* dst, int width)
{
    int x = 0;
    for (; x + 1 < width; x += 2, src += 2 * Bytes, dst += 4) {
        float p0[3], p1[3];
        RGBToYCbCr(src[R], src[G], src[B], p0);
        RGBToYCbCr(src[Bytes + R], src[Bytes + G], src[Bytes + B], p1);
        dst[0] = RoundToByte(p0[0]);
        // Averages the unrounded chroma so that rounding happens once. A red pixel (Cb 90.26)
        // beside a blue one (Cb 239.95) stores 165.
        dst[1] = RoundToByte(0.5f * (p0[1] + p1[1]));
        dst[2] = RoundToByte(p1[0]);
        dst[3] = RoundToByte(0.5f * (p0[2] + p1[2]));
    }
    // Reached for odd widths only. The lone pixel owns two bytes of the row, so writing a Cr here
    // would land past 2 * width.
    if (x < width) {
        float p[3];
        RGBToYCbCr(src[R], src[G], src[B], p);
        dst[0] = RoundToByte(p[0]);
        dst[1] = RoundToByte(p[1]);
    }
}

// Row driver for both directions. srcBytes and dstBytes are bytes per pixel, with 4:2:2 counted as
// 2, since a pair of pixels takes 4 bytes. The row callback gets the width in pixels and deals
// with an odd end itself.
template <class Row>
IppStatus Convert422(const Ipp8u* pSrc, int srcStep, int srcBytes, Ipp8u* pDst, int dstStep, int dstBytes, IppiSize roi,
                     bool evenWidth, Row row)
{
    IppStatus s = CheckTwo(pSrc, srcStep, srcBytes, pDst, dstStep, dstBytes, roi);
    if (s != ippStsNoErr)
        return s;
    // The three-channel conversions refuse odd widths here, although the row functions could
    // handle them; the four-channel ones pass false.
    if (evenWidth && roi.width % 2 != 0)
        return ippStsSizeErr;
    for (int y = 0; y < roi.height; ++y)
        row(RowAt(pSrc, srcStep, y), RowAt(pDst, dstStep, y), roi.width);
    return ippStsNoErr;
}

// Weighted sum of the first three samples of each four-sample pixel; the fourth is skipped. The
// convert callback turns the float sum into the output type, which lets byte and float images
// share the loop. The weights are used as given, without being normalised.
template <class T, class Out, class Convert>
IppStatus ToGray(const T* pSrc, int srcStep, Out* pDst, int dstStep, IppiSize roi, const Ipp32f coeffs[3], Convert convert)
{
    if (!coeffs)
        return ippStsNullPtrErr;
    IppStatus s = CheckTwo(pSrc, srcStep, 4 * static_cast<int>(sizeof(T)), pDst, dstStep, static_cast<int>(sizeof(Out)), roi);
    if (s != ippStsNoErr)
        return s;
    const float c0 = coeffs[0], c1 = coeffs[1], c2 = coeffs[2];
    for (int y = 0; y < roi.height; ++y) {
        const T* src = RowAt(pSrc, srcStep, y);
        Out* dst = RowAt(pDst, dstStep, y);
        for (int x = 0; x < roi.width; ++x, src += 4)
            dst[x] = convert(c0 * static_cast<float>(src[0]) + c1 * static_cast<float>(src[1]) + c2 * static_cast<float>(src[2]));
    }
    return ippStsNoErr;
}

// Maps byte 0 to vMin and byte 255 to vMax. Channels only scales the pixel size and the samples
// per row, since every sample, a fourth channel included, gets the same mapping. With vMin -1 and
// vMax 1, k is 2/255 and byte 51 becomes -0.6.
template <int Channels>
IppStatus Scale8u32f(const Ipp8u* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize roi, Ipp32f vMin, Ipp32f vMax)
{
    IppStatus s = CheckTwo(pSrc, srcStep, Channels, pDst, dstStep, 4 * Channels, roi);
    if (s != ippStsNoErr)
        return s;
    // Written as a negated comparison so that a NaN bound is refused too, along with equal or
    // reversed bounds.
    if (!(vMax > vMin))
        return ippStsScaleRangeErr;
    const float k = (vMax - vMin) / 255.0f;
    for (int y = 0; y < roi.height; ++y) {
        const Ipp8u* src = RowAt(pSrc, srcStep, y);
        Ipp32f* dst = RowAt(pDst, dstStep, y);
        const int n = roi.width * Channels;
        int i = 0;
#if RB_HAVE_SSE2
        // The vector row reports how many samples it has done; the plain loop carries on from that
        // index, or from 0 when vectors are off.
        if (ipp_standin::UseSimd())
            i = ipp_standin::BytesToFloatsRow<false>(src, dst, n, vMin, k);
#endif
        for (; i < n; ++i)
            dst[i] = vMin + static_cast<float>(src[i]) * k;
    }
    return ippStsNoErr;
}

template <int Channels>
IppStatus Scale32f8u(const Ipp32f* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi, Ipp32f vMin, Ipp32f vMax)
{
    IppStatus s = CheckTwo(pSrc, srcStep, 4 * Channels, pDst, dstStep, Channels, roi);
    if (s != ippStsNoErr)
        return s;
    if (!(vMax > vMin))
        return ippStsScaleRangeErr;
    // The inverse slope; the range test above keeps the divisor positive. With vMin 0 and vMax 1,
    // k is 255 and 0.5 becomes 127.5, which is stored as 128.
    const float k = 255.0f / (vMax - vMin);
    for (int y = 0; y < roi.height; ++y) {
        const Ipp32f* src = RowAt(pSrc, srcStep, y);
        Ipp8u* dst = RowAt(pDst, dstStep, y);
        const int n = roi.width * Channels;
        int i = 0;
#if RB_HAVE_SSE2
        if (ipp_standin::UseSimd())
            i = ipp_standin::FloatsToBytesRow<false>(src, dst, n, vMin, k);
#endif
        for (; i < n; ++i) {
            // Clamped in float first (NaN fails both tests and becomes 0).
            float v = (src[i] - vMin) * k;
            v = v > 0.0f ? v : 0.0f;
            v = v < 255.0f ? v : 255.0f;
            // v lies in 0..255 here, so the conversion to int is defined, and the largest sum,
            // 255.5, truncates to 255 and fits the byte.
            dst[i] = static_cast<Ipp8u>(static_cast<int>(v + 0.5f));
        }
    }
    return ippStsNoErr;
}

template <bool InPlace>
IppStatus Twist(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize roi, const Ipp32f t[3][4])
{
    if (!t)
        return ippStsNullPtrErr;
    IppStatus s = CheckTwo(pSrc, srcStep, 16, pDst, dstStep, 16, roi);
    if (s != ippStsNoErr)
        return s;
    const float m00 = t[0][0], m01 = t[0][1], m02 = t[0][2], m03 = t[0][3];
    const float m10 = t[1][0], m11 = t[1][1], m12 = t[1][2], m13 = t[1][3];
    const float m20 = t[2][0], m21 = t[2][1], m22 = t[2][2], m23 = t[2][3];
    for (int y = 0; y < roi.height; ++y) {
        const Ipp32f* src = RowAt(pSrc, srcStep, y);
        Ipp32f* dst = RowAt(pDst, dstStep, y);
        for (int x = 0; x < roi.width; ++x, src += 4, dst += 4) {
            // Reads the pixel before writing it, because the in-place entry passes the same buffer
            // as source and destination. dst[3] is left alone, so in place the fourth sample
            // survives.
            const float a = src[0], b = src[1], c = src[2];
            dst[0] = m00 * a + m01 * b + m02 * c + m03;
            dst[1] = m10 * a + m11 * b + m12 * c + m13;
            dst[2] = m20 * a + m21 * b + m22 * c + m23;
        }
    }
    return ippStsNoErr;
}

}  // namespace

IppStatus ippiColorTwist_32f_AC4R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize roi,
                                  const Ipp32f twist[3][4])
{
    return Twist<false>(pSrc, srcStep, pDst, dstStep, roi, twist);
}

IppStatus ippiColorTwist_32f_AC4IR(Ipp32f* pSrcDst, int srcDstStep, IppiSize roi, const Ipp32f twist[3][4])
{
    return Twist<true>(pSrcDst, srcDstStep, pSrcDst, srcDstStep, roi, twist);
}

IppStatus ippiColorToGray_8u_AC4C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi,
                                    const Ipp32f coeffs[3])
{
    return ToGray(pSrc, srcStep, pDst, dstStep, roi, coeffs, RoundToByte);
}

IppStatus ippiColorToGray_32f_AC4C1R(const Ipp32f* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize roi,
                                     const Ipp32f coeffs[3])
{
    // The float result is stored as computed, with no rounding or clamping.
    return ToGray(pSrc, srcStep, pDst, dstStep, roi, coeffs, [](float v) { return v; });
}

IppStatus ippiRGBToGray_8u_C3C1R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi)
{
    IppStatus s = CheckTwo(pSrc, srcStep, 3, pDst, dstStep, 1, roi);
    if (s != ippStsNoErr)
        return s;
    cv::Mat src, dst;
    if (!ipp_standin::WrapMat(pSrc, srcStep, roi, CV_8UC3, &src) || !ipp_standin::WrapMat(pDst, dstStep, roi, CV_8UC1, &dst))
        return ippStsStepErr;
    // OpenCV may give an output Mat new memory if its size or type does not suit. The caller's
    // buffer would then stay unwritten, so the pointer is remembered and compared after the call.
    const uchar* before = dst.data;
    try {
        ipp_standin::WithinPoolRoom([&] { cv::cvtColor(src, dst, cv::COLOR_RGB2GRAY); });
    } catch (...) {
        // Turns every exception into a status, so none leaves this function.
        return ippStsErr;
    }
    return dst.data == before ? ippStsNoErr : ippStsErr;
}

IppStatus ippiRGBToYCbCr_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi)
{
    return ConvertAC4(pSrc, srcStep, pDst, dstStep, roi, RGBToYCbCr);
}

IppStatus ippiYCbCrToRGB_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi)
{
    return ConvertAC4(pSrc, srcStep, pDst, dstStep, roi, YCbCrToRGB);
}

IppStatus ippiRGBToYUV_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi)
{
    // U and V are built from the unrounded y. Pure red has y = 76.245, so V is 0.877 * 178.755 +
    // 128 = 284.8 and saturates to 255.
    return ConvertAC4(pSrc, srcStep, pDst, dstStep, roi, [](float r, float g, float b, float out[3]) {
        const float y = 0.299f * r + 0.587f * g + 0.114f * b;
        out[0] = y;
        out[1] = 0.492f * (b - y) + 128.0f;
        out[2] = 0.877f * (r - y) + 128.0f;
    });
}

IppStatus ippiYUVToRGB_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi)
{
    // Undoes the offsets and weights above, but not saturation: red stored as Y 76, V 255 returns
    // R = 76 + 1.140 * 127, about 221.
    return ConvertAC4(pSrc, srcStep, pDst, dstStep, roi, [](float y, float u, float v, float out[3]) {
        u -= 128.0f;
        v -= 128.0f;
        out[0] = y + 1.140f * v;
        out[1] = y - 0.394f * u - 0.581f * v;
        out[2] = y + 2.032f * u;
    });
}

IppStatus ippiYCbCr422ToRGB_8u_C2C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi)
{
    return Convert422(pSrc, srcStep, 2, pDst, dstStep, 3, roi, true,
                      [](const Ipp8u* s, Ipp8u* d, int width) { Row422ToPixels<3, 0, 1, 2, -1>(s, d, width, 0); });
}

IppStatus ippiRGBToYCbCr422_8u_C3C2R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi)
{
    return Convert422(pSrc, srcStep, 3, pDst, dstStep, 2, roi, true,
                      [](const Ipp8u* s, Ipp8u* d, int width) { PixelsToRow422<3, 0, 1, 2>(s, d, width); });
}

IppStatus ippiYCbCr422ToBGR_8u_C2C4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi, Ipp8u aval)
{
    // Offsets 2, 1, 0, 3 put B first and alpha last; aval is captured because the row callback
    // takes no alpha argument.
    return Convert422(pSrc, srcStep, 2, pDst, dstStep, 4, roi, false,
                      [aval](const Ipp8u* s, Ipp8u* d, int width) { Row422ToPixels<4, 2, 1, 0, 3>(s, d, width, aval); });
}

IppStatus ippiBGRToYCbCr422_8u_AC4C2R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi)
{
    return Convert422(pSrc, srcStep, 4, pDst, dstStep, 2, roi, false,
                      [](const Ipp8u* s, Ipp8u* d, int width) { PixelsToRow422<4, 2, 1, 0>(s, d, width); });
}

IppStatus ippiScale_8u32f_C1R(const Ipp8u* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize roi, Ipp32f vMin, Ipp32f vMax)
{
    return Scale8u32f<1>(pSrc, srcStep, pDst, dstStep, roi, vMin, vMax);
}
IppStatus ippiScale_8u32f_C4R(const Ipp8u* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize roi, Ipp32f vMin, Ipp32f vMax)
{
    return Scale8u32f<4>(pSrc, srcStep, pDst, dstStep, roi, vMin, vMax);
}
IppStatus ippiScale_32f8u_C1R(const Ipp32f* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi, Ipp32f vMin, Ipp32f vMax)
{
    return Scale32f8u<1>(pSrc, srcStep, pDst, dstStep, roi, vMin, vMax);
}
IppStatus ippiScale_32f8u_C4R(const Ipp32f* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi, Ipp32f vMin, Ipp32f vMax)
{
    return Scale32f8u<4>(pSrc, srcStep, pDst, dstStep, roi, vMin, vMax);
}
