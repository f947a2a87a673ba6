// Registration of the real engine's effects in the stand-in editor: for every
// effect the engine has, the definition as the host records it (identifiers,
// attributes in order, layers and format, the layout tree with the plug-in's
// own controls, every parameter's type, control, names, range and default,
// the preset list) checked against the engine's own answers; the effects
// hidden by an installer record in "/tmp/", written there by the installer
// panes run in the installer stand-in; failing host calls at every step.
#include "Common/Mac/RegistryHelper.h"
#include "MCHostLib/EffectTables.h"
#include "MCHostLib/tests/support/EditorProgram.h"
#include "MCHostLib/tests/support/EngineReference.h"
#include "MCHostLib/tests/support/PluginFixture.h"
#include "Platform/host/Definitions.h"
#include "Platform/host/Faults.h"

#include "tests/support/OtherUser.h"
#include "tests/support/Program.h"
#include "tests/support/SavedFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using avxhost::Attributes;
using avxhost::ComponentRecord;
using avxhost::Faults;
using avxhost::LayoutRecord;
using avxhost::Ledger;
using avxhost::ParameterRecord;
using avxhost::Value;

// The file that RegistryHelper writes to when given "/tmp/" and the product name used below. The
// tests unlink it to get the state of no record, so the path has to stay in step with
// RegistryWrite.
std::string const kRecord = "/tmp/com.varnook.varnookreelbasics.plist";

avxhost::Editor& TheEditor()
{
    // The same engine kind and GL manager kind that the fixture's constructor passes; change both
    // together, or the helpers here would ask for another setup than the tests run under.
    return *mchosttest::Plugin({mchosttest::EngineKind::Real, mchosttest::GLManagerKind::None}).editor;
}

// A fresh registration of component `index`, as the host records it.
ComponentRecord Register(unsigned index, ACFRESULT* status = nullptr)
{
    // The result goes to `status` when the caller wants it. A failed call leaves `definition`
    // null, and the null passes through the cast below to give an empty record.
    avxhost::Editor& editor = TheEditor();
    IACFComponentDefinition* definition = nullptr;
    ACFRESULT const result = editor.Exports().RegisterComponent(editor.Host(), index, &definition);
    if (status)
        *status = result;
    // Holds the definition until the function returns, so it is still alive while Snapshot reads
    // it. The caller gets a record by value and has nothing to release.
    avxhost::Ref<IACFComponentDefinition> held(definition);
    auto* ours = dynamic_cast<avxhost::ComponentDefinition*>(definition);
    return ours ? ours->Snapshot(index) : ComponentRecord{};
}

// Keeps the order of the attributes, so comparing the result with a list checks their order and
// number as well as which ones are there.
std::vector<acfUID> Ids(Attributes const& attributes)
{
    std::vector<acfUID> ids;
    for (auto const& a : attributes)
        ids.push_back(a.id);
    return ids;
}

// An absent attribute gives an empty vector. Compared with a one-number expectation it fails the
// check, so callers need no null test of their own.
std::vector<double> Numbers(Attributes const& attributes, acfUID const& id)
{
    Value const* v = avxhost::FindAttribute(attributes, id);
    return v ? v->Numbers() : std::vector<double>{};
}

// The stored type of an attribute, or the null id when it is absent. It is checked beside Numbers,
// which turns the values into doubles and so can't tell an SInt32 0 from a UInt32 0.
acfUID TypeOf(Attributes const& attributes, acfUID const& id)
{
    Value const* v = avxhost::FindAttribute(attributes, id);
    return v ? v->type : acfUID_NULL;
}

// The pointer goes into the record's own vector, so it is good only while that record lives and is
// unchanged. Null when no parameter has the id.
ParameterRecord const* FindParameter(ComponentRecord const& c, acfUID const& id)
{
    for (ParameterRecord const& p : c.parameters)
        if (p.id == id)
            return &p;
    return nullptr;
}

// Searches the plug-in's preset table, whose last row is marked by an effect number of -1. A pair
// that isn't in the table gives the null id.
acfUID PresetId(unsigned effect, int preset)
{
    for (PresetDescription const* p = g_apgPresets; p->nEffect != -1; ++p)
        if (p->nEffect == static_cast<int>(effect) && p->nPreset == preset)
            return p->uidPreset;
    return acfUID_NULL;
}

