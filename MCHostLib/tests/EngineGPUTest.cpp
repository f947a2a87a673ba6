// The real plug-in and the real engine with the GL manager as the engine's
// auxiliary executable: renders take the GPU.
#include "MCHostLib/EffectTables.h"
#include "MCHostLib/tests/support/EngineReference.h"
#include "MCHostLib/tests/support/Instances.h"
#include "MCHostLib/tests/support/Pictures.h"
#include "MCHostLib/tests/support/PluginFixture.h"
#include "Platform/host/Faults.h"
#include "Platform/host/FrameSources.h"

#include "Common/OpenGLHelpers/tests/support/GLTestHost.h"
#include "Platform/gl/CGL.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace {

using avxhost::Faults;
using avxhost::Ledger;
using avxhost::Picture;
using avxhost::Still;

// The engine and GL manager kinds here are the same pair the EngineGPU constructor passes to its
// base. Change both together, or the tests would use another plug-in than the one their fixture
// was set up for.
avxhost::Editor& TheEditor() { return *mchosttest::Plugin({mchosttest::EngineKind::Real, mchosttest::GLManagerKind::Present}).editor; }

// The engine's 8-bit CPU path works with gains in 1/256 steps and curve
// tables, its GPU path in single precision: with strong corrections the two
// differ by a few levels.
constexpr int kCPUTolerance = 4;


// Whether `needles` appear in `lines` in this order (others between them).
bool InOrder(std::string const& log, std::vector<std::string> const& needles)
{
    std::size_t at = 0;
    for (std::string const& n : needles) {
        // The added newline lets a name match only at the end of a log line, so a longer name that
        // merely begins with it does not count.
        at = log.find(n + "\n", at);
        if (at == std::string::npos)
            return false;
        // The search goes on behind the name just found, so a name listed twice needs two lines.
        // With only one "CreateTexture" in the log, the second search starts at offset 13 and
        // finds nothing.
        at += n.size();
    }
    return true;
}

// Puts the depot's controls back before and after each test, since the depot is shared by them,
// and makes every test prove that its GPU resources were given back.
class EngineGPU : public mchosttest::PluginTest {
protected:
    EngineGPU() : PluginTest({mchosttest::EngineKind::Real, mchosttest::GLManagerKind::Present}) {}
    void SetUp() override
    {
        PluginTest::SetUp();
        gltest::Depot().ResetControls();
    }
    void TearDown() override
    {
        PluginTest::TearDown();
        gltest::Depot().ResetControls();
        // Read only after the base class has torn down, so a texture or context still held at this
        // point fails the test that left it behind.
        GLDepotCounts const counts = gltest::Depot().Counts();
        EXPECT_EQ(counts.nTextures, 0);
        EXPECT_EQ(counts.nContextsInUse, 0);
    }
};

TEST_F(EngineGPU, ColorMenderRendersOnTheGPUCloseToTheCPU)
{
    auto effect = mchosttest::Instance(TheEditor(), L"Color Mender");
    ASSERT_NE(effect, nullptr);
    mchosttest::SetWarmColorMender(*effect);
    auto source = mchosttest::Pattern(33, 17, 4, 8);
    // A copy taken before the render, to show at the end that the input picture was not written
    // to.
    auto const untouched = source->Clone();
    // Input 2 is the last of the effect's three inputs, and with the title matte off the last one
    // is the source.
    effect->SetInput(2, Still(source));
    auto output = mchosttest::Pattern(33, 17, 6, 4);

    // The log covers this one render only; the engine's reference renders further down must not
    // add lines to it.
    gltest::Depot().EnableCallLog(1);
    ASSERT_EQ(effect->Render({0, 0.0}, output), ACF_OK);
    gltest::Depot().EnableCallLog(0);
    std::string const log = gltest::Depot().CallLog();
    // The first render asks the effect whether it can run here, then renders
    // in a session of its own.
    EXPECT_TRUE(InOrder(log, {"GetSharedContext", "MakeCurrent", "ReleaseContext", "GetSharedContext", "MakeCurrent",
                              "CreateTexture", "CreateTexture", "DumpTexture", "FreeTexture", "FreeTexture",
                              "ReleaseContext"}))
        << log;
    EXPECT_EQ(CGLGetCurrentContext(), nullptr) << "no context stays current on the render's thread";

    // The engine's own GPU render of the frame, exactly; its CPU render
    // within the tolerance.
    auto expected = mchosttest::Pattern(33, 17, 6, 4);
    // Effect 0 is Color Mender in the engine's order. The reference starts from the same pattern
    // as the output, so bytes that neither render touches compare equal.
    ASSERT_TRUE(mchosttest::EngineRenderGPU(0, mchosttest::WarmColorMenderForEngine(), *source, *expected));
    mchosttest::Difference const d = mchosttest::Compare(*output, *expected);
    EXPECT_EQ(d.worst, 0) << mchosttest::Describe(d);
    auto cpu = mchosttest::Pattern(33, 17, 6, 4);
    ASSERT_TRUE(mchosttest::EngineRender(0, mchosttest::WarmColorMenderForEngine(), *source, *cpu));
    mchosttest::Difference const c = mchosttest::Compare(*output, *cpu);
    // Here the GPU result meets the CPU result, so a few levels are allowed, whereas the GPU
    // comparison above asks for no difference at all.
    EXPECT_LE(c.worst, kCPUTolerance) << mchosttest::Describe(c);
    EXPECT_EQ(source->pixels, untouched->pixels);
    // Padding stays the host's.
    for (int y = 0; y < output->height; ++y)
        for (int i = output->width * 4; i < output->rowBytes; ++i)
            ASSERT_EQ(output->Row(y)[i], expected->Row(y)[i]);
}

