/*
 * Blends frames or raw sample arrays by dodge, screen, cosine and glow rules, and lays a solid
 * colour over an image through a mask. Dodge and screen frames are checked and then sent by
 * RunByFormat to row kernels with byte spans; the pixel-pointer overloads reach the same kernels
 * through RunSteps with steps in pixels. Cosine and glow each build a 256-entry table per call and
 * share TableBlend. CBlendChannel picks the pixel and number types and leaves the work to
 * ProcessBlendChannel, whose four instantiations close the code. No state is kept between calls.
 */
#include "Processors/Blends.h"

#include "Processors/Layout.h"
#include "Processors/PixelColour.h"
#include "Processors/PixelLoops.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace Processors {

namespace {

// ---- per-value rules -----------------------------------------------------------

inline float Dodge(float a, float b)
{
    // Guards the division by zero. Only the upper end is limited below: 0.5 with b = 0.75 gives 2,
    // which becomes 1.
    if (b == 1.0f)
        return 1.0f;
    const float v = a / (1.0f - b);
    return v > 1.0f ? 1.0f : v;
}

inline unsigned char Dodge(unsigned char a, unsigned char b)
{
    if (b == 255)
        return 255;
    // With b = 0 the value survives: 100 gives 25600 / 255, cut to 100, and 255 gives 256, which
    // the limit brings back to 255.
    return static_cast<unsigned char>(std::min(255, a * 256 / (255 - b)));
}

// The product is formed in double from the float values and kept as a float.
inline float Screen(float a, float b)
{
    const float product = static_cast<float>((1.0 - a) * (1.0 - b));
    // A product above 1, as from a = -0.5 and b = 0, would give a negative result and is turned
    // into 0. The upper end is not limited: a = 1.5 and b = 0 give 1.5.
    return product > 1.0f ? 0.0f : 1.0f - product;
}

// Divides by 255 here, unlike the screen mode of CBlends (which shifts by 8).
inline unsigned char Screen(unsigned char a, unsigned char b)
{
    // The product is divided before it is subtracted: 100 and 100 give 24025 / 255 = 94 and so
    // 161, and black on black stays 0.
    return static_cast<unsigned char>(255 - (255 - a) * (255 - b) / 255);
}

// rule(a, b) into the colour channels of d, from red alone when monochrome;
// alpha is left to the caller.
template <class P, class Rule>
inline void BlendColours(P const& a, P const& b, P& d, bool monochrome, Rule rule)
{
    // In this mode the green and blue of both inputs are ignored, so the result is a true grey
    // only if red already stands for the whole pixel.
    if (monochrome) {
        const auto v = rule(a.red, b.red);
        d.red = d.green = d.blue = v;
    } else {
        d.red = rule(a.red, b.red);
        d.green = rule(a.green, b.green);
        d.blue = rule(a.blue, b.blue);
    }
}

// Dodge is overloaded, so its bare name could not be deduced as the Rule argument; this object
// picks the overload by the type of the values it is called with.
struct DodgeRule {
    template <class S>
    S operator()(S a, S b) const { return Dodge(a, b); }
};

struct ScreenRule {
    template <class S>
    S operator()(S a, S b) const { return Screen(a, b); }
};

// Alpha in d is left as it was, whether monochrome is set or not.
template <class P>
bool DodgeRows(const P* a, const P* b, P* d, int width, int height, std::ptrdiff_t stepA, std::ptrdiff_t stepB,
               std::ptrdiff_t stepD, bool monochrome)
{
    return ForEachPixel(a, b, d, width, height, stepA, stepB, stepD,
                        [monochrome](P const& x, P const& y, P& out) { BlendColours(x, y, out, monochrome, DodgeRule()); });
}

template <class P>
bool ScreenRows(const P* a, const P* b, P* d, int width, int height, std::ptrdiff_t stepA, std::ptrdiff_t stepB,
                std::ptrdiff_t stepD, bool monochrome)
{
    return ForEachPixel(a, b, d, width, height, stepA, stepB, stepD, [monochrome](P const& x, P const& y, P& out) {
        BlendColours(x, y, out, monochrome, ScreenRule());
        // Alpha is screened like a colour, but only in colour mode; in monochrome the destination
        // keeps its own alpha.
        if (!monochrome)
            out.alpha = Screen(x.alpha, y.alpha);
    });
}

// Null frames or buffers, then the three frames of one four-channel class.
bool FourChannelFrames(CFrame* a, CFrame* b, CFrame* d)
{
    const LayoutClass layout = CommonLayout({a, b, d});
    return layout == LayoutClass::Byte4 || layout == LayoutClass::Float4;
}

bool HaveBuffers(CFrame* a, CFrame* b, CFrame* d) { return a && b && d && a->m_pBuffer && b->m_pBuffer && d->m_pBuffer; }

// rows(a, b, d, ...) with the pixel type of a's format over the common size.
template <template <class> class Rows>
bool RunByFormat(CFrame* a, CFrame* b, CFrame* d, bool monochrome)
{
    const CommonSize s = GetCommonSize({a, b, d});
    // All three frames are read with a's pixel type, so the channel order of b and d is taken to
    // be that of a.
    return DispatchFourChannel(a->m_pfPixelFormat, [&](auto* type) {
        using P = std::remove_pointer_t<decltype(type)>;
        return Rows<P>::Run(Row<P>(a, 0), Row<P>(b, 0), Row<P>(d, 0), s.width, s.height, a->m_nByteSpan, b->m_nByteSpan,
                            d->m_nByteSpan, monochrome);
    });
}

// A function template cannot be passed as a template template argument, so the row kernel is
// wrapped in a class template whose static Run can be named by RunByFormat and RunSteps.
template <class P>
struct DodgeRun {
    static bool Run(const P* a, const P* b, P* d, int w, int h, std::ptrdiff_t sa, std::ptrdiff_t sb, std::ptrdiff_t sd, bool m)
    {
        return DodgeRows(a, b, d, w, h, sa, sb, sd, m);
    }
};

template <class P>
struct ScreenRun {
    static bool Run(const P* a, const P* b, P* d, int w, int h, std::ptrdiff_t sa, std::ptrdiff_t sb, std::ptrdiff_t sd, bool m)
    {
        return ScreenRows(a, b, d, w, h, sa, sb, sd, m);
    }
};

// The pixel-step form of the row kernels.
template <template <class> class Rows, class P>
bool RunSteps(P* a, P* b, P* d, unsigned width, unsigned height, bool monochrome, int step1, int step2, int step3)
{
    // The steps are turned from pixels into bytes to match the row kernels, and width and height
    // must fit in an int.
    return Rows<P>::Run(a, b, d, static_cast<int>(width), static_cast<int>(height), PixelStepBytes<P>(step1),
                        PixelStepBytes<P>(step2), PixelStepBytes<P>(step3), monochrome);
}

}  // namespace

