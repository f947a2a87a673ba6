/*
 * Applies a levels adjustment: input between a black and a white point is stretched to the full
 * range, bent by a power curve and mapped onto an output range. Byte pixels go through a 256-entry
 * lookup built once per call, while float pixels are computed sample by sample; both share the
 * gamma-to-exponent rule and the output limit. The masked form derives one shift from a pixel's
 * brightness, adds it to all three colours and blends the result in by the mask. Alpha keeps its
 * source value.
 */
#include "Processors/Levels.h"

#include "Processors/Layout.h"
#include "Processors/PixelLoops.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace Processors {

namespace {

// min(outWhite, max(outBlack, r)): outWhite below outBlack gives outWhite;
// NaN counts as outBlack.
inline float LimitOutput(float r, float outBlack, float outWhite)
{
    const float v = r > outBlack ? r : outBlack;
    return v < outWhite ? v : outWhite;
}

// The byte curve for every value, so the kernels look each sample up.
struct ByteCurve {
    // Holds the finished output byte for each input byte, so the whole formula costs 256
    // evaluations per curve and one lookup per sample.
    unsigned char lut[256];

    ByteCurve(unsigned char inBlack, float gamma, unsigned char inWhite, unsigned char outBlack, unsigned char outWhite)
    {
        // The power curve alone, indexed by the stretched input; it is not needed once lut is
        // filled.
        float table[256];
        CAdjustLevels::FillTable(CAdjustLevels::Power(gamma), table);
        for (int v = 0; v < 256; ++v)
            lut[v] = CAdjustLevels::ProcessColor(static_cast<unsigned char>(v), inBlack, table, inWhite, outBlack, outWhite);
    }
};

template <class Pixel>
bool LevelsBytes(const Pixel* src, Pixel* dst, int width, int height, std::ptrdiff_t srcStep, std::ptrdiff_t dstStep,
                 ByteCurve const& curve)
{
    // The lambda gets a copy of the whole pixel, so alpha is returned without being named.
    return MapPixels(src, dst, width, height, srcStep, dstStep, [&curve](Pixel p) {
        p.red = curve.lut[p.red];
        p.green = curve.lut[p.green];
        p.blue = curve.lut[p.blue];
        return p;
    });
}

template <class Pixel>
bool LevelsFloats(const Pixel* src, Pixel* dst, int width, int height, std::ptrdiff_t srcStep, std::ptrdiff_t dstStep,
                  unsigned char inBlack, float gamma, unsigned char inWhite, unsigned char outBlack, unsigned char outWhite)
{
    const float power = CAdjustLevels::Power(gamma);
    // The levels are bytes even for float pixels and are scaled to the samples' 0..1 range: 51
    // becomes 0.2.
    const float ib = static_cast<float>(inBlack / 255.0), iw = static_cast<float>(inWhite / 255.0);
    const float ob = static_cast<float>(outBlack / 255.0), ow = static_cast<float>(outWhite / 255.0);
    return MapPixels(src, dst, width, height, srcStep, dstStep, [=](Pixel p) {
        p.red = CAdjustLevels::ProcessColor(p.red, ib, power, iw, ob, ow);
        p.green = CAdjustLevels::ProcessColor(p.green, ib, power, iw, ob, ow);
        p.blue = CAdjustLevels::ProcessColor(p.blue, ib, power, iw, ob, ow);
        return p;
    });
}

template <class Pixel>
bool LevelsRows(const Pixel* src, Pixel* dst, int width, int height, std::ptrdiff_t srcStep, std::ptrdiff_t dstStep,
                unsigned char inBlack, float gamma, unsigned char inWhite, unsigned char outBlack, unsigned char outWhite)
{
    // Has to be decided at compile time, since a float sample cannot index the byte table.
    if constexpr (IsFloatPixel<Pixel>::value)
        return LevelsFloats(src, dst, width, height, srcStep, dstStep, inBlack, gamma, inWhite, outBlack, outWhite);
    else
        return LevelsBytes(src, dst, width, height, srcStep, dstStep, ByteCurve(inBlack, gamma, inWhite, outBlack, outWhite));
}

}  // namespace

