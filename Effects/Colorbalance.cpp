/*
 * Scales each channel by a gain derived from a sample colour, mixes the result with the pixel's
 * luma and ends with the contrast and gamma curves. ProcessCPU reduces the five parameters to
 * working values and picks a worker by the source's pixel format: Process8u works in integers and
 * finishes with one 256-entry lookup, ProcessFloatChannels does a similar mix in float. In both,
 * the vectorised kernels take the start of a row where they can and a plain loop finishes it.
 * ProcessGL passes the same float gains and mixing weights to a shader. The contrast table and the
 * film gamma it was built for persist between calls; Process8u refreshes them before use.
 */
#include "Effects/Colorbalance.h"

#include "Effects/ColorMenderKernels.h"
#include "Effects/ColourKernels.h"
#include "Effects/EffectShaders.h"
#include "Platform/ipp/ippi_simd.h"
#include "Processors/Layout.h"
#include "Processors/VideoSample.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// One name per row of s_llPresetData, in the same order. Each row holds kParamCount values in
// Param order, so a new parameter means a new column in all seven rows.
char const* const s_szPresetNames[] = {"Reset to None", "Cool", "Indoors", "Outdoors", "Sepia", "Vibrant", "Warm"};

constexpr EffectValue C(uint32_t colour) { return EffectValue::Color(colour); }
constexpr EffectValue F(float v) { return EffectValue::Float(v); }

// Sample, Correction, Saturation, Brightness, Film Gamma.
constexpr EffectValue s_llPresetData[] = {
    C(0xFFFFFF), F(0.0f),   F(0.5001f), F(0.5001f), F(0.0001f),
    C(0x56A0C9), F(1.0f),   F(0.3851f), F(0.5001f), F(0.7151f),
    C(0xA3CFFD), F(1.0f),   F(0.59f),   F(0.5f),    F(0.505f),
    C(0xFED5BD), F(1.0f),   F(0.59f),   F(0.5f),    F(0.505f),
    C(0xE2761D), F(1.0f),   F(0.135f),  F(0.495f),  F(1.0f),
    C(0xFED5BD), F(0.245f), F(0.575f),  F(0.425f),  F(1.0f),
    C(0xCB5454), F(1.0f),   F(0.5151f), F(0.5001f), F(0.4851f),
};

// In Param order, like s_Params and the columns of the preset rows.
char const* const s_szToolTips[] = {
    "Use to locate white value",
    "Sets strength of color correction",
    "Adjusts color strength",
    "Adjusts brightness of image",
    "Recreates the brightness behavior of film",
};

constexpr EffectParamDesc s_Params[] = {
    ColorParam("Sample", 0xFF8080, 0, 0),
    FloatParam("Correction", 0.1f, 0.0f, 100.0f, 66, 0),
    FloatParam("Saturation", 0.5f, -100.0f, 100.0f, 132, 0),
    FloatParam("Brightness", 0.5f, -100.0f, 100.0f, 0, 90),
    FloatParam("Film Gamma", 0.5f, 0.0f, 100.0f, 66, 90),
};

const EffectShaderPair s_Shaders[] = {{&ssVertexDefault, &ssFragmentColorBalance}};

const EffectDescription s_Description = DescribeEffect<CColorbalance::kParamCount>(
    "Color Mender", 0x3C1, s_Params, s_szPresetNames, s_llPresetData, s_szToolTips, s_Shaders, 1);

// Keeps the divisors in GainFloat above zero.
constexpr float kFloatFloor = 0.00001f;

using ColorMenderKernels::SCurve;

inline float Clamp01(float v) { return Processors::Clamp01(v); }

// Brightness exponent x = 2b - 1: gain m = 1.5^x and gamma 0.5^x.
struct Brightness {
    // At b = 0.5 the exponent is 0 and both values are 1, which changes nothing. The two work
    // together: b = 0.85 gives x = 0.7, a gain of about 1.33 and a gamma of about 0.62, and both
    // brighten.
    explicit Brightness(float b)
        : gain(static_cast<float>(std::pow(1.5, 2.0 * b - 1.0))),
          gamma(static_cast<float>(std::pow(0.5, 2.0 * b - 1.0)))
    {
    }
    float gain;
    float gamma;
};