// ---- CDodgeBlend ------------------------------------------------------------------

bool CDodgeBlend::Process(CFrame* src1, CFrame* src2, CFrame* dst, bool monochrome)
{
    // Comes first because the format test below reads through src1.
    if (!HaveBuffers(src1, src2, dst))
        return false;
    // The choice rests on src1 alone: if it has four channels and the others do not match, the
    // call fails here and does not fall through to the single-plane path.
    if (ClassOfFormat(src1->m_pfPixelFormat) == LayoutClass::Byte4 || ClassOfFormat(src1->m_pfPixelFormat) == LayoutClass::Float4)
        return FourChannelFrames(src1, src2, dst) && RunByFormat<DodgeRun>(src1, src2, dst, monochrome);
    if (src1->m_nDepth != 1 && src1->m_pfPixelFormat != PixelFormatGray8)
        return false;
    // On this path each pixel is a single byte, so monochrome has no effect.
    if (!IsRawFrame(src1, 1) || !IsRawFrame(src2, 1) || !IsRawFrame(dst, 1))
        return false;
    const CommonSize s = GetCommonSize({src1, src2, dst});
    return ForEachFramePixel<unsigned char, unsigned char, unsigned char>(
        src1, src2, dst, s.width, s.height, [](unsigned char a, unsigned char b, unsigned char& d) { d = Dodge(a, b); });
}

bool CDodgeBlend::Process(VideoSample* src1, VideoSample* src2, VideoSample* dst, unsigned width, unsigned height,
                          bool monochrome, int step1, int step2, int step3)
{
    return RunSteps<DodgeRun>(src1, src2, dst, width, height, monochrome, step1, step2, step3);
}

