/*
 * Applies simple per-sample arithmetic to 8-bit and float images. Operations on a single image
 * pass a small function to one template, PerSample, which checks the arguments, walks the rows and
 * supplies the channel index; sums of two images have their own loops. In-place forms with a
 * constant call the two-image form with the same pointer and step for both sides, which works
 * because each output sample depends only on the input sample at the same position.
 */
#include "Platform/ipp/ippi_arith.h"

#include "Platform/ipp/ippi_internal.h"

#include <cmath>
#include <limits>

using ipp_standin::CheckImage;
using ipp_standin::CheckTwo;
using ipp_standin::RowAt;

namespace {

// Applies op(value, channel) to the first Processed of Channels samples of
// every pixel, from src into dst (which may be the same image).
template <class T, int Channels, int Processed, class Op>
IppStatus PerSample(const T* pSrc, int srcStep, T* pDst, int dstStep, IppiSize roi, Op op)
{
    // Steps are in bytes while the loops below index samples, so the check needs the pixel size in
    // bytes.
    const int bpp = static_cast<int>(sizeof(T)) * Channels;
    IppStatus s = CheckTwo(pSrc, srcStep, bpp, pDst, dstStep, bpp, roi);
    if (s != ippStsNoErr)
        return s;
    for (int y = 0; y < roi.height; ++y) {
        const T* src = RowAt(pSrc, srcStep, y);
        T* dst = RowAt(pDst, dstStep, y);
        // When no sample is skipped the row is one flat run, and i % Channels recovers the
        // channel. Otherwise the loop leaves the remaining samples of each pixel unwritten, so a
        // separate destination keeps its own values there.
        if (Channels == 1 || Processed == Channels) {
            const int n = roi.width * Channels;
            for (int i = 0; i < n; ++i)
                dst[i] = op(src[i], i % Channels);
        } else {
            for (int x = 0; x < roi.width; ++x)
                for (int c = 0; c < Processed; ++c)
                    dst[x * Channels + c] = op(src[x * Channels + c], c);
        }
    }
    return ippStsNoErr;
}

// Integer result scaled by 2^-sf: right shift rounding half to even, or a
// left shift for a negative factor; then saturated to a byte.
inline Ipp8u ScaleAndSaturate(int v, int sf)
{
    if (sf > 0) {
        // The largest sum of two bytes is 510, far below half of 2^17, so any larger shift rounds
        // to 0. Returning early also keeps the shift counts below within the width of an int.
        if (sf > 16)
            return 0;
        const int q = v >> sf;
        // The remainder decides the rounding. With sf = 1, a sum of 5 gives q = 2 and a remainder
        // equal to half; q is even, so the result is 2. A sum of 7 gives q = 3 with the same tie,
        // and the odd q goes up to 4.
        const int rem = v - (q << sf);
        const int half = 1 << (sf - 1);
        v = q + ((rem > half || (rem == half && (q & 1))) ? 1 : 0);
    } else if (sf < 0) {
        // At -16 the largest sum, 510 << 16, still fits an int. Beyond that the shift is replaced
        // by its saturated outcome: 256 for any positive sum, cut to 255 below, and 0 for zero.
        v = sf < -16 ? (v > 0 ? 256 : 0) : v << -sf;
    }
    // Only the upper end is limited, as v is a sum of two bytes and so never negative.
    return static_cast<Ipp8u>(v > 255 ? 255 : v);
}

// Adds into the second image, channel by channel alike, so the channel count matters only for the
// row length and the step check.
template <int Channels>
IppStatus Add8u(const Ipp8u* pSrc, int srcStep, Ipp8u* pSrcDst, int srcDstStep, IppiSize roi, int sf)
{
    IppStatus s = CheckTwo(pSrc, srcStep, Channels, pSrcDst, srcDstStep, Channels, roi);
    if (s != ippStsNoErr)
        return s;
    for (int y = 0; y < roi.height; ++y) {
        const Ipp8u* src = RowAt(pSrc, srcStep, y);
        Ipp8u* dst = RowAt(pSrcDst, srcDstStep, y);
        const int n = roi.width * Channels;
        // An unscaled sum needs saturation alone, which gives what ScaleAndSaturate would for a
        // factor of 0: 200 + 100 becomes 255.
        if (sf == 0) {
            for (int i = 0; i < n; ++i) {
                const int v = src[i] + dst[i];
                dst[i] = static_cast<Ipp8u>(v > 255 ? 255 : v);
            }
        } else {
            for (int i = 0; i < n; ++i)
                dst[i] = ScaleAndSaturate(src[i] + dst[i], sf);
        }
    }
    return ippStsNoErr;
}

// Rounded src * value / 255: 255 is odd, so the quotient never ends in .5.
inline Ipp8u MulScale(Ipp8u x, Ipp8u value) { return static_cast<Ipp8u>((x * value + 127) / 255); }

}  // namespace

