// What the effects' tests share: an effect of the engine bundle rendered on the
// CPU or on Mesa through its interfaces, the cases over both paths and the
// four layouts, channel positions, preset values and the checks of an
// effect's parameter, preset and tool-tip tables.
#pragma once

#include "Effects/tests/EffectDefaults.h"
#include "Effects/tests/EngineLoader.h"
#include "Effects/tests/TestEffectLibrary.h"
#include "Effects/tests/TestHost.h"

#include "Common/OpenGLHelpers/tests/support/GLTestHost.h"
#include "Processors/tests/FrameFixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace effecttest {

using enginetest::Library;
using enginetest::Query;
using enginetest::Ref;
using rbtest::TestFrame;

// ---------------------------------------------------------------------------
// Layouts

inline bool AlphaFirst(int format) { return format == PixelFormatARGB8 || format == PixelFormatARGB32F; }
inline bool IsFloat(int format) { return format == PixelFormatBGRA32F || format == PixelFormatARGB32F; }

// Memory position of R, G, B, A in a pixel of the format.
inline std::array<int, 4> Positions(int format)
{
    return AlphaFirst(format) ? std::array<int, 4>{1, 2, 3, 0} : std::array<int, 4>{2, 1, 0, 3};
}

// Sample c of a pixel given as R, G, B, A in 0..255: bytes as they are,
// floats over 255.
inline double SampleOf(int format, std::array<int, 4> const& rgba, int c)
{
    const auto pos = Positions(format);
    for (int i = 0; i < 4; ++i)
        if (pos[i] == c)
            return IsFloat(format) ? rgba[i] / 255.0 : rgba[i];
    return 0.0;
}

// Fills a frame from R, G, B, A bytes per pixel.
template <class Picture>
void FillRGBA(TestFrame& frame, Picture&& rgba)
{
    frame.Fill([&](int x, int y, int c) { return SampleOf(frame.format(), rgba(x, y), c); });
}

// ---------------------------------------------------------------------------
// Paths and cases

enum class Path { CPU, GPU };

struct Case {
    Path path;
    PixelFormat format;
};

inline std::string CaseName(::testing::TestParamInfo<Case> const& info)
{
    static char const* const formats[] = {"BGRA8", "ARGB8", "", "BGRA32F", "ARGB32F"};
    return std::string(info.param.path == Path::CPU ? "CPU_" : "GPU_") + formats[info.param.format];
}

inline ::testing::internal::ParamGenerator<Case> AllCases()
{
    return ::testing::Values(Case{Path::CPU, PixelFormatBGRA8}, Case{Path::CPU, PixelFormatARGB8},
                             Case{Path::CPU, PixelFormatBGRA32F}, Case{Path::CPU, PixelFormatARGB32F},
                             Case{Path::GPU, PixelFormatBGRA8}, Case{Path::GPU, PixelFormatARGB8},
                             Case{Path::GPU, PixelFormatBGRA32F}, Case{Path::GPU, PixelFormatARGB32F});
}

// The render info the host plug-in gives a whole frame; flags 0x20 and 0x40
// ask for field rendering and the pixel aspect.
inline RenderInfo FrameInfo(uint32_t flags = 0x0F, double aspect = 1.0, int16_t field = 3)
{
    RenderInfo info{};
    info.nSize = sizeof(RenderInfo);
    info.dwFlags = flags;
    info.dPixelAspect = aspect;
    info.nField = field;
    info.dReserved = 1.0;
    return info;
}

// ---------------------------------------------------------------------------
// Parameters

// Typed values: Float, Color, Choice.
using testlib::Choice;
using testlib::Color;
using testlib::Float;

inline unsigned ParamCount(IVideoEffect* effect)
{
    EffectParamSetup setup{};
    unsigned n = 0;
    while (effect->EnumParam(n, &setup))
        ++n;
    return n;
}

inline unsigned PresetCount(IVideoEffect* effect)
{
    unsigned n = 0;
    while (effect->EnumPreset(n))
        ++n;
    return n;
}