bool CDodgeBlend::Process(VideoSampleSwapped* src1, VideoSampleSwapped* src2, VideoSampleSwapped* dst, unsigned width,
                          unsigned height, bool monochrome, int step1, int step2, int step3)
{
    return RunSteps<DodgeRun>(src1, src2, dst, width, height, monochrome, step1, step2, step3);
}

bool CDodgeBlend::Process(VideoSampleFloat* src1, VideoSampleFloat* src2, VideoSampleFloat* dst, unsigned width,
                          unsigned height, bool monochrome, int step1, int step2, int step3)
{
    return RunSteps<DodgeRun>(src1, src2, dst, width, height, monochrome, step1, step2, step3);
}

bool CDodgeBlend::Process(VideoSampleSwappedFloat* src1, VideoSampleSwappedFloat* src2, VideoSampleSwappedFloat* dst,
                          unsigned width, unsigned height, bool monochrome, int step1, int step2, int step3)
{
    return RunSteps<DodgeRun>(src1, src2, dst, width, height, monochrome, step1, step2, step3);
}

// A sample here is one byte, so the steps go to ForEachPixel unconverted.
bool CDodgeBlend::Process(unsigned char* src1, unsigned char* src2, unsigned char* dst, unsigned width, unsigned height,
                          int step1, int step2, int step3)
{
    return ForEachPixel(src1, src2, dst, static_cast<int>(width), static_cast<int>(height), step1, step2, step3,
                        [](unsigned char a, unsigned char b, unsigned char& d) { d = Dodge(a, b); });
}

// ---- CScreenBlend -----------------------------------------------------------------

bool CScreenBlend::Process(CFrame* src1, CFrame* src2, CFrame* dst, bool monochrome)
{
    // There is no single-plane path here, unlike in the dodge. The buffers are tested before the
    // layouts.
    return HaveBuffers(src1, src2, dst) && FourChannelFrames(src1, src2, dst)
           && RunByFormat<ScreenRun>(src1, src2, dst, monochrome);
}

// The steps come before monochrome here and after it in CDodgeBlend. int and bool convert to each
// other silently, so arguments in the wrong order would still compile.
bool CScreenBlend::Process(VideoSample* src1, VideoSample* src2, VideoSample* dst, unsigned width, unsigned height, int step1,
                           int step2, int step3, bool monochrome)
{
    return RunSteps<ScreenRun>(src1, src2, dst, width, height, monochrome, step1, step2, step3);
}

bool CScreenBlend::Process(VideoSampleSwapped* src1, VideoSampleSwapped* src2, VideoSampleSwapped* dst, unsigned width,
                           unsigned height, int step1, int step2, int step3, bool monochrome)
{
    return RunSteps<ScreenRun>(src1, src2, dst, width, height, monochrome, step1, step2, step3);
}

bool CScreenBlend::Process(VideoSampleFloat* src1, VideoSampleFloat* src2, VideoSampleFloat* dst, unsigned width,
                           unsigned height, int step1, int step2, int step3, bool monochrome)
{
    return RunSteps<ScreenRun>(src1, src2, dst, width, height, monochrome, step1, step2, step3);
}

bool CScreenBlend::Process(VideoSampleSwappedFloat* src1, VideoSampleSwappedFloat* src2, VideoSampleSwappedFloat* dst,
                           unsigned width, unsigned height, int step1, int step2, int step3, bool monochrome)
{
    return RunSteps<ScreenRun>(src1, src2, dst, width, height, monochrome, step1, step2, step3);
}

// ---- CCosineBlend, CGlowBlend -------------------------------------------------------

namespace {

// x(i) = (i * 3.1415, in single precision) / 255, in double.
inline double TableAngle(int i) { return static_cast<double>(static_cast<float>(i) * 3.1415f) * 0.003921568859368563; }

// Bytes 0, 1 and 2 of every pixel (whatever the four-channel format) through
// min(255, T(a) + T(b)); byte 3 is never written.
bool TableBlend(CFrame* src1, CFrame* src2, CFrame* dst, bool monochrome, unsigned char const (&table)[256])
{
    if (!HaveBuffers(src1, src2, dst) || CommonLayout({src1, src2, dst}) != LayoutClass::Byte4)
        return false;
    const CommonSize s = GetCommonSize({src1, src2, dst});
    // VideoSample is used for both byte orders, which is what ties the blend to byte positions and
    // not to colours: in an alpha-first frame, byte 0 is alpha and is blended, while the last
    // colour is left alone.
    return ForEachFramePixel<VideoSample, VideoSample, VideoSample>(
        src1, src2, dst, s.width, s.height, [&table, monochrome](VideoSample const& a, VideoSample const& b, VideoSample& d) {
            BlendColours(a, b, d, monochrome, [&table](unsigned char x, unsigned char y) {
                return static_cast<unsigned char>(std::min(255, table[x] + table[y]));
            });
        });
}

}  // namespace