// Red is the low byte and blue the third: 0xE2761D is red 29, green 118, blue 226. Channels stay
// in 0..255, and grey is their plain mean (124.33 here), not a weighted luma.
struct SampleChannels {
    explicit SampleChannels(unsigned colour)
        : red(static_cast<float>(colour & 0xFF)),
          green(static_cast<float>((colour >> 8) & 0xFF)),
          blue(static_cast<float>((colour >> 16) & 0xFF)),
          grey((red + green + blue) / 3.0f)
    {
    }
    float red, green, blue, grey;
};

// The 8-bit gain of one channel, in 1/256: u * 256 / (max(1, c') / m), a zero
// channel counting as 1, rounded half up.
inline int Gain8u(float c, float grey, float correction, float m)
{
    const float floored = std::max(c, 1.0f);
    const float corrected = (floored - grey) * correction + grey;
    // With correction 1 and m = 1, the sample 29, 118, 226 gets gains 1098, 270 and 141, and (c *
    // gain) >> 8 then takes all three channels to 124. With correction 0 each divisor starts from
    // grey itself, so the channels share one gain. A black sample has grey 0 and so gives gain 0
    // at any strength.
    float gain = grey * 256.0f / (std::max(1.0f, corrected) / m);
    gain = gain < 0.0f ? 0.5f : gain + 0.5f;
    return static_cast<int>(gain);
}

// The float gain of one channel, channels over 255 and floored at 0.00001.
inline float GainFloat(float c, float grey, float correction, float m)
{
    const float floored = std::max(c / 255.0f, kFloatFloor);
    const float corrected = (floored - grey) * correction + grey;
    // The floor is far lower than the 1/255 that Gain8u works with, so a zero sample channel gets
    // a much larger gain: for 0xFFFF00 at full correction and m = 1, red is multiplied by about
    // 66667 here and by 170 there. The limit of 1 on each gained channel absorbs such values.
    const float gain = grey / (std::max(corrected, kFloatFloor) / std::max(m, kFloatFloor));
    return gain < 0.0f ? 0.0f : gain;
}

// Shared by the float worker and ProcessGL, so both start from identical gains.
struct FloatGains {
    FloatGains(unsigned colour, float correction, float m)
    {
        const SampleChannels sample(colour);
        // GainFloat divides the channel by 255 itself but takes grey as given, so grey has to be
        // brought to the same scale here.
        const float grey = sample.grey / 255.0f;
        red = GainFloat(sample.red, grey, correction, m);
        green = GainFloat(sample.green, grey, correction, m);
        blue = GainFloat(sample.blue, grey, correction, m);
    }
    float red, green, blue;
};

}  // namespace

// ---------------------------------------------------------------------------

CColorbalance::CColorbalance() : m_fFilmGamma(0.0f)
{
    // The identity table has to match the film gamma of 0 stored above: Process8u skips the
    // rebuild when the value is unchanged, so a first render at 0 uses this table as it stands.
    for (int i = 0; i < 256; ++i)
        m_Contrast[i] = static_cast<unsigned char>(i);
}

EffectDescription const& CColorbalance::Description() { return s_Description; }

bool CColorbalance::ProcessCPU(EffectCPUArgs& a)
{
    EffectParams const& p = a.params;
    const unsigned colour = p.Color(kSample);
    const float correction = p.Float(kCorrection);
    const float saturation = 2.0f * p.Float(kSaturation) - 1.0f;
    // Narrows the brightness parameter around its neutral 0.5: 0..1 becomes 0.15..0.85, so the
    // exponent 2b - 1 stays within -0.7..0.7.
    const float brightness = 0.5f + (p.Float(kBrightness) - 0.5f) * 0.7f;
    const float filmGamma = p.Float(kFilmGamma);
    // The source's format alone picks the worker, and the destination is then written in that same
    // layout. The workers take four floats in a row, in a different order from the Param enum, so
    // a swapped pair would still compile.
    switch (a.src->m_pfPixelFormat) {
    case PixelFormatBGRA8:
        return Process8u<VideoSample>(a.src, a.dst, colour, filmGamma, correction, brightness, saturation);
    case PixelFormatARGB8:
        return Process8u<VideoSampleSwapped>(a.src, a.dst, colour, filmGamma, correction, brightness, saturation);
    case PixelFormatBGRA32F:
    case PixelFormatARGB32F:
        return ProcessFloatChannels(a.src, a.dst, colour, filmGamma, correction, brightness, saturation);
    default:
        return false;
    }
}