// As PresetId, with three keys: the effect, the parameter's index within the effect and the item's
// index. The null id stands for no such row, which the caller has to rule out itself.
acfUID ChoiceItemId(unsigned effect, int param, int item)
{
    for (ChoiceItemDescription const* c = g_aciChoiceItems; c->nEffect != -1; ++c)
        if (c->nEffect == static_cast<int>(effect) && c->nParam == param && c->nItem == item)
            return c->uidItem;
    return acfUID_NULL;
}

// Stops at `limit` because a name that fills its fixed-size field may have no terminating null;
// without the bound the read would run on into the next field.
std::wstring Wide(char const* text, size_t limit) { return avxhost::Widen(std::string(text, strnlen(text, limit))); }

// What is expected of one of the plug-in's own controls. One id serves for both the layout and the
// parameter it shows.
struct Control {
    acfUID id;
    acfUID widget;
    std::wstring name;
};

// For controls whose two names are equal. The engine's parameters have a padded first name and are
// checked field by field in the test instead.
void ExpectControl(LayoutRecord const& layout, Control const& c)
{
    EXPECT_EQ(layout.id, c.id);
    EXPECT_EQ(layout.widget, c.widget) << avxhost::Narrow(c.name);
    EXPECT_EQ(layout.name, c.name);
    EXPECT_EQ(layout.name2, c.name);
    EXPECT_TRUE(layout.hasParameter);
    EXPECT_EQ(layout.parameter, c.id);
}

// A group is a layout without widget or parameter that carries AutoOpen as 1. Only the number of
// children is checked here; the callers go on to check the children themselves.
void ExpectGroup(LayoutRecord const& group, acfUID const& id, std::wstring const& name, size_t children)
{
    EXPECT_EQ(group.id, id);
    EXPECT_EQ(group.name, name);
    EXPECT_EQ(group.name2, name);
    EXPECT_EQ(group.widget, acfUID_NULL);
    EXPECT_FALSE(group.hasParameter);
    EXPECT_EQ(Numbers(group.attributes, ACFATTR_LayoutDefinition_AutoOpen), std::vector<double>{1.0});
    EXPECT_EQ(group.children.size(), children) << avxhost::Narrow(name);
}

// The host's default for an engine value, from the formulas of each type.
std::vector<double> ExpectedDefault(EffectParamSetup const& s, EffectParam const& v)
{
    // The type comes from the setup and only the value from `v`. A point runs from 0..1 to
    // -500..500: 0 gives -500, 0.5 gives 2 * 500 * 0.5 - 500 = 0, and 1 gives 500.
    switch (s.Param.Type) {
    case ParamTypePoint:  // in single precision, as the plug-in computes it
        return {double(2.0f * 500.0f * v.fPoint[0] - 500.0f), double(2.0f * 500.0f * v.fPoint[1] - 500.0f)};
    case ParamTypeChoice:
        return {static_cast<double>(v.nChoice)};
    case ParamTypeFloat:
        // The engine's value is a fraction of the range: with a minimum of -100 and a maximum of
        // 100, 0.75 gives -100 + 200 * 0.75 = 50.
        return {static_cast<double>(s.fMin + (s.fMax - s.fMin) * v.fValue)};
    case ParamTypeColor:
        // The lowest byte comes first: 0x00336699 gives 153, 102, 51. The top byte is not used.
        return {double(v.dwColor & 0xFF), double((v.dwColor >> 8) & 0xFF), double((v.dwColor >> 16) & 0xFF)};
    case ParamTypeBool:
        return {v.bValue ? 1.0 : 0.0};
    default:
        return {};
    }
}

// What the host should record for one engine parameter type: the parameter's type, the widget that
// shows it and whether it can be keyframed.
struct TypeRow {
    acfUID type;
    acfUID widget;
    bool animatable;
};

// Points, numbers and colours can be animated; choices and check boxes can't. A type outside the
// five gives null ids.
TypeRow ExpectedType(ParamType type)
{
    switch (type) {
    case ParamTypePoint: return {ACFTypeID_Point2D, ACF_WIDGET_TREADMILL, true};
    case ParamTypeChoice: return {ACFTypeID_SInt32, ACF_WIDGET_LISTBOX, false};
    case ParamTypeFloat: return {ACFTypeID_Double, ACF_WIDGET_SLIDER, true};
    case ParamTypeColor: return {ACFTypeID_ColorRGB, ACF_WIDGET_RGBPICKER, true};
    case ParamTypeBool: return {ACFTypeID_Boolean, ACF_WIDGET_CHECKBOX, false};
    default: return {acfUID_NULL, acfUID_NULL, false};
    }
}

