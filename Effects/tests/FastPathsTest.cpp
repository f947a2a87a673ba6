// The effects' fast paths against the steps they shadow, in process: with the
// plain kernels forced (ippStandInForcePlainKernels) Gentle Haze and Line
// Booster blur into a frame and finish it frame by frame, Edge Trim draws its
// feathered styles step by step, and Crispen convolves a bordered copy of the
// whole frame; otherwise each works row by row. The same bytes either way,
// for every preset and some further settings, the four layouts, odd sizes,
// float samples beyond [0, 1], on one thread and on several.
#include "Effects/Basics.h"
#include "Effects/EffectInterfaces.h"
#include "Effects/tests/TestHost.h"
#include "Processors/tests/FrameFixtures.h"
#include "Processors/tests/PlainKernels.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using rbtest::TestFrame;

namespace {

// Whether two frames' pixels are the same bytes, except that a float NaN
// matches any NaN: where an infinity meets a zero, the plain kernels and the
// vectorised ones make NaN of either sign (their additions take their
// operands in either order), steps or no steps.
bool SameSamples(std::vector<unsigned char> const& a, std::vector<unsigned char> const& b, bool floats)
{
    if (a.size() != b.size())
        return false;
    if (!floats)
        return a == b;
    for (std::size_t i = 0; i + 4 <= a.size(); i += 4) {
        float x, y;
        std::memcpy(&x, &a[i], 4);
        std::memcpy(&y, &b[i], 4);
        if (std::memcmp(&x, &y, 4) != 0 && !(std::isnan(x) && std::isnan(y)))
            return false;
    }
    return true;
}

EffectParam Float(float v)
{
    EffectParam p{};
    p.fValue = v;
    p.Type = ParamTypeFloat;
    return p;
}

EffectParam Choice(int c)
{
    EffectParam p{};
    p.nChoice = c;
    p.Type = ParamTypeChoice;
    return p;
}

// Every preset of the effect, then the extra settings over the defaults.
std::vector<std::vector<EffectParam>> Settings(IVideoEffect* effect,
                                               std::vector<std::vector<std::pair<unsigned, EffectParam>>> const& extra)
{
    std::vector<EffectParam> defaults;
    EffectParamSetup setup{};
    for (unsigned i = 0; effect->EnumParam(i, &setup); ++i)
        defaults.push_back(setup.Param);
    std::vector<std::vector<EffectParam>> settings;
    for (unsigned p = 0; effect->EnumPreset(p); ++p) {
        std::vector<EffectParam> values = defaults;
        for (unsigned i = 0; i < values.size(); ++i)
            effect->EnumPresetData(p, i, &values[i]);
        settings.push_back(values);
    }
    for (auto const& changes : extra) {
        std::vector<EffectParam> values = defaults;
        for (auto const& c : changes)
            values[c.first] = c.second;
        settings.push_back(values);
    }
    return settings;
}

// A picture of every sample value; with `special`, float frames also hold
// NaN, infinities and negative zeros here and there (which the blur leaves to
// its plain twin, and the clamps keep or hold).
void Draw(TestFrame& f, unsigned seed, bool special)
{
    f.Fill([&](int x, int y, int c) {
        const double v = ((x * 37 + y * 11 + c * 29 + static_cast<int>(seed)) % 251) / 250.0;
        if (!f.isFloat())
            return std::floor(v * 255.0);
        switch (special ? (x * 13 + y * 7 + c) % 89 : -1) {
        case 3: return std::numeric_limits<double>::quiet_NaN();
        case 5: return -0.0;
        case 7: return std::numeric_limits<double>::infinity();
        case 11: return -std::numeric_limits<double>::infinity();
        default: return v * 1.4 - 0.2;
        }
    });
}

struct EffectCase {
    unsigned index;
    char const* name;
    std::vector<std::vector<std::pair<unsigned, EffectParam>>> extra;
};

class FastPaths : public ::testing::TestWithParam<EffectCase> {};

TEST_P(FastPaths, SameBytesAsTheStepsTheyShadow)
{
    EffectCase const& c = GetParam();
    IVideoEffect* effect = CBasics::NewEffect(c.index);
    ASSERT_NE(effect, nullptr);
    ASSERT_STREQ(effect->GetName(), c.name);
    effecttest::TestHost host;
    const auto settings = Settings(effect, c.extra);
    const int threads = cv::getNumThreads();
    for (PixelFormat format : {PixelFormatBGRA8, PixelFormatARGB8, PixelFormatBGRA32F, PixelFormatARGB32F})
        for (auto size : {std::make_pair(83, 61), std::make_pair(7, 5), std::make_pair(3, 3), std::make_pair(203, 97)})
            for (std::size_t s = 0; s < settings.size(); ++s)
                for (int t : {1, 4})
                    for (bool special : {false, true}) {
                    SCOPED_TRACE(testing::Message() << "format " << format << " " << size.first << "x" << size.second
                                                    << " setting " << s << " threads " << t
                                                    << (special ? " special values" : ""));
                    cv::setNumThreads(t);
                    for (unsigned i = 0; i < settings[s].size(); ++i)
                        host.SetParamValue(i, settings[s][i]);
                    TestFrame src(size.first, size.second, format);
                    Draw(src, static_cast<unsigned>(s), special);
                    std::vector<unsigned char> results[2];
                    bool ok[2];
                    for (int plain = 0; plain < 2; ++plain) {
                        rbtest::PlainKernels force(plain == 1);
                        TestFrame dst(size.first, size.second, format);
                        dst.FillRandom(3);
                        FrameParams sp = src.params(), dp = dst.params();
                        RenderInfo info{};
                        info.nSize = sizeof(RenderInfo);
                        info.dwFlags = 0x0F;
                        info.dPixelAspect = 1.0;
                        info.nField = 3;
                        ok[plain] = effect->Render(&host, &sp, nullptr, &dp, &info);
                        EXPECT_TRUE(dst.SentinelsIntact());
                        results[plain] = dst.PixelBytes();
                    }
                    EXPECT_EQ(ok[0], ok[1]);
                    EXPECT_TRUE(SameSamples(results[0], results[1], special && src.isFloat()));
                    }
    cv::setNumThreads(threads);
    effect->Release();
}

INSTANTIATE_TEST_SUITE_P(
    Effects, FastPaths,
    ::testing::Values(EffectCase{6, "Gentle Haze", {{{0, Float(0.03f)}, {1, Float(0.5f)}}, {{0, Float(1.0f)}}}},
                      EffectCase{2, "Line Booster", {{{0, Float(1.0f)}, {1, Float(1.0f)}}}},
                      EffectCase{1, "Edge Trim",
                                 {{{3, Choice(1)}},
                                  {{3, Choice(3)}},
                                  {{2, Float(0.4f)}, {3, Choice(1)}},
                                  {{2, Float(0.4f)}, {3, Choice(3)}},
                                  {{0, Float(0.0f)}, {1, Float(0.3f)}, {2, Float(1.0f)}, {3, Choice(1)}}}},
                      EffectCase{5, "Crispen", {{{0, Float(1.0f)}}, {{0, Float(0.01f)}}}}),
    [](::testing::TestParamInfo<EffectCase> const& info) {
        std::string name = info.param.name;
        name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
        return name;
    });

}  // namespace