template <class Pixel>
bool CColorbalance::Process8u(CFrame* src, CFrame* dst, unsigned colour, float filmGamma, float correction,
                              float brightness, float saturation)
{
    // Has to come before the out table is filled, since that reads m_Contrast. It also changes the
    // object, so calls on one instance must not overlap.
    if (filmGamma != m_fFilmGamma)
        SetContrast(filmGamma);
    const int width = std::min(src->m_nWidth, dst->m_nWidth);
    const int height = std::min(src->m_nHeight, dst->m_nHeight);
    if (width < 1 || height < 1)
        return true;

    const Brightness bright(brightness);
    const SampleChannels sample(colour);
    const int gainRed = Gain8u(sample.red, sample.grey, correction, bright.gain);
    const int gainGreen = Gain8u(sample.green, sample.grey, correction, bright.gain);
    const int gainBlue = Gain8u(sample.blue, sample.grey, correction, bright.gain);
    // Saturation -1..1 becomes w = 127..-127, and the colour weight 127 - w runs from 0 to 254.
    // The two add up to 127 while the sum is later divided by 128, so at neutral saturation (w =
    // 0) a value of 255 comes out as (255 * 127) >> 7 = 253 before the lookup.
    const short w = static_cast<short>(static_cast<int>(-saturation * 127.0f));
    const int wColour = 127 - w;

    // Per channel: the gained value v, its weighted share and the luma share.
    int vRed[256], vGreen[256], vBlue[256];
    int lumaRed[256], lumaGreen[256], lumaBlue[256];
    unsigned char out[256];
    for (int i = 0; i < 256; ++i) {
        vRed[i] = std::min(255, (i * gainRed) >> 8) * wColour;
        vGreen[i] = std::min(255, (i * gainGreen) >> 8) * wColour;
        vBlue[i] = std::min(255, (i * gainBlue) >> 8) * wColour;
        // These weights must equal those in Saturation8u::Make, or the pixels finished by the
        // plain loop would differ from the vectorised ones in the same row. They add up to 255, so
        // white has luma 65025 >> 8 = 254.
        lumaRed[i] = i * 76;
        lumaGreen[i] = i * 149;
        lumaBlue[i] = i * 30;
        const double gamma = std::pow(static_cast<double>(m_Contrast[i]) * 0.003921569,
                                      static_cast<double>(bright.gamma));
        out[i] = static_cast<unsigned char>(std::min(255, static_cast<int>(gamma * 255.0 + 0.5)));
    }
    // Contrast first, then gamma: out[t] = G[contrast[t]].
    ColourKernels::Saturation8u lanes;
    // The offsets serve as byte positions within a pixel, which lets one kernel handle both
    // channel orders. When Make refuses the gains or weights, the plain loop does the whole row.
    const bool vectorised = lanes.Make(offsetof(Pixel, alpha), offsetof(Pixel, red), offsetof(Pixel, green),
                                       offsetof(Pixel, blue), gainRed, gainGreen, gainBlue, w, wColour);
    unsigned char const* tables[4] = {out, out, out, out};
    // A null table makes LookUp8u leave that byte alone, so alpha passes through.
    tables[offsetof(Pixel, alpha)] = nullptr;
    return EffectCommon::ForRows(height, width, [&](int y) {
        Pixel const* s = Processors::Row<Pixel>(src, y);
        Pixel* d = Processors::Row<Pixel>(dst, y);
        int x = 0;
        // The kernel leaves the mixed values, limited to 0..255, in the destination and returns
        // how many pixels it did; the lookup then runs in place over exactly those. Running it
        // over the full width would read pixels not yet written.
        if (vectorised) {
            auto* bytes = reinterpret_cast<std::uint8_t*>(d);
            x = ColourKernels::SaturateRow8u(reinterpret_cast<const std::uint8_t*>(s), bytes, width, lanes);
            ColourKernels::LookUp8u(bytes, x, tables);
        }
        for (; x < width; ++x) {
            const Pixel px = s[x];
            // Luma comes from the source pixel, not the gained channels, so at saturation -1 the
            // sample colour has no effect. For red 200, green 100, blue 50 with unit gains and w =
            // -127, luma is 123 and its share -15621; red gives 274, green 76 and blue -23, hence
            // the limits before the lookup. The shift by 8 precedes the multiplication by w, as in
            // the kernels.
            const int luma = ((lumaRed[px.red] + lumaGreen[px.green] + lumaBlue[px.blue]) >> 8) * w;
            // An arithmetic shift: with saturation above 0 the luma share is
            // negative.
            const int r = (luma + vRed[px.red]) >> 7;
            const int g = (luma + vGreen[px.green]) >> 7;
            const int b = (luma + vBlue[px.blue]) >> 7;
            Pixel o;
            o.red = out[std::min(255, std::max(0, r))];
            o.green = out[std::min(255, std::max(0, g))];
            o.blue = out[std::min(255, std::max(0, b))];
            o.alpha = px.alpha;
            d[x] = o;
        }
    });
}