IppStatus ippiMulC_32f_C1R(const Ipp32f* pSrc, int srcStep, Ipp32f value, Ipp32f* pDst, int dstStep, IppiSize roi)
{
    return PerSample<Ipp32f, 1, 1>(pSrc, srcStep, pDst, dstStep, roi, [value](Ipp32f v, int) { return v * value; });
}
IppStatus ippiMulC_32f_C1IR(Ipp32f value, Ipp32f* pSrcDst, int srcDstStep, IppiSize roi)
{
    return ippiMulC_32f_C1R(pSrcDst, srcDstStep, value, pSrcDst, srcDstStep, roi);
}
IppStatus ippiMulC_32f_C4R(const Ipp32f* pSrc, int srcStep, const Ipp32f value[4], Ipp32f* pDst, int dstStep, IppiSize roi)
{
    if (!value)
        return ippStsNullPtrErr;
    // The factors are copied first, so a value array lying inside the destination image cannot
    // change while the pixels are written.
    const Ipp32f k[4] = {value[0], value[1], value[2], value[3]};
    return PerSample<Ipp32f, 4, 4>(pSrc, srcStep, pDst, dstStep, roi, [&k](Ipp32f v, int c) { return v * k[c]; });
}
IppStatus ippiMulC_32f_C4IR(const Ipp32f value[4], Ipp32f* pSrcDst, int srcDstStep, IppiSize roi)
{
    return ippiMulC_32f_C4R(pSrcDst, srcDstStep, value, pSrcDst, srcDstStep, roi);
}
IppStatus ippiMulC_32f_AC4R(const Ipp32f* pSrc, int srcStep, const Ipp32f value[3], Ipp32f* pDst, int dstStep, IppiSize roi)
{
    if (!value)
        return ippStsNullPtrErr;
    const Ipp32f k[3] = {value[0], value[1], value[2]};
    // Four samples per pixel with three processed: value needs only three entries and the index c
    // never reaches 3.
    return PerSample<Ipp32f, 4, 3>(pSrc, srcStep, pDst, dstStep, roi, [&k](Ipp32f v, int c) { return v * k[c]; });
}
IppStatus ippiMulC_32f_AC4IR(const Ipp32f value[3], Ipp32f* pSrcDst, int srcDstStep, IppiSize roi)
{
    return ippiMulC_32f_AC4R(pSrcDst, srcDstStep, value, pSrcDst, srcDstStep, roi);
}

IppStatus ippiAddC_32f_AC4R(const Ipp32f* pSrc, int srcStep, const Ipp32f value[3], Ipp32f* pDst, int dstStep, IppiSize roi)
{
    if (!value)
        return ippStsNullPtrErr;
    const Ipp32f k[3] = {value[0], value[1], value[2]};
    return PerSample<Ipp32f, 4, 3>(pSrc, srcStep, pDst, dstStep, roi, [&k](Ipp32f v, int c) { return v + k[c]; });
}
IppStatus ippiAddC_32f_AC4IR(const Ipp32f value[3], Ipp32f* pSrcDst, int srcDstStep, IppiSize roi)
{
    return ippiAddC_32f_AC4R(pSrcDst, srcDstStep, value, pSrcDst, srcDstStep, roi);
}

