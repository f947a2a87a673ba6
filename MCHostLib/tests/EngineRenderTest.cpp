// The real plug-in and the real engine in the stand-in editor, without the
// GL manager: every render runs on the CPU.
#include "MCHostLib/EffectTables.h"
#include "MCHostLib/tests/support/EngineReference.h"
#include "MCHostLib/tests/support/Instances.h"
#include "MCHostLib/tests/support/Pictures.h"
#include "MCHostLib/tests/support/PluginFixture.h"
#include "Platform/host/Faults.h"
#include "Platform/host/FrameSources.h"

#include "Common/OpenGLHelpers/tests/support/GLTestHost.h"

#include <gtest/gtest.h>

namespace {

using avxhost::Faults;
using avxhost::Ledger;
using avxhost::Picture;
using avxhost::Still;
using mchosttest::Instance;
using mchosttest::Set;

// Names the same kinds as the EngineRender constructor; the two must stay in step so that tests
// and fixture mean the same plug-in.
avxhost::Editor& TheEditor() { return *mchosttest::Plugin({mchosttest::EngineKind::Real, mchosttest::GLManagerKind::None}).editor; }


// Without a GL manager the CPU path is the one under test, so results can be compared with the
// engine's CPU render without any tolerance.
class EngineRender : public mchosttest::PluginTest {
protected:
    EngineRender() : PluginTest({mchosttest::EngineKind::Real, mchosttest::GLManagerKind::None}) {}
};

TEST_F(EngineRender, LoadsTheEngineBesideThePlugin)
{
    // Looks for the message inside the output rather than comparing the whole, so other lines
    // printed during the load do not matter.
    EXPECT_NE(mchosttest::Plugin({}).loadOutput.find("Loaded library ReelBasicsMac.bundle \n"), std::string::npos)
        << mchosttest::Plugin({}).loadOutput;
    avxhost::PluginRecord const& plugin = TheEditor().Plugin();
    EXPECT_EQ(plugin.fileName, L"ReelBasics.avx");
    EXPECT_EQ(plugin.company, L"Varnook, Inc.");
    // Twenty components: the effects at indexes 0 to 9 and, for each, a parameter-update component
    // ten places further on.
    EXPECT_EQ(plugin.componentCount, 20u);
    avxhost::Value const* description = avxhost::FindAttribute(plugin.attributes, ACFATTR_Definition_Description);
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->AsText(), L"Varnook Reel Basics Effects");
}

TEST_F(EngineRender, RegistersTheEffectsTheEngineHasAndEveryUpdateComponent)
{
    auto const& statuses = TheEditor().ComponentStatuses();
    for (unsigned i = 0; i < kEffectCount; ++i) {
        SCOPED_TRACE(i);
        // The engine itself is asked which effects it has. For one it lacks, registering the
        // effect must fail, while its update component at i + 10 must still register.
        bool const exists = mchosttest::EngineHasEffect(i);
        EXPECT_EQ(statuses.at(i), exists ? ACF_OK : ACF_E_UNEXPECTED);
        EXPECT_EQ(statuses.at(i + 10), ACF_OK);
        avxhost::ComponentRecord const* update = TheEditor().FindComponent(g_aedEffects[i].uidUpdateParams);
        ASSERT_NE(update, nullptr);
        EXPECT_EQ(update->clsid, g_aedEffects[i].clsidUpdateParams);
        EXPECT_EQ(update->compType, ACFCompType_UpdateParams);
        EXPECT_EQ(update->name, L"ParameterUpdate");
    }
    // An index of 20 or more is a parameter-update component again.
    avxhost::Editor& editor = TheEditor();
    IACFComponentDefinition* definition = nullptr;
    ASSERT_EQ(editor.Exports().RegisterComponent(editor.Host(), 23, &definition), ACF_OK);
    ASSERT_NE(definition, nullptr);
    // The export hands over a reference with the definition, so the test has to release it.
    definition->Release();
    // The two pointer checks: no place for the result, then no host. Both are refused although
    // index 3 itself is in range.
    EXPECT_EQ(editor.Exports().RegisterComponent(editor.Host(), 3, nullptr), ACF_E_POINTER);
    EXPECT_EQ(editor.Exports().RegisterComponent(nullptr, 3, &definition), ACF_E_POINTER);

    avxhost::ComponentRecord const* mender = editor.FindEffect(L"Color Mender");
    ASSERT_NE(mender, nullptr);
    EXPECT_EQ(mender->inputs.size(), 3u);
    EXPECT_EQ(mender->clsid, g_aedEffects[0].clsidEffect);
}