TEST_F(EngineGPU, AFailingParameterReadInsideAGPURenderReleasesTheLockAndTheContext)
{
    auto effect = mchosttest::Instance(TheEditor(), L"Color Mender");
    ASSERT_NE(effect, nullptr);
    auto source = mchosttest::Pattern(8, 8, 1);
    effect->SetInput(2, Still(source));
    auto output = Picture::Make(8, 8);
    // This render runs before the fault is set, so the failing read below falls into a real render
    // and not into the question whether the GPU can be used.
    ASSERT_EQ(effect->Render({0, 0.0}, output), ACF_OK);  // decides the GPU

    ACFRESULT const status = static_cast<ACFRESULT>(0x80002468);
    Faults::Fail("IAVXParameter::GetValueAtTime", 1, status);
    gltest::Depot().EnableCallLog(1);
    EXPECT_EQ(effect->Render({1, 1.0}, output), status);
    gltest::Depot().EnableCallLog(0);
    // A texture had been created before the failure, which gives the zero counts below their
    // meaning: there was something to release.
    EXPECT_NE(gltest::Depot().CallLog().find("CreateTexture"), std::string::npos) << "the failure came in a GPU render";
    EXPECT_EQ(CGLGetCurrentContext(), nullptr);
    EXPECT_EQ(gltest::Depot().Counts().nContextsInUse, 0);
    EXPECT_EQ(gltest::Depot().Counts().nTextures, 0);

    // Another thread's GPU render goes through: the render lock was let go.
    ACFRESULT other = ACF_E_UNEXPECTED;
    // A second thread is used because a lock that is still held may let its own thread in again.
    // If the lock had been kept, the join would hang instead of reporting a failure.
    std::thread([&] { other = effect->Render({2, 2.0}, output); }).join();
    EXPECT_EQ(other, ACF_OK);
}

TEST_F(EngineGPU, SeveralThreadsRenderOneAtATimeOnTheGPU)
{
    auto effect = mchosttest::Instance(TheEditor(), L"Color Mender");
    ASSERT_NE(effect, nullptr);
    mchosttest::SetWarmColorMender(*effect);
    auto source = mchosttest::Pattern(16, 9, 2);
    effect->SetInput(2, Still(source));
    auto expected = Picture::Make(16, 9);
    // Made once before the threads start and only read by them. The parameters are constant and
    // the source is a still, so it holds for both frames.
    ASSERT_TRUE(mchosttest::EngineRenderGPU(0, mchosttest::WarmColorMenderForEngine(), *source, *expected));
    std::vector<std::thread> threads;
    // One slot per thread, read after the joins, so the threads need no lock for their results.
    std::vector<int> worst(3, 0);
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            auto output = Picture::Make(16, 9);
            for (int i = 0; i < 2; ++i) {
                if (effect->Render({i, double(i)}, output) != ACF_OK) {
                    // 256 is more than two 8-bit values can differ by (255 at most), so a failed
                    // render stands out from a wrong picture.
                    worst[t] = 256;
                    return;
                }
                worst[t] = std::max(worst[t], mchosttest::Compare(*output, *expected).worst);
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (int w : worst)
        EXPECT_EQ(w, 0);
    EXPECT_EQ(gltest::Depot().Counts().nMaxContextsInUse, 1) << "the shared context served one thread at a time";
}

TEST_F(EngineGPU, EveryEffectOfTheEngineRendersOnTheGPUWithItsDefaults)
{
    // Only the status of each render is checked here, not the picture; the fixture's tear-down
    // adds the check for leftover textures and contexts.
    for (avxhost::ComponentRecord const* record : TheEditor().Effects()) {
        SCOPED_TRACE(avxhost::Narrow(record->name));
        ACFRESULT status = ACF_OK;
        auto effect = TheEditor().CreateInstance(*record, &status);
        ASSERT_NE(effect, nullptr);
        effect->SetClip({3, 3, 25.0, 0});
        ASSERT_EQ(effect->Initialize(), ACF_OK);
        auto source = mchosttest::Pattern(24, 16, 7);
        // The inputs all get the same still, so an effect finds a picture on whichever of the
        // three it reads.
        for (unsigned i = 0; i < 3; ++i)
            effect->SetInput(i, Still(source));
        auto output = Picture::Make(24, 16);
        EXPECT_EQ(effect->Render({1, 1.0}, output), ACF_OK);
    }
}

}  // namespace
