// The parameter-update component of the real plug-in over the real engine,
// driven as a user would in the stand-in editor: presets applied at every
// keyframe or inserted as a keyframe at the current time, the preset list
// set back to "(None)", preset files saved and opened through the engine's
// preset saver with its panels answered through their environment
// variables, and the answers to bad calls.
#include "MCHostLib/EffectTables.h"
#include "MCHostLib/tests/support/EngineReference.h"
#include "MCHostLib/tests/support/Instances.h"
#include "MCHostLib/tests/support/PluginFixture.h"
#include "Platform/host/Faults.h"

#include "tests/support/Python.h"
#include "tests/support/TempDir.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using avxhost::EffectInstance;
using avxhost::Key;
using avxhost::Ledger;
using mchosttest::EngineDescription;

// Names the same engine and GL manager kinds as the ParameterUpdate constructor, so that the
// helpers and the fixture work with the same set-up.
avxhost::Editor& TheEditor()
{
    return *mchosttest::Plugin({mchosttest::EngineKind::Real, mchosttest::GLManagerKind::None}).editor;
}

// The table index serves only to find the display name; the instance itself is looked up by that
// name, as a user would pick it.
std::unique_ptr<EffectInstance> Make(unsigned index)
{
    return mchosttest::Instance(TheEditor(), g_aedEffects[index].szDisplayName);
}

// The list holds the index of a preset, and the number of presets stands for "(None)". With four
// presets, 0 to 3 are presets and 4 is none.
double ListValue(EffectInstance& effect) { return effect.Parameters().ValueAt(ID_PresetList, 0.0).at(0); }

// A parameter's value in host units from an engine value, one number per
// channel, by the formulas of each type.
std::vector<double> HostValue(EffectParamSetup const& s, EffectParam const& v)
{
    // Written out here apart from the plug-in's own helper, so that a mistake in that helper
    // cannot hide by being on both sides of a comparison.
    switch (s.Param.Type) {
    case ParamTypeFloat:
        return {static_cast<double>(s.fMin + (s.fMax - s.fMin) * v.fValue)};
    case ParamTypeColor:
        // Red is the lowest byte. Each channel runs from 0 to 1 here, so 0x80 gives about 0.502.
        return {(v.dwColor & 0xFF) / 255.0, ((v.dwColor >> 8) & 0xFF) / 255.0, ((v.dwColor >> 16) & 0xFF) / 255.0};
    case ParamTypePoint:
        return {v.fPoint[0] - 0.5, v.fPoint[1] - 0.5};
    case ParamTypeChoice:
        return {static_cast<double>(v.nChoice)};
    case ParamTypeBool:
        return {v.bValue ? 1.0 : 0.0};
    // Types without a value, such as group markers, give no numbers; the size check in ExpectNear
    // then requires that the host holds none either.
    default:
        return {};
    }
}

// These types can carry keyframes. The others are expected to have none and to be written as
// constants.
bool Animatable(ParamType t) { return t == ParamTypeFloat || t == ParamTypeColor || t == ParamTypePoint; }

void ExpectNear(std::vector<double> const& got, std::vector<double> const& want, std::string const& what,
                double tolerance = 1e-6)
{
    // Stops before the loop could index past the shorter list. A failed ASSERT leaves only this
    // helper, and the calling test goes on.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_NEAR(got[i], want[i], tolerance) << what << " channel " << i;
}

class ParameterUpdate : public mchosttest::PluginTest {
protected:
    ParameterUpdate() : PluginTest({mchosttest::EngineKind::Real, mchosttest::GLManagerKind::None}) {}
};

