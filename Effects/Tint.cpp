/*
 * Washes a picture with a colour in three fixed steps: saturation around the luma, a tint that
 * lifts or cuts each channel, and a film curve with brightness. The CPU render turns the
 * parameters into per-channel amounts and byte tables, then tries a single fused pass. If that
 * declines, it runs the steps one after another, the first from source to destination and the
 * other two in place on the destination. 8-bit frames go through 256-entry tables, float frames
 * through the matching formulas. The GL render hands the same amounts to one shader pass.
 */
#include "Effects/Tint.h"

#include "Effects/EffectShaders.h"
#include "Effects/ToneWashKernels.h"
#include "Processors/Layout.h"
#include "Processors/VideoSample.h"

#include <algorithm>
#include <cmath>

namespace {

// One name for each row of five values in s_llPresetData, in the same order, so a name added or
// moved here needs the same change there.
char const* const s_szPresetNames[] = {"Reset to None", "Cool", "Faded Photo", "Flourescent Lights", "Kodachrome",
                                       "Night Vision", "Revenge", "Sepia", "Warm"};

// Colours carry red in the low byte, as TintAmounts unpacks them: 0x4080FF is red 255, green 128,
// blue 64.
constexpr EffectValue C(uint32_t colour) { return EffectValue::Color(colour); }
constexpr EffectValue F(float v) { return EffectValue::Float(v); }

// Color, Tint, Saturation, Brightness, Film Gamma.
constexpr EffectValue s_llPresetData[] = {
    C(0xFFFFFF), F(0.5001f), F(0.5001f), F(0.5001f), F(0.0001f),
    C(0x4080FF), F(0.235f),  F(0.66f),   F(0.47f),   F(0.475f),
    C(0x4080FF), F(0.835f),  F(0.165f),  F(0.5f),    F(0.16f),
    C(0x3FEE35), F(0.665f),  F(0.615f),  F(0.5601f), F(0.96f),
    C(0x4080FF), F(0.555f),  F(0.66f),   F(0.5f),    F(0.525f),
    C(0x40FF00), F(0.815f),  F(0.2f),    F(0.4251f), F(0.0f),
    C(0x000080), F(0.895f),  F(0.31f),   F(0.5001f), F(0.0f),
    C(0xFF8000), F(0.28f),   F(0.0f),    F(0.5f),    F(0.635f),
    C(0xDA7725), F(0.4051f), F(0.865f),  F(0.5001f), F(0.0f),
};

// In the order of s_Params, one text for each parameter.
char const* const s_szToolTips[] = {
    "Sets color for tinting",
    "Sets influence of the color",
    "Adjusts color strength",
    "Adjusts brightness of image",
    "Recreates the brightness behavior of film",
};

// Tint writes no flag: the host's bytes stay.
constexpr EffectParamDesc s_Params[] = {
    ColorParam("Color", 0, 0, 0),
    FloatParam("Tint", 0.5f, -100.0f, 100.0f, 66, 0, 198, 30, EffectParamDesc::kNoFlag),
    FloatParam("Saturation", 0.5f, -100.0f, 100.0f, 132, 0),
    FloatParam("Brightness", 0.5f, -100.0f, 100.0f, 0, 90),
    FloatParam("Film Gamma", 0.5f, 0.0f, 100.0f, 66, 90),
};

// A single pair is enough because ProcessGL draws all three steps in one pass.
const EffectShaderPair s_Shaders[] = {{&ssVertexDefault, &ssFragmentTint}};

const EffectDescription s_Description = DescribeEffect<CTint::kParamCount>(
    "Tone Wash", 0x3C1, s_Params, s_szPresetNames, s_llPresetData, s_szToolTips, s_Shaders, 1);

// The tint amount of each colour channel: how far the colour's channel lies
// from the middle, times the strength 4 Tint - 2.
struct TintAmounts {
    // With Tint from 0 to 1 the strength runs from -2 to 2 and each amount stays within -1 to 1.
    // Tint 0.5 gives 0 for every channel, whatever the colour. Below 0.5 the sign flips, so the
    // picture moves away from the colour: the Cool preset takes the orange 0x4080FF at Tint 0.235,
    // strength -1.06, which gives red -0.53 and blue about +0.26.
    TintAmounts(uint32_t colour, float tint)
    {
        const float strength = 4.0f * tint - 2.0f;
        red = (static_cast<float>(colour & 0xFF) / 255.0f - 0.5f) * strength;
        green = (static_cast<float>((colour >> 8) & 0xFF) / 255.0f - 0.5f) * strength;
        blue = (static_cast<float>((colour >> 16) & 0xFF) / 255.0f - 0.5f) * strength;
    }
    float red, green, blue;
};

using ToneWashKernels::Film;
using ToneWashKernels::Gamma;

// Sets size only when it returns true. The formats are not compared here: callers apply one Pixel
// type to both frames, so these must share a layout.
bool Frames(CFrame* src, CFrame* dst, Processors::CommonSize* size)
{
    if (!src || !dst || !src->m_pBuffer || !dst->m_pBuffer)
        return false;
    *size = Processors::GetCommonSize({src, dst});
    return true;
}

// Saturation with integer weights in 1/128 around the luma.
template <class Pixel>
bool Saturation8(CFrame* src, CFrame* dst, float s)
{
    Processors::CommonSize size;
    if (!Frames(src, dst, &size))
        return false;
    // s = -1 gives weights 127 for luma and 0 for colour, a grey picture; s = 0 gives 0 and 127; s
    // = 1 gives -127 and 254, about twice the colour less the luma. FusedSteps derives the same
    // pair, so a change here belongs there too.
    const int grey = static_cast<int>(-s * 127.0f);
    const short w = static_cast<short>(grey);
    const short wColour = static_cast<short>(127 - grey);
    return EffectCommon::ForRows(size.height, size.width, [&](int y) {
        Pixel const* in = Processors::Row<Pixel>(src, y);
        Pixel* out = Processors::Row<Pixel>(dst, y);
        for (int x = 0; x < size.width; ++x) {
            const Pixel p = in[x];
            // The weights sum to 255, so after the shift white gives 254 and the luma always fits
            // a byte.
            const int luma = (p.red * 76 + p.green * 149 + p.blue * 30) >> 8;
            // Arithmetic shifts: with saturation above 0 the luma share is negative.
            Pixel o;
            // The sum can leave the byte range on both sides, hence the clamp before the cast: at
            // s = 1 a red of 200 with luma 100 gives 297, and a red of 0 with luma 200 gives -199.
            o.red = static_cast<unsigned char>(CTint::Clamp_S32_to_U8((p.red * wColour + w * luma) >> 7));
            o.green = static_cast<unsigned char>(CTint::Clamp_S32_to_U8((p.green * wColour + w * luma) >> 7));
            o.blue = static_cast<unsigned char>(CTint::Clamp_S32_to_U8((p.blue * wColour + w * luma) >> 7));
            o.alpha = p.alpha;
            out[x] = o;
        }
    });
}

template <class Pixel>
bool SaturationFloat(CFrame* src, CFrame* dst, float s)
{
    Processors::CommonSize size;
    if (!Frames(src, dst, &size))
        return false;
    // Half weights that add up to 0.5 and are doubled at the end, so the result is (1 + s) *
    // colour - s * luma: unchanged at s = 0, pure luma at s = -1. ProcessGL passes the same two
    // halves to its shader.
    const float e = -s * 0.5f;
    const float f = 0.5f - e;
    return EffectCommon::ForRows(size.height, size.width, [&](int y) {
        Pixel const* in = Processors::Row<Pixel>(src, y);
        Pixel* out = Processors::Row<Pixel>(dst, y);
        for (int x = 0; x < size.width; ++x) {
            const Pixel p = in[x];
            const float luma = (p.red * 0.298f + p.green * 0.586f + p.blue * 0.113f) * e;
            Pixel o;
            o.red = CTint::Clamp32f((f * p.red + luma) * 2.0f);
            o.green = CTint::Clamp32f((f * p.green + luma) * 2.0f);
            o.blue = CTint::Clamp32f((f * p.blue + luma) * 2.0f);
            o.alpha = p.alpha;
            out[x] = o;
        }
    });
}

// Each colour channel of every pixel through map(value, channel), channel 0
// red, 1 green, 2 blue; alpha copied.
template <class Pixel, class Map>
bool MapColours(CFrame* src, CFrame* dst, Map&& map)
{
    Processors::CommonSize size;
    if (!Frames(src, dst, &size))
        return false;
    return EffectCommon::ForRows(size.height, size.width, [&](int y) {
        Pixel const* in = Processors::Row<Pixel>(src, y);
        Pixel* out = Processors::Row<Pixel>(dst, y);
        for (int x = 0; x < size.width; ++x) {
            // The whole pixel is read before it is written back, which lets src and dst be the
            // same frame, as in the tint and film steps of ProcessCPU.
            Pixel p = in[x];
            p.red = map(p.red, 0);
            p.green = map(p.green, 1);
            p.blue = map(p.blue, 2);
            out[x] = p;
        }
    });
}

// Also serves the film step, where Contrast passes one table for all three channels.
template <class Pixel>
bool Tint8(CFrame* src, CFrame* dst, unsigned char const* red, unsigned char const* green, unsigned char const* blue)
{
    unsigned char const* tables[3] = {red, green, blue};
    return MapColours<Pixel>(src, dst, [&](unsigned char v, int c) { return tables[c][v]; });
}

template <class Pixel>
bool TintFloat(CFrame* src, CFrame* dst, float tR, float tG, float tB)
{
    const float amounts[3] = {tR, tG, tB};
    return MapColours<Pixel>(src, dst, [&](float v, int c) { return CTint::TintValue(amounts[c], v); });
}

}  // namespace

