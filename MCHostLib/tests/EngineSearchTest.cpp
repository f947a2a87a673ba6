// Where the plug-in finds the engine and the GL manager, and what it does
// without them. Built once per layout (RB_SEARCH_CASE): the plug-in binds
// its engine when it is loaded.
#include "MCHostLib/EffectTables.h"
#include "MCHostLib/tests/support/EngineReference.h"
#include "MCHostLib/tests/support/Instances.h"
#include "MCHostLib/tests/support/Pictures.h"
#include "MCHostLib/tests/support/PluginFixture.h"
#include "Platform/host/FrameSources.h"

#include "Common/OpenGLHelpers/tests/support/GLTestHost.h"

#include <gtest/gtest.h>

namespace {

using mchosttest::EngineKind;
using mchosttest::EngineLocation;
using mchosttest::GLManagerKind;

// The numbers start at 1 because the preprocessor takes an unknown name in #if as 0. A misspelt or
// undefined RB_SEARCH_CASE therefore matches no layout and ends at the #error below.
#define RB_CASE_none 1
#define RB_CASE_noexport 2
#define RB_CASE_machine 3
#define RB_CASE_user 4
#define RB_CASE_glnoexport 5
#define RB_CASE_(name) RB_CASE_##name
// The extra step expands the argument before ## pastes it. With RB_SEARCH_CASE defined as user,
// this gives RB_CASE_(user), then RB_CASE_user, then 4; pasting at once would give
// RB_CASE_RB_SEARCH_CASE.
#define RB_CASE(name) RB_CASE_(name)
#define RB_THIS_CASE RB_CASE(RB_SEARCH_CASE)

#if RB_THIS_CASE == RB_CASE_none
mchosttest::FolderOptions const kLayout{EngineKind::None, GLManagerKind::None, EngineLocation::BesidePlugin};
#elif RB_THIS_CASE == RB_CASE_noexport
// Differs from the layout without an engine: the bundle is there and loads, but no effect library
// can be got from it.
mchosttest::FolderOptions const kLayout{EngineKind::NoExport, GLManagerKind::None, EngineLocation::BesidePlugin};
#elif RB_THIS_CASE == RB_CASE_machine
mchosttest::FolderOptions const kLayout{EngineKind::Real, GLManagerKind::None, EngineLocation::Machine};
#elif RB_THIS_CASE == RB_CASE_user
mchosttest::FolderOptions const kLayout{EngineKind::Real, GLManagerKind::None, EngineLocation::User};
#elif RB_THIS_CASE == RB_CASE_glnoexport
// The GL manager is present but unusable, and the render test below expects the same CPU result as
// with none.
mchosttest::FolderOptions const kLayout{EngineKind::Real, GLManagerKind::NoExport, EngineLocation::BesidePlugin};
#else
#error "RB_SEARCH_CASE names the layout"
#endif

// Both helpers pass the one layout this build was made for, since a process can test only one
// binding of the engine.
avxhost::Editor& TheEditor() { return *mchosttest::Plugin(kLayout).editor; }
std::string const& LoadOutput() { return mchosttest::Plugin(kLayout).loadOutput; }

#if RB_THIS_CASE == RB_CASE_none || RB_THIS_CASE == RB_CASE_noexport

TEST(WithoutEngine, TheLoadSaysWhy)
{
    // The complete output is compared. The two texts tell a bundle that could not be loaded from
    // one that loaded without giving a library.
    char const* const expected = RB_THIS_CASE == RB_CASE_none ? "Couldn't load ReelBasicsMac.bundle \n"
                                                              : "Cannot get effect library for ReelBasicsMac.bundle \n";
    EXPECT_EQ(LoadOutput(), expected);
}

TEST(WithoutEngine, OnlyTheUpdateComponentsAndTheFactoriesWork)
{
    avxhost::Editor& editor = TheEditor();
    // The call runs inside Printed so that the text of the failed assertion can be checked along
    // with the status.
    std::string const printed = mchosttest::Printed([&] { EXPECT_EQ(editor.RegisterPlugin(), ACF_E_UNEXPECTED); });
    EXPECT_NE(printed.find("Assertion failed: \"EffectsLink.GetLink() && \"Effect Library was not found\"\" in  "
                           "(MCHostLib/MCHostRegister.cpp,"),
              std::string::npos)
        << printed;
    // Effects need the engine to describe themselves and fail; the update components ten places
    // further on do not need it.
    for (acfUInt32 i = 0; i < 10; ++i) {
        EXPECT_EQ(editor.RegisterComponent(i), ACF_E_UNEXPECTED) << i;
        EXPECT_EQ(editor.RegisterComponent(i + 10), ACF_OK) << i + 10;
    }

    // The effect object can be made; it renders nothing.
    avxhost::Ref<IACFClassFactory> factory;
    ASSERT_EQ(editor.GetClassFactory(g_aedEffects[0].clsidEffect, factory.out()), ACF_OK);
    avxhost::Ref<IAVXEffect> effect;
    ASSERT_EQ(factory->CreateInstance(editor.Host(), nullptr, IID_IAVXEffect, effect.outVoid()), ACF_OK);
    ASSERT_EQ(editor.GetClassFactory(g_aedEffects[0].clsidUpdateParams, factory.out()), ACF_OK);
    avxhost::Ref<IAVXUpdateParams> update;
    ASSERT_EQ(factory->CreateInstance(editor.Host(), nullptr, IID_IAVXUpdateParams, update.outVoid()), ACF_OK);
    // The factory goes first, so the refusal to unload below is due to the effect and update
    // objects alone.
    factory.reset();
    EXPECT_EQ(editor.CanUnloadNow(), ACF_E_FAIL);

    // The instance takes over both references and has no parameters.
    avxhost::EffectInstance instance(std::move(effect), std::move(update), {});
    instance.SetClip({3, 2, 25.0, 0});
    instance.SetInput(2, avxhost::Still(mchosttest::Pattern(4, 4, 1)));
    std::string const initialized = mchosttest::Printed([&] { EXPECT_EQ(instance.Initialize(), ACF_E_UNEXPECTED); });
    EXPECT_NE(initialized.find("\"EffectsLink.GetLink()\""), std::string::npos) << initialized;
    auto output = avxhost::Picture::Make(4, 4);
    // Render reports a different status from Initialize: its assertion is about the missing
    // effect, not about the link to the engine.
    std::string const rendered = mchosttest::Printed([&] { EXPECT_EQ(instance.Render({0, 0.0}, output), ACF_E_FAIL); });
    EXPECT_NE(rendered.find("\"pEffect\""), std::string::npos) << rendered;
    EXPECT_EQ(instance.Update(ID_StabEditButton), ACF_E_UNEXPECTED);
}

#else

TEST(EngineSearch, FindsTheEngineAndRendersThroughIt)
{
    // Exact equality also shows that a GL manager without its export adds no message to the load.
    EXPECT_EQ(LoadOutput(), "Loaded library ReelBasicsMac.bundle \n");
    ASSERT_EQ(TheEditor().RegisterAll(), ACF_OK);
    auto effect = mchosttest::Instance(TheEditor(), L"Color Mender");
    ASSERT_NE(effect, nullptr);
    // The host's value is a percentage and the engine's a fraction: 40.0 here corresponds to 0.4f
    // in values[1] below.
    mchosttest::Set(*effect, L"Correction", {40.0});
    auto source = mchosttest::Pattern(12, 5, 2);
    effect->SetInput(2, avxhost::Still(source));
    auto output = avxhost::Picture::Make(12, 5);
    // The highest count so far is kept for comparison; a render on the GPU would be able to raise
    // it from 0.
    GLDepotCounts const before = gltest::Depot().Counts();
    ASSERT_EQ(effect->Render({0, 0.0}, output), ACF_OK);
    // Without a usable GL manager the render is the engine's CPU render.
    EXPECT_EQ(gltest::Depot().Counts().nMaxContextsInUse, before.nMaxContextsInUse);
    auto expected = avxhost::Picture::Make(12, 5);
    // The other four values have to match the instance's defaults exactly, because the comparison
    // at the end allows no difference.
    std::vector<EffectParam> values(5);
    values[0].dwColor = 0xFFFFFF;  // the first preset's
    values[1].fValue = 0.4f;
    values[2].fValue = 0.5001f;
    values[3].fValue = 0.5001f;
    values[4].fValue = 0.0001f;
    ASSERT_TRUE(mchosttest::EngineRender(0, values, *source, *expected));
    EXPECT_EQ(mchosttest::Compare(*output, *expected).worst, 0);
}

#endif

}  // namespace