// With the insert option left off, a preset rewrites the existing keys and adds none, and a
// parameter without keys changes as a constant.
TEST_F(ParameterUpdate, APresetChangesEveryKeyframeOfEveryEffect)
{
    int tried = 0;
    for (unsigned e = 0; e < kEffectCount; ++e) {
        EngineDescription const engine = mchosttest::DescribeEngineEffect(e);
        if (engine.presets.empty())
            continue;
        SCOPED_TRACE(engine.name);
        // Counts the effects with presets, so that the check after the loop fails if every effect
        // was skipped.
        ++tried;
        auto effect = Make(e);
        ASSERT_NE(effect, nullptr);
        std::vector<acfUID> const ids = mchosttest::TableParameterIds(e);
        // The table rows and the engine's parameters are matched by index below, so both lists
        // must have the same length.
        ASSERT_EQ(ids.size(), engine.params.size());
        // Held keys at frames 0 and 50 on every animatable parameter.
        for (size_t i = 0; i < ids.size(); ++i)
            if (Animatable(engine.params[i].Param.Type)) {
                size_t const channels = effect->Parameters().ValueAt(ids[i], 0.0).size();
                // The two keys differ in value and are both held, so the checks below see whether
                // each was rewritten and whether its interpolation was set to linear.
                ASSERT_TRUE(effect->Parameters().AddKey(ids[i], 0.0, std::vector<double>(channels, 0.25), true));
                ASSERT_TRUE(effect->Parameters().AddKey(ids[i], 50.0, std::vector<double>(channels, 0.75), true));
            }
        // Drops the writes made by the set-up, so that the loop over Writes() sees only those of
        // the preset.
        effect->Parameters().ClearWrites();

        // Takes the third preset, or the last where there are fewer: two presets give min(2, 1) =
        // 1. The first is avoided where possible, since the defaults already follow it.
        unsigned const preset = std::min<unsigned>(2, static_cast<unsigned>(engine.presets.size()) - 1);
        // Frame 10 lies between the keys, so a key wrongly inserted at the current time would show
        // up as a third.
        ASSERT_EQ(effect->Choose(ID_PresetList, preset, {10, 10.0}), ACF_OK);

        for (size_t i = 0; i < ids.size(); ++i) {
            EffectParamSetup const& s = engine.params[i];
            SCOPED_TRACE(std::string(s.szName, strnlen(s.szName, kParamNameLength)));
            EffectParam v{};
            // The type is set before the call, so that the value comes with the type its setup
            // declares.
            v.Type = s.Param.Type;
            ASSERT_TRUE(mchosttest::EnginePresetValue(e, preset, static_cast<unsigned>(i), &v));
            std::vector<double> const want = HostValue(s, v);
            auto const keys = effect->Parameters().Keys(ids[i]);
            if (Animatable(s.Param.Type)) {
                ASSERT_EQ(keys.size(), want.size());
                for (size_t c = 0; c < keys.size(); ++c) {
                    ASSERT_EQ(keys[c].size(), 2u) << "no key added";
                    for (Key const& k : keys[c]) {
                        EXPECT_NEAR(k.value, want[c], 1e-6) << "key at " << k.time;
                        EXPECT_FALSE(k.hold) << "interpolation is linear";
                    }
                }
                // Looks midway between the keys, where a value left from either old key would
                // show.
                ExpectNear(effect->Parameters().ValueAt(ids[i], 25.0), want, "between the keys");
            } else {
                for (auto const& channel : keys)
                    EXPECT_TRUE(channel.empty());
                ExpectNear(effect->Parameters().ValueAt(ids[i], 0.0), want, "constant");
            }
        }
        // Choices and check boxes are written at time 0.
        for (avxhost::ParameterWrite const& w : effect->Parameters().Writes()) {
            if (w.operation == "SetValueAtTime") {
                EXPECT_EQ(w.time, 0.0);
            }
        }
        // Applying a preset leaves the list on it.
        EXPECT_EQ(ListValue(*effect), preset);
    }
    EXPECT_GT(tried, 0);
}

// With the insert option on, only the current time is affected. A key nearer than 0.1 is changed
// in place; otherwise a new one is added and the rest stay as they were.
TEST_F(ParameterUpdate, WithInsertPresetAsKeyframeAKeyIsAddedOrTheNearOneChanged)
{
    // kEffectCount means nothing found yet. The outer loop tests it before describing the next
    // effect, so engine still describes the chosen one afterwards.
    unsigned effectIndex = kEffectCount;
    EngineDescription engine;
    size_t param = 0;
    for (unsigned e = 0; e < kEffectCount && effectIndex == kEffectCount; ++e) {
        engine = mchosttest::DescribeEngineEffect(e);
        for (size_t i = 0; i < engine.params.size() && !engine.presets.empty(); ++i)
            if (engine.params[i].Param.Type == ParamTypeFloat) {
                effectIndex = e;
                param = i;
                break;
            }
    }
    ASSERT_LT(effectIndex, kEffectCount) << "no effect with presets and a float parameter";
    acfUID const id = mchosttest::TableParameterIds(effectIndex)[param];
    EffectParam v{};
    v.Type = ParamTypeFloat;
    ASSERT_TRUE(mchosttest::EnginePresetValue(effectIndex, 0, static_cast<unsigned>(param), &v));
    double const want = HostValue(engine.params[param], v)[0];

    struct Case {
        char const* what;
        std::vector<double> keys;
        std::vector<double> times;  // after the preset
    };
    // In the last case 20.1 - 20.0 comes out slightly above 0.1 in double precision, so that key
    // is not near enough and a new one is added at 20.
    for (Case const& c : std::vector<Case>{{"no keys", {}, {20.0}},
                                           {"keys elsewhere", {0.0, 50.0}, {0.0, 20.0, 50.0}},
                                           {"a key within 0.1", {0.0, 20.05}, {0.0, 20.05}},
                                           {"a key just 0.1 away", {20.1}, {20.0, 20.1}}}) {
        SCOPED_TRACE(c.what);
        auto effect = Make(effectIndex);
        ASSERT_NE(effect, nullptr);
        // Switches on "Insert Preset as Keyframe" for this instance; each case makes a new one.
        ASSERT_TRUE(effect->Parameters().SetConstant(ID_InsertKeyframes, {1.0}));
        for (double t : c.keys)
            ASSERT_TRUE(effect->Parameters().AddKey(id, t, {-1.0}));
        ASSERT_EQ(effect->Choose(ID_PresetList, 0, {20, 20.0}), ACF_OK);
        std::vector<Key> const keys = effect->Parameters().Keys(id).at(0);
        std::vector<double> times;
        for (Key const& k : keys)
            times.push_back(k.time);
        EXPECT_EQ(times, c.times);
        // Compares two truths: a key near frame 20 must have the preset's value, and a key further
        // away must not.
        for (Key const& k : keys)
            EXPECT_EQ(k.value == want, std::fabs(k.time - 20.0) < 0.1) << "key at " << k.time;
    }
}