// Every test here reads or writes the machine's "/tmp/" installer record.
class Registration : public mchosttest::PluginTest {
protected:
    Registration() : PluginTest({mchosttest::EngineKind::Real, mchosttest::GLManagerKind::None}) {}

    // A member, so it is set up anew for each test and outlives the test body, in which the record
    // may be deleted and rewritten.
    testsupport::SavedFile m_record{kRecord};
};

// Compares three sources for each effect: the record made by registration, the plug-in's tables
// for the ids, and the engine's description for names, ranges and presets. Effects the engine
// doesn't have are skipped, not failed.
TEST_F(Registration, EveryEffectAsTheEngineDescribesIt)
{
    for (unsigned e = 0; e < kEffectCount; ++e) {
        if (!mchosttest::EngineHasEffect(e))
            continue;
        EffectDescription const& row = g_aedEffects[e];
        SCOPED_TRACE(avxhost::Narrow(row.szDisplayName));
        mchosttest::EngineDescription const engine = mchosttest::DescribeEngineEffect(e);
        // Starts as a failure, so the assertion below passes only if Register really stored a
        // result.
        ACFRESULT status = ACF_E_UNEXPECTED;
        ComponentRecord const c = Register(e, &status);
        ASSERT_EQ(status, ACF_OK);

        EXPECT_TRUE(c.isEffect);
        EXPECT_EQ(c.uid, row.uidEffect);
        EXPECT_EQ(c.clsid, row.clsidEffect);
        EXPECT_EQ(c.compType, ACFCompType_ImageEffect);
        EXPECT_EQ(c.name, row.szDisplayName);
        // The name is checked against the table above and against the engine here, so the two must
        // also agree with each other.
        EXPECT_EQ(avxhost::Narrow(c.name), engine.name);
        EXPECT_EQ(c.major, row.dwMajorVersion);
        EXPECT_EQ(c.minor, row.dwMinorVersion);

        // No transition among them, and no record: nothing hidden.
        EXPECT_EQ(Ids(c.attributes),
                  (std::vector<acfUID>{ACFATTR_Effect_Category, AVXATTR_Effect_UpdateParams,
                                       AVXATTR_Effect_BothFieldsAtOnce, AVXATTR_Effect_DynamicEffect,
                                       AVXATTR_Effect_NeighborhoodOperation, AVXATTR_Effect_SrcFilledAlpha}));
        EXPECT_EQ(avxhost::FindAttribute(c.attributes, ACFATTR_Effect_Category)->AsText(), row.szCategory);
        EXPECT_EQ(avxhost::FindAttribute(c.attributes, AVXATTR_Effect_UpdateParams)->AsUid(), row.uidUpdateParams);
        // The first two attributes, a text and an id, were checked above; the remaining four are
        // flags. Each is a Boolean held in four bytes with the low byte first, so true is 1, 0, 0,
        // 0.
        for (size_t i = 2; i < c.attributes.size(); ++i) {
            EXPECT_EQ(c.attributes[i].value.type, ACFTypeID_Boolean);
            EXPECT_EQ(c.attributes[i].value.bytes, (std::vector<unsigned char>{1, 0, 0, 0}));
        }

        // An assertion, since the lines below index the vector and must not run on a shorter one.
        // The other size assertions in this test serve the same end.
        ASSERT_EQ(c.inputs.size(), 3u);
        EXPECT_EQ(c.inputs[0].id, ACFLayerID_Background);
        EXPECT_EQ(c.inputs[0].name, L"Background");
        EXPECT_EQ(c.inputs[0].flag, 0u);
        EXPECT_EQ(c.inputs[1].id, ACFLayerID_Mask);
        EXPECT_EQ(c.inputs[1].name, L"Mask");
        EXPECT_EQ(c.inputs[1].flag, 1u);
        EXPECT_EQ(c.inputs[2].id, ACFLayerID_Input);
        EXPECT_EQ(c.inputs[2].name, L"Incoming");
        EXPECT_EQ(c.inputs[2].flag, 0u);
        ASSERT_EQ(c.outputs.size(), 1u);
        EXPECT_EQ(c.outputs[0].id, ACFLayerID_Output);
        EXPECT_EQ(c.outputs[0].name, L"Output");
        EXPECT_TRUE(c.formatDeclared);
        EXPECT_EQ(std::vector<int>(c.format, c.format + 3), (std::vector<int>{4, 1, 0}));

        // Options, Presets and Title Matte, then the engine's parameters.
        std::vector<acfUID> const ids = mchosttest::TableParameterIds(e);
        // The table's ids and the engine's parameters are parallel lists: index i means the same
        // parameter in both for the rest of the test.
        ASSERT_EQ(ids.size(), engine.params.size());
        ASSERT_EQ(c.layouts.size(), 3 + engine.params.size());
        LayoutRecord const& options = c.layouts[0];
        ExpectGroup(options, ID_OptionsGroup, L"Options", 2);
        ExpectControl(options.children[0], {ID_InfoButton, ACF_WIDGET_BUTTON, L"Info..."});
        ExpectControl(options.children[1], {ID_HelpButton, ACF_WIDGET_BUTTON, L"Help..."});

        LayoutRecord const& presets = c.layouts[1];
        ExpectGroup(presets, ID_PresetGroup, L"Presets", 2);
        ExpectControl(presets.children[0], {ID_PresetList, ACF_WIDGET_LISTBOX, L"Preset"});
        ExpectControl(presets.children[1], {ID_InsertKeyframes, ACF_WIDGET_CHECKBOX, L"Insert Preset as Keyframe"});
        std::vector<LayoutRecord> const& items = presets.children[0].children;
        size_t const n = engine.presets.size();
        // One item for each preset and then three fixed ones. With three presets that makes six
        // items, the fixed ones at indices 3, 4 and 5.
        ASSERT_EQ(items.size(), n + 3);
        for (size_t k = 0; k < items.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(items[k].widget, ACF_WIDGET_LISTITEM);
            // The items have no parameter of their own: each refers to the list's, and its Default
            // attribute holds the value that the item stands for.
            EXPECT_EQ(items[k].parameter, ID_PresetList);
            EXPECT_EQ(TypeOf(items[k].attributes, ACFATTR_ParamDefinition_Default), ACFTypeID_UInt32);
        }
        for (size_t k = 0; k < n; ++k) {
            EXPECT_EQ(items[k].id, PresetId(e, static_cast<int>(k)));
            EXPECT_EQ(items[k].name, avxhost::Widen(engine.presets[k]));
            EXPECT_EQ(Numbers(items[k].attributes, ACFATTR_ParamDefinition_Default), std::vector<double>{double(k)});
        }
        struct Tail {
            acfUID id;
            std::wstring name;
            double value;
        };
        // The value of "(None)" is the preset count, so it follows on from the last preset and
        // differs between effects: 3 when there are presets 0 to 2. The other two values are the
        // same for every effect.
        std::vector<Tail> const tail{{ID_NoneItem, L"(None)", double(n)},
                                     {ID_OpenPreset, L"Open preset...", 101.0},
                                     {ID_SavePreset, L"Save preset...", 102.0}};
        for (size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(items[n + k].id, tail[k].id);
            EXPECT_EQ(items[n + k].name, tail[k].name);
            EXPECT_EQ(Numbers(items[n + k].attributes, ACFATTR_ParamDefinition_Default),
                      std::vector<double>{tail[k].value});
        }

        LayoutRecord const& matte = c.layouts[2];
        ExpectGroup(matte, ID_TitleMatteGroup, L"Title Matte", 1);
        ExpectControl(matte.children[0], {ID_ApplyTitleMatte, ACF_WIDGET_CHECKBOX, L"Apply to Title Matte"});

        // The plug-in's own parameters.
        struct Own {
            acfUID id;
            acfUID type;
            acfUID flag;  // Transient or Silent
            bool hasDefault;
        };
        // Of these five only the preset list states a default. The buttons are marked Transient,
        // and the list and the check boxes Silent.
        for (Own const& own : std::vector<Own>{
                 {ID_InfoButton, ACFTypeID_Boolean, ACFATTR_ParamDefinition_Transient, false},
                 {ID_HelpButton, ACFTypeID_Boolean, ACFATTR_ParamDefinition_Transient, false},
                 {ID_PresetList, ACFTypeID_UInt32, ACFATTR_ParamDefinition_Silent, true},
                 {ID_InsertKeyframes, ACFTypeID_Boolean, ACFATTR_ParamDefinition_Silent, false},
                 {ID_ApplyTitleMatte, ACFTypeID_Boolean, ACFATTR_ParamDefinition_Silent, false}}) {
            ParameterRecord const* p = FindParameter(c, own.id);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->type, own.type);
            EXPECT_FALSE(p->animatable);
            EXPECT_EQ(Numbers(p->attributes, own.flag), std::vector<double>{1.0});
            // Check boxes keep the host's own default (off).
            EXPECT_EQ(avxhost::FindAttribute(p->attributes, ACFATTR_ParamDefinition_Default) != nullptr,
                      own.hasDefault);
        }
        // The value 0 is the first preset's item, or "(None)" in an effect without presets, where
        // the preset count is itself 0.
        EXPECT_EQ(Numbers(FindParameter(c, ID_PresetList)->attributes, ACFATTR_ParamDefinition_Default),
                  std::vector<double>{0.0});

        // The engine's parameters, each from its own setup and preset 0.
        for (size_t i = 0; i < engine.params.size(); ++i) {
            EffectParamSetup const& s = engine.params[i];
            std::wstring const name = Wide(s.szName, kParamNameLength);
            SCOPED_TRACE(avxhost::Narrow(name));
            ASSERT_NE(s.Param.Type, ParamTypeGroup) << "the engine's effects have no groups";
            TypeRow const t = ExpectedType(s.Param.Type);
            // The three groups of the plug-in's own come first, so the engine's parameter i is at
            // 3 + i.
            LayoutRecord const* layout = &c.layouts[3 + i];
            if (s.Param.Type == ParamTypeChoice) {
                // A choice is wrapped in a group with the same id and name, and its list box is
                // the only child. The pointer moves on to that child so that the checks after the
                // branch serve both shapes.
                ExpectGroup(*layout, ids[i], name, 1);
                layout = &layout->children[0];
                ASSERT_EQ(layout->children.size(), static_cast<size_t>(s.nItems));
                for (int k = 0; k < s.nItems; ++k) {
                    LayoutRecord const& item = layout->children[k];
                    EXPECT_EQ(item.id, ChoiceItemId(e, static_cast<int>(i), k));
                    // Needed besides the comparison above: if the table had no row for the item,
                    // ChoiceItemId would give the null id, and a null id in the layout would match
                    // it.
                    EXPECT_NE(item.id, acfUID_NULL);
                    EXPECT_EQ(item.widget, ACF_WIDGET_LISTITEM);
                    EXPECT_EQ(item.name, Wide(s.szItems[k], kChoiceItemLength));
                    EXPECT_EQ(TypeOf(item.attributes, ACFATTR_ParamDefinition_Default), ACFTypeID_SInt32);
                    EXPECT_EQ(Numbers(item.attributes, ACFATTR_ParamDefinition_Default), std::vector<double>{double(k)});
                }
            } else {
                EXPECT_TRUE(layout->children.empty());
            }
            EXPECT_EQ(layout->id, ids[i]);
            EXPECT_EQ(layout->widget, t.widget);
            // The first name has eight spaces added and the second is plain. In the layout this
            // holds for every type; in the parameter's own record, checked below, only for
            // numbers.
            EXPECT_EQ(layout->name, name + L"        ");
            EXPECT_EQ(layout->name2, name);
            EXPECT_EQ(layout->parameter, ids[i]);

            ParameterRecord const* p = FindParameter(c, ids[i]);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->type, t.type);
            EXPECT_EQ(p->animatable, t.animatable);
            EXPECT_EQ(p->name, s.Param.Type == ParamTypeFloat ? name + L"        " : name);
            EXPECT_EQ(p->name2, name);
            // The expected default is the setup's own value unless the effect has presets and
            // preset 0 stores one for this parameter; then the stored value takes its place.
            EffectParam value = s.Param;
            EffectParam stored{};
            // The type is filled in before the query and set again on the copy afterwards, so
            // `value` has the setup's type whatever the query writes there.
            stored.Type = s.Param.Type;
            if (!engine.presets.empty() && mchosttest::EnginePresetValue(e, 0, static_cast<unsigned>(i), &stored)) {
                value = stored;
                value.Type = s.Param.Type;
            }
            EXPECT_EQ(TypeOf(p->attributes, ACFATTR_ParamDefinition_Default), t.type);
            EXPECT_EQ(Numbers(p->attributes, ACFATTR_ParamDefinition_Default), ExpectedDefault(s, value));
            if (s.Param.Type == ParamTypeFloat) {
                // The exact list, in order: the range comes before the default, and a number has
                // no further attributes.
                EXPECT_EQ(Ids(p->attributes), (std::vector<acfUID>{ACFATTR_ParamDefinition_Minimum,
                                                                   ACFATTR_ParamDefinition_Maximum,
                                                                   ACFATTR_ParamDefinition_Default}));
                EXPECT_EQ(Numbers(p->attributes, ACFATTR_ParamDefinition_Minimum), std::vector<double>{s.fMin});
                EXPECT_EQ(Numbers(p->attributes, ACFATTR_ParamDefinition_Maximum), std::vector<double>{s.fMax});
            }
        }
    }
}

