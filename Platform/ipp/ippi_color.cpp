#include "Platform/ipp/ippi_color.h"

#include "Platform/ipp/ippi_cv.h"
#include "Platform/ipp/ippi_internal.h"
#include "Platform/ipp/ippi_simd.h"

#include <opencv2/imgproc.hpp>

using ipp_standin::CheckImage;
using ipp_standin::CheckTwo;
using ipp_standin::RowAt;

namespace {

// Saturated, rounded half up; NaN gives 0.
inline Ipp8u RoundToByte(float v)
{
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    return static_cast<Ipp8u>(static_cast<int>(v + 0.5f));
}

// Three samples of every pixel in, three out; the fourth is neither read nor written.
template <class Convert>
IppStatus ConvertAC4(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi, Convert convert)
{
    IppStatus s = CheckTwo(pSrc, srcStep, 4, pDst, dstStep, 4, roi);
    if (s != ippStsNoErr)
        return s;
    for (int y = 0; y < roi.height; ++y) {
        const Ipp8u* src = RowAt(pSrc, srcStep, y);
        Ipp8u* dst = RowAt(pDst, dstStep, y);
        for (int x = 0; x < roi.width; ++x, src += 4, dst += 4) {
            float out[3];
            convert(static_cast<float>(src[0]), static_cast<float>(src[1]), static_cast<float>(src[2]), out);
            dst[0] = RoundToByte(out[0]);
            dst[1] = RoundToByte(out[1]);
            dst[2] = RoundToByte(out[2]);
        }
    }
    return ippStsNoErr;
}

inline void RGBToYCbCr(float r, float g, float b, float out[3])
{
    out[0] = 0.257f * r + 0.504f * g + 0.098f * b + 16.0f;
    out[1] = -0.148f * r - 0.291f * g + 0.439f * b + 128.0f;
    out[2] = 0.439f * r - 0.368f * g - 0.071f * b + 128.0f;
}

inline void YCbCrToRGB(float yy, float cb, float cr, float out[3])
{
    const float y = 1.164f * (yy - 16.0f);
    cb -= 128.0f;
    cr -= 128.0f;
    out[0] = y + 1.596f * cr;
    out[1] = y - 0.813f * cr - 0.392f * cb;
    out[2] = y + 2.017f * cb;
}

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

template <int Channels>
IppStatus Scale8u32f(const Ipp8u* pSrc, int srcStep, Ipp32f* pDst, int dstStep, IppiSize roi, Ipp32f vMin, Ipp32f vMax)
{
    IppStatus s = CheckTwo(pSrc, srcStep, Channels, pDst, dstStep, 4 * Channels, roi);
    if (s != ippStsNoErr)
        return s;
    if (!(vMax > vMin))
        return ippStsScaleRangeErr;
    const float k = (vMax - vMin) / 255.0f;
    for (int y = 0; y < roi.height; ++y) {
        const Ipp8u* src = RowAt(pSrc, srcStep, y);
        Ipp32f* dst = RowAt(pDst, dstStep, y);
        const int n = roi.width * Channels;
        int i = 0;
#if RB_HAVE_SSE2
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
    const uchar* before = dst.data;
    try {
        cv::cvtColor(src, dst, cv::COLOR_RGB2GRAY);
    } catch (const cv::Exception&) {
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
    return ConvertAC4(pSrc, srcStep, pDst, dstStep, roi, [](float r, float g, float b, float out[3]) {
        const float y = 0.299f * r + 0.587f * g + 0.114f * b;
        out[0] = y;
        out[1] = 0.492f * (b - y) + 128.0f;
        out[2] = 0.877f * (r - y) + 128.0f;
    });
}

IppStatus ippiYUVToRGB_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi)
{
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
    IppStatus s = CheckTwo(pSrc, srcStep, 2, pDst, dstStep, 3, roi);
    if (s != ippStsNoErr)
        return s;
    if (roi.width % 2 != 0)
        return ippStsSizeErr;
    for (int y = 0; y < roi.height; ++y) {
        const Ipp8u* src = RowAt(pSrc, srcStep, y);
        Ipp8u* dst = RowAt(pDst, dstStep, y);
        for (int x = 0; x < roi.width; x += 2, src += 4, dst += 6) {
            const float cb = src[1], cr = src[3];
            float rgb[3];
            YCbCrToRGB(src[0], cb, cr, rgb);
            dst[0] = RoundToByte(rgb[0]);
            dst[1] = RoundToByte(rgb[1]);
            dst[2] = RoundToByte(rgb[2]);
            YCbCrToRGB(src[2], cb, cr, rgb);
            dst[3] = RoundToByte(rgb[0]);
            dst[4] = RoundToByte(rgb[1]);
            dst[5] = RoundToByte(rgb[2]);
        }
    }
    return ippStsNoErr;
}

IppStatus ippiRGBToYCbCr422_8u_C3C2R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi)
{
    IppStatus s = CheckTwo(pSrc, srcStep, 3, pDst, dstStep, 2, roi);
    if (s != ippStsNoErr)
        return s;
    if (roi.width % 2 != 0)
        return ippStsSizeErr;
    for (int y = 0; y < roi.height; ++y) {
        const Ipp8u* src = RowAt(pSrc, srcStep, y);
        Ipp8u* dst = RowAt(pDst, dstStep, y);
        for (int x = 0; x < roi.width; x += 2, src += 6, dst += 4) {
            float p0[3], p1[3];
            RGBToYCbCr(src[0], src[1], src[2], p0);
            RGBToYCbCr(src[3], src[4], src[5], p1);
            dst[0] = RoundToByte(p0[0]);
            dst[1] = RoundToByte(0.5f * (p0[1] + p1[1]));
            dst[2] = RoundToByte(p1[0]);
            dst[3] = RoundToByte(0.5f * (p0[2] + p1[2]));
        }
    }
    return ippStsNoErr;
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