// Turns gamma into an exponent that is 1, no bend, at 0. Positive values rise with the sixth
// power: 0.5 gives 0.015625 * 99 + 1 = 2.546875 and 1 gives 100. Negative ones fall in a straight
// line: -0.5 gives 0.55 and -1 gives 0.1. Both branches meet at 1, so the curve does not jump
// around 0.
float CAdjustLevels::Power(float gamma)
{
    if (gamma >= 0.0f)
        return gamma * gamma * gamma * gamma * gamma * gamma * 99.0f + 1.0f;
    return (gamma + 1.0f) * 0.9f + 0.1f;
}

// For a positive power the ends stay at 0 and 1 and only the values between move: down for a power
// above 1, up for one below.
void CAdjustLevels::FillTable(float power, float table[256])
{
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<float>(std::pow(i / 255.0, static_cast<double>(power)));
}

// Takes the table from FillTable. With input 50..200, output 20..220 and power 1, value 100 gives
// index 50 * 255 / 150 = 85, table value 1/3 and 86.67, truncated to 86. A black point above the
// white point reverses the ramp, as both differences change sign: with 200 and 50, value 100 gives
// index 170.
unsigned char CAdjustLevels::ProcessColor(unsigned char value, unsigned char inBlack, float* table, unsigned char inWhite,
                                          unsigned char outBlack, unsigned char outWhite)
{
    int index;
    // Equal points would divide by zero, so the one matching value takes the top entry and every
    // other value the bottom one.
    if (inBlack == inWhite) {
        index = value == inWhite ? 255 : 0;
    } else {
        // Integer division truncating towards zero, then limited.
        index = (value - inBlack) * 255 / (inWhite - inBlack);
        index = index < 0 ? 0 : (index > 255 ? 255 : index);
    }
    const float r = static_cast<float>(outWhite - outBlack) * table[index] + static_cast<float>(outBlack);
    return static_cast<unsigned char>(LimitOutput(r, outBlack, outWhite));
}

// The same formula without a table, in double until the final limit. Value 0.5 with input
// 0.25..0.75 gives t = 0.5; power 2 makes it 0.25, and output 0.2..1 gives 0.25 * 0.8 + 0.2 = 0.4.
float CAdjustLevels::ProcessColor(float value, float inBlack, float power, float inWhite, float outBlack, float outWhite)
{
    double t;
    // Different byte levels are at least 1/255 apart after scaling, so from LevelsFloats only
    // equal levels reach the else branch.
    if (std::fabs(inWhite - inBlack) >= 0.000001f) {
        t = (static_cast<double>(value) - inBlack) / (static_cast<double>(inWhite) - inBlack);
        // Limited before the power, since a negative base with a fractional exponent gives NaN. A
        // NaN input passes both comparisons and is caught by LimitOutput.
        t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    } else {
        t = value == inBlack ? 1.0 : 0.0;
    }
    const double r = std::pow(t, static_cast<double>(power)) * (static_cast<double>(outWhite) - outBlack) + outBlack;
    return LimitOutput(static_cast<float>(r), outBlack, outWhite);
}

// Steps are in bytes here, as in the frame form. Value occurs in no parameter, so callers must
// name it explicitly.
template <class Pixel, class Value>
bool CAdjustLevels::Process(Pixel* src, Pixel* dst, int width, int height, int srcStep, int dstStep, unsigned char inBlack,
                            float gamma, unsigned char inWhite, unsigned char outBlack, unsigned char outWhite)
{
    static_assert(std::is_same<Value, decltype(Pixel().red)>::value, "the value type is the pixel's sample type");
    return LevelsRows<Pixel>(src, dst, width, height, srcStep, dstStep, inBlack, gamma, inWhite, outBlack, outWhite);
}

