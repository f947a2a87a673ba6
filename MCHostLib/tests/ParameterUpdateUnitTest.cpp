// The parameter-update component in process, over the engine's test double
// loaded by the plug-in's own engine link, with the millisecond clock under
// the test's control: the 500 ms repeat filter at its boundary and across the
// counter's wrap, the Info and Help buttons as the engine's services see
// them, the stabilisation button, and what is held after each call.
#include "Common/WinFunctions.h"
#include "MCHostLib/EffectTables.h"
#include "MCHostLib/GlobalRenderLock.h"
#include "MCHostLib/LibLink.h"
#include "MCHostLib/ParameterUpdate.h"
#include "MCHostLib/tests/FakeEngine/FakeEngine.h"
#include "Platform/host/Contexts.h"
#include "Platform/host/Faults.h"

#include "tests/support/TempDir.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using avxhost::Ref;

unsigned g_now = 0;
unsigned Now() { return g_now; }

std::string const kEngineFolder = "/Library/Application Support/Varnook/Reel Basics for Mac/ReelBasicsMac.bundle";

// The test double where the engine link looks first: the machine's folder.
fakeengine::State* LoadFakeEngine()
{
    std::string const macos = testsupport::ProcessRoot() + "/system" + kEngineFolder + "/Contents/MacOS";
    testsupport::MakeDirs(macos);
    if (symlink(RB_FAKE_ENGINE, (macos + "/ReelBasicsMac").c_str()) != 0)
        return nullptr;
    static char hostName[] = "Avid Media Composer";
    HostInfo info{};
    info.pHostName = hostName;
    EffectsLink.Init(g_pdPluginMacInfo.szBundleFolder, g_pdPluginMacInfo.szBundleFileName, info);
    void* module = dlopen(RB_FAKE_ENGINE, RTLD_NOW | RTLD_NOLOAD);
    auto get = reinterpret_cast<FakeEngineGetStateProc>(module ? dlsym(module, "FakeEngineGetState") : nullptr);
    return get ? get() : nullptr;
}

// One effect's parameter-update object with the contexts of one call.
class Component {
public:
    explicit Component(unsigned effect)
        : m_environment(std::make_shared<avxhost::ParameterEnvironment>()),
          m_store(std::make_shared<avxhost::ParameterStore>(m_environment)),
          m_context(new avxhost::EffectContext(m_store, m_environment, std::make_shared<avxhost::RequestLog>())),
          m_frame(new avxhost::FrameContext(0)), m_render(new avxhost::RenderContext(0.0, kAVXField_Both)),
          m_layout(new avxhost::Layout)
    {
        // The preset list alone, so that a changed parameter has a list to clear.
        Ref<avxhost::ParameterDefinition> list(new avxhost::ParameterDefinition(&m_log));
        list->Initialize(ID_PresetList, L"Preset", L"Preset", ACFTypeID_UInt32, kACFFalse, 0, 0, 0);
        m_store->Add(list);
        void* out = nullptr;
        EXPECT_EQ(CMCParameterUpdate::Create(g_aedEffects[effect].clsidEffect, m_layout.get(), nullptr,
                                             IID_IAVXUpdateParams, &out),
                  ACF_OK);
        m_update = Ref<IAVXUpdateParams>(static_cast<IAVXUpdateParams*>(out));
    }

    ACFRESULT At(unsigned tick, acfUID const& id)
    {
        g_now = tick;
        return m_update->DoUpdate(m_context.get(), m_frame.get(), m_render.get(), m_layout.get(), id);
    }
    double List() const { return m_store->ValueAt(ID_PresetList, 0.0).at(0); }
    void SetList(double v) { m_store->SetConstant(ID_PresetList, {v}); }
    // Drops the test's own references; the update object's go with it.
    void Drop()
    {
        m_update.reset();
        m_context.reset();
        m_frame.reset();
        m_render.reset();
        m_layout.reset();
    }

private:
    avxhost::RegistrationLog m_log;
    std::shared_ptr<avxhost::ParameterEnvironment> m_environment;
    std::shared_ptr<avxhost::ParameterStore> m_store;
    Ref<avxhost::EffectContext> m_context;
    Ref<avxhost::FrameContext> m_frame;
    Ref<avxhost::RenderContext> m_render;
    Ref<avxhost::Layout> m_layout;
    Ref<IAVXUpdateParams> m_update;
};

class UpdateUnit : public testing::Test {
protected:
    void SetUp() override { m_previous = SetTickCountSource(Now); }
    void TearDown() override
    {
        SetTickCountSource(m_previous);
        avxhost::Faults::Clear();
    }

    // The test double, its call log emptied.
    fakeengine::State& Fake()
    {
        static fakeengine::State* state = LoadFakeEngine();
        EXPECT_NE(state, nullptr) << "the test double did not load";
        if (!m_cleared) {
            std::lock_guard<std::mutex> guard(state->lock);
            state->calls.clear();
            m_cleared = true;
        }
        return *state;
    }
    std::vector<std::string> Calls(std::string const& prefix)
    {
        std::vector<std::string> out;
        for (std::string const& c : Fake().Calls())
            if (c.rfind(prefix, 0) == 0)
                out.push_back(c);
        return out;
    }

private:
    TickCountSource m_previous = nullptr;
    bool m_cleared = false;
};