// A preset's values, typed as the parameters' setups give them.
inline std::vector<EffectParam> PresetValues(IVideoEffect* effect, unsigned preset)
{
    std::vector<EffectParam> values = DefaultValues(effect);
    for (unsigned i = 0; i < values.size(); ++i)
        EXPECT_TRUE(effect->EnumPresetData(preset, i, &values[i])) << "preset " << preset << " parameter " << i;
    return values;
}

// One row of an effect's parameter table as the host sees it. Floats give
// their default, range and flag (kNoFlag: the field is left as the caller
// gave it); colours their default; choices their default and items.
struct ParamRow {
    char const* name;
    EffectParam value;
    float lo, hi;
    int32_t flag;
    std::vector<char const*> items;
    int x, y, width, height;

    static constexpr int32_t kNoFlag = 0x33333333;
};

inline void ExpectParams(IVideoEffect* effect, std::vector<ParamRow> const& rows)
{
    for (unsigned i = 0; i < rows.size(); ++i) {
        ParamRow const& row = rows[i];
        SCOPED_TRACE(row.name);
        EffectParamSetup s;
        std::memset(&s, 0x33, sizeof(s));
        ASSERT_TRUE(effect->EnumParam(i, &s));
        EXPECT_STREQ(s.szName, row.name);
        EXPECT_EQ(s.Param.Type, row.value.Type);
        EXPECT_EQ(s.nX, row.x);
        EXPECT_EQ(s.nY, row.y);
        EXPECT_EQ(s.nWidth, row.width);
        EXPECT_EQ(s.nHeight, row.height);
        EXPECT_TRUE(s.bControlFlag);
        int32_t untouched;
        std::memset(&untouched, 0x33, sizeof(untouched));
        switch (row.value.Type) {
        case ParamTypeFloat:
            EXPECT_FLOAT_EQ(s.Param.fValue, row.value.fValue);
            EXPECT_FLOAT_EQ(s.fMin, row.lo);
            EXPECT_FLOAT_EQ(s.fMax, row.hi);
            EXPECT_EQ(s.nFlag, row.flag);
            break;
        case ParamTypeChoice:
            EXPECT_EQ(s.Param.nChoice, row.value.nChoice);
            ASSERT_EQ(s.nItems, static_cast<int32_t>(row.items.size()));
            for (std::size_t k = 0; k < row.items.size(); ++k)
                EXPECT_STREQ(s.szItems[k], row.items[k]);
            break;
        default:
            EXPECT_EQ(s.Param.dwColor, row.value.dwColor);
            // A colour writes no range: the bytes stay as the caller left them.
            EXPECT_EQ(s.nItems, untouched);
            break;
        }
    }
    EXPECT_FALSE(effect->EnumParam(static_cast<unsigned>(rows.size()), nullptr));
}

struct PresetRow {
    char const* name;
    std::vector<EffectParam> values;
};

// The presets in order with their values (compared by type: a float, a
// colour or a choice index), then the end of the list.
inline void ExpectPresets(IVideoEffect* effect, std::vector<PresetRow> const& rows)
{
    for (unsigned p = 0; p < rows.size(); ++p) {
        SCOPED_TRACE(rows[p].name);
        EXPECT_STREQ(effect->EnumPreset(p), rows[p].name);
        const std::vector<EffectParam> got = PresetValues(effect, p);
        ASSERT_EQ(got.size(), rows[p].values.size());
        for (unsigned i = 0; i < got.size(); ++i) {
            EffectParam const& want = rows[p].values[i];
            if (want.Type == ParamTypeFloat)
                EXPECT_EQ(got[i].fValue, want.fValue) << "parameter " << i;
            else
                EXPECT_EQ(got[i].dwColor, want.dwColor) << "parameter " << i;
        }
    }
    EXPECT_EQ(effect->EnumPreset(static_cast<unsigned>(rows.size())), nullptr);
}

inline void ExpectToolTips(IVideoEffect* effect, std::vector<char const*> const& tips)
{
    Ref<IParamToolTip> tooltips = Query<IParamToolTip>(effect, IID_ParamToolTip);
    ASSERT_TRUE(tooltips);
    for (unsigned i = 0; i < tips.size(); ++i)
        EXPECT_STREQ(tooltips->EnumToolTip(i), tips[i]);
    EXPECT_EQ(tooltips->EnumToolTip(static_cast<unsigned>(tips.size())), nullptr);
}

