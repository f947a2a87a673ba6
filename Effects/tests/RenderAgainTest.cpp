// Every effect of the bundle rendered again and again on one instance, and on
// several instances on several threads at once, gives the same bytes each
// time: scratch frames come back from the engine's pool holding whatever an
// earlier render left in them, and no result may depend on that.
#include "Effects/tests/EffectTestSupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace effecttest;

namespace {

struct Setting {
    unsigned effect;
    std::vector<std::pair<unsigned, EffectParam>> values;  // on top of the defaults
};

// Each effect at its defaults, and the settings that take other paths: every
// crop style of Edge Trim, Gentle Haze mixing, Line Booster and Crispen at
// their strongest.
std::vector<Setting> Settings()
{
    std::vector<Setting> settings;
    for (unsigned i = 0; i < enginetest::kEffectSlots; ++i)
        settings.push_back({i, {}});
    for (int style = 0; style < 4; ++style)
        settings.push_back({1, {{2, Float(0.3f)}, {3, Choice(style)}}});
    settings.push_back({6, {{0, Float(0.2f)}, {1, Float(0.6f)}}});
    settings.push_back({2, {{0, Float(1.0f)}, {1, Float(1.0f)}}});
    settings.push_back({5, {{0, Float(1.0f)}}});
    return settings;
}

constexpr PixelFormat kFormats[] = {PixelFormatBGRA8, PixelFormatARGB8, PixelFormatBGRA32F, PixelFormatARGB32F};

// A picture with edges and a ramp, different for each seed.
void Draw(TestFrame& frame, int seed)
{
    frame.Fill([&](int x, int y, int c) {
        const int v = ((x * (7 + seed) + y * (3 + c) + ((x / 9 + y / 7 + seed) % 2) * 90) % 256);
        return frame.isFloat() ? v / 255.0 : v;
    });
}

constexpr int kWidth = 83, kHeight = 61;

class Renders {
public:
    Renders(Setting const& setting, PixelFormat format) : m_renderer(setting.effect, Path::CPU), m_format(format)
    {
        for (auto const& v : setting.values)
            m_renderer.SetParam(v.first, v.second);
    }
    explicit operator bool() const { return static_cast<bool>(m_renderer); }

    // The picture of the seed rendered.
    std::vector<unsigned char> Render(int seed)
    {
        TestFrame src(kWidth, kHeight, m_format), dst(kWidth, kHeight, m_format);
        Draw(src, seed);
        dst.Fill([](int, int, int) { return 0.0; });
        EXPECT_TRUE(m_renderer.Render(src, dst));
        EXPECT_TRUE(dst.SentinelsIntact());
        return dst.PixelBytes();
    }

private:
    EffectRenderer m_renderer;
    PixelFormat m_format;
};

TEST(RenderAgain, OneInstanceGivesTheSameBytesEachTime)
{
    for (Setting const& setting : Settings())
        for (PixelFormat format : kFormats) {
            SCOPED_TRACE(testing::Message() << enginetest::kEffectNames[setting.effect] << ", setting with "
                                            << setting.values.size() << " values, format " << format);
            Renders renders(setting, format);
            ASSERT_TRUE(renders);
            const std::vector<unsigned char> first = renders.Render(1);
            EXPECT_EQ(renders.Render(1), first);
            // Another picture leaves other leftovers behind.
            renders.Render(2);
            EXPECT_EQ(renders.Render(1), first);
        }
}

TEST(RenderAgain, InstancesOnSeveralThreadsGiveTheSameBytes)
{
    constexpr int kThreads = 4;
    for (Setting const& setting : Settings())
        for (PixelFormat format : {PixelFormatBGRA8, PixelFormatBGRA32F}) {
            SCOPED_TRACE(testing::Message() << enginetest::kEffectNames[setting.effect] << ", setting with "
                                            << setting.values.size() << " values, format " << format);
            std::vector<unsigned char> expected;
            {
                Renders reference(setting, format);
                ASSERT_TRUE(reference);
                expected = reference.Render(1);
            }
            std::vector<std::unique_ptr<Renders>> instances;
            for (int t = 0; t < kThreads; ++t)
                instances.push_back(std::make_unique<Renders>(setting, format));
            std::vector<std::vector<unsigned char>> results(kThreads * 2);
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t)
                threads.emplace_back([&, t] {
                    results[static_cast<std::size_t>(2 * t)] = instances[static_cast<std::size_t>(t)]->Render(1);
                    instances[static_cast<std::size_t>(t)]->Render(2 + t);
                    results[static_cast<std::size_t>(2 * t + 1)] = instances[static_cast<std::size_t>(t)]->Render(1);
                });
            for (std::thread& t : threads)
                t.join();
            for (std::size_t i = 0; i < results.size(); ++i)
                EXPECT_EQ(results[i], expected) << "render " << i;
        }
}

}  // namespace