// Each test runs in a process of its own, so this one sees no engine.
TEST_F(UpdateUnit, WithoutTheEngineEveryUpdateIsUnexpected)
{
    if (EffectsLink.GetLink())
        GTEST_SKIP() << "an earlier test in this process loaded the engine";
    Component c(0);
    EXPECT_EQ(c.At(1000, ID_InfoButton), ACF_E_UNEXPECTED);
    EXPECT_EQ(c.At(1000, ID_PresetList), ACF_E_UNEXPECTED);
}

TEST_F(UpdateUnit, TheSameEventWithin500msIsIgnored)
{
    Fake();
    Component c(6);
    struct Step {
        unsigned tick;
        acfUID id;
        bool handled;
    };
    std::vector<Step> const steps{
        {1000, ID_InfoButton, true},
        {1499, ID_InfoButton, false},
        {1500, ID_InfoButton, true},  // 500 ms is no longer a repeat
        {1600, ID_HelpButton, true},
        {1650, ID_InfoButton, true},  // another event came between
        {0xFFFFFF00u, ID_InfoButton, true},
        {0x00000100u, ID_InfoButton, true},   // 512 ms later, across the wrap
        {0x000001F0u, ID_InfoButton, false},  // 240 ms later
    };
    size_t info = 0, help = 0;
    for (Step const& s : steps) {
        SCOPED_TRACE(s.tick);
        EXPECT_EQ(c.At(s.tick, s.id), ACF_OK);
        (s.id == ID_InfoButton ? info : help) += s.handled ? 1 : 0;
        EXPECT_EQ(Calls("InfoDialog").size(), info);
        EXPECT_EQ(Calls("OpenHelp").size(), help);
    }
}

TEST_F(UpdateUnit, InfoAndHelpGoToTheEnginesServices)
{
    Fake();
    Component c(6);
    ASSERT_EQ(c.At(1000, ID_InfoButton), ACF_OK);
    ASSERT_EQ(c.At(2000, ID_HelpButton), ACF_OK);
    std::vector<std::string> const calls = Fake().Calls();
    std::vector<std::string> relevant;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(relevant), [](std::string const& s) {
        return s.rfind("SetHost ", 0) == 0 || s.rfind("InfoDialog", 0) == 0 || s.rfind("OpenHelp", 0) == 0;
    });
    EXPECT_EQ(relevant, (std::vector<std::string>{"SetHost Avid Media Composer", "InfoDialog Gentle Haze",
                                                  "OpenHelp 107"}));

    // The services keep the host they were given, but neither it nor the
    // component holds the contexts of the call.
    c.Drop();
    for (char const* kind : {"EffectContext", "FrameContext", "RenderContext", "Layout"})
        EXPECT_EQ(avxhost::Ledger::Live(kind), 0) << kind;
}

// The host handed to the services for the information window holds one use
// of the GL manager; the next Info's host replaces it, and the use of the
// one it replaces is given back.
TEST_F(UpdateUnit, TheInfoWindowsHostHoldsOneUseOfTheGLManager)
{
    Fake();
    Component c(6);
    ASSERT_EQ(c.At(1000, ID_InfoButton), ACF_OK);
    int const held = EffectsLink.GetGLUseCount();
    EXPECT_GE(held, 1);
    for (unsigned tick : {2000u, 3000u, 4000u}) {
        ASSERT_EQ(c.At(tick, ID_InfoButton), ACF_OK);
        EXPECT_EQ(EffectsLink.GetGLUseCount(), held) << tick;
    }
}

TEST_F(UpdateUnit, TheStabilisationButtonResetsTheRenderChoice)
{
    Fake();
    Component c(6);
    GlobalRenderLock::m_RenderType.store(GlobalRenderLock::kGPU);
    EXPECT_EQ(c.At(1000, ID_StabEditButton), ACF_E_NOTIMPL);
    EXPECT_EQ(GlobalRenderLock::m_RenderType.load(), GlobalRenderLock::kUndecided);
}

TEST_F(UpdateUnit, AFailedEventIsNotARepeat)
{
    Fake();
    Component c(6);
    acfUID const parameter = g_apdParams[0].uidParam;
    ACFRESULT const failure = static_cast<ACFRESULT>(0x80004321);
    c.SetList(1.0);
    avxhost::Faults::Fail("IAVXParameter::SetValue", 1, failure);
    EXPECT_EQ(c.At(1000, parameter), failure);
    EXPECT_EQ(c.List(), 1.0);
    avxhost::Faults::Clear();
    EXPECT_EQ(c.At(1001, parameter), ACF_OK);
    EXPECT_EQ(c.List(), 0.0) << "(None): the effect's preset count";
    c.SetList(1.0);
    EXPECT_EQ(c.At(1002, parameter), ACF_OK);
    EXPECT_EQ(c.List(), 1.0) << "a repeat this time";
}

}  // namespace