// ---------------------------------------------------------------------------
// Rendering

// One effect of the bundle, rendered on one path with the parameters held
// by a test host. Every parameter starts at its default.
class EffectRenderer {
public:
    EffectRenderer(unsigned index, Path path) : m_path(path)
    {
        m_effect = Ref<IVideoEffect>(m_library->CreateEffect(index));
        if (m_effect)
            SetParams(DefaultValues(m_effect.get()));
    }

    explicit operator bool() const { return static_cast<bool>(m_effect); }
    IVideoEffect* effect() const { return m_effect.get(); }
    TestHost& host() { return m_host; }
    Path path() const { return m_path; }

    void SetParams(std::vector<EffectParam> const& values)
    {
        for (unsigned i = 0; i < values.size(); ++i)
            m_host.SetParamValue(i, values[i]);
    }
    void SetParam(unsigned index, EffectParam const& value) { m_host.SetParamValue(index, value); }
    void SetPreset(unsigned preset) { SetParams(PresetValues(m_effect.get(), preset)); }

    // Renders src into dst; false when the effect reports failure (on the
    // GPU also when the textures cannot be made or read). srcFlipped marks
    // the source texture as lying in the other row order.
    bool Render(TestFrame& src, TestFrame& dst, RenderInfo info = FrameInfo(), bool srcFlipped = false)
    {
        if (m_path == Path::CPU) {
            FrameParams s = src.params(), d = dst.params();
            return m_effect->Render(&m_host, &s, nullptr, &d, &info);
        }
        Ref<IVideoGPUEffect> gpu = Query<IVideoGPUEffect>(m_effect.get(), IID_VideoGPUEffect);
        if (!gpu || !m_host.Begin())
            return false;
        TextureParams in = m_host.MakeTexture(src.width(), src.height(), static_cast<PixelFormat>(src.format()),
                                              src.data(), src.stride());
        TextureParams out = m_host.MakeTexture(dst.width(), dst.height(), static_cast<PixelFormat>(dst.format()), nullptr);
        in.bFlipped = srcFlipped;
        m_lastSource = in;
        bool ok = in.pTexture && out.pTexture
                  && gpu->RenderGPU(kRenderTypeDefault, &m_host, m_host.Context(), &in, nullptr, &out, &info);
        ok = ok && m_host.Read(out, dst.data(), dst.stride());
        m_host.FreeTexture(in);
        m_host.FreeTexture(out);
        m_host.End();
        return ok;
    }

    // The source texture of the last GPU render (its sizes stay readable).
    TextureParams const& LastSource() const { return m_lastSource; }

private:
    Path m_path;
    TestHost m_host;
    Ref<IEffectLibrary> m_library = Library();
    Ref<IVideoEffect> m_effect;
    TextureParams m_lastSource;
};

// Every preset of the renderer's effect, then the extra settings, rendered on
// a width x height picture (R, G, B, A bytes per pixel, see FillRGBA) in the
// format and compared with expected(setting, x, y, c) in the frame's units.
template <class Picture, class Expected>
void ExpectEverySetting(EffectRenderer& renderer, std::vector<std::vector<EffectParam>> const& extra,
                        PixelFormat format, int width, int height, Picture&& picture, Expected&& expected,
                        double tolerance)
{
    std::vector<std::vector<EffectParam>> settings;
    for (unsigned p = 0; p < PresetCount(renderer.effect()); ++p)
        settings.push_back(PresetValues(renderer.effect(), p));
    settings.insert(settings.end(), extra.begin(), extra.end());
    for (std::size_t i = 0; i < settings.size(); ++i) {
        SCOPED_TRACE("setting " + std::to_string(i));
        TestFrame src(width, height, format), dst(width, height, format);
        FillRGBA(src, picture);
        renderer.SetParams(settings[i]);
        ASSERT_TRUE(renderer.Render(src, dst));
        EXPECT_TRUE(rbtest::FrameMatches(dst, rbtest::Whole(dst),
                                         [&](int x, int y, int c) { return expected(settings[i], x, y, c); },
                                         tolerance));
        EXPECT_TRUE(dst.SentinelsIntact());
    }
}

}  // namespace effecttest
