/*
 * Alters the saturation of a frame, or reduces it to the luma of each pixel times a colour. The
 * saturation path uses dst as its working buffer: src is converted into it as hue, saturation and
 * value, the second member is scaled there, and the common rectangle is converted back in place.
 * The monochrome path is a single pass with no intermediate. Its frame overload picks the pixel
 * type at run time from src, while the pointer overloads take it from their arguments.
 */
#include "Processors/Saturation.h"

#include "Processors/Copy.h"
#include "Processors/HSV.h"
#include "Processors/Layout.h"
#include "Processors/PixelLoops.h"

#include <type_traits>

namespace Processors {

// ---- CSaturation ------------------------------------------------------------

namespace {

// The new saturation for amount a (non-zero, within [-1, 1]): scaled towards
// 0 for a < 0, moved towards full for a > 0.
inline float ScaledSaturation(float s, float a) { return a < 0.0f ? s * (a + 1.0f) : s + (1.0f - s) * a; }

// S is the second member of every HSVA pixel, byte or float.
bool ScaleSaturationBytes(CFrame* frame, CommonSize size, float amount)
{
    // A byte has 256 possible saturations, so the curve is worked out once per call. Adding 0.5
    // before the cast rounds to nearest: at amount 0.5, 100 becomes 100 + int(77.5 + 0.5) = 178,
    // and at -0.5 it becomes 50. Results fit a byte because the caller has limited amount to
    // -1..1.
    unsigned char table[256];
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<unsigned char>(amount < 0.0f ? static_cast<int>(i * (amount + 1.0f) + 0.5f)
                                                            : i + static_cast<int>((255 - i) * amount + 0.5f));
    return MapFramePixels<VideoSample, VideoSample>(frame, frame, size.width, size.height, [&table](VideoSample p) {
        p.green = table[p.green];
        return p;
    });
}

bool ScaleSaturationFloats(CFrame* frame, CommonSize size, float amount)
{
    // At amount 0.5 a saturation of 0.4 becomes 0.7, at -0.5 it becomes 0.2. Unlike the byte
    // table, nothing is rounded here.
    return MapFramePixels<VideoSampleFloat, VideoSampleFloat>(frame, frame, size.width, size.height,
                                                              [amount](VideoSampleFloat p) {
                                                                  p.green = ScaledSaturation(p.green, amount);
                                                                  return p;
                                                              });
}

}  // namespace

bool CSaturation::Process(CFrame* src, CFrame* dst, float amount)
{
    if (!src || !dst || !src->m_pBuffer || !dst->m_pBuffer)
        return false;
    // The byte table's casts rely on this limit.
    amount = ClampFinite(amount, -1.0f, 1.0f);
    // An exact zero skips the trip through HSV, whose rounding could alter byte pixels.
    if (amount == 0.0f)
        return CCopy().Process(src, dst);
    // From here until the conversion back, dst holds HSVA rather than a picture, and a failure in
    // between returns false with dst in that state.
    if (!CRGBToHSV().Process(src, dst))
        return false;
    // Only the converted rectangle goes back, not the rest of a larger dst.
    const CommonSize size = GetCommonSize({src, dst});
    CFrame hsv;
    if (!hsv.Init(dst, 0, 0, size.width, size.height, dst->m_bFlipped))
        return false;
    // Whatever is not Float4 takes the byte path, so this relies on the conversion above having
    // refused other layouts.
    const bool scaled = Layout(dst) == LayoutClass::Float4 ? ScaleSaturationFloats(&hsv, size, amount)
                                                          : ScaleSaturationBytes(&hsv, size, amount);
    return scaled && CHSVToRGB().Process(&hsv, &hsv);
}

// ---- CMonoChrome --------------------------------------------------------------

namespace {

// Components stay on the 0..255 scale: the byte path uses them directly, the float path multiplies
// them by kInv255.
struct MonoColour {
    float r, g, b;
};

// The lowest byte is red: 0x00204080 gives r = 128, g = 64, b = 32. The top byte is ignored.
MonoColour ColourOf(unsigned colour)
{
    return {static_cast<float>(colour & 0xFF), static_cast<float>((colour >> 8) & 0xFF),
            static_cast<float>((colour >> 16) & 0xFF)};
}

// Weights add up to 0.997: white comes out just below full.
inline float Luma(float red, float green, float blue) { return 0.298f * red + 0.586f * green + 0.113f * blue; }

// The product is truncated, not rounded: white under a red component of 255 gives 0.997 * 255 =
// 254.2, stored as 254. Alpha passes through because p is edited and returned.
template <class P>
P MonoBytes(P p, MonoColour c)
{
    const float l = Luma(p.red * kInv255, p.green * kInv255, p.blue * kInv255);
    p.red = static_cast<unsigned char>(ClampFinite(c.r * l, 0.0f, 255.0f));
    p.green = static_cast<unsigned char>(ClampFinite(c.g * l, 0.0f, 255.0f));
    p.blue = static_cast<unsigned char>(ClampFinite(c.b * l, 0.0f, 255.0f));
    return p;
}

// Luma is capped at 1 so that bright pixels cannot exceed the colour itself; there is no lower
// limit, so negative luma stays negative.
template <class P>
P MonoFloats(P p, MonoColour c)
{
    float l = Luma(p.red, p.green, p.blue);
    l = l > 1.0f ? 1.0f : l;
    p.red = c.r * kInv255 * l;
    p.green = c.g * kInv255 * l;
    p.blue = c.b * kInv255 * l;
    return p;
}

// The colour is captured by value, so the returned function does not depend on this call's
// parameter.
template <class P>
auto MonoOf(MonoColour c)
{
    return [c](P p) {
        if constexpr (IsFloatPixel<P>::value)
            return MonoFloats(p, c);
        else
            return MonoBytes(p, c);
    };
}

template <class P>
bool MonoRows(P* src, P* dst, unsigned width, unsigned height, unsigned colour, int srcStep, int dstStep)
{
    return MapPixels(src, dst, static_cast<int>(width), static_cast<int>(height), PixelStepBytes<P>(srcStep),
                     PixelStepBytes<P>(dstStep), MonoOf<P>(ColourOf(colour)));
}

}  // namespace

bool CMonoChrome::Process(CFrame* src, CFrame* dst, unsigned colour)
{
    const LayoutClass layout = CommonLayout({src, dst});
    if (layout != LayoutClass::Byte4 && layout != LayoutClass::Float4)
        return false;
    const CommonSize s = GetCommonSize({src, dst});
    // Only the type of the pointer argument matters: it names P, and its value is not read.
    return DispatchFourChannel(src->m_pfPixelFormat, [&](auto* type) {
        using P = std::remove_pointer_t<decltype(type)>;
        return MapFramePixels<P, P>(src, dst, s.width, s.height, MonoOf<P>(ColourOf(colour)));
    });
}

bool CMonoChrome::Process(VideoSample* src, VideoSample* dst, unsigned width, unsigned height, unsigned colour, int srcStep,
                          int dstStep)
{
    return MonoRows(src, dst, width, height, colour, srcStep, dstStep);
}

bool CMonoChrome::Process(VideoSampleSwapped* src, VideoSampleSwapped* dst, unsigned width, unsigned height, unsigned colour,
                          int srcStep, int dstStep)
{
    return MonoRows(src, dst, width, height, colour, srcStep, dstStep);
}

bool CMonoChrome::Process(VideoSampleFloat* src, VideoSampleFloat* dst, unsigned width, unsigned height, unsigned colour,
                          int srcStep, int dstStep)
{
    return MonoRows(src, dst, width, height, colour, srcStep, dstStep);
}

bool CMonoChrome::Process(VideoSampleSwappedFloat* src, VideoSampleSwappedFloat* dst, unsigned width, unsigned height,
                          unsigned colour, int srcStep, int dstStep)
{
    return MonoRows(src, dst, width, height, colour, srcStep, dstStep);
}

}  // namespace Processors