TEST_F(EngineRender, ColorMenderEqualsTheEnginesOwnRender)
{
    auto effect = Instance(TheEditor(), L"Color Mender");
    ASSERT_NE(effect, nullptr);
    // Sets on the instance the same correction that WarmColorMenderForEngine gives the engine
    // directly below; the exact comparison depends on the two describing the same values.
    mchosttest::SetWarmColorMender(*effect);
    // Padded rows on both sides: the plug-in passes the host's row bytes.
    auto source = mchosttest::Pattern(37, 21, 3, 12);
    auto const untouched = source->Clone();
    effect->SetInput(2, Still(source));
    auto output = mchosttest::Pattern(37, 21, 9, 8);
    ASSERT_EQ(effect->Render({2, 2.0}, output), ACF_OK);

    // Built with the same arguments as the output. Both buffers therefore start out identical, and
    // the full comparison below also catches a write into the padding.
    auto expected = mchosttest::Pattern(37, 21, 9, 8);
    ASSERT_TRUE(mchosttest::EngineRender(0, mchosttest::WarmColorMenderForEngine(), *source, *expected));
    mchosttest::Difference const d = mchosttest::Compare(*output, *expected);
    EXPECT_EQ(d.worst, 0) << mchosttest::Describe(d);
    EXPECT_EQ(output->pixels, expected->pixels);  // padding included
    EXPECT_EQ(source->pixels, untouched->pixels);
    // Guards the equality above: two renders that both just copied the source would agree as well.
    EXPECT_NE(mchosttest::Compare(*output, *source).worst, 0) << "the parameters made no difference";
}

TEST_F(EngineRender, TitleMatteRendersTheSourceWithTheInvertedMatteOverTheLayerBelow)
{
    auto effect = Instance(TheEditor(), L"Color Mender");
    ASSERT_NE(effect, nullptr);
    mchosttest::SetWarmColorMender(*effect);
    // With the matte on, the three inputs change their roles: 0 is the layer below, 1 the source
    // and 2 the matte. With it off, the source is on input 2.
    ASSERT_TRUE(effect->Parameters().SetConstant(ID_ApplyTitleMatte, {1.0}));
    int const w = 16, h = 6;
    auto background = mchosttest::Solid(w, h, 10, 200, 30, 255);
    auto source = mchosttest::Pattern(w, h, 5);
    // The matte starts fully clear and the loop makes its right half opaque: with a width of 16,
    // columns 0 to 7 keep alpha 0 and columns 8 to 15 get 255.
    auto matte = mchosttest::Solid(w, h, 0, 0, 0, 0);
    for (int y = 0; y < h; ++y)
        for (int x = w / 2; x < w; ++x)
            matte->Pixel(x, y)[3] = 255;
    auto const untouched = source->Clone();
    effect->SetInput(0, Still(background));
    effect->SetInput(1, Still(source));
    effect->SetInput(2, Still(matte));
    auto output = Picture::Make(w, h);
    ASSERT_EQ(effect->Render({0, 0.0}, output), ACF_OK);

    // Where the matte is clear the source is opaque: the effect's result.
    auto expected = Picture::Make(w, h);
    ASSERT_TRUE(mchosttest::EngineRender(0, mchosttest::WarmColorMenderForEngine(), *source, *expected));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            unsigned char const* got = output->Pixel(x, y);
            // The matte is inverted before it is used. At x = 3 its alpha 0 becomes 255 and the
            // effect's result shows; at x = 12 its 255 becomes 0 and the background shows.
            unsigned char const* want = x < w / 2 ? expected->Pixel(x, y) : background->Pixel(x, y);
            // One level of difference is allowed for the rounding of the blend; the alpha below
            // has to be exact.
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(got[c], want[c], 1) << "channel " << c;
            EXPECT_EQ(got[3], 255);
        }
    }
    // The host's source image is as the host gave it.
    EXPECT_EQ(source->pixels, untouched->pixels);
}