// The template body lives in this source file, so other files can link only against the two
// layouts instantiated here.
template bool CColorbalance::Process8u<VideoSample>(CFrame*, CFrame*, unsigned, float, float, float, float);
template bool CColorbalance::Process8u<VideoSampleSwapped>(CFrame*, CFrame*, unsigned, float, float, float, float);

namespace {

// Runs the float mix for one channel order. The gains go into lanes by their float index within
// Pixel, and the alpha lane keeps its initial value.
template <class Pixel>
bool ProcessFloatRows(CFrame* src, CFrame* dst, int width, int height, FloatGains const& gains, float e, float f,
                      float k, float gamma)
{
    ColorMenderKernels::FloatLanes lanes{};
    lanes.gain[offsetof(Pixel, red) / sizeof(float)] = gains.red;
    lanes.gain[offsetof(Pixel, green) / sizeof(float)] = gains.green;
    lanes.gain[offsetof(Pixel, blue) / sizeof(float)] = gains.blue;
    lanes.e = e;
    lanes.f = f;
    lanes.k = k;
    lanes.gamma = gamma;
    UnitCurve curve;
    // The fit is made once for all rows. lanes keeps a pointer to this local curve, so the curve
    // must stay alive until ForRows is done.
    if (ColorMenderKernels::FitsCurve(gamma)) {
        ColorMenderKernels::FitCurve(curve, k, gamma);
        lanes.curve = &curve;
    }
    constexpr bool alphaFirst = offsetof(Pixel, alpha) == 0;
    return EffectCommon::ForRows(height, width, [&](int y) {
        Pixel const* s = Processors::Row<Pixel>(src, y);
        Pixel* d = Processors::Row<Pixel>(dst, y);
        int x = ColorMenderKernels::FloatRow(alphaFirst, reinterpret_cast<const float*>(s), reinterpret_cast<float*>(d),
                                             width, lanes);
        for (; x < width; ++x) {
            const Pixel px = s[x];
            // One luma share, from the ungained pixel, serves all three channels.
            const float h = (px.red * 0.298f + px.green * 0.586f + px.blue * 0.113f) * e;
            auto channel = [&](float c, float gain) {
                return ColorMenderKernels::Curve(Clamp01((std::min(1.0f, gain * c) * f + h) * 2.0f), k, gamma);
            };
            Pixel o;
            o.red = channel(px.red, gains.red);
            o.green = channel(px.green, gains.green);
            o.blue = channel(px.blue, gains.blue);
            // Alpha skips the gains and the curve but is clamped, whereas the 8-bit worker copies
            // it unchanged.
            o.alpha = Clamp01(px.alpha);
            d[x] = o;
        }
    });
}

}  // namespace