IppStatus ippiMulCScale_8u_C1R(const Ipp8u* pSrc, int srcStep, Ipp8u value, Ipp8u* pDst, int dstStep, IppiSize roi)
{
    // The 127 added before dividing rounds to nearest: 200 * 200 = 40000, and 40127 / 255 gives
    // 157 where plain division would give 156.
    return PerSample<Ipp8u, 1, 1>(pSrc, srcStep, pDst, dstStep, roi, [value](Ipp8u v, int) { return MulScale(v, value); });
}
IppStatus ippiMulCScale_8u_C1IR(Ipp8u value, Ipp8u* pSrcDst, int srcDstStep, IppiSize roi)
{
    return ippiMulCScale_8u_C1R(pSrcDst, srcDstStep, value, pSrcDst, srcDstStep, roi);
}
IppStatus ippiMulCScale_8u_C4R(const Ipp8u* pSrc, int srcStep, const Ipp8u value[4], Ipp8u* pDst, int dstStep, IppiSize roi)
{
    if (!value)
        return ippStsNullPtrErr;
    const Ipp8u k[4] = {value[0], value[1], value[2], value[3]};
    return PerSample<Ipp8u, 4, 4>(pSrc, srcStep, pDst, dstStep, roi, [&k](Ipp8u v, int c) { return MulScale(v, k[c]); });
}
IppStatus ippiMulCScale_8u_C4IR(const Ipp8u value[4], Ipp8u* pSrcDst, int srcDstStep, IppiSize roi)
{
    return ippiMulCScale_8u_C4R(pSrcDst, srcDstStep, value, pSrcDst, srcDstStep, roi);
}

IppStatus ippiAdd_8u_C1IRSfs(const Ipp8u* pSrc, int srcStep, Ipp8u* pSrcDst, int srcDstStep, IppiSize roi, int scaleFactor)
{
    return Add8u<1>(pSrc, srcStep, pSrcDst, srcDstStep, roi, scaleFactor);
}
IppStatus ippiAdd_8u_C4IRSfs(const Ipp8u* pSrc, int srcStep, Ipp8u* pSrcDst, int srcDstStep, IppiSize roi, int scaleFactor)
{
    return Add8u<4>(pSrc, srcStep, pSrcDst, srcDstStep, roi, scaleFactor);
}

namespace {

// Float sums are neither scaled nor saturated; values beyond 255 or below 0 are kept.
template <int Channels>
IppStatus Add32f(const Ipp32f* pSrc, int srcStep, Ipp32f* pSrcDst, int srcDstStep, IppiSize roi)
{
    IppStatus s = CheckTwo(pSrc, srcStep, 4 * Channels, pSrcDst, srcDstStep, 4 * Channels, roi);
    if (s != ippStsNoErr)
        return s;
    for (int y = 0; y < roi.height; ++y) {
        const Ipp32f* src = RowAt(pSrc, srcStep, y);
        Ipp32f* dst = RowAt(pSrcDst, srcDstStep, y);
        const int n = roi.width * Channels;
        for (int i = 0; i < n; ++i)
            dst[i] += src[i];
    }
    return ippStsNoErr;
}

}  // namespace

IppStatus ippiAdd_32f_C1IR(const Ipp32f* pSrc, int srcStep, Ipp32f* pSrcDst, int srcDstStep, IppiSize roi)
{
    return Add32f<1>(pSrc, srcStep, pSrcDst, srcDstStep, roi);
}
IppStatus ippiAdd_32f_C4IR(const Ipp32f* pSrc, int srcStep, Ipp32f* pSrcDst, int srcDstStep, IppiSize roi)
{
    return Add32f<4>(pSrc, srcStep, pSrcDst, srcDstStep, roi);
}

IppStatus ippiSqr_32f_C4IR(Ipp32f* pSrcDst, int srcDstStep, IppiSize roi)
{
    return PerSample<Ipp32f, 4, 4>(pSrcDst, srcDstStep, pSrcDst, srcDstStep, roi, [](Ipp32f v, int) { return v * v; });
}