EffectDescription const& CTint::Description() { return s_Description; }

// Returns false for a pixel format outside the four below, or when the view of the destination or
// one of the steps fails.
bool CTint::ProcessCPU(EffectCPUArgs& a)
{
    EffectParams const& p = a.params;
    const TintAmounts t(p.Color(kColor), p.Float(kTint));
    const float s = 2.0f * p.Float(kSaturation) - 1.0f;
    unsigned char red[256], green[256], blue[256];
    // Built before the fused attempt because both 8-bit routes read them; the float routes work
    // from the amounts in t instead.
    CreateTintTable(t.red, red);
    CreateTintTable(t.green, green);
    CreateTintTable(t.blue, blue);
    if (FusedSteps(a, red, green, blue))
        return true;
    // The steps after the first work in place on what it wrote: a larger
    // destination keeps the rest as it was.
    const Processors::CommonSize size = Processors::GetCommonSize({a.src, a.dst});
    // A view onto the common area of the destination, not a buffer of its own, so the steps write
    // straight into a.dst.
    CFrame out;
    if (!out.Init(a.dst, 0, 0, size.width, size.height, a.dst->m_bFlipped))
        return false;
    bool done = false;
    // The source's format picks the Pixel type for both frames. Saturation has to come first, as
    // it alone reads a.src; the tint then reads what it left in out, and && skips the tint if
    // saturation failed.
    switch (a.src->m_pfPixelFormat) {
    case PixelFormatBGRA8:
        done = ProcessBGRA8Saturation(a.src, &out, s) && ProcessBGRA8Tint(&out, &out, red, green, blue);
        break;
    case PixelFormatARGB8:
        done = ProcessARGB8Saturation(a.src, &out, s) && ProcessARGB8Tint(&out, &out, red, green, blue);
        break;
    case PixelFormatBGRA32F:
        done = ProcessBGRA32Saturation(a.src, &out, s) && ProcessBGRA32Tint(&out, &out, t.red, t.green, t.blue);
        break;
    case PixelFormatARGB32F:
        done = ProcessARGB32Saturation(a.src, &out, s) && ProcessARGB32Tint(&out, &out, t.red, t.green, t.blue);
        break;
    default:
        return false;
    }
    return done && Contrast(&out, &out, p.Float(kFilmGamma), p.Float(kBrightness));
}