// The test above derives its expectations from the engine and the tables; this one states literal
// counts and values, so a change in those sources shows up here too.
TEST_F(Registration, TheAnswersForKnownEffects)
{
    // Edge Trim's choice: a group of the same name with four items 0 to 3.
    ComponentRecord const edge = Register(1);
    ASSERT_EQ(edge.layouts.size(), 3u + mchosttest::TableParameterIds(1).size());
    // The fourth engine parameter, index 3, after the plug-in's three groups.
    LayoutRecord const& choice = edge.layouts[3 + 3];
    EXPECT_EQ(choice.id, mchosttest::TableParameterIds(1)[3]);
    ASSERT_EQ(choice.children.size(), 1u);
    EXPECT_EQ(choice.children[0].widget, ACF_WIDGET_LISTBOX);
    ASSERT_EQ(choice.children[0].children.size(), 4u);

    // Flash Calm: three presets, then (None) 3, Open 101 and Save 102.
    ComponentRecord const calm = Register(3);
    std::vector<double> values;
    // `at` throws on an item without a default, which fails the test there and then instead of
    // reading past an empty vector.
    for (LayoutRecord const& item : calm.layouts[1].children[0].children)
        values.push_back(Numbers(item.attributes, ACFATTR_ParamDefinition_Default).at(0));
    EXPECT_EQ(values, (std::vector<double>{0, 1, 2, 3, 101, 102}));

    // Color Mender: five parameters after the three groups of its own.
    EXPECT_EQ(Register(0).layouts.size(), 3u + 5u);
}