bool CCosineBlend::Process(CFrame* src1, CFrame* src2, CFrame* dst, bool monochrome)
{
    unsigned char table[256];
    // The table rises from 0 at i = 0 through 64 at 128 to 127 at 255, where the cosine is almost
    // -1 and -63.5 is cut to -63. Two entries add up to at most 254, so the limit in TableBlend
    // does not come into play.
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<unsigned char>(64 - static_cast<int>(std::cos(TableAngle(i)) * 64.0 + 0.5));
    return TableBlend(src1, src2, dst, monochrome, table);
}

bool CGlowBlend::Process(CFrame* src1, CFrame* src2, CFrame* dst, bool monochrome)
{
    unsigned char table[256];
    // The table is 64 at both ends and 128 in the middle. Black on black therefore gives 128, and
    // two middle values give 256, which TableBlend limits to 255.
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<unsigned char>(static_cast<int>(std::sin(TableAngle(i)) * 64.0 + 0.5) + 64);
    return TableBlend(src1, src2, dst, monochrome, table);
}

// ---- CBlendChannel ----------------------------------------------------------------------

bool CBlendChannel::Process(CFrame* mask, int x, int y, CFrame* src, CFrame* dst, unsigned int colour, bool flipMask)
{
    // The result is true on every path, including those where nothing is blended, so it does not
    // tell the caller whether dst was written.
    if (!mask || !src || !dst)
        return true;
    const LayoutClass image = CommonLayout({src, dst});
    const LayoutClass masks = Layout(mask);
    // The number types follow the pixel type: bytes are summed in int with 255 as the full value,
    // floats in float with 1. The mask must be a single channel of the same kind, so a float image
    // with a byte mask is passed over.
    switch (src->m_pfPixelFormat) {
    case PixelFormatBGRA8:
        if (image == LayoutClass::Byte4 && masks == LayoutClass::Byte1)
            ProcessBlendChannel<VideoSample, int, unsigned char, 255>(mask, x, y, src, dst, RedLowColour<VideoSample>(colour),
                                                                      flipMask);
        break;
    case PixelFormatARGB8:
        if (image == LayoutClass::Byte4 && masks == LayoutClass::Byte1)
            ProcessBlendChannel<VideoSampleSwapped, int, unsigned char, 255>(
                mask, x, y, src, dst, RedLowColour<VideoSampleSwapped>(colour), flipMask);
        break;
    case PixelFormatBGRA32F:
        if (image == LayoutClass::Float4 && masks == LayoutClass::Float1)
            ProcessBlendChannel<VideoSampleFloat, float, float, 1>(mask, x, y, src, dst, RedLowColour<VideoSampleFloat>(colour),
                                                                   flipMask);
        break;
    case PixelFormatARGB32F:
        if (image == LayoutClass::Float4 && masks == LayoutClass::Float1)
            ProcessBlendChannel<VideoSampleSwappedFloat, float, float, 1>(
                mask, x, y, src, dst, RedLowColour<VideoSampleSwappedFloat>(colour), flipMask);
        break;
    default:
        break;
    }
    return true;
}

}  // namespace Processors