IppStatus ippiSqrt_32f_C4IR(Ipp32f* pSrcDst, int srcDstStep, IppiSize roi)
{
    // PerSample takes its function by value, so the flag is captured by reference to get the
    // finding back out. Every sample is still processed after a negative one is met.
    bool negative = false;
    IppStatus s = PerSample<Ipp32f, 4, 4>(pSrcDst, srcDstStep, pSrcDst, srcDstStep, roi, [&negative](Ipp32f v, int) {
        // Negative zero and NaN fail this test: they go through sqrt, which returns them as they
        // are, and raise no warning.
        if (v < 0.0f) {
            negative = true;
            return std::numeric_limits<Ipp32f>::quiet_NaN();
        }
        return std::sqrt(v);
    });
    // An argument error from PerSample takes precedence, since no sample was processed then.
    if (s == ippStsNoErr && negative)
        return ippStsSqrtNegArg;
    return s;
}

IppStatus ippiThreshold_LTValGTVal_8u_C1IR(Ipp8u* pSrcDst, int srcDstStep, IppiSize roi, Ipp8u thresholdLT, Ipp8u valueLT,
                                           Ipp8u thresholdGT, Ipp8u valueGT)
{
    // Ordered thresholds mean that no sample can satisfy both tests, so the order of the tests
    // does not matter. Equal thresholds are allowed.
    if (thresholdLT > thresholdGT)
        return ippStsThresholdErr;
    return PerSample<Ipp8u, 1, 1>(pSrcDst, srcDstStep, pSrcDst, srcDstStep, roi, [=](Ipp8u v, int) {
        // Both comparisons are strict. With limits 50 and 200, a sample of 49 becomes valueLT, 50
        // and 200 stay, and 201 becomes valueGT. A replacement is not tested again, even if it
        // lies beyond the other limit.
        return v < thresholdLT ? valueLT : (v > thresholdGT ? valueGT : v);
    });
}

IppStatus ippiThreshold_LTValGTVal_32f_C1IR(Ipp32f* pSrcDst, int srcDstStep, IppiSize roi, Ipp32f thresholdLT, Ipp32f valueLT,
                                            Ipp32f thresholdGT, Ipp32f valueGT)
{
    // A NaN threshold passes this check and then matches no sample, which leaves that side of the
    // range unlimited.
    if (thresholdLT > thresholdGT)
        return ippStsThresholdErr;
    return PerSample<Ipp32f, 1, 1>(pSrcDst, srcDstStep, pSrcDst, srcDstStep, roi, [=](Ipp32f v, int) {
        return v < thresholdLT ? valueLT : (v > thresholdGT ? valueGT : v);
    });
}

IppStatus ippiThreshold_LTVal_32f_C4IR(Ipp32f* pSrcDst, int srcDstStep, IppiSize roi, const Ipp32f threshold[4],
                                       const Ipp32f value[4])
{
    if (!threshold || !value)
        return ippStsNullPtrErr;
    const Ipp32f t[4] = {threshold[0], threshold[1], threshold[2], threshold[3]};
    const Ipp32f v[4] = {value[0], value[1], value[2], value[3]};
    // Each channel has its own limit and replacement, chosen by c; the fourth sample is treated
    // like the others. A sample equal to its limit stays, and so does a NaN.
    return PerSample<Ipp32f, 4, 4>(pSrcDst, srcDstStep, pSrcDst, srcDstStep, roi,
                                   [&](Ipp32f x, int c) { return x < t[c] ? v[c] : x; });
}

IppStatus ippiThreshold_GTVal_32f_C4IR(Ipp32f* pSrcDst, int srcDstStep, IppiSize roi, const Ipp32f threshold[4],
                                       const Ipp32f value[4])
{
    if (!threshold || !value)
        return ippStsNullPtrErr;
    const Ipp32f t[4] = {threshold[0], threshold[1], threshold[2], threshold[3]};
    const Ipp32f v[4] = {value[0], value[1], value[2], value[3]};
    // The mirror of the LT form. To limit both ends, the two are called one after the other, and
    // the second then also sees the values the first put in.
    return PerSample<Ipp32f, 4, 4>(pSrcDst, srcDstStep, pSrcDst, srcDstStep, roi,
                                   [&](Ipp32f x, int c) { return x > t[c] ? v[c] : x; });
}
