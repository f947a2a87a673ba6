/*
 * Combines pairs of frames and prepares alpha for that: weighted mixes, in-place sums, OVER
 * compositing, premultiplication, fades and a per-pixel minimum, plus the timing curves of a
 * transition. The frame forms check that the layouts fit together, work on the size the frames
 * share, and pass raw row pointers to local kernels or to IPP, returning false for a layout they
 * do not handle. Several kernels let a SIMD routine take the start of each row and finish the
 * remainder in scalar code. Step units differ: the pixel-pointer forms of CMix and CAlphaBlend
 * count pixels, while those of CAdd and CAlphaPremul count bytes. No state is kept between calls,
 * but CAdd writes into its second operand and its weighted form can rescale the source too.
 */
#include "Processors/Mix.h"

#include "Platform/ipp/ippi_alpha.h"
#include "Platform/ipp/ippi_arith.h"
#include "Platform/ipp/ippi_simd.h"
#include "Processors/Layout.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

namespace Processors {

namespace {

// ---- CMix kernels -------------------------------------------------------

// Bytes: (s1 * w1 + s2 * w2) / 255, truncated; limited to 255 only when the
// byte weights can overflow it (they add up to 256 or more).
template <bool Limit>
void MixBytes(const unsigned char* a, const unsigned char* b, unsigned char* d, int samples, int height, std::ptrdiff_t stepA,
              std::ptrdiff_t stepB, std::ptrdiff_t stepD, unsigned w1, unsigned w2)
{
    // The steps are applied only after a row is done, so a single row may be passed with steps of
    // 0.
    for (int y = 0; y < height; ++y, a += stepA, b += stepB, d += stepD) {
        // i carries the number of samples the SIMD routine has finished; the scalar loop goes on
        // from there, or does the whole row when SIMD is off.
        int i = 0;
#if RB_HAVE_SSE2
        if (ipp_standin::UseSimd())
            i = ipp_standin::MixRow8uBest(a, b, d, samples, w1, w2);
#endif
        for (; i < samples; ++i) {
            // The sum peaks at 255 * 255 * 2 = 130050, well inside an unsigned. With both weights
            // 128 and both samples 255 it is 65280 / 255 = 256, which the cast to a byte would
            // turn into 0 if Limit were off.
            unsigned v = (a[i] * w1 + b[i] * w2) / 255u;
            if (Limit)
                v = v > 255u ? 255u : v;
            d[i] = static_cast<unsigned char>(v);
        }
    }
}

// Float counterpart of MixBytes. The steps count floats, not bytes, because they are added to
// float pointers. Limit caps only the upper end at 1; negative results pass through.
template <bool Limit>
void MixFloats(const float* a, const float* b, float* d, int samples, int height, std::ptrdiff_t stepA, std::ptrdiff_t stepB,
               std::ptrdiff_t stepD, float w1, float w2, bool stream)
{
#if RB_HAVE_SSE2
    // Settled once per call, not per row. Without AVX2 the scalar loop handles every sample.
    const bool simd = ipp_standin::UseSimd() && ipp_standin::HasAvx2();
#else
    (void)stream;
#endif
    for (int y = 0; y < height; ++y, a += stepA, b += stepB, d += stepD) {
        int i = 0;
#if RB_HAVE_SSE2
        if (simd)
            i = ipp_standin::MixRowFloatAvx2<Limit>(a, b, d, samples, w1, w2, stream);
#endif
        for (; i < samples; ++i) {
            float v = a[i] * w1 + b[i] * w2;
            if (Limit)
                v = v > 1.0f ? 1.0f : v;
            d[i] = v;
        }
    }
}

// Turns the float weights into integer byte weights once, then picks the kernel. Weights adding up
// to 255 give at most 255 * 255 / 255 = 255, so the limit is needed only from a sum of 256 on.
void MixByteRows(const unsigned char* a, const unsigned char* b, unsigned char* d, int samples, int height,
                 std::ptrdiff_t stepA, std::ptrdiff_t stepB, std::ptrdiff_t stepD, float weight1, float weight2)
{
    const unsigned w1 = static_cast<unsigned>(WeightToByteRounded(weight1));
    const unsigned w2 = static_cast<unsigned>(WeightToByteRounded(weight2));
    if (w1 + w2 >= 256)
        MixBytes<true>(a, b, d, samples, height, stepA, stepB, stepD, w1, w2);
    else
        MixBytes<false>(a, b, d, samples, height, stepA, stepB, stepD, w1, w2);
}

// Streaming stores for destinations too large for any cache (the same
// values either way).
void MixFloatRows(const float* a, const float* b, float* d, int samples, int height, std::ptrdiff_t stepA,
                  std::ptrdiff_t stepB, std::ptrdiff_t stepD, float weight1, float weight2, bool stream)
{
    // Each weight is clamped on its own, so the pair can still add up to as much as 2. Weights 0.7
    // and 0.6 take the capped kernel; 0.5 and 0.5 take the uncapped one, where two samples of 2.0
    // stay 2.0.
    const float w1 = Clamp01(weight1), w2 = Clamp01(weight2);
    if (w1 + w2 > 1.0f)
        MixFloats<true>(a, b, d, samples, height, stepA, stepB, stepD, w1, w2, stream);
    else
        MixFloats<false>(a, b, d, samples, height, stepA, stepB, stepD, w1, w2, stream);
}

void MixFloatRows(const float* a, const float* b, float* d, int samples, int height, std::ptrdiff_t stepA,
                  std::ptrdiff_t stepB, std::ptrdiff_t stepD, float weight1, float weight2)
{
#if RB_HAVE_SSE2
    // The size counts only the samples written, without row padding: samples * 4 bytes * height.
    // It covers the whole destination, so all rows are stored the same way.
    const bool stream =
        ipp_standin::StreamDestination(static_cast<std::size_t>(samples) * sizeof(float) * static_cast<std::size_t>(height));
#else
    const bool stream = false;
#endif
    MixFloatRows(a, b, d, samples, height, stepA, stepB, stepD, weight1, weight2, stream);
}

}  // namespace

// The frame form steps by byte spans (which need not be whole pixels); the
// row kernels take steps in pixels.
bool CMix::Process(CFrame* src1, CFrame* src2, CFrame* dst, float weight1, float weight2)
{
    // All three frames must share one layout, since a single layout decides how every buffer is
    // read below.
    const LayoutClass layout = CommonLayout({src1, src2, dst});
    if (layout == LayoutClass::None)
        return false;
    const CommonSize s = GetCommonSize({src1, src2, dst});
    switch (layout) {
    case LayoutClass::Float4:
    case LayoutClass::Float1:
        // The byte spans are divided by 4 because the kernel steps in floats: a four-channel row
        // of 1920 pixels spans 30720 bytes, or 7680 floats. Width is multiplied by the channel
        // count, so alpha is mixed like any other sample.
        MixFloatRows(reinterpret_cast<const float*>(src1->m_pBuffer), reinterpret_cast<const float*>(src2->m_pBuffer),
                     reinterpret_cast<float*>(dst->m_pBuffer), s.width * (layout == LayoutClass::Float4 ? 4 : 1), s.height,
                     src1->m_nByteSpan / 4, src2->m_nByteSpan / 4, dst->m_nByteSpan / 4, weight1, weight2);
        return true;
    case LayoutClass::Byte4:
    case LayoutClass::Byte1:
        // One kernel for both channel orders: every channel is mixed alike.
        MixByteRows(src1->m_pBuffer, src2->m_pBuffer, dst->m_pBuffer, s.width * (layout == LayoutClass::Byte4 ? 4 : 1), s.height,
                    src1->m_nByteSpan, src2->m_nByteSpan, dst->m_nByteSpan, weight1, weight2);
        return true;
    default:
        return false;
    }
}

// Steps arrive in pixels and are multiplied by 4 to become bytes, so a step of 1920 pixels moves
// 7680 bytes. The widening to ptrdiff_t comes before the multiplication, which keeps the product
// out of int.
bool CMix::Process(VideoSample* src1, VideoSample* src2, VideoSample* dst, unsigned width, unsigned height, float weight1,
                   float weight2, int step1, int step2, int step3)
{
    MixByteRows(reinterpret_cast<unsigned char*>(src1), reinterpret_cast<unsigned char*>(src2),
                reinterpret_cast<unsigned char*>(dst), static_cast<int>(width) * 4, static_cast<int>(height),
                static_cast<std::ptrdiff_t>(step1) * 4, static_cast<std::ptrdiff_t>(step2) * 4,
                static_cast<std::ptrdiff_t>(step3) * 4, weight1, weight2);
    return true;
}

// The factor 4 here turns pixels into floats, not into bytes, because MixFloatRows advances float
// pointers.
bool CMix::Process(VideoSampleFloat* src1, VideoSampleFloat* src2, VideoSampleFloat* dst, unsigned width, unsigned height,
                   float weight1, float weight2, int step1, int step2, int step3)
{
    MixFloatRows(reinterpret_cast<float*>(src1), reinterpret_cast<float*>(src2), reinterpret_cast<float*>(dst),
                 static_cast<int>(width) * 4, static_cast<int>(height), static_cast<std::ptrdiff_t>(step1) * 4,
                 static_cast<std::ptrdiff_t>(step2) * 4, static_cast<std::ptrdiff_t>(step3) * 4, weight1, weight2);
    return true;
}

// With one channel, a pixel, a sample and a byte are the same unit, so width and steps go through
// unscaled.
bool CMix::Process(unsigned char* src1, unsigned char* src2, unsigned char* dst, unsigned width, unsigned height, float weight1,
                   float weight2, int step1, int step2, int step3)
{
    MixByteRows(src1, src2, dst, static_cast<int>(width), static_cast<int>(height), step1, step2, step3, weight1, weight2);
    return true;
}

// One float per pixel, so the pixel steps already are the float steps the kernel expects.
bool CMix::Process(float* src1, float* src2, float* dst, unsigned width, unsigned height, float weight1, float weight2,
                   int step1, int step2, int step3)
{
    MixFloatRows(src1, src2, dst, static_cast<int>(width), static_cast<int>(height), step1, step2, step3, weight1, weight2);
    return true;
}

// Mixes one row for callers that walk the rows themselves. The caller supplies stream because the
// length of one row does not tell how large the whole destination is. The zero steps are harmless:
// they are applied only after the single row.
void CMix::Row(const float* a, const float* b, float* d, int samples, float weight1, float weight2, bool stream)
{
    MixFloatRows(a, b, d, samples, 1, 0, 0, 0, weight1, weight2, stream);
}

// Byte form of the single-row mix. The weights are converted again on each call, and the byte
// kernel has no streaming choice to pass on.
void CMix::Row(const unsigned char* a, const unsigned char* b, unsigned char* d, int samples, float weight1, float weight2)
{
    MixByteRows(a, b, d, samples, 1, 0, 0, 0, weight1, weight2);
}

// ---- CAdd ---------------------------------------------------------------

bool CAdd::Process(CFrame* src, CFrame* dst)
{
    // Adds src onto dst in place: dst is both the second operand and the result, and src is only
    // read.
    const LayoutClass layout = CommonLayout({src, dst});
    if (layout == LayoutClass::None)
        return false;
    const IppiSize size = GetCommonSize({src, dst}).Ipp();
    auto* s32 = reinterpret_cast<Ipp32f*>(src->m_pBuffer);
    auto* d32 = reinterpret_cast<Ipp32f*>(dst->m_pBuffer);
    const int ss = src->m_nByteSpan, ds = dst->m_nByteSpan;
    switch (layout) {
    case LayoutClass::Float4: {
        ippiAdd_32f_C4IR(s32, ss, d32, ds, size);
        // The sum can exceed 1, so every channel above 1, alpha included, is set to 1: 0.75 + 0.5
        // = 1.25 becomes 1. Values below 0 are left alone.
        const Ipp32f one[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        return IppSucceeded(ippiThreshold_GTVal_32f_C4IR(d32, ds, size, one, one));
    }
    case LayoutClass::Byte4:
        // Scale factor 0 means the sum is not divided; IPP saturates it, so 200 + 100 gives 255
        // rather than wrapping to 44.
        return IppSucceeded(ippiAdd_8u_C4IRSfs(src->m_pBuffer, ss, dst->m_pBuffer, ds, size, 0));
    case LayoutClass::Byte1:
        return IppSucceeded(ippiAdd_8u_C1IRSfs(src->m_pBuffer, ss, dst->m_pBuffer, ds, size, 0));
    case LayoutClass::Float1:
        // Single-channel float sums are not capped, unlike the four-channel case: 0.75 + 0.5 stays
        // 1.25.
        return IppSucceeded(ippiAdd_32f_C1IR(s32, ss, d32, ds, size));
    default:
        return false;
    }
}

// Weighted sum dst = src * weightSrc / 255 + dst * weightDst / 255. The scaling is done in the
// buffers themselves, so src may come back changed; a caller that still needs its pixels must keep
// a copy.
bool CAdd::Process(CFrame* src, CFrame* dst, int weightSrc, int weightDst)
{
    const LayoutClass layout = CommonLayout({src, dst});
    if (layout == LayoutClass::None)
        return false;
    // Clamped before the casts to Ipp8u below, where a weight of 300 would otherwise wrap to 44.
    weightSrc = std::min(std::max(weightSrc, 0), 255);
    weightDst = std::min(std::max(weightDst, 0), 255);
    const IppiSize size = GetCommonSize({src, dst}).Ipp();
    auto* s32 = reinterpret_cast<Ipp32f*>(src->m_pBuffer);
    auto* d32 = reinterpret_cast<Ipp32f*>(dst->m_pBuffer);
    const int ss = src->m_nByteSpan, ds = dst->m_nByteSpan;
    switch (layout) {
    case LayoutClass::Byte4:
        // The pointer type selects the byte or the float overload; the spans are passed on as they
        // are because those overloads take steps in bytes.
        return Process(src->m_pBuffer, dst->m_pBuffer, weightSrc, weightDst, ss, ds, size);
    case LayoutClass::Float4:
        return Process(s32, d32, weightSrc, weightDst, ss, ds, size);
    case LayoutClass::Byte1:
        // MulCScale multiplies and divides by 255, so weight 255 leaves the samples as they are
        // and 0 clears them. Both buffers must be scaled before the add, which then saturates when
        // the weights total more than 255.
        ippiMulCScale_8u_C1IR(static_cast<Ipp8u>(weightSrc), src->m_pBuffer, ss, size);
        ippiMulCScale_8u_C1IR(static_cast<Ipp8u>(weightDst), dst->m_pBuffer, ds, size);
        return IppSucceeded(ippiAdd_8u_C1IRSfs(src->m_pBuffer, ss, dst->m_pBuffer, ds, size, 0));
    case LayoutClass::Float1:
        // The same 0..255 weights as the byte case, mapped to factors 0..1. The sum is not capped.
        ippiMulC_32f_C1IR(weightSrc * kInv255, s32, ss, size);
        ippiMulC_32f_C1IR(weightDst * kInv255, d32, ds, size);
        return IppSucceeded(ippiAdd_32f_C1IR(s32, ss, d32, ds, size));
    default:
        return false;
    }
}

bool CAdd::Process(unsigned char* src, unsigned char* dst, int weightSrc, int weightDst, int srcStep, int dstStep, IppiSize size)
{
    // Clamped here as well, because this overload can be reached without going through the frame
    // form.
    weightSrc = std::min(std::max(weightSrc, 0), 255);
    weightDst = std::min(std::max(weightDst, 0), 255);
    // Half and half is the rounded average in one pass.
    if (weightSrc == 128 && weightDst == 128)
        return IppSucceeded(ippiAdd_8u_C4IRSfs(src, srcStep, dst, dstStep, size, 1));
    // Reached only when the weights are not both 128. The averaging path above leaves src
    // untouched and divides the sum by 2 through scale factor 1; from here on src is rescaled in
    // place. One factor is repeated for all four channels, so alpha is weighted like colour.
    const Ipp8u ks[4] = {static_cast<Ipp8u>(weightSrc), static_cast<Ipp8u>(weightSrc), static_cast<Ipp8u>(weightSrc),
                         static_cast<Ipp8u>(weightSrc)};
    const Ipp8u kd[4] = {static_cast<Ipp8u>(weightDst), static_cast<Ipp8u>(weightDst), static_cast<Ipp8u>(weightDst),
                         static_cast<Ipp8u>(weightDst)};
    ippiMulCScale_8u_C4IR(ks, src, srcStep, size);
    ippiMulCScale_8u_C4IR(kd, dst, dstStep, size);
    return IppSucceeded(ippiAdd_8u_C4IRSfs(src, srcStep, dst, dstStep, size, 0));
}

bool CAdd::Process(float* src, float* dst, int weightSrc, int weightDst, int srcStep, int dstStep, IppiSize size)
{
    weightSrc = std::min(std::max(weightSrc, 0), 255);
    weightDst = std::min(std::max(weightDst, 0), 255);
    // Half and half is treated as exactly 0.5 rather than 128 / 255 = 0.50196, so two samples of
    // 1.0 average to 1.0 and not 1.0039. Adding first and halving the sum in dst also leaves src
    // unchanged.
    if (weightSrc == 128 && weightDst == 128) {
        ippiAdd_32f_C4IR(src, srcStep, dst, dstStep, size);
        const float half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
        return IppSucceeded(MulCScale_32f_C4IR(half, dst, dstStep, size));
    }
    const float ks = weightSrc * kInv255, kd = weightDst * kInv255;
    const float fs[4] = {ks, ks, ks, ks}, fd[4] = {kd, kd, kd, kd};
    // Both operands are scaled in place before the add, src included. The result is not limited:
    // weights of 255 and 255 on 0.75 and 0.5 give 1.25.
    MulCScale_32f_C4IR(fs, src, srcStep, size);
    MulCScale_32f_C4IR(fd, dst, dstStep, size);
    return IppSucceeded(ippiAdd_32f_C4IR(src, srcStep, dst, dstStep, size));
}

// Multiplies in place by one factor per channel, with step in bytes. Despite the Scale in the
// name, nothing is divided by a full-scale value; the factors apply directly.
IppStatus CAdd::MulCScale_32f_C4IR(const float* factors, float* data, int step, IppiSize size)
{
    return ippiMulC_32f_C4IR(factors, data, step, size);
}

// ---- CAlphaBlend --------------------------------------------------------

namespace {

inline unsigned Min255(unsigned v) { return v > 255u ? 255u : v; }

// Moves a typed pointer by bytes, since a stride need not be a whole number of pixels and may be
// negative for bottom-up rows.
template <class T>
T* AdvanceBytes(T* p, std::ptrdiff_t bytes)
{
    return reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(p) + bytes);
}

// 8-bit OVER for either channel order (the members carry the same names).
// Steps in bytes.
template <class T>
void Blend8(T* s1, T* s2, T* d, unsigned width, unsigned height, bool premultiplied, std::ptrdiff_t step1,
            std::ptrdiff_t step2, std::ptrdiff_t step3)
{
    // s1 lies over s2. Each row restarts from its own pointer plus the byte step, so padding
    // between rows is never touched by the scalar loop.
    for (unsigned y = 0; y < height; ++y, s1 = AdvanceBytes(s1, step1), s2 = AdvanceBytes(s2, step2), d = AdvanceBytes(d, step3)) {
        unsigned x = 0;
#if RB_HAVE_SSE2
        if (ipp_standin::UseSimd()) {
            // Position of alpha within the four bytes: first for the swapped order, last
            // otherwise. It has to be a compile-time constant because it is a template argument.
            constexpr int alphaIndex = std::is_same<T, VideoSampleSwapped>::value ? 0 : 3;
            x = static_cast<unsigned>(ipp_standin::OverRow8uBest<alphaIndex>(reinterpret_cast<const std::uint8_t*>(s1),
                                                                        reinterpret_cast<const std::uint8_t*>(s2),
                                                                        reinterpret_cast<std::uint8_t*>(d), static_cast<int>(width),
                                                                        premultiplied));
        }
#endif
        for (; x < width; ++x) {
            // Both pixels are read before the write: dst may be either source.
            const T a = s1[x], b = s2[x];
            // inv is the share of the background that the foreground lets through. Held as
            // unsigned, a1 and inv always add up to 255.
            const unsigned a1 = a.alpha, a2 = b.alpha, inv = 255u - a1;
            T out;
            // Premultiplied colours already contain their alpha, so only the background is scaled.
            // With a1 = 128, red 100 over red 200 gives 100 + 200 * 127 / 255 = 100 + 99 = 199.
            // The cap is needed when a colour is larger than its alpha.
            if (premultiplied) {
                out.red = static_cast<unsigned char>(Min255(a.red + b.red * inv / 255u));
                out.green = static_cast<unsigned char>(Min255(a.green + b.green * inv / 255u));
                out.blue = static_cast<unsigned char>(Min255(a.blue + b.blue * inv / 255u));
                out.alpha = static_cast<unsigned char>(Min255(a1 + inv * a2 / 255u));
            } else {
                // k is the background's remaining weight. With both alphas 128, k = 128 * 127 /
                // 255 = 63; red 200 over 100 gives (25600 + 6300) / 255 = 125 and alpha 63 + 128 =
                // 191. The colour is not divided by the new alpha, so straight input yields
                // premultiplied output.
                const unsigned k = Min255(a2 * inv / 255u);
                out.red = static_cast<unsigned char>(Min255((a1 * a.red + k * b.red) / 255u));
                out.green = static_cast<unsigned char>(Min255((a1 * a.green + k * b.green) / 255u));
                out.blue = static_cast<unsigned char>(Min255((a1 * a.blue + k * b.blue) / 255u));
                out.alpha = static_cast<unsigned char>(Min255(k + a1));
            }
            d[x] = out;
        }
    }
}

// Float OVER; results are not clamped. Steps in bytes.
template <class T>
void BlendFloat(T* s1, T* s2, T* d, unsigned width, unsigned height, bool premultiplied, std::ptrdiff_t step1,
                std::ptrdiff_t step2, std::ptrdiff_t step3)
{
#if RB_HAVE_SSE2
    // Judged from the pixel bytes of the whole destination, without row padding, so one choice
    // holds for every row.
    const bool stream = ipp_standin::StreamDestination(std::size_t(width) * sizeof(T) * height);
#endif
    for (unsigned y = 0; y < height; ++y, s1 = AdvanceBytes(s1, step1), s2 = AdvanceBytes(s2, step2), d = AdvanceBytes(d, step3)) {
        unsigned x = 0;
#if RB_HAVE_SSE2
        if (ipp_standin::UseSimd()) {
            constexpr int alphaIndex = std::is_same<T, VideoSampleSwappedFloat>::value ? 0 : 3;
            x = static_cast<unsigned>(ipp_standin::OverRowFloatBest<alphaIndex>(
                reinterpret_cast<const float*>(s1), reinterpret_cast<const float*>(s2), reinterpret_cast<float*>(d),
                static_cast<int>(width), premultiplied, stream));
        }
#endif
        for (; x < width; ++x) {
            // Copies of both pixels are taken before d[x] is written, so the destination may be
            // one of the sources in this loop.
            const T a = s1[x], b = s2[x];
            // Alpha is used as it comes: an alpha of 1.5 makes inv -0.5, and the background is
            // then subtracted.
            const float a1 = a.alpha, inv = 1.0f - a1;
            T out;
            if (premultiplied) {
                out.red = a.red + inv * b.red;
                out.green = a.green + inv * b.green;
                out.blue = a.blue + inv * b.blue;
                out.alpha = a1 + inv * b.alpha;
            } else {
                // As in the byte kernel, straight input gives premultiplied output. With both
                // alphas 0.5, k is 0.25; red 1.0 over 0.4 becomes 0.5 + 0.1 = 0.6 with alpha 0.75.
                const float k = inv * b.alpha;
                out.red = a1 * a.red + k * b.red;
                out.green = a1 * a.green + k * b.green;
                out.blue = a1 * a.blue + k * b.blue;
                out.alpha = a1 + k;
            }
            d[x] = out;
        }
    }
}

// The records must agree on bytes per pixel, which must match src1's format,
// and each stride must hold a row and be a whole number of samples: a depth-4
// record under a float src1 would otherwise be read and written 16 bytes per
// pixel past its rows.
bool RecordsAgree(const FrameParams& s1, const FrameParams& s2, const FrameParams& d, int width, int height)
{
    // The format of s1 later chooses the kernel for all three buffers, so its pixel size is the
    // one every record must have.
    const int depth = s1.depth;
    if (depth != DepthOfFormat(s1.format) || s2.depth != depth || d.depth != depth)
        return false;
    // An empty area passes before the pointers and strides are looked at, since there is no row to
    // read or write.
    if (width < 1 || height < 1)
        return true;
    const int sample = SampleSizeOfFormat(s1.format);
    for (const FrameParams* p : {&s1, &s2, &d}) {
        // The address and the stride must both be multiples of the sample size; only then does
        // every row, not just the first, start on a properly aligned sample.
        if (!p->data || p->stride % sample != 0 || reinterpret_cast<std::uintptr_t>(p->data) % static_cast<unsigned>(sample) != 0)
            return false;
        // Bottom-up records have a negative stride, so its magnitude is compared. Negating in 64
        // bits avoids overflow for the smallest int, and the row length is computed in 64 bits
        // too. A single row never steps, so its stride may be shorter than the row.
        const long long span = p->stride < 0 ? -static_cast<long long>(p->stride) : p->stride;
        if (height > 1 && span < static_cast<long long>(width) * depth)
            return false;
    }
    return true;
}

// A step of `pixels` pixels of the pointer's type, in bytes.
template <class T>
std::ptrdiff_t PixelBytes(T*, int pixels)
{
    // The pointer argument serves only to deduce T. A step of 1920 four-byte pixels becomes 7680
    // bytes, computed in ptrdiff_t rather than int.
    return static_cast<std::ptrdiff_t>(pixels) * static_cast<std::ptrdiff_t>(sizeof(T));
}

}  // namespace

// Adapts frames to the record form, which does all the checking beyond null. pd is a local copy
// that is needed because dst is taken by non-const reference; the pixels are written through its
// data pointer.
bool CAlphaBlend::Process(CFrame* src1, CFrame* src2, CFrame* dst, bool premultiplied)
{
    if (!src1 || !src2 || !dst)
        return false;
    const FrameParams p1 = src1->GetFrameParams();
    const FrameParams p2 = src2->GetFrameParams();
    FrameParams pd = dst->GetFrameParams();
    return Process(p1, p2, pd, premultiplied);
}

bool CAlphaBlend::Process(const FrameParams& src1, const FrameParams& src2, FrameParams& dst, bool premultiplied)
{
    // The smallest width and height of the three are used, so 640x480 with 800x600 covers 640x480.
    // Negative sizes become 0 here, which matters because they are cast to unsigned below.
    const int width = std::max(0, std::min({src1.width, src2.width, dst.width}));
    const int height = std::max(0, std::min({src1.height, src2.height, dst.height}));
    if (src1.depth <= 0 || src2.depth <= 0 || dst.depth <= 0)
        return false;
    if (!RecordsAgree(src1, src2, dst, width, height))
        return false;
    // Rows step by the records' strides in bytes; the pixel steps of the
    // stride-divided-by-depth rule would drift off the rows of a stride that
    // is no whole number of pixels.
    const auto w = static_cast<unsigned>(width), h = static_cast<unsigned>(height);
    // Only the format of src1 is consulted; the other two records are read and written in the same
    // channel order.
    switch (src1.format) {
    case PixelFormatBGRA8: {
        const IppiAlphaType type = premultiplied ? ippAlphaOverPremul : ippAlphaOver;
        // The whole-image call is kept for strides that are all positive, because IPP rejects a
        // step that is zero or negative.
        if (src1.stride > 0 && src2.stride > 0 && dst.stride > 0)
            return IppSucceeded(ippiAlphaComp_8u_AC4R(src1.data, src1.stride, src2.data, src2.stride, dst.data, dst.stride,
                                                      IppiSize{width, height}, type));
        // Bottom-up records: one row at a time, each row a region of its own.
        if (width < 1 || height < 1)
            return false;
        // Row y starts at data + y * stride, so with a negative stride data must point at the
        // first row, the highest in memory. IPP gets the positive step width * 4, which is never
        // used to move on since the region is one row high.
        for (int y = 0; y < height; ++y) {
            const IppStatus s = ippiAlphaComp_8u_AC4R(src1.data + static_cast<std::ptrdiff_t>(y) * src1.stride, width * 4,
                                                      src2.data + static_cast<std::ptrdiff_t>(y) * src2.stride, width * 4,
                                                      dst.data + static_cast<std::ptrdiff_t>(y) * dst.stride, width * 4,
                                                      IppiSize{width, 1}, type);
            // A failing row ends the call; rows already blended stay written.
            if (!IppSucceeded(s))
                return false;
        }
        return true;
    }
    case PixelFormatARGB8:
        // Strides go through in bytes, unlike the pixel-pointer overloads below, which convert
        // their steps first.
        Blend8(reinterpret_cast<VideoSampleSwapped*>(src1.data), reinterpret_cast<VideoSampleSwapped*>(src2.data),
               reinterpret_cast<VideoSampleSwapped*>(dst.data), w, h, premultiplied, src1.stride, src2.stride, dst.stride);
        return true;
    case PixelFormatBGRA32F:
        BlendFloat(reinterpret_cast<VideoSampleFloat*>(src1.data), reinterpret_cast<VideoSampleFloat*>(src2.data),
                   reinterpret_cast<VideoSampleFloat*>(dst.data), w, h, premultiplied, src1.stride, src2.stride, dst.stride);
        return true;
    case PixelFormatARGB32F:
        BlendFloat(reinterpret_cast<VideoSampleSwappedFloat*>(src1.data), reinterpret_cast<VideoSampleSwappedFloat*>(src2.data),
                   reinterpret_cast<VideoSampleSwappedFloat*>(dst.data), w, h, premultiplied, src1.stride, src2.stride, dst.stride);
        return true;
    default:
        return false;
    }
}

// Steps are in pixels and are turned into bytes for the kernel. The record checks do not run on
// this path, so the caller must pass pointers, sizes and steps that fit; the result is always
// true.
bool CAlphaBlend::Process(VideoSample* src1, VideoSample* src2, VideoSample* dst, unsigned width, unsigned height,
                          bool premultiplied, int step1, int step2, int step3)
{
    Blend8(src1, src2, dst, width, height, premultiplied, PixelBytes(src1, step1), PixelBytes(src2, step2), PixelBytes(dst, step3));
    return true;
}

// Same kernel as for VideoSample; the pixel type alone tells it where alpha lies.
bool CAlphaBlend::Process(VideoSampleSwapped* src1, VideoSampleSwapped* src2, VideoSampleSwapped* dst, unsigned width,
                          unsigned height, bool premultiplied, int step1, int step2, int step3)
{
    Blend8(src1, src2, dst, width, height, premultiplied, PixelBytes(src1, step1), PixelBytes(src2, step2), PixelBytes(dst, step3));
    return true;
}

// Here PixelBytes scales by the size of a float pixel, so the same step in pixels covers more
// bytes than in the 8-bit forms.
bool CAlphaBlend::Process(VideoSampleFloat* src1, VideoSampleFloat* src2, VideoSampleFloat* dst, unsigned width,
                          unsigned height, bool premultiplied, int step1, int step2, int step3)
{
    BlendFloat(src1, src2, dst, width, height, premultiplied, PixelBytes(src1, step1), PixelBytes(src2, step2),
               PixelBytes(dst, step3));
    return true;
}

bool CAlphaBlend::Process(VideoSampleSwappedFloat* src1, VideoSampleSwappedFloat* src2, VideoSampleSwappedFloat* dst,
                          unsigned width, unsigned height, bool premultiplied, int step1, int step2, int step3)
{
    BlendFloat(src1, src2, dst, width, height, premultiplied, PixelBytes(src1, step1), PixelBytes(src2, step2),
               PixelBytes(dst, step3));
    return true;
}

// ---- CAlphaPremul -------------------------------------------------------

namespace {

template <class T>
T* Advance(T* p, int bytes)
{
    return reinterpret_cast<T*>(reinterpret_cast<unsigned char*>(p) + bytes);
}

// Multiplies each colour by its own alpha. The scalar loop does not write alpha: in place it
// simply stays, while a separate destination keeps whatever alpha it already held.
template <class T>
void Premul8(T* src, T* dst, unsigned width, unsigned height, int srcStep, int dstStep)
{
    for (unsigned y = 0; y < height; ++y, src = Advance(src, srcStep), dst = Advance(dst, dstStep)) {
        unsigned x = 0;
#if RB_HAVE_SSE2
        if (ipp_standin::UseSimd()) {
            constexpr int alphaIndex = std::is_same<T, VideoSampleSwapped>::value ? 0 : 3;
            x = static_cast<unsigned>(ipp_standin::PremulRow8uBest<alphaIndex>(
                reinterpret_cast<const std::uint8_t*>(src), reinterpret_cast<std::uint8_t*>(dst), static_cast<int>(width)));
        }
#endif
        for (; x < width; ++x) {
            // Alpha and the three colours are read before anything is stored, so src and dst may
            // be the same buffer. Red 200 with alpha 128 gives 25600 / 255 = 100, truncated.
            const unsigned a = src[x].alpha;
            const unsigned r = src[x].red, g = src[x].green, b = src[x].blue;
            dst[x].red = static_cast<unsigned char>(r * a / 255u);
            dst[x].green = static_cast<unsigned char>(g * a / 255u);
            dst[x].blue = static_cast<unsigned char>(b * a / 255u);
        }
    }
}

// Float form without SIMD or clamping. As in the scalar byte loop, only the three colours are
// written and the alpha of dst keeps its value.
template <class T>
void PremulFloat(T* src, T* dst, unsigned width, unsigned height, int srcStep, int dstStep)
{
    for (unsigned y = 0; y < height; ++y, src = Advance(src, srcStep), dst = Advance(dst, dstStep)) {
        for (unsigned x = 0; x < width; ++x) {
            const float a = src[x].alpha;
            const float r = src[x].red, g = src[x].green, b = src[x].blue;
            dst[x].red = r * a;
            dst[x].green = g * a;
            dst[x].blue = b * a;
        }
    }
}

}  // namespace

bool CAlphaPremul::Process(CFrame& src, CFrame& dst)
{
    // This rejects frames whose layouts do not match; single-channel frames that do match still
    // end at the default case below, as they have no alpha to multiply by.
    if (CommonLayout({&src, &dst}) == LayoutClass::None)
        return false;
    const CommonSize s = GetCommonSize({&src, &dst});
    const auto w = static_cast<unsigned>(s.width), h = static_cast<unsigned>(s.height);
    switch (src.m_pfPixelFormat) {
    case PixelFormatBGRA8:
        // This order goes straight to IPP; the other three use the overloads below, which take the
        // same byte spans.
        return IppSucceeded(ippiAlphaPremul_8u_AC4R(src.m_pBuffer, src.m_nByteSpan, dst.m_pBuffer, dst.m_nByteSpan, s.Ipp()));
    case PixelFormatARGB8:
        return Process(reinterpret_cast<VideoSampleSwapped*>(src.m_pBuffer), reinterpret_cast<VideoSampleSwapped*>(dst.m_pBuffer),
                       w, h, src.m_nByteSpan, dst.m_nByteSpan);
    case PixelFormatBGRA32F:
        return Process(reinterpret_cast<VideoSampleFloat*>(src.m_pBuffer), reinterpret_cast<VideoSampleFloat*>(dst.m_pBuffer), w,
                       h, src.m_nByteSpan, dst.m_nByteSpan);
    case PixelFormatARGB32F:
        return Process(reinterpret_cast<VideoSampleSwappedFloat*>(src.m_pBuffer),
                       reinterpret_cast<VideoSampleSwappedFloat*>(dst.m_pBuffer), w, h, src.m_nByteSpan, dst.m_nByteSpan);
    default:
        return false;
    }
}

// The steps are bytes here, unlike the pixel steps of the matching CMix and CAlphaBlend overloads;
// passing pixels would make the rows overlap.
bool CAlphaPremul::Process(VideoSample* src, VideoSample* dst, unsigned width, unsigned height, int srcStep, int dstStep)
{
    Premul8(src, dst, width, height, srcStep, dstStep);
    return true;
}

bool CAlphaPremul::Process(VideoSampleSwapped* src, VideoSampleSwapped* dst, unsigned width, unsigned height, int srcStep,
                           int dstStep)
{
    Premul8(src, dst, width, height, srcStep, dstStep);
    return true;
}

bool CAlphaPremul::Process(VideoSampleFloat* src, VideoSampleFloat* dst, unsigned width, unsigned height, int srcStep,
                           int dstStep)
{
    PremulFloat(src, dst, width, height, srcStep, dstStep);
    return true;
}

// Byte steps again, and the size of the pixel type does not enter into them.
bool CAlphaPremul::Process(VideoSampleSwappedFloat* src, VideoSampleSwappedFloat* dst, unsigned width, unsigned height,
                           int srcStep, int dstStep)
{
    PremulFloat(src, dst, width, height, srcStep, dstStep);
    return true;
}

// ---- CAlphaFade ---------------------------------------------------------

namespace {

// Scales alpha by amount / 256 and then multiplies the colours by the new alpha, so straight input
// comes out faded and premultiplied in one pass.
template <class T>
void Fade8(CFrame* src, CFrame* dst, CommonSize s, int amount)
{
    for (int y = 0; y < s.height; ++y) {
        const T* in = Row<T>(src, y);
        T* out = Row<T>(dst, y);
        for (int x = 0; x < s.width; ++x) {
            // A copy of the pixel, so fading a frame onto itself reads no value it has already
            // written.
            const T p = in[x];
            // In 64 bits: amount times alpha overflows an int for large amounts.
            const long long product = static_cast<long long>(amount) * p.alpha;
            // Below 65536 the shift yields at most 255, so the limits apply only to larger or
            // negative products. Amount 128 with alpha 200 gives 25600 >> 8 = 100, and red 200
            // then becomes 20000 >> 8 = 78. Amount 256 keeps alpha exactly; 255 turns alpha 255
            // into 254.
            const unsigned a = product >= 65536 ? 255u : (product <= 0 ? 0u : static_cast<unsigned>(product >> 8));
            T q;
            q.alpha = static_cast<unsigned char>(a);
            q.red = static_cast<unsigned char>((p.red * a) >> 8);
            q.green = static_cast<unsigned char>((p.green * a) >> 8);
            q.blue = static_cast<unsigned char>((p.blue * a) >> 8);
            out[x] = q;
        }
    }
}

template <class T>
void FadeFloat(CFrame* src, CFrame* dst, CommonSize s, int amount)
{
    // Here 255 is the full amount, giving a factor of 1, whereas the byte kernel divides by 256.
    const float f = static_cast<float>(amount) * kInv255;
    for (int y = 0; y < s.height; ++y) {
        const T* in = Row<T>(src, y);
        T* out = Row<T>(dst, y);
        for (int x = 0; x < s.width; ++x) {
            const T p = in[x];
            T q;
            // Alpha must be set before the colours, which are multiplied by the faded value. With
            // alpha 0.5, factor 0.5 and red 0.8, alpha becomes 0.25 and red 0.2. The inputs are
            // clamped to 0..1 first.
            q.alpha = Clamp01(p.alpha) * f;
            q.red = Clamp01(p.red) * q.alpha;
            q.green = Clamp01(p.green) * q.alpha;
            q.blue = Clamp01(p.blue) * q.alpha;
            out[x] = q;
        }
    }
}

}  // namespace

bool CAlphaFade::Process(CFrame* src, CFrame* dst, int amount)
{
    // Four-channel frames only: every other layout used to be read as 4-byte
    // pixels, running past the rows of single-channel frames.
    const LayoutClass layout = CommonLayout({src, dst});
    if (layout != LayoutClass::Byte4 && layout != LayoutClass::Float4)
        return false;
    const CommonSize s = GetCommonSize({src, dst});
    switch (src->m_pfPixelFormat) {
    case PixelFormatARGB8:
        Fade8<VideoSampleSwapped>(src, dst, s, amount);
        break;
    case PixelFormatBGRA8:
        Fade8<VideoSample>(src, dst, s, amount);
        break;
    case PixelFormatARGB32F:
        FadeFloat<VideoSampleSwappedFloat>(src, dst, s, amount);
        break;
    default:
        // The layout check has already turned away everything but four-channel frames, so the
        // default takes the one order left over from the cases above.
        FadeFloat<VideoSampleFloat>(src, dst, s, amount);
        break;
    }
    return true;
}

// ---- CBlendMin ----------------------------------------------------------

bool CBlendMin::Process(CFrame* src1, CFrame* src2, CFrame* dst)
{
    // Only the single-channel layouts have a kernel; for anything else the method returns false
    // and dst is left untouched.
    const LayoutClass layout = CommonLayout({src1, src2, dst});
    const CommonSize s = GetCommonSize({src1, src2, dst});
    if (layout == LayoutClass::Byte1) {
        // Both samples are read before the result is stored, so dst may be the same frame as
        // either source.
        for (int y = 0; y < s.height; ++y) {
            const unsigned char* a = Row<unsigned char>(src1, y);
            const unsigned char* b = Row<unsigned char>(src2, y);
            unsigned char* d = Row<unsigned char>(dst, y);
            for (int x = 0; x < s.width; ++x)
                d[x] = std::min(a[x], b[x]);
        }
        return true;
    }
    if (layout == LayoutClass::Float1) {
        // std::min returns its first argument unless the second is smaller, so if either sample is
        // NaN the value from src1 is kept.
        for (int y = 0; y < s.height; ++y) {
            const float* a = Row<float>(src1, y);
            const float* b = Row<float>(src2, y);
            float* d = Row<float>(dst, y);
            for (int x = 0; x < s.width; ++x)
                d[x] = std::min(a[x], b[x]);
        }
        return true;
    }
    return false;
}

// ---- CTempoAndCrossFade -------------------------------------------------

float CTempoAndCrossFade::Process(float& position, float& fade, float tempo)
{
    // Both references are inputs and outputs, so they are copied first. fade comes in as the width
    // of the cross-fade window and leaves as the progress through it; position comes in as linear
    // time and leaves as the eased value.
    const float p = position;
    const float width = fade;
    const float start = 0.5f - 0.5f * width;  // the window is centred
    // With width 0.4 the window runs from 0.3 to 0.7, so position 0.4 gives (0.4 - 0.3) / 0.4 =
    // 0.25. With width 0 it is a hard cut at 0.5: 0 up to and including that point, 1 after it.
    // The tiny divisor only prevents 0 / 0 exactly there.
    if (p < start)
        fade = 0.0f;
    else if (p > start + width)
        fade = 1.0f;
    else
        fade = (p - start) / (width == 0.0f ? 0.000001f : width);
    // Folds time into a triangle that rises to 1 at the midpoint and falls back to 0 at the end:
    // 0.25 and 0.75 both give 0.5. For positions in 0..1 this keeps t in 0..1, so the base of the
    // power below is not negative.
    float t = 2.0f * p;
    if (t > 1.0f)
        t = 2.0f - t;
    // Tempo 0 makes the exponent 1 and leaves the triangle linear. Tempo 1 makes it 4, so t = 0.5
    // becomes 1 - 0.5^4 = 0.9375: a faster start that flattens towards the midpoint. The endpoints
    // 0 and 1 stay fixed for any tempo from 0 up.
    position = static_cast<float>(1.0 - std::pow(1.0 - static_cast<double>(t), 3.0 * static_cast<double>(tempo) + 1.0));
    return position;
}

}  // namespace Processors