// The three steps in one pass where the vector kernels run: the same bytes,
// floats within a few units of 1e-7.
bool CTint::FusedSteps(EffectCPUArgs& a, unsigned char const* red, unsigned char const* green,
                       unsigned char const* blue)
{
    EffectParams const& p = a.params;
    const float s = 2.0f * p.Float(kSaturation) - 1.0f;
    const float k = p.Float(kFilmGamma), b = p.Float(kBrightness);
    // The byte tables are of no use to float samples, so the amounts are worked out again from the
    // parameters.
    if (Processors::ClassOfFormat(a.src->m_pfPixelFormat) == Processors::LayoutClass::Float4) {
        const TintAmounts t(p.Color(kColor), p.Float(kTint));
        const float tints[3] = {t.red, t.green, t.blue};
        return ToneWashKernels::ProcessFloat(a.src, a.dst, s, tints, k, Gamma(b));
    }
    unsigned char film[256], tables[3][256];
    createGammaTable(k, b, film);
    // Tint and film chained into one lookup. The tint's result is still cut to a byte in between,
    // just as when the two passes run separately, which keeps the output identical.
    for (int i = 0; i < 256; ++i) {
        tables[0][i] = film[red[i]];
        tables[1][i] = film[green[i]];
        tables[2][i] = film[blue[i]];
    }
    const int grey = static_cast<int>(-s * 127.0f);
    return ToneWashKernels::Process8u(a.src, a.dst, static_cast<short>(grey), static_cast<short>(127 - grey), tables);
}