// After an edit the values no longer match the chosen preset, so the list must stop naming it. The
// plug-in's own controls and the layout and reversal messages are not such edits.
TEST_F(ParameterUpdate, ChangingAnEngineParameterSetsTheListToNone)
{
    auto effect = Make(0);
    ASSERT_NE(effect, nullptr);
    double const none = static_cast<double>(mchosttest::DescribeEngineEffect(0).presets.size());
    acfUID const first = mchosttest::TableParameterIds(0).at(0);
    // Kept so that the change at the end can write the value the parameter already has.
    std::vector<double> const value = effect->Parameters().ValueAt(first, 0.0);

    struct Case {
        acfUID id;
        bool clears;
    };
    for (Case const& c : std::vector<Case>{{ID_ApplyTitleMatte, false},
                                           {ID_InsertKeyframes, false},
                                           {AVXMessageID_DoUpdate_InitializeLayouts, false},
                                           {AVXMessageID_DoUpdate_ReverseAnimation, false},
                                           {first, true}}) {
        // Set again before each case, because a case that clears the list would otherwise spoil
        // the next.
        ASSERT_TRUE(effect->Parameters().SetConstant(ID_PresetList, {1.0}));
        EXPECT_EQ(effect->Update(c.id), ACF_OK);
        EXPECT_EQ(ListValue(*effect), c.clears ? none : 1.0) << avxhost::ToString(c.id);
    }
    EXPECT_EQ(effect->Change(first, value), ACF_OK);
    // A null identifier names no control and is refused.
    EXPECT_EQ(effect->Press(acfUID_NULL), ACF_E_INVALIDARG);
}

// Covers the button answers, a null for each pointer in turn, and a host call that fails in the
// middle of an update.
TEST_F(ParameterUpdate, ButtonsAndBadCalls)
{
    auto effect = Make(6);
    ASSERT_NE(effect, nullptr);
    // Info opens the engine's window (headless here). Help would start the
    // system's URL opener: the windows test gives it a recorder.
    EXPECT_EQ(effect->Press(ID_InfoButton), ACF_OK);
    EXPECT_EQ(effect->Update(ID_StabEditButton), ACF_E_NOTIMPL);

    IAVXUpdateParams* update = effect->UpdateParams();
    avxhost::Ref<avxhost::FrameContext> frame(new avxhost::FrameContext(0));
    avxhost::Ref<avxhost::RenderContext> render(new avxhost::RenderContext(0.0, kAVXField_Both));
    avxhost::Ref<avxhost::Layout> layout(new avxhost::Layout);
    // Each of the four calls leaves out one object and passes the other three, so the error can
    // only come from the missing one.
    EXPECT_EQ(update->DoUpdate(nullptr, frame.get(), render.get(), layout.get(), ID_InfoButton), ACF_E_POINTER);
    EXPECT_EQ(update->DoUpdate(effect->Context(), nullptr, render.get(), layout.get(), ID_InfoButton), ACF_E_POINTER);
    EXPECT_EQ(update->DoUpdate(effect->Context(), frame.get(), nullptr, layout.get(), ID_InfoButton), ACF_E_POINTER);
    EXPECT_EQ(update->DoUpdate(effect->Context(), frame.get(), render.get(), nullptr, ID_InfoButton), ACF_E_POINTER);

    // A failing host call is the result, and the event is not taken as handled.
    ACFRESULT const failure = static_cast<ACFRESULT>(0x80004321);
    avxhost::Faults::Fail("IAVXParameter::SetValue", 1, failure);
    EXPECT_EQ(effect->Update(mchosttest::TableParameterIds(6).at(0)), failure);
    // Must come before the list is reset, so that the injected failure cannot strike the calls
    // that follow.
    avxhost::Faults::Clear();
    // Puts the list on preset 0, so that a change away from it can only come from the repeated
    // update.
    ASSERT_TRUE(effect->Parameters().SetConstant(ID_PresetList, {0.0}));
    EXPECT_EQ(effect->Update(mchosttest::TableParameterIds(6).at(0)), ACF_OK);
    // Had the failed update been remembered as done, the same event would now be ignored and the
    // list would still be at 0.
    EXPECT_NE(ListValue(*effect), 0.0) << "the repeat was not filtered";
}