// Runs the installer stand-in on the FxPicker bundle with the given input,
// after the command prefix when one is given (another user's, see
// AsUserCommand), from the programs given; its exit status.
int RunInstaller(std::string const& input, std::vector<std::string> args = {},
                 std::vector<std::string> const& programs = {RB_INSTALLER_HOST, RB_FXPICKER_BUNDLE})
{
    // The prefix has to stay in front, as it is the command that runs the programs after it. The
    // input answers the installer's prompts, one line each.
    args.insert(args.end(), programs.begin(), programs.end());
    return testsupport::RunProgram(args, input).status;
}

void RegistryWrite(char const* effect, char const* value)
{
    // Adds one effect's entry to the record, "1" for installed and "0" for left out. Entries
    // written earlier stay, and a second write for the same effect replaces its value.
    ASSERT_TRUE(RegistryHelper::SetRegistrySubkeyAtPath("Varnook Reel Basics", "Installed effects", effect, value,
                                                        "/tmp/"));
}

// Registers each effect afresh, so a record changed since the last call is taken into account. The
// names come back in table order, and the expected lists have to follow it. A shown effect has no
// Hidden attribute at all, while a hidden one must have it as a Boolean of 1.
std::vector<std::wstring> Hidden()
{
    std::vector<std::wstring> hidden;
    for (unsigned e = 0; e < kEffectCount; ++e) {
        if (!mchosttest::EngineHasEffect(e))
            continue;
        ComponentRecord const c = Register(e);
        Value const* flag = avxhost::FindAttribute(c.attributes, ACFATTR_Effect_Hidden);
        if (flag) {
            EXPECT_EQ(flag->type, ACFTypeID_Boolean);
            EXPECT_EQ(flag->Numbers(), std::vector<double>{1.0});
            hidden.push_back(c.name);
        }
    }
    return hidden;
}

