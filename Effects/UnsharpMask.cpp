#include "Effects/UnsharpMask.h"

#include "Effects/BlurPasses.h"
#include "Effects/BlurRows.h"
#include "Effects/EffectShaders.h"
#include "Processors/Blur.h"
#include "Processors/Copy.h"
#include "Processors/Layout.h"
#include "Processors/VideoSample.h"

#include <algorithm>
#include <type_traits>

namespace {

char const* const s_szPresetNames[] = {"Contrast", "Intense", "Reset to None", "Sharpen", "Stark", "Strong"};

constexpr EffectValue F(float v) { return EffectValue::Float(v); }

// Definition, Strength.
constexpr EffectValue s_llPresetData[] = {
    F(0.1f),   F(1.0f),    //
    F(0.885f), F(1.0f),    //
    F(0.0f),   F(0.0f),    //
    F(0.085f), F(0.455f),  //
    F(0.17f),  F(1.0f),    //
    F(0.755f), F(0.465f),  //
};

char const* const s_szToolTips[] = {
    "Sets the boldness of the enhanced lines",
    "Sets intensity of image",
};

constexpr EffectParamDesc s_Params[] = {
    FloatParam("Definition", 0.5f, 0.0f, 100.0f, 0, 0),
    FloatParam("Strength", 0.5f, 0.0f, 100.0f, 66, 0),
};

// Strength is read before Definition.
constexpr unsigned s_ReadOrder[] = {CUnsharpMask::kStrength, CUnsharpMask::kDefinition};

// The capability test builds the horizontal blur only.
const EffectShaderPair s_CapsShaders[] = {{&ssVertexDefault, &ssFragmentHorizBlur}};

const EffectDescription s_Description = WithReadOrder(
    WithCapsShaders(DescribeEffect<CUnsharpMask::kParamCount>("Line Booster", 0x3C1, s_Params, s_szPresetNames,
                                                              s_llPresetData, s_szToolTips, BlurPasses::kShaders,
                                                              BlurPasses::kTextureCount),
                    s_CapsShaders),
    s_ReadOrder);

// Gain and definition of a render.
struct Settings {
    explicit Settings(EffectParams const& p)
        : gain(2.0f * p.Float(CUnsharpMask::kStrength)), definition(p.Float(CUnsharpMask::kDefinition) + 0.01f)
    {
    }
    float gain;
    float definition;
};

// One row of dst = channel(source, blurred) on the colour channels; the
// pixels are written whole, with the source's alpha.
template <class Pixel, class Channel>
void CombineRow(Pixel const* s, Pixel const* b, Pixel* d, int width, Channel const& channel)
{
    for (int x = 0; x < width; ++x) {
        Pixel o = s[x];
        o.red = channel(s[x].red, b[x].red);
        o.green = channel(s[x].green, b[x].green);
        o.blue = channel(s[x].blue, b[x].blue);
        d[x] = o;
    }
}

template <class Pixel, class Channel>
bool Combine(CFrame* src, CFrame* blurred, CFrame* dst, int width, int height, Channel&& channel)
{
    return EffectCommon::ForRows(height, width, [&](int y) {
        CombineRow(Processors::Row<Pixel>(src, y), Processors::Row<Pixel>(blurred, y), Processors::Row<Pixel>(dst, y), width,
                   channel);
    });
}

// The blur handed row by row and each row combined while in cache, where
// the engine's own memory serves the render (with a host allocator the
// temporary frame is the host's, as the workers draw it) and the frames
// allow; false when the frame by frame steps must run.
template <class Pixel, class Channel>
bool CombineRows(CFrame* src, CFrame* dst, float sizeX, float sizeY, MemoryAllocator* allocator, Channel const& channel)
{
    if (allocator && allocator->GetHostAllocator())
        return false;
    return EffectCommon::BlurRowsInto<Pixel>(src, dst, sizeX, sizeY, [&](Pixel const* s, Pixel const* b, Pixel* d, int width) {
        CombineRow(s, b, d, width, channel);
    });
}

}  // namespace

EffectDescription const& CUnsharpMask::Description() { return s_Description; }

int CUnsharpMask::BlurSize(float definition, int height)
{
    int r = static_cast<int>((static_cast<double>(definition) * 0.5 + 0.1) * height * 0.3);
    r += r & 1;
    return r <= 1 ? 2 : r;
}