// The one file the save panel's answer became (its type appended).
std::string OnlyFileIn(std::string const& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        // Names that start with a dot are skipped, which includes the folder's own "." and ".."
        // entries.
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        closedir(dir);
    }
    // Anything but exactly one file gives an empty string, as does a folder that cannot be opened,
    // and the caller's check then fails.
    return names.size() == 1 ? folder + "/" + names[0] : "";
}

// One instance saves a file, a second opens it and must show the same values, and a third meets a
// cancelled panel.
TEST_F(ParameterUpdate, PresetFilesAreSavedAndOpenedThroughTheEnginesPanels)
{
    testsupport::TempDir folder;
    auto effect = Make(0);
    ASSERT_NE(effect, nullptr);
    EngineDescription const engine = mchosttest::DescribeEngineEffect(0);
    std::vector<acfUID> const ids = mchosttest::TableParameterIds(0);
    double const none = static_cast<double>(engine.presets.size());
    // Moves the parameters away from their defaults; otherwise a file that was never read could
    // pass the comparison.
    mchosttest::SetWarmColorMender(*effect);
    std::vector<std::vector<double>> saved;
    for (acfUID const& id : ids)
        saved.push_back(effect->Parameters().ValueAt(id, 0.0));

    {
        // The panel's answer lasts only for this block, so the later steps do not see it.
        testsupport::ScopedEnv answer("VARNOOK_SAVE_PANEL", (folder / "mine").c_str());
        ASSERT_EQ(effect->Choose(ID_PresetList, g_dwIdSavePreset), ACF_OK);
    }
    // Saving is an action, not a preset, so the list does not stay on "Save preset...".
    EXPECT_EQ(ListValue(*effect), none);
    std::string const file = OnlyFileIn(folder.path());
    ASSERT_FALSE(file.empty());
    std::string types;
    // Each type is followed by a blank, just as the script joins them, so one comparison checks
    // the number, the order and the types of the saved parameters.
    for (EffectParamSetup const& s : engine.params)
        types += std::to_string(s.Param.Type) + " ";
    EXPECT_EQ(testsupport::RunPython("import sys, xml.etree.ElementTree as T\n"
                                     "r = T.parse(sys.argv[1]).getroot()\n"
                                     "print(r.get('LibraryName') + '|' + r.get('EffectName') + '|' + "
                                     "''.join(p.get('type') + ' ' for p in r.iter('parameter')))",
                                     {file}),
              "Varnook Reel Basics|Color Mender|" + types + "\n");

    // Back to the defaults, then the file opened: the saved values return.
    auto fresh = Make(0);
    // A new instance starts from the defaults and shares no values with the one that saved, so
    // whatever matches must have come from the file.
    ASSERT_NE(fresh, nullptr);
    {
        testsupport::ScopedEnv answer("VARNOOK_OPEN_PANEL", file.c_str());
        ASSERT_EQ(fresh->Choose(ID_PresetList, g_dwIdOpenPreset), ACF_OK);
    }
    EXPECT_EQ(ListValue(*fresh), none);
    // The file keeps colours as bytes and other values normalised in single
    // precision.
    for (size_t i = 0; i < ids.size(); ++i)
        ExpectNear(fresh->Parameters().ValueAt(ids[i], 0.0), saved[i], "parameter " + std::to_string(i),
                   engine.params[i].Param.Type == ParamTypeColor ? 0.5 / 255 + 1e-6 : 1e-4);

    // A cancelled open panel changes nothing but the list.
    auto other = Make(0);
    ASSERT_NE(other, nullptr);
    // The list is set directly and the update is sent separately, so that this write can be
    // cleared before the plug-in's own are counted.
    ASSERT_TRUE(other->Parameters().SetConstant(ID_PresetList, {g_dwIdOpenPreset}));
    other->Parameters().ClearWrites();
    ASSERT_EQ(other->Update(ID_PresetList), ACF_OK);
    EXPECT_EQ(ListValue(*other), none);
    // The single write is the list going back to "(None)"; a second would mean that a parameter
    // had been touched.
    EXPECT_EQ(other->Parameters().Writes().size(), 1u);
}

}  // namespace
