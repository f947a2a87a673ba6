/*
 * Converts pixels between colour and hue, saturation and value in both directions, one at a time,
 * by rows or by whole frames. For a single pixel the colour members are gathered into an array,
 * sent through the shared model and stored in the output pixel type with alpha unchanged. Row
 * calls and most frame calls meet in ConvertRows, which lets a vector kernel do what it can and
 * finishes each row pixel by pixel. BGRA8 frames go to the IPP primitives instead and have their
 * alpha copied in a separate step. Nothing is kept between calls.
 */
#include "Processors/HSV.h"

#include "Platform/ipp/ippi_hsv.h"
#include "Platform/ipp/ippi_hsv_model.h"
#include "Platform/ipp/ippi_hsv_sse2.h"
#include "Processors/Copy.h"
#include "Processors/Layout.h"
#include "Processors/PixelLoops.h"

#include <type_traits>

namespace Processors {

namespace {

using ipp_standin::ColourFromHsv;
using ipp_standin::ColourFromHsvBytes;
using ipp_standin::HsvFromColour;
using ipp_standin::HsvFromColourBytes;

// Any pixel's colour members in BGRA memory order, and the results back.
template <class P, class V>
void Colours(P const& p, V out[3])
{
    // Members are read by name, so an alpha-first pixel yields the same order as an alpha-last one
    // and the model need not know the layout.
    out[0] = p.blue;
    out[1] = p.green;
    out[2] = p.red;
}

// V is deduced from both the array and alpha, so a call that mixes byte values with a float alpha
// does not compile.
template <class P, class V>
P WithColours(V const in[3], V alpha)
{
    P p;
    p.blue = in[0];
    p.green = in[1];
    p.red = in[2];
    p.alpha = alpha;
    return p;
}

// The model's first input is the blue member. A pixel with blue 1, green 0 and red 0 therefore
// counts as pure red: H 0, S 1, V 1, returned as blue 0, green 1, red 1.
template <class Out, class In>
Out HsvOfFloats(In const& p)
{
    float c[3], hsv[3];
    Colours(p, c);
    HsvFromColour(c[0], c[1], c[2], hsv);
    return WithColours<Out>(hsv, p.alpha);
}

template <class Out, class In>
Out HsvOfBytes(In const& p)
{
    unsigned char c[3], hsv[3];
    Colours(p, c);
    HsvFromColourBytes(c, hsv);
    return WithColours<Out>(hsv, p.alpha);
}

// The way back from HsvOfFloats: H, S and V are picked up from blue, green and red, and the
// model's first result returns to the blue member.
template <class Out, class In>
Out ColourOfFloats(In const& p)
{
    float hsv[3], c[3];
    Colours(p, hsv);
    ColourFromHsv(hsv[0], hsv[1], hsv[2], c);
    return WithColours<Out>(c, p.alpha);
}

template <class Out, class In>
Out ColourOfBytes(In const& p)
{
    unsigned char hsv[3], c[3];
    Colours(p, hsv);
    ColourFromHsvBytes(hsv, c);
    return WithColours<Out>(c, p.alpha);
}

// The codes are compile-time arguments that tell the vector kernel the pixel type on each side.
// Any type other than the first three gets 4.
template <class P>
constexpr int LayoutCode()
{
    return std::is_same<P, VideoSample>::value ? 0 : std::is_same<P, VideoSampleSwapped>::value ? 1
         : std::is_same<P, VideoSampleFloat>::value ? 3 : 4;
}

// One pixel through the model, to HSV or back.
template <bool ToHsv, class Out, class In>
Out ConvertPixel(In const& p)
{
    // The branch for the other sample type has to be discarded at compile time, since WithColours
    // rejects a byte array with a float alpha. The choice by ToHsv can stay an ordinary
    // conditional because both sides compile and return Out.
    if constexpr (IsFloatPixel<In>::value)
        return ToHsv ? HsvOfFloats<Out>(p) : ColourOfFloats<Out>(p);
    else
        return ToHsv ? HsvOfBytes<Out>(p) : ColourOfBytes<Out>(p);
}

// Rows in bands: the vector kernel where it may run, the plain pixels for
// the rest of each row. Steps in bytes; in place is allowed.
template <bool ToHsv, class In, class Out>
bool ConvertRows(const In* src, Out* dst, int width, int height, std::ptrdiff_t srcStep, std::ptrdiff_t dstStep)
{
    // With equal sizes, pixel x lies at the same offset in both rows, so an in-place write cannot
    // reach a pixel that is still to be read.
    static_assert(sizeof(In) == sizeof(Out), "pixels stay in place");
    return MapRows(src, dst, width, height, srcStep, dstStep, [](const In* s, Out* d, int w) {
        // Counts the pixels already done. It stays 0 without SSE2 or when UseSimd says no, and the
        // plain loop then converts the whole row; if the kernel returns 8 for a row of 10, the
        // loop does pixels 8 and 9.
        int x = 0;
#if RB_HAVE_SSE2
        if (ipp_standin::UseSimd())
            x = ipp_standin::HsvRowSse2<LayoutCode<In>(), LayoutCode<Out>(), ToHsv, false>(s, d, w);
#endif
        for (; x < w; ++x)
            d[x] = ConvertPixel<ToHsv, Out>(s[x]);
    });
}

// The row kernels' form: steps in pixels.
template <bool ToHsv, class In, class Out>
bool ConvertPixelRows(In* src, Out* dst, unsigned width, unsigned height, int srcStep, int dstStep)
{
    // Each step is scaled by its own pixel type, because ConvertRows counts in bytes.
    return ConvertRows<ToHsv>(src, dst, static_cast<int>(width), static_cast<int>(height), PixelStepBytes<In>(srcStep),
                              PixelStepBytes<Out>(dstStep));
}

// In and Out must already match the buffers, as the casts check nothing. The spans go through as
// they are, being in bytes.
template <bool ToHsv, class In, class Out>
bool ConvertFrame(CFrame* src, CFrame* dst, CommonSize s)
{
    return ConvertRows<ToHsv>(reinterpret_cast<const In*>(src->m_pBuffer), reinterpret_cast<Out*>(dst->m_pBuffer), s.width,
                              s.height, src->m_nByteSpan, dst->m_nByteSpan);
}

}  // namespace

// ---- RGB to HSV -------------------------------------------------------------

VideoSampleFloat CRGBToHSV::HSVAFromBGRA(VideoSampleFloat const& p) { return HsvOfFloats<VideoSampleFloat>(p); }
VideoSampleFloat CRGBToHSV::HSVAFromARGB(VideoSampleSwappedFloat const& p) { return HsvOfFloats<VideoSampleFloat>(p); }
// Keeps the alpha-first pixel type for the result, where HSVAFromARGB changes to the alpha-last
// one.
VideoSampleSwappedFloat CRGBToHSV::HSVAFromARGBSwap(VideoSampleSwappedFloat const& p)
{
    return HsvOfFloats<VideoSampleSwappedFloat>(p);
}
VideoSample CRGBToHSV::HSVAFromBGRA(VideoSample const& p) { return HsvOfBytes<VideoSample>(p); }
VideoSample CRGBToHSV::HSVAFromARGB(VideoSampleSwapped const& p) { return HsvOfBytes<VideoSample>(p); }
VideoSampleSwapped CRGBToHSV::HSVAFromARGBSwap(VideoSampleSwapped const& p) { return HsvOfBytes<VideoSampleSwapped>(p); }

bool CRGBToHSV::Process(VideoSampleFloat* src, VideoSampleFloat* dst, unsigned width, unsigned height, int srcStep,
                        int dstStep)
{
    return ConvertPixelRows<true>(src, dst, width, height, srcStep, dstStep);
}

bool CRGBToHSV::Process(VideoSampleSwappedFloat* src, VideoSampleFloat* dst, unsigned width, unsigned height, int srcStep,
                        int dstStep)
{
    return ConvertPixelRows<true>(src, dst, width, height, srcStep, dstStep);
}

bool CRGBToHSV::Process(VideoSampleSwapped* src, VideoSample* dst, unsigned width, unsigned height, int srcStep, int dstStep)
{
    return ConvertPixelRows<true>(src, dst, width, height, srcStep, dstStep);
}

bool CRGBToHSV::Process(CFrame* src, CFrame* dst)
{
    // One-channel frames pass this check, which only asks for equal classes; the default case
    // below turns them away.
    if (CommonLayout({src, dst}) == LayoutClass::None)
        return false;
    const CommonSize s = GetCommonSize({src, dst});
    switch (src->m_pfPixelFormat) {
    case PixelFormatBGRA32F:
        return ConvertFrame<true, VideoSampleFloat, VideoSampleFloat>(src, dst, s);
    case PixelFormatARGB32F:
        return ConvertFrame<true, VideoSampleSwappedFloat, VideoSampleFloat>(src, dst, s);
    case PixelFormatARGB8:
        return ConvertFrame<true, VideoSampleSwapped, VideoSample>(src, dst, s);
    // The order matters: the copy fills all four bytes, so after the primitive it would overwrite
    // H, S and V. A failed copy skips the conversion.
    case PixelFormatBGRA8:
        // The primitive leaves the fourth byte alone: the copy brings the alpha.
        return CCopy().Process(src, dst)
               && IppSucceeded(ippiRGBToHSV_8u_AC4R(src->m_pBuffer, src->m_nByteSpan, dst->m_pBuffer, dst->m_nByteSpan, s.Ipp()));
    default:
        return false;
    }
}

// ---- HSV to RGB -------------------------------------------------------------

VideoSampleFloat CHSVToRGB::BGRAFromHSVA(VideoSampleFloat const& p) { return ColourOfFloats<VideoSampleFloat>(p); }
VideoSampleSwappedFloat CHSVToRGB::ARGBFromHSVA(VideoSampleFloat const& p) { return ColourOfFloats<VideoSampleSwappedFloat>(p); }
VideoSampleSwappedFloat CHSVToRGB::BGRAFromHSVASwap(VideoSampleSwappedFloat const& p)
{
    return ColourOfFloats<VideoSampleSwappedFloat>(p);
}
VideoSample CHSVToRGB::BGRAFromHSVA(VideoSample const& p) { return ColourOfBytes<VideoSample>(p); }
VideoSampleSwapped CHSVToRGB::ARGBFromHSVA(VideoSample const& p) { return ColourOfBytes<VideoSampleSwapped>(p); }
VideoSampleSwapped CHSVToRGB::BGRAFromHSVASwap(VideoSample const& p) { return ColourOfBytes<VideoSampleSwapped>(p); }

bool CHSVToRGB::Process(VideoSampleFloat* src, VideoSampleFloat* dst, unsigned width, unsigned height, int srcStep,
                        int dstStep)
{
    return ConvertPixelRows<false>(src, dst, width, height, srcStep, dstStep);
}

bool CHSVToRGB::Process(VideoSampleFloat* src, VideoSampleSwappedFloat* dst, unsigned width, unsigned height, int srcStep,
                        int dstStep)
{
    return ConvertPixelRows<false>(src, dst, width, height, srcStep, dstStep);
}

bool CHSVToRGB::Process(VideoSample* src, VideoSampleSwapped* dst, unsigned width, unsigned height, int srcStep, int dstStep)
{
    return ConvertPixelRows<false>(src, dst, width, height, srcStep, dstStep);
}

bool CHSVToRGB::Process(CFrame* src, CFrame* dst)
{
    if (CommonLayout({src, dst}) == LayoutClass::None)
        return false;
    const CommonSize s = GetCommonSize({src, dst});
    // The destination's format decides, because the source is read as HSVA in BGRA member order
    // whichever format of the class it names.
    switch (dst->m_pfPixelFormat) {
    case PixelFormatBGRA32F:
        return ConvertFrame<false, VideoSampleFloat, VideoSampleFloat>(src, dst, s);
    case PixelFormatARGB32F:
        return ConvertFrame<false, VideoSampleFloat, VideoSampleSwappedFloat>(src, dst, s);
    case PixelFormatARGB8:
        return ConvertFrame<false, VideoSample, VideoSampleSwapped>(src, dst, s);
    case PixelFormatBGRA8:
        // Here alpha comes second: only byte 3 is copied, so the converted colours stay intact. If
        // the conversion fails, the alpha is not copied.
        return IppSucceeded(ippiHSVToRGB_8u_AC4R(src->m_pBuffer, src->m_nByteSpan, dst->m_pBuffer, dst->m_nByteSpan, s.Ipp()))
               && CCopyPlane().Process(src, dst, 3, 3);
    default:
        return false;
    }
}

}  // namespace Processors