// The template body is visible only in this source file, so other files can link to just the
// combinations instantiated here.
template bool CAdjustLevels::Process<VideoSample, unsigned char>(VideoSample*, VideoSample*, int, int, int, int, unsigned char,
                                                                 float, unsigned char, unsigned char, unsigned char);
template bool CAdjustLevels::Process<VideoSampleSwapped, unsigned char>(VideoSampleSwapped*, VideoSampleSwapped*, int, int,
                                                                        int, int, unsigned char, float, unsigned char,
                                                                        unsigned char, unsigned char);
template bool CAdjustLevels::Process<VideoSampleFloat, float>(VideoSampleFloat*, VideoSampleFloat*, int, int, int, int,
                                                              unsigned char, float, unsigned char, unsigned char, unsigned char);
template bool CAdjustLevels::Process<VideoSampleSwappedFloat, float>(VideoSampleSwappedFloat*, VideoSampleSwappedFloat*, int,
                                                                     int, int, int, unsigned char, float, unsigned char,
                                                                     unsigned char, unsigned char);

bool CAdjustLevels::Process(CFrame* src, CFrame* dst, unsigned char inBlack, float gamma, unsigned char inWhite,
                            unsigned char outBlack, unsigned char outWhite)
{
    // One-channel frames are refused because the kernels need red, green and blue members.
    const LayoutClass layout = CommonLayout({src, dst});
    if (layout != LayoutClass::Byte4 && layout != LayoutClass::Float4)
        return false;
    const CommonSize s = GetCommonSize({src, dst});
    return DispatchFourChannel(src->m_pfPixelFormat, [&](auto* type) {
        using P = std::remove_pointer_t<decltype(type)>;
        return LevelsRows<P>(Row<P>(src, 0), Row<P>(dst, 0), s.width, s.height, src->m_nByteSpan, dst->m_nByteSpan, inBlack,
                             gamma, inWhite, outBlack, outWhite);
    });
}

bool CAdjustLevels::Process(CFrame* src, CFrame* mask, CFrame* dst, unsigned char inBlack, float gamma, unsigned char inWhite,
                            unsigned char outBlack, unsigned char outWhite, bool invertMask)
{
    // The null tests come first because the formats are read straight after. The formats are fixed
    // since the pixel lambda is written for VideoSample and a byte mask.
    if (!src || !mask || !dst || src->m_pfPixelFormat != PixelFormatBGRA8 || dst->m_pfPixelFormat != PixelFormatBGRA8
        || mask->m_pfPixelFormat != PixelFormatGray8 || CommonLayout({src, dst}) != LayoutClass::Byte4
        || Layout(mask) != LayoutClass::Byte1)
        return false;
    const CommonSize s = GetCommonSize({src, mask, dst});
    const ByteCurve curve(inBlack, gamma, inWhite, outBlack, outWhite);
    return ForEachFramePixel<VideoSample, unsigned char, VideoSample>(
        src, mask, dst, s.width, s.height, [&curve, invertMask](VideoSample const& p, unsigned char maskValue, VideoSample& out) {
            // The limit keeps rounding in the float sum from ever indexing past the table.
            const int luma = std::min(255, static_cast<int>(0.299f * p.red + 0.587f * p.green + 0.114f * p.blue));
            const int delta = curve.lut[luma] - luma;
            // The weight of the adjusted colour: 0 favours the source, 255 the result, and
            // invertMask swaps the two.
            const int m = invertMask ? 255 - maskValue : maskValue;
            // Adding the same delta to each colour keeps their differences unless a limit is hit.
            // If luma 100 maps to 130, delta is 30; c = 90 gives e = 120, and m = 128 gives (90 *
            // 127 + 128 * 120) >> 8 = 104.
            auto blend = [&](int c) {
                const int e = std::min(255, std::max(0, c + delta));
                return static_cast<unsigned char>((c * (255 - m) + m * e) >> 8);
            };
            out.blue = blend(p.blue);
            out.green = blend(p.green);
            out.red = blend(p.red);
            out.alpha = p.alpha;
        });
}

}  // namespace Processors
