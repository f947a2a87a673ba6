// The machinery shared by the effects, in process: the pixel-aspect helper,
// the build number, the library's hand-over to the services, and the CPU
// render frame's answers to bad input (a copy of the source and false).
#include "Effects/PixelRatioHelper.h"
#include "Effects/Basics.h"
#include "Effects/Colorbalance.h"
#include "Services/EngineServices.h"

#include "Common/OpenGLHelpers/tests/support/GLTestHost.h"
#include "Processors/tests/FrameFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using rbtest::TestFrame;

namespace {

TEST(AspectHelper, Table)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const float r = static_cast<float>(std::sqrt(0.5));
    struct Row {
        bool info;
        uint32_t flags;
        double aspect;
        bool keepWide;
        float fAspect, dirX, dirY;
        bool has, multiply;
        int aspect1024;
    };
    const float d09 = 1.0f / std::sqrt(1.0f + 1.0f / (0.9f * 0.9f));
    const float d15 = 1.0f / std::sqrt(1.5f * 1.5f + 1.0f);
    const Row rows[] = {
        {false, 0, 0.0, false, 1.0f, r, r, false, true, 1024},
        {true, 0x0F, 2.0, false, 1.0f, r, r, false, true, 1024},  // no 0x40: the aspect is not read
        {true, 0x40, 0.9, false, 0.9f, d09, d09 / 0.9f, true, true, static_cast<int>(0.9f * 1024.0f)},
        {true, 0x40, 1.5, false, 1.5f, 1.5f * d15, d15, true, true, 1536},
        {true, 0x40, 1.5, true, 1.5f, 1.5f * d15, d15, true, false, 1536},
        {true, 0x40, 1.0, true, 1.0f, r, r, true, true, 1024},
        // Aspects that are no pixel shape count as none.
        {true, 0x40, 0.0, false, 1.0f, r, r, false, true, 1024},
        {true, 0x40, -1.5, false, 1.0f, r, r, false, true, 1024},
        {true, 0x40, nan, false, 1.0f, r, r, false, true, 1024},
        {true, 0x40, inf, false, 1.0f, r, r, false, true, 1024},
        {true, 0x40, 1e30, false, 1.0f, r, r, false, true, 1024},
    };
    for (Row const& row : rows) {
        SCOPED_TRACE("aspect " + std::to_string(row.aspect) + " flags " + std::to_string(row.flags));
        RenderInfo info{};
        info.dwFlags = row.flags;
        info.dPixelAspect = row.aspect;
        const AspectHelper a(row.info ? &info : nullptr, row.keepWide);
        EXPECT_FLOAT_EQ(a.m_fAspect, row.fAspect);
        EXPECT_NEAR(a.m_fDirX, row.dirX, 1e-6);
        EXPECT_NEAR(a.m_fDirY, row.dirY, 1e-6);
        EXPECT_EQ(a.m_bHasAspect, row.has);
        EXPECT_EQ(a.m_bMultiply, row.multiply);
        EXPECT_EQ(a.m_nAspect1024, row.aspect1024);
    }
}

TEST(BuildNumber, Table)
{
    const struct {
        char const* date;
        int build;
    } rows[] = {
        {"Oct 28 2014", 141028}, {"Jan  5 2024", 240105}, {"Dec 31 2099", 991231}, {"Feb 29 2000", 229},
        {"Xyz 12 2015", 150012},  // an unknown month counts as 0
        {"Oct 28 201", 0},        // ten characters or fewer
        {"", 0},                  {nullptr, 0},
    };
    for (auto const& row : rows)
        EXPECT_EQ(BuildNumber(row.date), row.build) << (row.date ? row.date : "null");
    EXPECT_EQ(g_VersionInf.nVersion, 3);
    EXPECT_EQ(g_VersionInf.nRevision, 0);
    EXPECT_EQ(g_VersionInf.nBuild, BuildNumber(__DATE__));
    EXPECT_GT(g_VersionInf.nBuild, 0);
}