// Mixes colour into src by the mask and writes the outcome to dst. Only the part of the mask's
// rectangle that lies inside both frames is written; dst pixels outside it keep their content and
// are not filled from src.
template <class Pixel, class Sum, class Value, int Full>
bool ProcessBlendChannel(CFrame* mask, int x, int y, CFrame* src, CFrame* dst, Pixel colour, bool flipMask)
{
    using namespace Processors;
    constexpr int sample = SampleSizeOf<Pixel>();
    // Frames whose pixel or sample size does not fit the template arguments are skipped, still
    // with a true result.
    if (!IsRawFrame(mask, static_cast<int>(sizeof(Value)), sample) || !IsRawFrame(src, static_cast<int>(sizeof(Pixel)), sample)
        || !IsRawFrame(dst, static_cast<int>(sizeof(Pixel)), sample))
        return true;
    // The mask's rectangle placed at (x, y), cut to src and dst.
    const long long w = std::min(src->m_nWidth, dst->m_nWidth), h = std::min(src->m_nHeight, dst->m_nHeight);
    // j counts mask columns and x + j image columns. With x = -10, a mask 50 wide and frames 30
    // wide, j runs from 10 to 39 and covers image columns 0 to 29. The 64-bit type keeps -x and w
    // - x from overflowing for extreme positions.
    const long long j0 = std::max(0LL, -static_cast<long long>(x)), j1 = std::min<long long>(mask->m_nWidth, w - x);
    const long long i0 = std::max(0LL, -static_cast<long long>(y)), i1 = std::min<long long>(mask->m_nHeight, h - y);
    const Sum full = static_cast<Sum>(Full);
    auto limit = [full](Sum v) -> Sum {
        if constexpr (IsFloatPixel<Pixel>::value)
            return Clamp01(v);
        else
            return std::min(full, std::max(Sum(0), v));
    };
    // A mask placed wholly outside leaves an end no greater than its start, so one of the loops
    // does not run.
    for (long long i = i0; i < i1; ++i) {
        // Flipping changes only which mask row is read, not where the mask is placed: in a mask of
        // 10 rows, i = 2 reads row 7.
        const Value* m = Row<Value>(mask, static_cast<int>(flipMask ? mask->m_nHeight - 1 - i : i));
        const Pixel* s = Row<Pixel>(src, static_cast<int>(y + i));
        Pixel* d = Row<Pixel>(dst, static_cast<int>(y + i));
        for (long long j = j0; j < j1; ++j) {
            // Float mask values are limited to 0..1 so that full - k cannot go negative; byte
            // values are in range already.
            const Sum k = IsFloatPixel<Pixel>::value ? static_cast<Sum>(Clamp01(static_cast<float>(m[j]))) : static_cast<Sum>(m[j]);
            Pixel const& p = s[x + j];
            const Sum alpha = static_cast<Sum>(p.alpha);
            // The source colour is weighted by its own alpha as well as by what the mask leaves
            // over. For colour 200, k = 128, c = 100 and alpha 255, that is (25600 + 12700) / 255
            // = 150. Where k is 0 the weighting still applies, so 100 with alpha 128 becomes 50.
            // The largest byte product, 255 cubed, fits in an int.
            auto channel = [&](Sum c, Sum value) { return limit((value * k + ((full - k) * c * alpha) / full) / full); };
            // The pixel is finished here before it is stored, so src and dst may be the same
            // frame.
            Pixel out;
            out.red = static_cast<decltype(out.red)>(channel(static_cast<Sum>(p.red), static_cast<Sum>(colour.red)));
            out.green = static_cast<decltype(out.green)>(channel(static_cast<Sum>(p.green), static_cast<Sum>(colour.green)));
            out.blue = static_cast<decltype(out.blue)>(channel(static_cast<Sum>(p.blue), static_cast<Sum>(colour.blue)));
            // Coverage is added and limited: 200 and 100 in bytes give 255.
            out.alpha = static_cast<decltype(out.alpha)>(limit(k + alpha));
            d[x + j] = out;
        }
    }
    return true;
}

// The template's body is in this source file, so code elsewhere can link only to the combinations
// instantiated here; a new pixel type needs its own line.
template bool ProcessBlendChannel<VideoSample, int, unsigned char, 255>(CFrame*, int, int, CFrame*, CFrame*, VideoSample, bool);
template bool ProcessBlendChannel<VideoSampleSwapped, int, unsigned char, 255>(CFrame*, int, int, CFrame*, CFrame*,
                                                                              VideoSampleSwapped, bool);
template bool ProcessBlendChannel<VideoSampleFloat, float, float, 1>(CFrame*, int, int, CFrame*, CFrame*, VideoSampleFloat, bool);
template bool ProcessBlendChannel<VideoSampleSwappedFloat, float, float, 1>(CFrame*, int, int, CFrame*, CFrame*,
                                                                           VideoSampleSwappedFloat, bool);