// The states follow one another in the same file: a custom choice, the full collection, a record
// written entry by entry, and no file. The order matters, since each step starts from what the one
// before left behind.
TEST_F(Registration, EffectsLeftOutAtInstallationAreHidden)
{
    // Crispen alone (item 7), Edge Trim (row 2) and Tone Wash (row 8) unticked.
    ASSERT_EQ(RunInstaller("c\n7\nc\n2\n8\nc\nc\n"), 0);
    EXPECT_EQ(Hidden(), (std::vector<std::wstring>{L"Edge Trim", L"Tone Wash"}));

    // The editor program lists them as an effect palette shows them: the
    // hidden ones left out, or marked when all are asked for.
    std::string shown, all;
    // Builds both listings in table order: a plain line for a shown effect, and in the full
    // listing a tab and the word "hidden" after a hidden one.
    for (unsigned e = 0; e < kEffectCount; ++e) {
        if (!mchosttest::EngineHasEffect(e))
            continue;
        std::string const name = avxhost::Narrow(g_aedEffects[e].szDisplayName);
        bool const hidden = name == "Edge Trim" || name == "Tone Wash";
        shown += hidden ? "" : name + "\n";
        all += name + (hidden ? "\thidden\n" : "\n");
    }
    testsupport::TempDir dir;
    mchosttest::Finished run = mchosttest::RunEditorProgram(RB_AVXEDIT, dir.path(), {"--list"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, shown);
    run = mchosttest::RunEditorProgram(RB_AVXEDIT, dir.path(), {"--list", "--all"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, all);

    // The full collection afterwards shows every effect again.
    ASSERT_EQ(RunInstaller("c\nc\nc\n"), 0);
    EXPECT_TRUE(Hidden().empty());

    // A record that names only some effects hides the rest; one that
    // installs nothing, or none at all, hides nothing.
    unlink(kRecord.c_str());
    // With the file gone, these two entries are the whole record. Crispen is the one effect
    // installed, so Edge Trim is hidden by its "0" and the others by having no entry.
    RegistryWrite("Crispen", "1");
    RegistryWrite("Edge Trim", "0");
    std::vector<std::wstring> expected;
    for (unsigned e = 0; e < kEffectCount; ++e)
        if (mchosttest::EngineHasEffect(e) && std::wstring(g_aedEffects[e].szDisplayName) != L"Crispen")
            expected.push_back(g_aedEffects[e].szDisplayName);
    EXPECT_EQ(Hidden(), expected);
    // Now no entry is "1". The record installs nothing, and so it hides nothing, not even the two
    // effects it names with "0".
    RegistryWrite("Crispen", "0");
    EXPECT_TRUE(Hidden().empty());
    unlink(kRecord.c_str());
    EXPECT_TRUE(Hidden().empty());
}

// Another user's record at the name in "/tmp/" (the full collection) neither
// takes the place of the user's choice nor keeps it from being recorded.
TEST_F(Registration, AnotherUsersRecordInTmpLeavesTheUsersChoiceInEffect)
{
    // The test has to run programs as other users. Where the machine doesn't allow that, it is
    // skipped with the reason.
    if (std::string const why = testsupport::WhyNoOtherUsers(); !why.empty())
        GTEST_SKIP() << why;
    testsupport::TempDir dir;
    // The users below have to pass through this folder to reach the home and the copied programs,
    // so it is opened for reading and searching but not for writing.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    std::string const home = dir / "victim";
    if (std::string const why = testsupport::WhyOthersCannotReach(home); !why.empty())
        GTEST_SKIP() << why;
    testsupport::MakeDirs(home);
    ASSERT_EQ(chown(home.c_str(), testsupport::kVictim.uid, testsupport::kVictim.gid), 0);
    // The other user's record is written first and installs every effect. If it were the one in
    // effect, the listing at the end would also show Edge Trim and Tone Wash.
    ASSERT_EQ(testsupport::RunAs(testsupport::kIntruder,
                                 [](std::string&) {
                                     bool ok = RegistryHelper::SetRegistryKeyAtPath(
                                         "Varnook Reel Basics", "Installation type", " ", "/tmp");
                                     // One failed write makes `ok` false and the rest are passed
                                     // over; the exit value of 1 then stops the test, as it would
                                     // prove nothing without a complete record.
                                     for (unsigned e = 0; e < kEffectCount; ++e)
                                         ok = ok && RegistryHelper::SetRegistrySubkeyAtPath(
                                                        "Varnook Reel Basics", "Installed effects",
                                                        avxhost::Narrow(g_aedEffects[e].szDisplayName).c_str(), "1",
                                                        "/tmp/");
                                     return ok ? 0 : 1;
                                 }),
              0);

    // Crispen alone (item 7), Edge Trim (row 2) and Tone Wash (row 8) unticked.
    std::vector<std::string> const asUser = testsupport::AsUserCommand(testsupport::kVictim, home);
    ASSERT_EQ(RunInstaller("c\n7\nc\n2\n8\nc\nc\n", asUser,
                           {testsupport::CopyForOtherUsers(RB_INSTALLER_HOST, dir.path()),
                            testsupport::CopyForOtherUsers(RB_FXPICKER_BUNDLE, dir.path())}),
              0);
    // The user's own choice: the engine's effects without the two that were unticked.
    std::string shown;
    for (unsigned e = 0; e < kEffectCount; ++e) {
        std::string const name = avxhost::Narrow(g_aedEffects[e].szDisplayName);
        if (mchosttest::EngineHasEffect(e) && name != "Edge Trim" && name != "Tone Wash")
            shown += name + "\n";
    }
    mchosttest::EditorLaunch launch;
    // The editor runs under the same command prefix as the installer did, so both act for the same
    // user with the same home.
    launch.wrapper = asUser;
    // The plug-in's folder, with the engine beside it, as the user can reach it.
    std::string const layout = std::filesystem::path(mchosttest::PluginFolder(launch.folder)).parent_path();
    // The whole folder is copied, not just the plug-in, so that the engine keeps its place beside
    // it.
    launch.plugin = testsupport::CopyForOtherUsers(layout, dir.path()) + "/ReelBasics.avx";
    mchosttest::Finished const run =
        mchosttest::RunEditorProgram(testsupport::CopyForOtherUsers(RB_AVXEDIT, dir.path()), dir.path(), {"--list"}, launch);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, shown);
    unlink(kRecord.c_str());
}

// Measures first how often one registration of effect 0 calls each host method, then repeats the
// registration with a chosen call made to fail.
TEST_F(Registration, AFailingHostCallAtAnyStepIsTheResultAndLeaksNothing)
{
    ACFRESULT const failure = static_cast<ACFRESULT>(0x80004321);
    Faults::Clear();
    // A registration without faults, run only for its call counts; the counts are read into
    // `methods` below before anything clears them.
    Register(0);
    struct Method {
        char const* name;
        int calls;
    };
    std::vector<Method> methods;
    for (char const* name : {"IACFComponentFactory::CreateComponent", "IAVXParameterDefinition::SetAttribute",
                             "IAVXLayoutDefinition::AddChild", "IAVXParameterDefinition::Initialize",
                             "IAVXLayoutDefinition::Initialize", "IAVXEffectDefinition::AddLayout"})
        methods.push_back({name, Faults::Calls(name)});
    for (Method const& m : methods) {
        // A method that is never called could not fail, and the loop below would test nothing for
        // it.
        ASSERT_GT(m.calls, 0) << m.name;
        // The first two calls, one from the middle and the last: for ten calls these are 1, 2, 5
        // and 10. The last one leaves the most objects to be given back.
        for (int k : {1, 2, m.calls / 2, m.calls}) {
            SCOPED_TRACE(std::string(m.name) + " #" + std::to_string(k));
            int const live = Ledger::Live();
            // Clearing also restarts the call count, so k is counted from the start of this
            // registration and not from the earlier ones.
            Faults::Clear();
            Faults::Fail(m.name, k, failure);
            IACFComponentDefinition* definition = nullptr;
            avxhost::Editor& editor = TheEditor();
            // Called directly and not through Register, because the out pointer itself is checked.
            // The host's error must come back unchanged and no definition may be handed out.
            EXPECT_EQ(editor.Exports().RegisterComponent(editor.Host(), 0, &definition), failure);
            EXPECT_EQ(definition, nullptr);
            // As many live objects as before the call: what was created up to the failing step has
            // been released.
            EXPECT_EQ(Ledger::Live(), live);
        }
    }
}

}  // namespace