// Every library object hands the services the names of its effects, in
// index order, and each render marks its effect as used.
TEST(Library, EffectListAndUsage)
{
    IEffectLibrary* library = GetEffectsLibrary();
    ASSERT_NE(library, nullptr);
    UsageStatistics& usage = g_pEngineServices->GetUsageStatistics();
    const std::vector<VKString> list = usage.GetEffectList();
    ASSERT_EQ(list.size(), CBasics::EffectCount());
    EXPECT_STREQ(list[0].ConstData(), "Color Mender");
    EXPECT_EQ(usage.GetUses()[VKString("Color Mender")], 0);
    EXPECT_STREQ(g_pEngineServices->GetProductName(), "Varnook Reel Basics for Mac 3.0");

    IVideoEffect* effect = library->CreateEffect(0);
    ASSERT_NE(effect, nullptr);
    gltest::GLTestHost host;
    TestFrame src(2, 2, 0), dst(2, 2, 0);
    FrameParams s = src.params(), d = dst.params();
    EXPECT_TRUE(effect->Render(&host, &s, nullptr, &d, nullptr));
    EXPECT_EQ(usage.GetUses()[VKString("Color Mender")], 1);
    effect->Release();
    library->Release();
}

// ---------------------------------------------------------------------------
// The CPU render frame

class ThrowingHost : public gltest::GLTestHost {
public:
    void GetParam(unsigned index, EffectParam* out, ParamType type) override
    {
        if (index == m_throwAt)
            throw static_cast<int>(0x80000008u);
        GLTestHost::GetParam(index, out, type);
    }
    unsigned m_throwAt = 2;
};

struct Frames {
    Frames(int w, int h, int srcFormat, int dstFormat, int srcDepth = -1, int dstDepth = -1)
        : src(w, h, srcFormat, srcDepth), dst(w, h, dstFormat, dstDepth)
    {
        src.FillRandom(11);
        dst.FillRandom(12);
        before = dst.Snapshot();
    }
    // The destination holds the source's bytes.
    ::testing::AssertionResult HoldsSource() const
    {
        return rbtest::FrameMatches(dst, {0, 0, dst.width(), dst.height()},
                                    [&](int x, int y, int c) { return src.Get(x, y, c); });
    }
    TestFrame src, dst;
    std::vector<unsigned char> before;
};

class RenderFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        EffectParam correction{};
        correction.fValue = 0.7f;
        m_host.SetParamValue(1, correction);
    }
    bool Render(Frames& f, IVideoHost* host, RenderInfo* info = nullptr)
    {
        FrameParams s = f.src.params(), d = f.dst.params();
        return m_effect->Render(host, &s, nullptr, &d, info);
    }
    void TearDown() override { m_effect->Release(); }

    gltest::GLTestHost m_host;
    CColorbalance* m_effect = new CColorbalance();
};

TEST_F(RenderFrame, UnsupportedLayoutsCopyTheSource)
{
    Frames grey(5, 3, PixelFormatGray8, PixelFormatGray8);
    EXPECT_FALSE(Render(grey, &m_host));
    EXPECT_TRUE(grey.HoldsSource());
    EXPECT_TRUE(grey.dst.SentinelsIntact());

    // A float destination for an 8-bit source cannot take its pixels: nothing
    // runs past its rows.
    Frames mixed(5, 3, PixelFormatBGRA8, PixelFormatBGRA32F);
    EXPECT_FALSE(Render(mixed, &m_host));
    EXPECT_TRUE(mixed.dst.SentinelsIntact());

    // A record whose depth contradicts its format.
    Frames lying(5, 3, PixelFormatBGRA32F, PixelFormatBGRA32F, 4, 4);
    EXPECT_FALSE(Render(lying, &m_host));
    EXPECT_TRUE(lying.dst.SentinelsIntact());

    Frames gpuCode(5, 3, PixelFormatGPUAlphaLast, PixelFormatGPUAlphaLast, 4, 4);
    EXPECT_FALSE(Render(gpuCode, &m_host));
    EXPECT_TRUE(gpuCode.dst.SentinelsIntact());
}

TEST_F(RenderFrame, MissingFramesFailWithoutWriting)
{
    Frames f(3, 2, 0, 0);
    FrameParams s = f.src.params(), d = f.dst.params(), empty = d;
    empty.data = nullptr;
    EXPECT_FALSE(m_effect->Render(&m_host, nullptr, nullptr, &d, nullptr));
    EXPECT_FALSE(m_effect->Render(&m_host, &s, nullptr, nullptr, nullptr));
    EXPECT_FALSE(m_effect->Render(&m_host, &s, nullptr, &empty, nullptr));
    EXPECT_TRUE(f.dst.UnchangedOutside(f.before, {0, 0, 0, 0}));
}