TEST_F(EngineRender, TitleMatteWithTwoInputsIsOff)
{
    // The last argument gives the instance two inputs instead of three, which leaves no input for
    // a matte.
    auto effect = Instance(TheEditor(), L"Color Mender", 2);
    ASSERT_NE(effect, nullptr);
    mchosttest::SetWarmColorMender(*effect);
    // The parameter is switched on all the same, so it is the number of inputs that keeps the
    // matte off.
    ASSERT_TRUE(effect->Parameters().SetConstant(ID_ApplyTitleMatte, {1.0}));
    auto source = mchosttest::Pattern(9, 4, 1);
    effect->SetInput(1, Still(source));  // the last input is the source
    auto output = Picture::Make(9, 4);
    ASSERT_EQ(effect->Render({0, 0.0}, output), ACF_OK);
    auto expected = Picture::Make(9, 4);
    // The expected picture is the plain effect without any blending.
    ASSERT_TRUE(mchosttest::EngineRender(0, mchosttest::WarmColorMenderForEngine(), *source, *expected));
    EXPECT_EQ(mchosttest::Compare(*output, *expected).worst, 0);
    // A fetch of input 0 would show that the plug-in still went for a layer below.
    for (avxhost::FrameRequest const& r : effect->Requests().Requests())
        EXPECT_EQ(r.input, 1u) << "only the source is fetched";
}

TEST_F(EngineRender, AFailingHostCallEndsTheRenderWithItsStatus)
{
    // One failing host call: which method, at which of its calls counted from 1, and what Render
    // must return. With noObject the call hands back no object instead of a failing status, so the
    // plug-in has to supply ACF_E_UNEXPECTED itself.
    struct Case {
        char const* method;
        int nth;
        bool noObject;
        ACFRESULT expected;
    } const cases[] = {
        {"IAVXEffectContext::GetInput", 1, false, static_cast<ACFRESULT>(0x80001234)},
        {"IAVXImageInput::GetImage", 1, false, static_cast<ACFRESULT>(0x80001235)},
        {"IAVXOutput::GetImage", 1, true, ACF_E_UNEXPECTED},
        {"IAVXImageInput::GetImage", 1, true, ACF_E_UNEXPECTED},
        {"IAVXRenderContext::GetCurrentTime", 1, false, static_cast<ACFRESULT>(0x80001236)},
        // Inside the engine's parameter reads: thrown through the engine.
        {"IAVXParameter::GetValueAtTime", 2, false, static_cast<ACFRESULT>(0x80001237)},
        {"IAVXParameterDefinition::GetAttribute", 1, false, static_cast<ACFRESULT>(0x80001238)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.method);
        // Counted before the inner block and compared after it, when the instance and the pictures
        // are gone. A reference lost on the failing path then shows as a difference.
        int const live = Ledger::Live();
        {
            auto effect = Instance(TheEditor(), L"Color Mender");
            ASSERT_NE(effect, nullptr);
            auto source = mchosttest::Pattern(8, 8, 2);
            effect->SetInput(2, Still(source));
            auto output = mchosttest::Solid(8, 8, 1, 2, 3, 4);
            auto const before = output->Clone();
            if (c.noObject)
                Faults::NoObject(c.method, c.nth);
            else
                Faults::Fail(c.method, c.nth, c.expected);
            // The host's status must come back unchanged, which is why the cases use different
            // numbers: a status from another call would be noticed.
            EXPECT_EQ(effect->Render({0, 0.0}, output), c.expected);
            // Cleared before the retry, so that the second render shows the state of the instance
            // and not a fault still waiting.
            Faults::Clear();
            // The next render of the same instance works.
            EXPECT_EQ(effect->Render({0, 0.0}, output), ACF_OK);
        }
        EXPECT_EQ(Ledger::Live(), live);
    }
}