bool CUnsharpMask::ProcessCPU(EffectCPUArgs& a)
{
    const Settings set(a.params);
    const bool field = EffectCommon::IsSingleField(a.info);
    // Never true, as the definition is at least 0.01; Strength 0 is copied by
    // the workers.
    if (set.gain <= 0.0f && set.definition <= 0.0f) {
        Processors::CCopy().Process(a.src, a.dst);
    } else {
        bool done;
        switch (a.src->m_pfPixelFormat) {
        case PixelFormatBGRA8:
            done = Process8u(a.src, a.dst, set.gain, set.definition, field, a.allocator);
            break;
        case PixelFormatARGB8:
            done = Process8uSwapped(a.src, a.dst, set.gain, set.definition, field, a.allocator);
            break;
        case PixelFormatBGRA32F:
            done = Process32f(a.src, a.dst, set.gain, set.definition, field, a.allocator);
            break;
        case PixelFormatARGB32F:
            done = Process32fSwapped(a.src, a.dst, set.gain, set.definition, field, a.allocator);
            break;
        default:
            // No worker: the render's fallback leaves the source there.
            return false;
        }
        if (!done)
            return false;
    }
    // Every way through the workers leaves the source's alpha in the
    // destination (its pixels are written whole), so no alpha pass follows.
    return true;
}

bool CUnsharpMask::Process8u(CFrame* src, CFrame* dst, float gain, float definition, bool field,
                             MemoryAllocator* allocator)
{
    return Process<VideoSample>(src, dst, gain, definition, field, allocator, PixelFormatBGRA8, false);
}

bool CUnsharpMask::Process8uSwapped(CFrame* src, CFrame* dst, float gain, float definition, bool field,
                                    MemoryAllocator* allocator)
{
    return Process<VideoSampleSwapped>(src, dst, gain, definition, field, allocator, src->m_pfPixelFormat, false);
}

bool CUnsharpMask::Process32f(CFrame* src, CFrame* dst, float gain, float definition, bool field,
                              MemoryAllocator* allocator)
{
    return Process<VideoSampleFloat>(src, dst, gain, definition, field, allocator, PixelFormatBGRA32F,
                                     src->m_bFlipped);
}

bool CUnsharpMask::Process32fSwapped(CFrame* src, CFrame* dst, float gain, float definition, bool field,
                                     MemoryAllocator* allocator)
{
    return Process<VideoSampleSwappedFloat>(src, dst, gain, definition, field, allocator, PixelFormatARGB32F,
                                            src->m_bFlipped);
}

template <class Pixel>
bool CUnsharpMask::Process(CFrame* src, CFrame* dst, float gain, float definition, bool field,
                           MemoryAllocator* allocator, PixelFormat blurFormat, bool blurFlipped)
{
    const int width = std::min(src->m_nWidth, dst->m_nWidth);
    const int height = std::min(src->m_nHeight, dst->m_nHeight);
    if (definition <= 0.0f || gain <= 0.0f || width < 1 || height < 1) {
        Processors::CCopy().Process(src, dst);
        return true;
    }
    const int r = BlurSize(definition, height);
    const float sizeX = static_cast<float>((field ? 2 : 1) * r), sizeY = static_cast<float>(r);
    // The whole pixel is written: the blurred alpha is never read.
    auto steps = [&](auto const& channel) {
        if (CombineRows<Pixel>(src, dst, sizeX, sizeY, allocator, channel))
            return true;
        CFrame blurred;
        if (!blurred.Init(width, height, src->m_nDepth, allocator, blurFormat, blurFlipped) || !blurred.m_pBuffer) {
            Processors::CCopy().Process(src, dst);
            return true;
        }
        Processors::CBlur().Process(src, &blurred, sizeX, sizeY, allocator, false);
        return Combine<Pixel>(src, &blurred, dst, width, height, channel);
    };
    if constexpr (std::is_same<decltype(Pixel::red), unsigned char>::value) {
        // high[i] - low[b] = i + k i / 10000 - k b / 10000, each quotient
        // truncated as the tables hold it.
        const int k = static_cast<int>(gain * 10000.0f);
        int low[256], high[256];
        for (int i = 0; i < 256; ++i) {
            low[i] = k * i / 10000;
            high[i] = i + low[i];
        }
        return steps([&](unsigned char v, unsigned char b) {
            return static_cast<unsigned char>(Clamp_S32_to_U8(high[v] - low[b]));
        });
    } else {
        const float keep = gain + 1.0f;
        return steps([&](float v, float b) { return Clamp32f(keep * v - gain * b); });
    }
}

bool CUnsharpMask::ProcessGL(EffectGLArgs& a)
{
    const Settings set(a.params);
    const int r = BlurSize(set.definition, std::min(a.src->nImageHeight, a.dst->nImageHeight));
    const int horizontal = (EffectCommon::IsSingleField(a.info) ? 2 : 1) * r;
    return BlurPasses::Draw(*this, a, static_cast<float>(r), static_cast<float>(horizontal), set.gain + 1.0f,
                            -set.gain);
}