// Without a host there are no parameters: the source is copied.
TEST_F(RenderFrame, NullHostCopiesTheSource)
{
    Frames f(4, 3, PixelFormatARGB32F, PixelFormatARGB32F);
    EXPECT_FALSE(Render(f, nullptr));
    EXPECT_TRUE(f.HoldsSource());
}

// An integer status thrown by the host's parameter read passes through the
// effect unchanged, and the destination holds the source.
TEST_F(RenderFrame, HostThrowPassesThrough)
{
    ThrowingHost host;
    for (unsigned at : {0u, 4u}) {
        host.m_throwAt = at;
        Frames f(4, 3, PixelFormatBGRA8, PixelFormatBGRA8);
        try {
            Render(f, &host);
            ADD_FAILURE() << "no throw";
        } catch (int status) {
            EXPECT_EQ(status, static_cast<int>(0x80000008u));
        }
        EXPECT_TRUE(f.HoldsSource());
    }
}

// Without render info a render is the same as with the defaults.
TEST_F(RenderFrame, NullInfoRendersWithDefaults)
{
    Frames a(4, 3, 0, 0), b(4, 3, 0, 0);
    RenderInfo info{};
    info.dwFlags = 0x4F;
    info.dPixelAspect = 0.9;
    info.nField = 1;
    EXPECT_TRUE(Render(a, &m_host, nullptr));
    EXPECT_TRUE(Render(b, &m_host, &info));
    EXPECT_TRUE(rbtest::FrameMatches(a.dst, {0, 0, 4, 3}, [&](int x, int y, int c) { return b.dst.Get(x, y, c); }));
}

// Parameters out of range are held to 0..1; a NaN becomes the default.
TEST_F(RenderFrame, ParametersAreSanitised)
{
    auto render = [&](float correction, float brightness) {
        EffectParam c{}, b{};
        c.fValue = correction;
        b.fValue = brightness;
        m_host.SetParamValue(1, c);
        m_host.SetParamValue(3, b);
        Frames f(6, 2, 0, 0);
        EXPECT_TRUE(Render(f, &m_host));
        return f.dst.Snapshot();
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(render(nan, 0.5f), render(0.1f, 0.5f));
    EXPECT_EQ(render(0.3f, std::numeric_limits<float>::infinity()), render(0.3f, 1.0f));
    EXPECT_EQ(render(-7.0f, 0.5f), render(0.0f, 0.5f));
}

// Only the top-left rectangle common to both frames is written; a frame of
// one pixel works; rendering in place equals rendering into another frame.
TEST_F(RenderFrame, SizesAndInPlace)
{
    for (int format : {0, 1, 3, 4}) {
        SCOPED_TRACE("format " + std::to_string(format));
        TestFrame src(5, 2, format), dst(3, 4, format);
        src.FillRandom(5);
        dst.FillRandom(6);
        const auto before = dst.Snapshot();
        FrameParams s = src.params(), d = dst.params();
        EXPECT_TRUE(m_effect->Render(&m_host, &s, nullptr, &d, nullptr));
        EXPECT_TRUE(dst.UnchangedOutside(before, {0, 0, 3, 2}));

        TestFrame one(1, 1, format), oneOut(1, 1, format);
        one.FillRandom(7);
        FrameParams o = one.params(), oo = oneOut.params();
        EXPECT_TRUE(m_effect->Render(&m_host, &o, nullptr, &oo, nullptr));
        EXPECT_TRUE(oneOut.SentinelsIntact());

        TestFrame inPlace(5, 2, format);
        inPlace.FillRandom(5);
        TestFrame apart(5, 2, format);
        FrameParams ip = inPlace.params(), ap = apart.params();
        EXPECT_TRUE(m_effect->Render(&m_host, &s, nullptr, &ap, nullptr));
        EXPECT_TRUE(m_effect->Render(&m_host, &ip, nullptr, &ip, nullptr));
        EXPECT_TRUE(rbtest::FrameMatches(inPlace, {0, 0, 5, 2}, [&](int x, int y, int c) { return apart.Get(x, y, c); }));
    }
}

}  // namespace