bool CColorbalance::ProcessFloatChannels(CFrame* src, CFrame* dst, unsigned colour, float filmGamma,
                                         float correction, float brightness, float saturation)
{
    const int width = std::min(src->m_nWidth, dst->m_nWidth);
    const int height = std::min(src->m_nHeight, dst->m_nHeight);
    if (width < 1 || height < 1)
        return true;
    const Brightness bright(brightness);
    const FloatGains gains(colour, correction, bright.gain);
    // The mix is doubled later, so these are half weights. Saturation 0 gives e = 0 and f = 0.498,
    // a total factor of 0.996; -1 gives 0.498 and 0, luma alone; 1 gives -0.498 and 0.996, which
    // pushes channels away from luma.
    const float e = -saturation * 0.498f;
    const float f = 0.498f - e;
    // Any other format is read as BGRA float, so a direct caller has to check the format first.
    if (src->m_pfPixelFormat == PixelFormatARGB32F)
        return ProcessFloatRows<VideoSampleSwappedFloat>(src, dst, width, height, gains, e, f, filmGamma,
                                                         bright.gamma);
    return ProcessFloatRows<VideoSampleFloat>(src, dst, width, height, gains, e, f, filmGamma, bright.gamma);
}

// Rebuilds the table only for a new value, and records that value after the table is filled. A NaN
// never equals the stored value, so it forces a rebuild on each call.
void CColorbalance::SetContrast(float filmGamma)
{
    if (filmGamma == m_fFilmGamma)
        return;
    for (int i = 0; i < 256; ++i) {
        // Adding 0.5 makes the later truncation round to nearest. The clamp comes before the cast
        // to int because converting an out-of-range float is undefined.
        const float v = SCurve(static_cast<float>(i) / 255.0f, filmGamma) * 255.0f + 0.5f;
        m_Contrast[i] = static_cast<unsigned char>(static_cast<int>(Processors::ClampFinite(v, 0.0f, 255.0f)));
    }
    m_fFilmGamma = filmGamma;
}

// Applies gamma first and the S-curve second, the reverse of the order in Process8u's lookup, so
// the two tables are not interchangeable. brightness is the scaled b, and table must have room for
// 256 bytes.
void CColorbalance::createGammaTable(float filmGamma, float brightness, unsigned char* table)
{
    const float exponent = static_cast<float>(std::pow(0.5, 2.0 * brightness - 1.0));
    for (int i = 0; i < 256; ++i) {
        const float e = static_cast<float>(std::pow(i * 0.003921569, static_cast<double>(exponent)));
        const float v = SCurve(e, filmGamma) * 255.0f + 0.5f;
        table[i] = static_cast<unsigned char>(static_cast<int>(Processors::ClampFinite(v, 0.0f, 255.0f)));
    }
}

float CColorbalance::GetContrast(float filmGamma, float v)
{
    // Tested before the curve: with both values above 1 the result is 0, not a clamped 1. Note
    // that v is the second argument here but the first in GetGammaFloat.
    if (v > 1.0f && filmGamma > 1.0f)
        return 0.0f;
    return Clamp01(SCurve(v, filmGamma));
}

// The float counterpart of createGammaTable, with the same order of gamma first and S-curve
// second.
float CColorbalance::GetGammaFloat(float v, float filmGamma, float brightness)
{
    const float exponent = static_cast<float>(std::pow(0.5, 2.0 * brightness - 1.0));
    return Clamp01(SCurve(std::pow(v, exponent), filmGamma));
}

bool CColorbalance::ProcessGL(EffectGLArgs& a)
{
    EffectParams const& p = a.params;
    const float saturation = 2.0f * p.Float(kSaturation) - 1.0f;
    const float brightness = 0.5f + (p.Float(kBrightness) - 0.5f) * 0.7f;
    const Brightness bright(brightness);
    const FloatGains gains(p.Color(kSample), p.Float(kCorrection), bright.gain);
    // The same pair of weights as e and f in ProcessFloatChannels; a change to the 0.498 there has
    // to be repeated here.
    const float grayScale = -saturation * 0.498f;
    TextureParams& target = a.textures[0];
    const bool drawn = DrawPass(*a.programs[0], target, *a.src, [&](GLShaderProgram& program) {
        program.SetFloat1("fGrayScale", grayScale);
        program.SetFloat1("fColorScale", 0.498f - grayScale);
        // The shader receives the scaled b itself, not the gamma derived from it; the gain part of
        // brightness is already inside fColor.
        program.SetFloat1("fBrightnessInput", brightness);
        program.SetFloat1("fContrast", p.Float(kFilmGamma));
        program.SetFloat3("fColor", gains.red, gains.green, gains.blue);
    });
    // Set even when the draw failed, so only the return value tells whether the target holds a
    // picture.
    a.output = &target;
    return drawn;
}