// These wrappers only fix the Pixel type, which decides the channel order and whether samples are
// bytes or floats.
bool CTint::ProcessBGRA8Saturation(CFrame* src, CFrame* dst, float s) { return Saturation8<VideoSample>(src, dst, s); }
bool CTint::ProcessARGB8Saturation(CFrame* src, CFrame* dst, float s)
{
    return Saturation8<VideoSampleSwapped>(src, dst, s);
}
bool CTint::ProcessBGRA32Saturation(CFrame* src, CFrame* dst, float s)
{
    return SaturationFloat<VideoSampleFloat>(src, dst, s);
}
bool CTint::ProcessARGB32Saturation(CFrame* src, CFrame* dst, float s)
{
    return SaturationFloat<VideoSampleSwappedFloat>(src, dst, s);
}

// Taking the tables as references to arrays of exactly 256 makes the compiler reject a shorter
// one, so any byte is a valid index.
bool CTint::ProcessBGRA8Tint(CFrame* src, CFrame* dst, unsigned char (&red)[256], unsigned char (&green)[256],
                             unsigned char (&blue)[256])
{
    return Tint8<VideoSample>(src, dst, red, green, blue);
}
bool CTint::ProcessARGB8Tint(CFrame* src, CFrame* dst, unsigned char (&red)[256], unsigned char (&green)[256],
                             unsigned char (&blue)[256])
{
    return Tint8<VideoSampleSwapped>(src, dst, red, green, blue);
}
bool CTint::ProcessBGRA32Tint(CFrame* src, CFrame* dst, float tR, float tG, float tB)
{
    return TintFloat<VideoSampleFloat>(src, dst, tR, tG, tB);
}
bool CTint::ProcessARGB32Tint(CFrame* src, CFrame* dst, float tR, float tG, float tB)
{
    return TintFloat<VideoSampleSwappedFloat>(src, dst, tR, tG, tB);
}

// The film step, run in place by ProcessCPU. The table serves the two 8-bit layouts; float samples
// go through Film one by one, with gamma computed once for the frame.
bool CTint::Contrast(CFrame* src, CFrame* dst, float k, float b)
{
    unsigned char table[256];
    createGammaTable(k, b, table);
    if (!src || !dst || !src->m_pBuffer || !dst->m_pBuffer || src->m_pfPixelFormat != dst->m_pfPixelFormat)
        return false;
    const float gamma = Gamma(b);
    auto film = [&](float v, int) { return Film(v, k, gamma); };
    switch (src->m_pfPixelFormat) {
    case PixelFormatBGRA8:
        return Tint8<VideoSample>(src, dst, table, table, table);
    case PixelFormatARGB8:
        return Tint8<VideoSampleSwapped>(src, dst, table, table, table);
    case PixelFormatBGRA32F:
        return MapColours<VideoSampleFloat>(src, dst, film);
    case PixelFormatARGB32F:
        return MapColours<VideoSampleSwappedFloat>(src, dst, film);
    default:
        return false;
    }
}