TEST_F(EngineRender, WithoutTheGLManagerEveryRenderIsOnTheCPU)
{
    // The manager count may include earlier work in this process, so only the change across the
    // renders is checked.
    GLDepotCounts const before = gltest::Depot().Counts();
    auto effect = Instance(TheEditor(), L"Color Mender");
    ASSERT_NE(effect, nullptr);
    auto source = mchosttest::Pattern(8, 8, 2);
    effect->SetInput(2, Still(source));
    auto output = Picture::Make(8, 8);
    // Several renders, because the first one may settle where the effect runs; the later ones must
    // stay on the CPU as well.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(effect->Render({i, double(i)}, output), ACF_OK);
    GLDepotCounts const after = gltest::Depot().Counts();
    EXPECT_EQ(after.nManagersCreated, before.nManagersCreated);
    EXPECT_EQ(after.nMaxContextsInUse, 0);
}

TEST_F(EngineRender, ThePluginCanUnloadOnlyWhenNoObjectOfItLives)
{
    avxhost::Editor& editor = TheEditor();
    // The starting condition: an object left over from earlier would make the check after the
    // release meaningless.
    ASSERT_EQ(editor.CanUnloadNow(), ACF_OK);
    IACFClassFactory* factory = nullptr;
    ASSERT_EQ(editor.GetClassFactory(g_aedEffects[0].clsidEffect, &factory), ACF_OK);
    // A class factory counts as a living object even before it has created anything.
    EXPECT_EQ(editor.CanUnloadNow(), ACF_E_FAIL);
    factory->Release();
    EXPECT_EQ(editor.CanUnloadNow(), ACF_OK);
    EXPECT_EQ(editor.Exports().CanUnloadNow(nullptr), ACF_E_POINTER);

    // A marker that is no real object. It must still be there after the call without a host, which
    // shows that the refused call did not write to the result.
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(editor.Exports().GetClassFactory(editor.Host(), g_aedEffects[0].clsidEffect, IID_IACFClassFactory,
                                               nullptr),
              ACF_E_POINTER);
    EXPECT_EQ(editor.Exports().GetClassFactory(nullptr, g_aedEffects[0].clsidEffect, IID_IACFClassFactory, &out),
              ACF_E_POINTER);
    EXPECT_EQ(out, reinterpret_cast<void*>(0x1));
    EXPECT_EQ(editor.Exports().RegisterPlugin(editor.Host(), nullptr), ACF_E_POINTER);
}

TEST_F(EngineRender, AFailingRegistrationCallIsTheExportsResult)
{
    avxhost::Editor& editor = TheEditor();
    ACFRESULT const status = static_cast<ACFRESULT>(0x80004321);
    // Makes the first object the registration asks for fail, so there is no definition to hand
    // out.
    Faults::Fail("IACFComponentFactory::CreateComponent", 1, status);
    IACFPluginDefinition* plugin = nullptr;
    EXPECT_EQ(editor.Exports().RegisterPlugin(editor.Host(), &plugin), status);
    EXPECT_EQ(plugin, nullptr);
    // The second SetAttribute call fails while the component's parameters are being described. The
    // half-built definition must not reach the caller, so the result pointer stays null.
    Faults::Fail("IAVXParameterDefinition::SetAttribute", 2, status);
    IACFComponentDefinition* component = nullptr;
    EXPECT_EQ(editor.Exports().RegisterComponent(editor.Host(), 0, &component), status);
    EXPECT_EQ(component, nullptr);
    // Here the factory call gives no object and no failing status of its own, and the export must
    // still report an error. Index 12 covers the path of the update components, after index 0
    // covered an effect.
    Faults::NoObject("IACFComponentFactory::CreateComponent", 1);
    EXPECT_EQ(editor.Exports().RegisterComponent(editor.Host(), 12, &component), ACF_E_UNEXPECTED);
    EXPECT_EQ(component, nullptr);
}

}  // namespace
