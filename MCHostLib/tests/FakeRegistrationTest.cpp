// Registration over the engine's test double, for what the real engine never
// answers: a transition, groups nested three deep and beyond the group stack,
// an unsupported parameter type, a parameter beyond the plug-in's tables,
// the private-identifier wish, defaults from the first preset, and texts that
// fill their fields without a terminating NUL.
#include "MCHostLib/EffectTables.h"
#include "MCHostLib/tests/FakeEngine/FakeEngine.h"
#include "MCHostLib/tests/support/EngineReference.h"
#include "MCHostLib/tests/support/PluginFixture.h"
#include "Platform/host/Definitions.h"
#include "Platform/host/Faults.h"

#include "tests/support/SavedFile.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using avxhost::ComponentRecord;
using avxhost::LayoutRecord;
using avxhost::ParameterRecord;
using fakeengine::EffectConfig;

// Fake() calls this before looking up the engine, so that the fake library is already in the
// process by then.
avxhost::Editor& TheEditor()
{
    return *mchosttest::Plugin({mchosttest::EngineKind::Fake, mchosttest::GLManagerKind::Present}).editor;
}

// The static is filled on the first call and later calls return the same state. RTLD_NOLOAD makes
// dlopen find only a library that is already loaded, so the tests change the state the plug-in
// itself uses and not that of a second copy. TheEditor() must therefore run first.
fakeengine::State& Fake()
{
    static fakeengine::State* state = [] {
        TheEditor();
        void* module = dlopen(mchosttest::EngineInFolder().c_str(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(module, nullptr) << "the plug-in has not loaded the fake engine";
        auto get = reinterpret_cast<FakeEngineGetStateProc>(module ? dlsym(module, "FakeEngineGetState") : nullptr);
        return get ? get() : nullptr;
    }();
    return *state;
}

// Changes one effect with the engine's lock held. The mutex is not recursive, so a change must not
// call Configure again; the lock is free again on return, before Register runs the plug-in.
void Configure(unsigned index, std::function<void(EffectConfig&)> const& change)
{
    std::lock_guard<std::mutex> guard(Fake().lock);
    change(Fake().effects[index]);
}

// Registers one effect and returns its definition as plain records that outlive the host object.
// The output is captured only around the registration call and handed out through printed when the
// caller wants it.
ComponentRecord Register(unsigned index, std::string* printed = nullptr)
{
    avxhost::Editor& editor = TheEditor();
    IACFComponentDefinition* definition = nullptr;
    // Starts as a failure, so that the check below passes only if the call really assigned ACF_OK.
    ACFRESULT status = ACF_E_UNEXPECTED;
    std::string const out = mchosttest::Printed(
        [&] { status = editor.Exports().RegisterComponent(editor.Host(), index, &definition); });
    if (printed)
        *printed = out;
    EXPECT_EQ(status, ACF_OK);
    // Holds the definition while the snapshot is taken and releases it on return; otherwise the
    // object count in TearDown would not come back to its start.
    avxhost::Ref<IACFComponentDefinition> held(definition);
    auto* ours = dynamic_cast<avxhost::ComponentDefinition*>(definition);
    // A null definition, or one that is not the host's own class, gives an empty record.
    return ours ? ours->Snapshot(index) : ComponentRecord{};
}

// The setup starts zeroed and runs from 0 to 100, so an engine value of 0.5 becomes 50 in the
// host. A name too long for the field is cut and still terminated; a test that wants a full field
// overwrites it.
EffectParamSetup Param(ParamType type, char const* name)
{
    EffectParamSetup s{};
    s.Param.Type = type;
    s.fMin = 0.0f;
    s.fMax = 100.0f;
    std::snprintf(s.szName, sizeof(s.szName), "%s", name);
    return s;
}

// Opening and closing markers share one type: nItems left at 0 opens a group, nItems of 1 closes
// the innermost one.
EffectParamSetup Open(char const* name) { return Param(ParamTypeGroup, name); }
EffectParamSetup Close()
{
    EffectParamSetup s = Param(ParamTypeGroup, "");
    s.nItems = 1;
    return s;
}

// A missing attribute gives an empty list, so a comparison with {0} tells a default of zero from
// no default at all.
std::vector<double> Numbers(avxhost::Attributes const& a, acfUID const& id)
{
    avxhost::Value const* v = avxhost::FindAttribute(a, id);
    return v ? v->Numbers() : std::vector<double>{};
}

// Returns the first parameter with this name, or null. The pointer leads into the record's own
// vector, so it must not be used once that record is reassigned or destroyed.
ParameterRecord const* FindParameter(ComponentRecord const& c, std::wstring const& name)
{
    for (ParameterRecord const& p : c.parameters)
        if (p.name2 == name)
            return &p;
    return nullptr;
}

// The tree as text: "name{children}" joined with ",".
std::string Tree(std::vector<LayoutRecord> const& layouts)
{
    std::string out;
    for (LayoutRecord const& l : layouts) {
        if (!out.empty())
            out += ",";
        out += avxhost::Narrow(l.name2);
        if (!l.children.empty())
            out += "{" + Tree(l.children) + "}";
    }
    return out;
}

// The fake engine's state lasts for the whole process, so what one test configures would reach the
// next without this copy and restore.
class FakeRegistration : public testing::Test {
protected:
    // Each test changes the effects it uses; they are put back after it.
    void SetUp() override
    {
        std::lock_guard<std::mutex> guard(Fake().lock);
        std::copy(std::begin(Fake().effects), std::end(Fake().effects), m_saved);
        // Read after Fake() has brought up the editor, so the editor's own host objects belong to
        // the starting count and only those a test leaves behind show as a difference.
        m_live = avxhost::Ledger::Live();
    }
    void TearDown() override
    {
        EXPECT_EQ(avxhost::Ledger::Live(), m_live) << "host objects left alive";
        std::lock_guard<std::mutex> guard(Fake().lock);
        std::copy(std::begin(m_saved), std::end(m_saved), Fake().effects);
        // Compared with zero and not with a starting count: no engine effect may outlive the
        // registration that used it.
        EXPECT_EQ(Fake().liveEffects, 0) << "engine effects left alive";
    }

    // No installer record hides anything here.
    testsupport::SavedFile m_record{"/tmp/com.varnook.varnookreelbasics.plist"};

private:
    // Must have the same length as the engine's effects array, because SetUp copies that whole
    // array in here and TearDown copies this whole array back.
    EffectConfig m_saved[10];
    int m_live = 0;
};

// The attribute identifiers are compared as one ordered list, so an attribute added, dropped or
// moved fails the test. Both sources share one layer identifier and differ only by name.
TEST_F(FakeRegistration, ATransitionHasTwoSourcesNoTitleMatteAndNoTransparentBackground)
{
    Configure(1, [](EffectConfig& e) {
        e.caps |= kEffectCapsTransition;
        EffectParamSetup background = Param(ParamTypeChoice, "Background");
        background.nItems = 3;
        std::snprintf(background.szItems[0], kChoiceItemLength, "Black");
        std::snprintf(background.szItems[1], kChoiceItemLength, "Transparent");
        std::snprintf(background.szItems[2], kChoiceItemLength, "White");
        // Points at "Transparent", the very item a transition leaves out, so that the default has
        // to fall back.
        background.Param.nChoice = 1;
        e.params = {background, Param(ParamTypeFloat, "Mix")};
    });
    ComponentRecord const c = Register(1);
    std::vector<acfUID> ids;
    for (auto const& a : c.attributes)
        ids.push_back(a.id);
    EXPECT_EQ(ids, (std::vector<acfUID>{ACFATTR_Effect_Category, AVXATTR_Effect_UpdateParams,
                                        AVXATTR_Effect_TransitionOnly, AVXATTR_Effect_BothFieldsAtOnce,
                                        AVXATTR_Effect_DynamicEffect, AVXATTR_Effect_NeighborhoodOperation,
                                        AVXATTR_Effect_SrcFilledAlpha}));
    ASSERT_EQ(c.inputs.size(), 3u);
    EXPECT_EQ(c.inputs[0].id, ACFLayerID_Background);
    EXPECT_EQ(c.inputs[1].id, ACFLayerID_Input);
    EXPECT_EQ(c.inputs[1].name, L"Incoming");
    EXPECT_EQ(c.inputs[2].id, ACFLayerID_Input);
    EXPECT_EQ(c.inputs[2].name, L"Outgoing");
    // Only Options and Presets come before the effect's own layouts here. The tests of other
    // effects skip three entries, since a title matte group stands there too. A choice shows
    // twice: a group of its name holding the list.
    EXPECT_EQ(Tree(c.layouts), "Options{Info...,Help...},Presets{Preset{(None),Open preset...,Save preset...},"
                               "Insert Preset as Keyframe},Background{Background{Black,White}},Mix");

    // The items keep their engine values; the default "Transparent" becomes 0.
    LayoutRecord const& list = c.layouts[2].children[0];
    EXPECT_EQ(Numbers(list.children[0].attributes, ACFATTR_ParamDefinition_Default), std::vector<double>{0});
    // "White" is now the second item but keeps 2, its index in szItems, so the value still names
    // the same item to the engine.
    EXPECT_EQ(Numbers(list.children[1].attributes, ACFATTR_ParamDefinition_Default), std::vector<double>{2});
    EXPECT_EQ(Numbers(FindParameter(c, L"Background")->attributes, ACFATTR_ParamDefinition_Default),
              std::vector<double>{0});
}

// Group markers take up rows in the parameter list like any parameter, which matters for the
// identifiers checked below.
TEST_F(FakeRegistration, GroupsNestAsTheEngineMarksThem)
{
    Configure(7, [](EffectConfig& e) {
        // By index: Outer 0, A 1, Mid 2, Inner 3, B 4, two closes 5 and 6, C 7, the close of Outer
        // 8, D 9 and a stray close 10. Mid therefore takes row 2 and Inner row 3.
        e.params = {Open("Outer"), Param(ParamTypeFloat, "A"), Open("Mid"), Open("Inner"), Param(ParamTypeBool, "B"),
                    Close(),       Close(),                     Param(ParamTypeFloat, "C"), Close(),
                    Param(ParamTypeFloat, "D"), Close()};
    });
    std::string printed;
    ComponentRecord const c = Register(7, &printed);
    // The groups after the title matte group, a stray close ignored.
    std::vector<LayoutRecord> const own(c.layouts.begin() + 3, c.layouts.end());
    EXPECT_EQ(Tree(own), "Outer{A,Mid{Inner{B}},C},D");
    // Groups take their marker's row identifier.
    std::vector<acfUID> const rows = mchosttest::TableParameterIds(7);
    EXPECT_EQ(own[0].id, rows[0]);
    EXPECT_EQ(own[0].children[1].id, rows[2]);
    EXPECT_EQ(own[0].children[1].children[0].id, rows[3]);
    // Rows beyond the tables: a null identifier and the assertion lines.
    EXPECT_EQ(own[1].id, acfUID_NULL);
    // The output is searched for the text of the conditions, so rewording one in the plug-in means
    // changing it here as well. D, at index 9, lies beyond the rows of effect 7.
    EXPECT_NE(printed.find("dwParamIndex < eiEffect.GetParamCount()"), std::string::npos) << printed;
    EXPECT_NE(printed.find("eiEffect.GetParameterId(dwParamIndex) != acfUID_NULL"), std::string::npos);
    EXPECT_NE(printed.find("dwParamIndex == eiEffect.GetParamCount()"), std::string::npos);
}

// Opens beyond the stack must still be counted, or the closes that follow would end the wrong
// groups.
TEST_F(FakeRegistration, GroupsDeeperThanTheStackAddToTheInnermost)
{
    Configure(7, [](EffectConfig& e) {
        e.params.clear();
        // Opens G0 to G10. Ten groups fit, so G10 gets no group and "Deep" lands in G9.
        for (int i = 0; i < 11; ++i)
            e.params.push_back(Open(("G" + std::to_string(i)).c_str()));
        e.params.push_back(Param(ParamTypeFloat, "Deep"));
        e.params.push_back(Close());  // closes the eleventh, which has no group of its own
        // Shows that the close before it was matched with G10: had it ended G9 instead, "Tenth"
        // would stand in G8.
        e.params.push_back(Param(ParamTypeFloat, "Tenth"));
        for (int i = 0; i < 10; ++i)
            e.params.push_back(Close());
        // The ten closes have ended G9 down to G0, so this one belongs to the top level.
        e.params.push_back(Param(ParamTypeFloat, "Top"));
    });
    std::string printed;
    ComponentRecord const c = Register(7, &printed);
    std::vector<LayoutRecord> const own(c.layouts.begin() + 3, c.layouts.end());
    EXPECT_EQ(Tree(own), "G0{G1{G2{G3{G4{G5{G6{G7{G8{G9{Deep,Tenth}}}}}}}}}},Top");
    EXPECT_NE(printed.find("Too many nested groups"), std::string::npos) << printed;

    // Groups never closed are dropped.
    Configure(7, [](EffectConfig& e) { e.params = {Param(ParamTypeFloat, "Kept"), Open("Open"), Param(ParamTypeFloat, "Lost")}; });
    // "Lost" follows an opening marker without a close, so it goes together with its group; "Kept"
    // came before the marker and stays.
    std::vector<LayoutRecord> const open = Register(7).layouts;
    EXPECT_EQ(Tree(std::vector<LayoutRecord>(open.begin() + 3, open.end())), "Kept");
}

// Engine values are normalised, while the expected defaults are in host units. The second half
// keeps the same parameters and adds a preset to show which source wins.
TEST_F(FakeRegistration, DefaultsFollowTheTypesAndTheFirstPreset)
{
    Configure(0, [](EffectConfig& e) {
        // The cast 7 stands for a type the plug-in does not support. It comes last, so that its
        // layout can be reached through back().
        e.params = {Param(ParamTypePoint, "Centre"), Param(ParamTypeFloat, "Amount"), Param(ParamTypeColor, "Tint"),
                    Param(ParamTypeBool, "On"), Param(static_cast<ParamType>(7), "Odd")};
        // Points are shifted by one half and scaled by 1000: 1.0 gives (1.0 - 0.5) * 1000 = 500
        // and 0.0 gives -500.
        e.params[0].Param.fPoint[0] = 1.0f;
        e.params[0].Param.fPoint[1] = 0.0f;
        e.params[1].Param.fValue = 0.5f;
        // Red is the lowest byte: 0x80, 0x80 and 0xFF read upwards give 128, 128 and 255.
        e.params[2].Param.dwColor = 0xFF8080;
        e.params[3].Param.bValue = true;
    });
    std::string printed;
    ComponentRecord c = Register(0, &printed);
    struct Case {
        std::wstring name;
        acfUID type;
        std::vector<double> value;
    };
    for (Case const& k : std::vector<Case>{{L"Centre", ACFTypeID_Point2D, {500, -500}},
                                           {L"Amount", ACFTypeID_Double, {50}},
                                           {L"Tint", ACFTypeID_ColorRGB, {128, 128, 255}},
                                           {L"On", ACFTypeID_Boolean, {1}}}) {
        ParameterRecord const* p = FindParameter(c, k.name);
        ASSERT_NE(p, nullptr) << avxhost::Narrow(k.name);
        EXPECT_EQ(p->type, k.type);
        EXPECT_EQ(Numbers(p->attributes, ACFATTR_ParamDefinition_Default), k.value) << avxhost::Narrow(k.name);
    }
    // An unsupported type: no type, no control, no default, and the line.
    ParameterRecord const* odd = FindParameter(c, L"Odd");
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->type, acfUID_NULL);
    EXPECT_TRUE(odd->attributes.empty());
    EXPECT_EQ(c.layouts.back().widget, acfUID_NULL);
    EXPECT_NE(printed.find("Unsupported parameter type"), std::string::npos) << printed;

    // The first preset's value wins over the setup's.
    Configure(0, [](EffectConfig& e) {
        // The parameters set above stay in place. The preset stores values for the first two only:
        // a zeroed one for "Centre" and 0.75 for "Amount".
        e.presets = {"Strong"};
        EffectParam stored{};
        stored.fValue = 0.75f;
        e.presetData = {{EffectParam{}, stored}};
    });
    // Replaces the record, so the pointers found in the old one, such as odd, must not be used
    // from here on.
    c = Register(0);
    EXPECT_EQ(Numbers(FindParameter(c, L"Amount")->attributes, ACFATTR_ParamDefinition_Default),
              std::vector<double>{75});
    // A stored zero counts as a value, not as missing: (0 - 0.5) * 1000 is -500 on both axes,
    // although the setup says 1.0 for x.
    EXPECT_EQ(Numbers(FindParameter(c, L"Centre")->attributes, ACFATTR_ParamDefinition_Default),
              (std::vector<double>{-500, -500}))
        << "the stored zero point";
}

// Reading must stop at the size of each field, and the item count must be held between zero and
// the size of the table.
TEST_F(FakeRegistration, TextsThatFillTheirFieldsAreCutAtTheirSize)
{
    Configure(0, [](EffectConfig& e) {
        EffectParamSetup s = Param(ParamTypeChoice, "");
        // Overwrites the empty name and its terminator, so that no NUL is left inside the field.
        std::memset(s.szName, 'n', sizeof(s.szName));
        std::memset(s.szItems, 'i', sizeof(s.szItems));
        s.nItems = 1000;
        EffectParamSetup negative = Param(ParamTypeChoice, "None");
        negative.nItems = -3;
        e.params = {s, negative};
    });
    ComponentRecord const c = Register(0);
    // Options, Presets and the title matte group come first, then the two choices at 3 and 4.
    ASSERT_EQ(c.layouts.size(), 5u);
    LayoutRecord const& list = c.layouts[3].children.at(0);
    // The full field length is expected, so no character is given up for a terminator.
    EXPECT_EQ(list.name2, std::wstring(kParamNameLength, L'n'));
    ASSERT_EQ(list.children.size(), static_cast<size_t>(kMaxChoiceItems));
    for (LayoutRecord const& item : list.children)
        EXPECT_EQ(item.name, std::wstring(kChoiceItemLength, L'i'));
    // With a count of -3 the list itself still exists, which at(0) requires, but it has no items.
    EXPECT_TRUE(c.layouts[4].children.at(0).children.empty());
}

// An effect that sets uniqueId gets one more parameter, which is stored with the effect but must
// not appear among the controls.
TEST_F(FakeRegistration, ThePrivateIdentifierIsAParameterWithoutLayout)
{
    Configure(2, [](EffectConfig& e) { e.uniqueId = true; });
    ComponentRecord const c = Register(2);
    ParameterRecord const* p = FindParameter(c, L"Private Effect Id");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->id, ID_PrivateEffectId);
    EXPECT_EQ(p->name, L"PrivateEffectId");
    EXPECT_EQ(p->type, ACFTypeID_UInt32);
    EXPECT_FALSE(p->animatable);
    EXPECT_EQ(Numbers(p->attributes, ACFATTR_ParamDefinition_Default), std::vector<double>{0});
    for (LayoutRecord const& l : c.layouts)
        EXPECT_NE(l.id, ID_PrivateEffectId);
    // Effect 3 does not ask for the identifier in this test, so it must not have the parameter.
    // The temporary record is enough here, as the pointer is only compared with null.
    EXPECT_EQ(FindParameter(Register(3), L"Private Effect Id"), nullptr);
}

}  // namespace