// Truncated, not rounded: a strength of 0 gives the identity.
void CTint::CreateTintTable(float t, unsigned char* table)
{
    // Used only for negative t. For amounts down to -1 the cut is at most 0.5, so the divisor 1 -
    // cut stays at 0.5 or more.
    const float cut = -t / 2.0f;
    for (int i = 0; i < 256; ++i) {
        const float v = static_cast<float>(i) / 255.0f;
        float out;
        // At t = 0.5 black rises to 63 (63.75 truncated) and 255 stays. At t = -0.5 the cut is
        // 0.25, so entries up to 63 become 0, 128 becomes 85 and 255 stays.
        if (t >= 0.0f)
            out = (v * (1.0f - t / 2.0f) + t / 2.0f) * 255.0f;
        else
            out = cut > v ? 0.0f : (v - cut) / (1.0f - cut) * 255.0f;
        // Limited before the cast, since converting a float outside the range of int is undefined.
        table[i] = static_cast<unsigned char>(static_cast<int>(Processors::ClampFinite(out, 0.0f, 255.0f)));
    }
}

// A lift towards 1 for t >= 0; for t < 0 a cut that sends everything below
// -t / 2 to 0.
float CTint::TintValue(float t, float v)
{
    // Both branches leave 1 where it is and move the dark end: with t = 0.5, 0 becomes 0.25; with
    // t = -0.5, 0.25 becomes 0. The result is not clamped here.
    if (t >= 0.0f)
        return (1.0f - t / 2.0f) * v + t / 2.0f;
    const float cut = -t / 2.0f;
    return v < cut ? 0.0f : (v - cut) / (1.0f - cut);
}

// Rounded, unlike the tint tables.
void CTint::createGammaTable(float k, float b, unsigned char* table)
{
    const float gamma = Gamma(b);
    for (int i = 0; i < 256; ++i) {
        // The factor is 1/255. The power is taken here and Film gets 1.0 as its gamma, while the
        // float path hands Film the real gamma.
        const float e = std::pow(static_cast<float>(i) * 0.003921569f, gamma);
        const float out = Film(e, k, 1.0f) * 255.0f + 0.5f;
        table[i] = static_cast<unsigned char>(static_cast<int>(Processors::ClampFinite(out, 0.0f, 255.0f)));
    }
}

// The float film step for a single value; it computes Gamma(b) on every call, which Contrast
// avoids by doing so once per frame.
float CTint::GetGammaFloat(float v, float k, float b) { return Film(v, k, Gamma(b)); }

bool CTint::ProcessGL(EffectGLArgs& a)
{
    EffectParams const& p = a.params;
    const TintAmounts t(p.Color(kColor), p.Float(kTint));
    // The luma half weight -s / 2, as in SaturationFloat: full saturation gives -0.5 here and 1.0
    // for fColorScale, and the neutral setting gives 0 and 0.5.
    const float grayScale = -(2.0f * p.Float(kSaturation) - 1.0f) * 0.5f;
    TextureParams& target = a.textures[0];
    const bool drawn = DrawPass(*a.programs[0], target, *a.src, [&](GLShaderProgram& program) {
        program.SetFloat1("fGrayScale", grayScale);
        program.SetFloat1("fColorScale", 0.5f - grayScale);
        // Brightness goes over as the raw parameter, not passed through Gamma as on the CPU.
        program.SetFloat1("fBrightness", p.Float(kBrightness));
        program.SetFloat1("fContrast", p.Float(kFilmGamma));
        program.SetFloat3("fColor", t.red, t.green, t.blue);
    });
    // Set even when the draw failed, so the return value is what tells whether the texture holds a
    // picture.
    a.output = &target;
    return drawn;
}
