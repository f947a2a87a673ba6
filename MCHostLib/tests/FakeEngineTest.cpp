// The real plug-in over the engine's test double, with the GL manager: what
// the real engine never does (transitions, scripted parameter reads and
// neighbouring-frame requests, chosen GPU answers, forced CPU switched from
// outside), and the records the plug-in hands the engine.
#include "MCHostLib/EffectTables.h"
#include "MCHostLib/tests/FakeEngine/FakeEngine.h"
#include "MCHostLib/tests/support/Instances.h"
#include "MCHostLib/tests/support/Pictures.h"
#include "MCHostLib/tests/support/PluginFixture.h"
#include "Platform/host/Faults.h"
#include "Platform/host/FrameSources.h"

#include "Common/OpenGLHelpers/tests/support/GLTestHost.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

namespace {

using avxhost::Faults;
using avxhost::Ledger;
using avxhost::Picture;
using avxhost::Still;
using fakeengine::EffectConfig;
using fakeengine::RenderRecord;

// Value initialisation leaves fields that are not set here at zero, so callers fill in defaults
// and item counts afterwards. A name longer than szName is cut to fit and still terminated by
// snprintf.
EffectParamSetup Setup(ParamType type, char const* name, float min = 0.0f, float max = 100.0f)
{
    EffectParamSetup setup{};
    setup.Param.Type = type;
    setup.fMin = min;
    setup.fMax = max;
    std::snprintf(setup.szName, sizeof(setup.szName), "%s", name);
    return setup;
}

// Pointer to the state inside the loaded engine library, looked up once and kept for the process.
// The plug-in must have loaded the engine first, which is why the fixture calls TheEditor() before
// anything that uses this.
fakeengine::State& Fake()
{
    static fakeengine::State* state = [] {
        std::string const engine = mchosttest::EngineInFolder();
        // RTLD_NOLOAD gives a handle only for a library that is already in the process. The tests
        // therefore share the plug-in's own copy of the state and cannot bring in a second,
        // unconnected engine by accident.
        void* module = dlopen(engine.c_str(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(module, nullptr) << "the plug-in has not loaded the fake engine";
        auto get = reinterpret_cast<FakeEngineGetStateProc>(dlsym(module, "FakeEngineGetState"));
        return get ? get() : nullptr;
    }();
    return *state;
}

// Effect 0 gets one parameter of every kind before the plug-in registers it.
void ConfigureBeforeRegistration()
{
    mchosttest::PluginFolder({mchosttest::EngineKind::Fake, mchosttest::GLManagerKind::Present});
    // The handle is not closed, so the library stays loaded and the settings written below are
    // still there when the plug-in opens the same file. Closing it could unload the library and
    // throw the settings away.
    void* module = dlopen(mchosttest::EngineInFolder().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto get = reinterpret_cast<FakeEngineGetStateProc>(dlsym(module, "FakeEngineGetState"));
    ASSERT_NE(get, nullptr);
    fakeengine::State& s = *get();
    // Held to the end of the function, so the whole configuration is written as one step.
    std::lock_guard<std::mutex> guard(s.lock);
    EffectConfig& kinds = s.effects[0];
    // The order is a contract: ParametersReachTheEngineNormalised reads parameters 0 to 4 and
    // expects point, float, colour, choice and bool at those positions.
    kinds.params = {Setup(ParamTypePoint, "Centre"), Setup(ParamTypeFloat, "Amount"), Setup(ParamTypeColor, "Tint"),
                    Setup(ParamTypeChoice, "Style"), Setup(ParamTypeBool, "Enabled")};
    // The engine counts a point from 0 to 1, with 0.5 in the middle, while the host's points are
    // centred on 0. These defaults thus correspond to the host point (0, 0).
    kinds.params[0].Param.fPoint[0] = 0.5f;
    kinds.params[0].Param.fPoint[1] = 0.5f;
    // A fraction of the range 0 to 100 that Setup gives by default, so the host shows it as 50.
    kinds.params[1].Param.fValue = 0.5f;
    // Red is the lowest byte, then green, then blue: this is red 0x80, green 0x80, blue 0xFF.
    kinds.params[2].Param.dwColor = 0xFF8080;
    kinds.params[3].nItems = 4;
    kinds.params[3].Param.nChoice = 1;
    kinds.params[4].Param.bValue = true;
    // Has to be set before registration too, because the hidden identifier parameter that the last
    // test looks up is registered along with the effect.
    s.effects[2].uniqueId = true;
}

// The static's initialiser runs the configuration once, on the first call, and before Plugin()
// below. The comma expression is there to turn a void call into a value that a static can hold.
// Swapping the two steps would register effect 0 without its five parameter kinds.
avxhost::Editor& TheEditor()
{
    static bool const configured = (ConfigureBeforeRegistration(), true);
    (void)configured;
    return *mchosttest::Plugin({mchosttest::EngineKind::Fake, mchosttest::GLManagerKind::Present}).editor;
}

// Changes an effect's configuration for the next instance.
void Configure(unsigned index, std::function<void(EffectConfig&)> const& change)
{
    // The lock is held while the callback runs and std::mutex is not recursive, so a callback must
    // work on its argument and not call Configure, Calls() or Renders().
    std::lock_guard<std::mutex> guard(Fake().lock);
    change(Fake().effects[index]);
}

// Finds the effect by the display name in the fake's own table, so tests can speak of effects by
// index. With the default of three inputs a filter takes its source from input 2, which is why
// many tests set just that one.
std::unique_ptr<avxhost::EffectInstance> Make(unsigned index, unsigned inputs = 3, unsigned length = 10)
{
    return mchosttest::Instance(TheEditor(), avxhost::Widen(Fake().effects[index].name), inputs, length);
}

// Effect 4 with a GPU path (reading `reads` in its renders), its source set,
// the CPU/GPU choice of earlier renders forgotten.
std::unique_ptr<avxhost::EffectInstance> GPUEffect(std::vector<unsigned> reads = {})
{
    // Written before Make, so the new instance already finds the GPU path and the list of reads.
    Configure(4, [&](EffectConfig& e) {
        e.gpu = true;
        e.reads = reads;
    });
    auto effect = Make(4);
    if (!effect)
        return nullptr;
    effect->SetInput(2, Still(mchosttest::Pattern(8, 8, 1)));
    // ACF_E_NOTIMPL is the expected answer to this button, not a failure. The press matters for
    // its side effect: the CPU/GPU choice is shared between instances, so without it a choice made
    // by an earlier test would carry over into this one.
    EXPECT_EQ(effect->Update(ID_StabEditButton), ACF_E_NOTIMPL);
    return effect;
}

// Works on a copy of the log, so the record stays valid after later renders. With an empty log the
// test is marked as failed and gets a default record, as back() on an empty vector would be
// undefined.
RenderRecord LastRender()
{
    std::vector<RenderRecord> const renders = Fake().Renders();
    EXPECT_FALSE(renders.empty());
    return renders.empty() ? RenderRecord{} : renders.back();
}

// `from` is a log size noted earlier: with 12 noted and 15 entries now, the last three come back.
// The min() keeps the start inside the log if it has become shorter since, and the result is then
// empty.
std::vector<std::string> CallsSince(std::size_t from)
{
    std::vector<std::string> calls = Fake().Calls();
    return std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(std::min(from, calls.size())),
                                    calls.end());
}

// Plug-in, engine and GL depot live as long as the process, so the fixture resets what they share
// before a test and checks afterwards that host objects, textures, contexts and engine effects are
// all released.
class FakeEngine : public testing::Test {
protected:
    void SetUp() override
    {
        // Comes first because Fake() below needs the engine to be in the process already.
        TheEditor();
        Faults::Clear();
        gltest::Depot().ResetControls();
        {
            std::lock_guard<std::mutex> guard(Fake().lock);
            Fake().renders.clear();
            Fake().calls.clear();
            Fake().forceCPU = false;
            Fake().offerServicesGPU = true;
            // Just the capability bits go back to a known value. Other settings, such as gpu,
            // reads, frameRequests and renderResult, last from test to test, so a test sets what
            // it depends on and restores what would harm others. Effects 0 and 2 keep their own
            // bits.
            for (unsigned i = 1; i < 10; ++i)
                if (i != 2)
                    Fake().effects[i].caps = 0x3C1;
        }
        // Counted after the editor exists, so host objects that the editor keeps for the whole run
        // are part of the baseline and do not look like leaks.
        m_live = Ledger::Live();
    }
    void TearDown() override
    {
        Faults::Clear();
        // The test body has returned by now and its local instances and pictures are destroyed, so
        // whatever is above the baseline was kept by someone else.
        EXPECT_EQ(Ledger::Live(), m_live) << "host objects left alive";
        EXPECT_EQ(gltest::Depot().Counts().nTextures, 0);
        EXPECT_EQ(gltest::Depot().Counts().nContextsInUse, 0);
        std::lock_guard<std::mutex> guard(Fake().lock);
        EXPECT_EQ(Fake().liveEffects, 0) << "engine effects left alive";
    }

private:
    int m_live = 0;
};

// ---------------------------------------------------------------------------

TEST_F(FakeEngine, RenderInfoFollowsTheClipAndTheOutputImage)
{
    struct Case {
        char const* name;
        double fps;
        unsigned length;
        double time;
        int outputHeight;
        unsigned sequenceHeight;
        _avx2Field field;
        _avx2FieldMode mode;
        double aspect;
        // The cases differ in bit 0x20, which is set where the output has half the sequence's
        // height (4 of 8) and clear for full-height output.
        uint32_t flags;
        // Time over length minus one half: frame 4 of 10 gives 4 / 9.5, and 0.25 in a clip of
        // length 1 gives 0.25 / 0.5 = 0.5. A clip of length 0 has progress 0.
        double progress;
        // Time over frame rate. Without a rate 25 is used, so time 3 becomes 3 / 25 = 0.12 s and
        // ten frames last 0.4 s, yet the rate handed to the engine stays 0.
        double seconds;
        double duration;
        // The render time as a whole number, rounded and not cut off: 1.6 gives 2 and 0.25 gives
        // 0. Without a frame rate it is 0, although the time is 3.
        int frame;
        // 3 stands for a whole frame, 1 and 2 for a single field, and 0 for a combination the
        // plug-in reports as unsupported, here split fields in a full-height picture.
        int16_t fieldCode;
    } const cases[] = {
        {"25 fps", 25.0, 10, 4.0, 8, 8, kAVXField_Both, kAVXFieldMode_Progressive, 1.0, 0x4F, 4.0 / 9.5, 0.16, 0.4, 4, 3},
        {"no frame rate", 0.0, 10, 3.0, 8, 8, kAVXField_None, kAVXFieldMode_Interlaced, 1.0, 0x4F, 3.0 / 9.5, 0.12, 0.4, 0, 3},
        {"length 0", 30.0, 0, 2.0, 8, 0, kAVXField_Both, kAVXFieldMode_Progressive, 1.0, 0x4F, 0.0, 2.0 / 30, 0.0, 2, 3},
        {"length 1", 50.0, 1, 0.25, 8, 8, kAVXField_Both, kAVXFieldMode_Progressive, 0.9, 0x4F, 0.5, 0.005, 0.02, 0, 3},
        {"field sized", 25.0, 10, 1.0, 4, 8, kAVXField_1, kAVXFieldMode_SplitFields, 1.0, 0x6F, 1.0 / 9.5, 0.04, 0.4, 1, 1},
        {"second field", 25.0, 10, 1.6, 4, 8, kAVXField_2, kAVXFieldMode_Field2Even, 1.0, 0x6F, 1.6 / 9.5, 0.064, 0.4, 2, 2},
        {"unsupported", 25.0, 10, 1.0, 8, 8, kAVXField_Both, kAVXFieldMode_SplitFields, 1.0, 0x4F, 1.0 / 9.5, 0.04, 0.4, 1, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto effect = Make(1, 1, c.length);
        ASSERT_NE(effect, nullptr);
        effect->SetClip({1, c.length, c.fps, c.sequenceHeight});
        effect->SetInput(0, Still(mchosttest::Pattern(6, c.outputHeight, 1)));
        auto output = Picture::Make(6, c.outputHeight);
        output->field = c.field;
        output->fieldMode = c.mode;
        output->pixelAspect = c.aspect;
        // The frame index 7 differs from the times in the table, so a plug-in that fetched its
        // inputs by render time would be caught by the loop below.
        std::string const printed = mchosttest::Printed([&] { ASSERT_EQ(effect->Render({7, c.time, c.field}, output), ACF_OK); });
        RenderInfo const info = LastRender().info;
        EXPECT_EQ(info.nSize, 64);
        EXPECT_EQ(info.dwFlags, c.flags);
        EXPECT_NEAR(info.dProgress, c.progress, 1e-12);
        EXPECT_NEAR(info.dTime, c.seconds, 1e-12);
        EXPECT_NEAR(info.dDuration, c.duration, 1e-12);
        EXPECT_EQ(info.dFrameRate, c.fps);
        EXPECT_EQ(info.dPixelAspect, c.aspect);
        EXPECT_EQ(info.nFrame, c.frame);
        EXPECT_EQ(info.nField, c.fieldCode);
        EXPECT_EQ(info.dReserved, 1.0);
        EXPECT_EQ(printed.find("Unsupported field mode") != std::string::npos, c.fieldCode == 0) << printed;
        // Inputs come at the frame context's index, not the render time.
        for (avxhost::FrameRequest const& r : effect->Requests().Requests())
            EXPECT_EQ(r.frame, 7);
    }
}

TEST_F(FakeEngine, FiltersTakeTheirSourceAndCompositeAsTheInputsAndSwitchesSay)
{
    // Without a matte the source is the last input. With three inputs and the matte switch on,
    // input 2 becomes the matte and input 1 the source, and the result is composited even if the
    // effect lacks the alpha capability. With fewer inputs the switch changes nothing. A single
    // input has nothing below it, so `under` is -1 even with alpha.
    struct Case {
        unsigned inputs;
        bool alpha;
        bool matte;
        unsigned source;
        int under;  // -1: nothing composited
    } const cases[] = {
        {1, false, false, 0, -1}, {1, true, false, 0, -1}, {2, false, false, 1, -1}, {2, true, false, 1, 0},
        {3, false, false, 2, -1}, {3, true, false, 2, 1},  {2, true, true, 1, 0},    {3, false, true, 1, 0},
        {3, true, true, 1, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.inputs << " inputs, alpha " << c.alpha << ", matte " << c.matte);
        // The two values differ in bit 0x4, the one that makes the plug-in composite the result
        // over the input below.
        Configure(1, [&](EffectConfig& e) { e.caps = c.alpha ? 0x3C5 : 0x3C1; });
        auto effect = Make(1, c.inputs);
        ASSERT_NE(effect, nullptr);
        ASSERT_TRUE(effect->Parameters().SetConstant(ID_ApplyTitleMatte, {c.matte ? 1.0 : 0.0}));
        std::vector<std::shared_ptr<Picture>> inputs;
        for (unsigned i = 0; i < c.inputs; ++i) {
            // Input i: a solid colour, half transparent.
            inputs.push_back(mchosttest::Solid(4, 3, static_cast<unsigned char>(40 * (i + 1)), 0, 0, 128));
            effect->SetInput(i, Still(inputs.back()));
        }
        // Noted after the instance is made, so that calls from its creation are not counted as
        // part of the render.
        std::size_t const calls = Fake().Calls().size();
        auto output = Picture::Make(4, 3);
        ASSERT_EQ(effect->Render({0, 0.0}, output), ACF_OK);
        RenderRecord const r = LastRender();
        EXPECT_FALSE(r.hasSrc2);
        bool const matteMode = c.matte && c.inputs > 2;
        std::vector<std::string> const made = CallsSince(calls);
        auto count = [&](std::string const& call) { return std::count(made.begin(), made.end(), call); };
        // Channel 3 is alpha in BGRA. The matte's alpha is copied into a copy of the source and
        // then inverted, so both calls are expected once or not at all.
        EXPECT_EQ(count("CopyChannel 3 3"), matteMode ? 1 : 0);
        EXPECT_EQ(count("InvertChannel 3"), matteMode ? 1 : 0);
        EXPECT_EQ(count("AlphaBlend"), c.under >= 0 ? 1 : 0);
        if (matteMode) {
            // A copy of the source with the matte's inverted alpha.
            EXPECT_NE(r.src.data, inputs[c.source]->pixels.data());
            EXPECT_EQ(inputs[c.source]->Pixel(0, 0)[3], 128) << "the host's source stays as it was";
        } else {
            // The same address means the host's pixels go to the engine directly, without a copy.
            EXPECT_EQ(r.src.data, inputs[c.source]->pixels.data());
        }
        EXPECT_EQ(r.src.width, 4);
        EXPECT_EQ(r.src.stride, 16);
        EXPECT_EQ(r.dst.data, output->pixels.data());
        EXPECT_TRUE(r.dst.flipped);
        EXPECT_EQ(r.dst.format, PixelFormatBGRA8);
        // The fake copies the source; the composite puts it over the input
        // below it.
        unsigned char const blue = output->Pixel(0, 0)[0];
        // Inputs 0, 1 and 2 have blue 40, 80 and 120, so the output's blue tells which input was
        // used.
        unsigned char const own = static_cast<unsigned char>(40 * (c.source + 1));
        if (c.under < 0) {
            EXPECT_EQ(blue, own);
        } else if (!matteMode) {
            int const under = 40 * (c.under + 1);
            // Source-over with alpha 128, where + 127 rounds the division. For three inputs with
            // alpha, 120 over 80 gives (120 * 128 + 80 * 127 + 127) / 255 = 100. The tolerance of
            // 1 leaves room for another way of rounding.
            EXPECT_NEAR(blue, (own * 128 + under * 127 + 127) / 255, 1);
        }
    }
}

TEST_F(FakeEngine, TransitionsTakeTwoSourcesAndCompositeOverTheFirstInput)
{
    // The two sources are the last two inputs. Compositing needs a further input beneath them, so
    // with two inputs the alpha capability has no effect, and with three the result goes over
    // input 0.
    struct Case {
        unsigned inputs;
        bool alpha;
        unsigned first;
        bool composite;
    } const cases[] = {{2, false, 0, false}, {2, true, 0, false}, {3, false, 1, false}, {3, true, 1, true}};
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.inputs << " inputs, alpha " << c.alpha);
        // Bit 0x2 is what sets a transition apart from the filters above; bit 0x4 is again the
        // alpha capability.
        Configure(5, [&](EffectConfig& e) { e.caps = c.alpha ? 0x3C7 : 0x3C3; });
        auto effect = Make(5, c.inputs);
        ASSERT_NE(effect, nullptr);
        std::vector<std::shared_ptr<Picture>> inputs;
        for (unsigned i = 0; i < c.inputs; ++i) {
            inputs.push_back(mchosttest::Solid(4, 3, static_cast<unsigned char>(i), 0, 0, 255));
            effect->SetInput(i, Still(inputs.back()));
        }
        std::size_t const calls = Fake().Calls().size();
        auto output = Picture::Make(4, 3);
        ASSERT_EQ(effect->Render({0, 0.0}, output), ACF_OK);
        RenderRecord const r = LastRender();
        // Checked with ASSERT because src2 means nothing unless the plug-in passed a second
        // source.
        ASSERT_TRUE(r.hasSrc2);
        EXPECT_EQ(r.src.data, inputs[c.first]->pixels.data());
        EXPECT_EQ(r.src2.data, inputs[c.first + 1]->pixels.data());
        std::vector<std::string> const made = CallsSince(calls);
        EXPECT_EQ(std::count(made.begin(), made.end(), "AlphaBlend"), c.composite ? 1 : 0);
    }
}

TEST_F(FakeEngine, NeighbouringFramesComeFromTheSourceInput)
{
    Configure(3, [](EffectConfig& e) {
        e.caps = 0x3E1;
        // With a clip of ten frames, 0 to 9, this covers two ordinary neighbours, the length
        // itself, one past it, a negative frame and the first frame.
        e.frameRequests = {3, 5, 10, 11, -1, 0};
    });
    auto effect = Make(3, 3, 10);
    ASSERT_NE(effect, nullptr);
    EXPECT_TRUE(effect->NeedsAlternateFrame());
    std::vector<std::shared_ptr<Picture>> frames;
    for (int f = 0; f < 10; ++f)
        frames.push_back(mchosttest::Pattern(5, 4, static_cast<unsigned>(f)));
    effect->SetInput(2, avxhost::Sequence(frames));
    // A decoy: if neighbours were fetched from the wrong input, their pixels would not match the
    // patterns on input 2.
    effect->SetInput(1, Still(mchosttest::Solid(5, 4, 9, 9, 9, 255)));
    // Taken after the inputs are set, so what the sources hold is not counted and an image the
    // plug-in failed to release would show as a difference.
    int const live = Ledger::Live();
    auto output = Picture::Make(5, 4);
    ASSERT_EQ(effect->Render({4, 4.0}, output), ACF_OK);
    EXPECT_EQ(Ledger::Live(), live) << "every fetched image was given back";

    RenderRecord const r = LastRender();
    EXPECT_EQ(r.hostInfo.dwCaps, 1u) << "the host delivers other frames";
    ASSERT_EQ(r.frames.size(), 6u);
    // The frame expected for the request at the same position, or -1 where the host gives none.
    // Request 10 equals the length and is answered with frame 9, while 11 and -1 are refused.
    int const expected[] = {3, 5, 9, -1, -1, 0};  // the length asks for the last frame
    for (std::size_t i = 0; i < r.frames.size(); ++i) {
        SCOPED_TRACE(r.frames[i].frame);
        fakeengine::FetchedFrame const& f = r.frames[i];
        EXPECT_EQ(f.got, expected[i] >= 0);
        if (!f.got)
            continue;
        EXPECT_TRUE(f.released);
        EXPECT_TRUE(f.params.flipped);
        std::vector<unsigned char> rows;
        Picture const& want = *frames[static_cast<std::size_t>(expected[i])];
        for (int y = 0; y < want.height; ++y)
            rows.insert(rows.end(), want.Row(y), want.Row(y) + want.width * 4);
        EXPECT_EQ(f.rows, rows);
    }
    for (avxhost::FrameRequest const& q : effect->Requests().Requests())
        EXPECT_EQ(q.input, 2u) << "neighbours come from the source input";
}

TEST_F(FakeEngine, FieldSplitNeighboursAreInterleavedOnce)
{
    Configure(3, [](EffectConfig& e) {
        e.caps = 0x3E1;
        e.frameRequests = {1};
    });
    // One even and one odd row count. Both have 243 rows per field, and with 487 one row is left
    // over.
    for (int rows : {486, 487}) {
        SCOPED_TRACE(rows);
        auto effect = Make(3, 1, 4);
        ASSERT_NE(effect, nullptr);
        auto split = mchosttest::Pattern(3, rows, 5);
        split->fieldMode = kAVXFieldMode_SplitFields;
        split->reportedBufferSize = 16;  // a host that reports too little must not make the copy overrun
        effect->SetInput(0, Still(split));
        auto output = Picture::Make(3, rows);
        output->fieldMode = kAVXFieldMode_SplitFields;
        output->field = kAVXField_2;
        ASSERT_EQ(effect->Render({1, 1.0, kAVXField_2}, output), ACF_OK);
        fakeengine::FetchedFrame const f = LastRender().frames.at(0);
        ASSERT_TRUE(f.got);
        int const half = rows / 2;
        // The picture holds one field above the other, and the engine must get them woven
        // together: row i of the upper half lands on row 2i and row i of the lower half on 2i + 1.
        // For 486 rows, stored row 243 becomes row 1. A row is 3 pixels of 4 bytes, hence 12.
        for (int i = 0; i < half; ++i) {
            ASSERT_EQ(0, std::memcmp(&f.rows[static_cast<std::size_t>(2 * i) * 12], split->Row(i), 12)) << i;
            ASSERT_EQ(0, std::memcmp(&f.rows[static_cast<std::size_t>(2 * i + 1) * 12], split->Row(half + i), 12)) << i;
        }
        // Two halves of 243 fill rows 0 to 485, so row 486 belongs to neither field and is
        // expected to be zero.
        if (rows % 2) {
            std::vector<unsigned char> const zero(12, 0);
            EXPECT_EQ(0, std::memcmp(&f.rows[static_cast<std::size_t>(rows - 1) * 12], zero.data(), 12));
        }
        // Both single fields are fetched as field 1.
        std::vector<avxhost::FrameRequest> const q = effect->Requests().Requests();
        ASSERT_FALSE(q.empty());
        EXPECT_EQ(q.back().field, kAVXField_1);
    }
}

TEST_F(FakeEngine, ParametersReachTheEngineNormalised)
{
    // Reading in index order makes values[i] the value of parameter i.
    Configure(0, [](EffectConfig& e) { e.reads = {0, 1, 2, 3, 4}; });
    auto effect = Make(0);
    ASSERT_NE(effect, nullptr);
    effect->SetInput(2, Still(mchosttest::Pattern(4, 4, 1)));
    avxhost::ParameterStore& p = effect->Parameters();
    // Registered defaults, converted to run-time units by the editor.
    auto output = Picture::Make(4, 4);
    ASSERT_EQ(effect->Render({0, 0.0}, output), ACF_OK);
    std::vector<EffectParam> v = LastRender().values;
    ASSERT_EQ(v.size(), 5u);
    EXPECT_EQ(v[0].fPoint[0], 0.5f);
    EXPECT_EQ(v[0].fPoint[1], 0.5f);
    EXPECT_FLOAT_EQ(v[1].fValue, 0.5f);
    EXPECT_EQ(v[2].dwColor, 0xFF8080u);
    EXPECT_EQ(v[3].nChoice, 1);
    EXPECT_TRUE(v[4].bValue);

    // Half is added to both coordinates on the way to the engine: (-0.25, 0.5) arrives as (0.25,
    // 1.0).
    ASSERT_TRUE(p.SetConstant(p.FindByName(L"Centre")->id, {-0.25, 0.5}));
    ASSERT_TRUE(p.AddKey(p.FindByName(L"Amount")->id, 0.0, {0.0}));
    ASSERT_TRUE(p.AddKey(p.FindByName(L"Amount")->id, 10.0, {100.0}));
    // Red 1.0, green 0.0 and blue 0.5 become the bytes FF, 00 and 80 from the lowest up, thus
    // 0x8000FF.
    ASSERT_TRUE(p.SetConstant(p.FindByName(L"Tint")->id, {1.0, 0.0, 0.5}));
    ASSERT_TRUE(p.SetConstant(p.FindByName(L"Style")->id, {3.0}));
    ASSERT_TRUE(p.SetConstant(p.FindByName(L"Enabled")->id, {0.0}));
    // Index and time differ on purpose. The keys run from 0 to 100 over times 0 to 10, so time 2.5
    // gives 25, or 0.25 after normalising; taking the index 2 instead would give 0.2.
    ASSERT_EQ(effect->Render({2, 2.5}, output), ACF_OK);
    v = LastRender().values;
    EXPECT_EQ(v[0].fPoint[0], 0.25f);
    EXPECT_EQ(v[0].fPoint[1], 1.0f);
    EXPECT_FLOAT_EQ(v[1].fValue, 0.25f) << "the keyed value at the render time";
    EXPECT_EQ(v[2].dwColor, 0x8000FFu);
    EXPECT_EQ(v[3].nChoice, 3);
    EXPECT_FALSE(v[4].bValue);
    EXPECT_EQ(v[1].Type, ParamTypeFloat);
    EXPECT_EQ(v[2].Type, ParamTypeColor);
}

TEST_F(FakeEngine, TheGPUChoiceFollowsTheForcedCPUSwitch)
{
    auto effect = GPUEffect();
    ASSERT_NE(effect, nullptr);
    auto output = Picture::Make(8, 8);
    // Renders once and reports the path taken, with "decided " in front if the plug-in asked the
    // effect for its GPU capabilities during that render. A kept choice shows as plain "GPU" or
    // "CPU".
    auto render = [&] {
        std::size_t const from = Fake().Calls().size();
        EXPECT_EQ(effect->Render({0, 0.0}, output), ACF_OK);
        std::vector<std::string> const calls = CallsSince(from);
        bool const asked = std::count(calls.begin(), calls.end(), "GetGPUCaps") > 0;
        return std::string(asked ? "decided " : "") + (LastRender().gpu ? "GPU" : "CPU");
    };
    // Changes the services' switch and the effect's own answer under one lock, so a render cannot
    // see the two disagree.
    auto force = [&](bool on) {
        std::lock_guard<std::mutex> guard(Fake().lock);
        Fake().forceCPU = on;
        Fake().effects[4].gpuForced = on;
    };
    EXPECT_EQ(render(), "decided GPU");
    EXPECT_EQ(render(), "GPU");
    // A change of the switch makes the next render decide again, and the one after it keeps that
    // choice.
    force(true);
    EXPECT_EQ(render(), "decided CPU");
    EXPECT_EQ(render(), "CPU");
    force(false);
    EXPECT_EQ(render(), "decided GPU");
    // The stabilisation button makes the next render decide again. Another
    // update comes first: a second press within 500 ms of the set-up's press
    // would be filtered as a repeat.
    EXPECT_EQ(effect->Update(ID_InsertKeyframes), ACF_OK);
    EXPECT_EQ(effect->Update(ID_StabEditButton), ACF_E_NOTIMPL);
    EXPECT_EQ(render(), "decided GPU");
    // Without the services' GPU interface a decided choice stays.
    {
        std::lock_guard<std::mutex> guard(Fake().lock);
        Fake().offerServicesGPU = false;
        Fake().forceCPU = true;
    }
    // The switch now says CPU, but it is read through the interface that is no longer offered, so
    // the change goes unnoticed.
    EXPECT_EQ(render(), "GPU");
}

TEST_F(FakeEngine, EffectsWithoutAGPUPathRenderOnTheCPU)
{
    // Both flags are set explicitly because the fixture does not reset them between tests.
    Configure(4, [](EffectConfig& e) { e.gpu = true; });
    Configure(6, [](EffectConfig& e) { e.gpu = false; });
    auto gpu = Make(4);
    auto cpu = Make(6);
    ASSERT_TRUE(gpu && cpu);
    auto source = Still(mchosttest::Pattern(4, 4, 1));
    gpu->SetInput(2, source);
    cpu->SetInput(2, source);
    auto output = Picture::Make(4, 4);
    // Met while undecided: the CPU, decided.
    ASSERT_EQ(cpu->Update(ID_StabEditButton), ACF_E_NOTIMPL);
    // The CPU-only effect renders first on purpose: its result must not fix the shared choice to
    // the CPU for the GPU effect that follows.
    ASSERT_EQ(cpu->Render({0, 0.0}, output), ACF_OK);
    EXPECT_FALSE(LastRender().gpu);
    // With forced CPU off the next render decides again: the GPU effect
    // gets the GPU, and the CPU-only effect keeps the CPU without changing
    // that choice.
    ASSERT_EQ(gpu->Render({0, 0.0}, output), ACF_OK);
    EXPECT_TRUE(LastRender().gpu);
    // Noted after the GPU effect's deciding render, so a query counted below would come from the
    // CPU effect's render or from the one after it.
    std::size_t const from = Fake().Calls().size();
    ASSERT_EQ(cpu->Render({0, 0.0}, output), ACF_OK);
    EXPECT_FALSE(LastRender().gpu);
    ASSERT_EQ(gpu->Render({0, 0.0}, output), ACF_OK);
    EXPECT_TRUE(LastRender().gpu);
    std::vector<std::string> const calls = CallsSince(from);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "GetGPUCaps"), 0) << "the GPU choice stayed";
}

TEST_F(FakeEngine, AGPURenderWithoutItsTexturesDrawsNothingAndFreesWhatItMade)
{
    auto effect = GPUEffect();
    ASSERT_NE(effect, nullptr);
    auto output = Picture::Make(8, 8);
    // A first good render settles the GPU choice, so the texture failure below hits a render that
    // is already bound for the GPU.
    ASSERT_EQ(effect->Render({0, 0.0}, output), ACF_OK);
    std::size_t const from = Fake().Calls().size();
    gltest::Depot().FailNextCreateTexture(1);
    std::string const printed = mchosttest::Printed([&] { EXPECT_EQ(effect->Render({0, 0.0}, output), ACF_E_FAIL); });
    EXPECT_NE(printed.find("Effect failed to render"), std::string::npos);
    std::vector<std::string> const calls = CallsSince(from);
    // rfind(..., 0) == 0 is a test for a prefix, so entries with arguments after the name count
    // too. Whether textures made before the failure were freed is checked by the fixture's
    // TearDown.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](std::string const& c) { return c.rfind("RenderGPU", 0) == 0; }),
              0);
    // A failed GPU render is not tried again on the CPU.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "AlphaBlend"), 0);
}

TEST_F(FakeEngine, AFailingParameterReadInsideAGPURenderLeavesTheNextOneWorking)
{
    // The scripted read of parameter 0 is needed here: it makes the plug-in fetch a value in the
    // middle of the GPU render, where the fault is placed.
    auto effect = GPUEffect({0});
    ASSERT_NE(effect, nullptr);
    auto output = Picture::Make(8, 8);
    ASSERT_EQ(effect->Render({0, 0.0}, output), ACF_OK);
    ASSERT_TRUE(LastRender().gpu);
    // An unusual code, so that getting it back from Render shows the host's status was passed on
    // and not replaced by a general failure.
    ACFRESULT const status = static_cast<ACFRESULT>(0x80003579);
    Faults::Fail("IAVXParameter::GetValueAtTime", 1, status);
    EXPECT_EQ(effect->Render({0, 0.0}, output), status);
    EXPECT_EQ(gltest::Depot().Counts().nContextsInUse, 0);
    ACFRESULT other = ACF_E_UNEXPECTED;
    // Rendering on a second thread reveals a lock or a current GL context that the failed render
    // left with this one; the same thread might get by regardless. `other` starts as an error, and
    // join() comes before it is read.
    std::thread([&] { other = effect->Render({1, 1.0}, output); }).join();
    EXPECT_EQ(other, ACF_OK);
    EXPECT_TRUE(LastRender().gpu);
}

TEST_F(FakeEngine, ConcurrentGPURendersUseTheSharedContextOneAtATime)
{
    auto effect = GPUEffect({0});
    ASSERT_NE(effect, nullptr);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // The threads share the effect but not the picture they draw into.
            auto output = Picture::Make(8, 8);
            for (int i = 0; i < 20; ++i)
                if (effect->Render({t, double(i)}, output) != ACF_OK)
                    ++failures;
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    // The highest number of contexts in use at one time; 1 shows that the four threads took turns.
    EXPECT_EQ(gltest::Depot().Counts().nMaxContextsInUse, 1);
    std::vector<RenderRecord> const renders = Fake().Renders();
    // Four threads with 20 renders each: all 80 must have used the GPU, with none moved to the CPU
    // because the context was busy.
    EXPECT_EQ(std::count_if(renders.begin(), renders.end(), [](RenderRecord const& r) { return r.gpu; }), 80);
}

TEST_F(FakeEngine, FailuresAtTheEffectsEntryPoints)
{
    auto effect = Make(1, 1);
    ASSERT_NE(effect, nullptr);
    effect->SetInput(0, Still(mchosttest::Pattern(4, 4, 1)));
    auto output = Picture::Make(4, 4);
    IAVXEffect* fx = effect->Effect();
    std::string const printed = mchosttest::Printed(
        [&] { EXPECT_EQ(fx->Render(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), ACF_E_POINTER); });
    EXPECT_NE(printed.find("pEffectContext && pFrameContext && pRenderContext && pOutput"), std::string::npos);
    EXPECT_EQ(fx->GetEffectAttribute(acfUID_NULL, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), ACF_E_NOTIMPL);
    EXPECT_EQ(fx->GetInputFrameRange(nullptr, 0, nullptr, nullptr), ACF_E_NOTIMPL);
    EXPECT_EQ(fx->GetOutputFrameRange(nullptr, nullptr, nullptr), ACF_E_NOTIMPL);
    // Starts as a non-null value so that the check below proves the failed query cleared it.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(fx->QueryInterface(IID_IAVXTimeNeighborhood, &other), ACF_E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);

    // The engine's effect refuses: a failed render.
    Configure(1, [](EffectConfig& e) { e.renderResult = false; });
    // The same instance is used throughout: the fake's new setting already counts at its next
    // render, without making the effect again.
    EXPECT_EQ(effect->Render({0, 0.0}, output), ACF_E_FAIL);
    // Put back by hand, as the fixture does not reset this field and later tests use effect 1 as
    // well. The same holds for `present` below.
    Configure(1, [](EffectConfig& e) { e.renderResult = true; });
    // The engine has no such effect any more.
    Configure(1, [](EffectConfig& e) { e.present = false; });
    std::string const missing = mchosttest::Printed([&] { EXPECT_EQ(effect->Render({0, 0.0}, output), ACF_E_FAIL); });
    EXPECT_NE(missing.find("\"pEffect\""), std::string::npos) << missing;
    Configure(1, [](EffectConfig& e) { e.present = true; });
}

TEST_F(FakeEngine, TheInstanceHandsTheEngineItsHostAndItsPrivateIdentifier)
{
    // Noted before the instance is made, because the calls of interest happen during its creation.
    std::size_t const from = Fake().Calls().size();
    auto effect = Make(2, 1);
    ASSERT_NE(effect, nullptr);
    std::vector<std::string> const calls = CallsSince(from);
    ASSERT_FALSE(calls.empty());
    // The host's description has to be the very first call, ahead of whatever else the engine is
    // asked to do.
    EXPECT_EQ(calls.front().rfind("SetHostInfo Avid Media Composer | " , 0), 0u) << calls.front();
    // Effect 2 wants a private identifier: registered as a hidden UInt32,
    // given a new value when the effect is initialised.
    avxhost::ParameterRecord const* id = effect->Parameters().FindByName(L"PrivateEffectId");
    ASSERT_NE(id, nullptr);
    std::vector<double> const value = effect->Parameters().ValueAt(ID_PrivateEffectId, 0.0);
    ASSERT_EQ(value.size(), 1u);
    // Zero would mean that initialisation left the identifier without a value.
    EXPECT_NE(value[0], 0.0);
    effect->SetInput(0, Still(mchosttest::Pattern(4, 4, 1)));
    auto output = Picture::Make(4, 4);
    std::size_t const before = Fake().Calls().size();
    ASSERT_EQ(effect->Render({0, 0.0}, output), ACF_OK);
    std::vector<std::string> const rendered = CallsSince(before);
    // The engine must receive the same number as the stored parameter. The store keeps doubles, so
    // it is converted back to an integer to match the text in the log.
    EXPECT_NE(std::find(rendered.begin(), rendered.end(),
                        "SetUniqueId " + std::to_string(static_cast<unsigned>(value[0]))),
              rendered.end());
    // A second initialisation keeps the identifier.
    std::string const printed = mchosttest::Printed([&] { EXPECT_EQ(effect->Initialize(), ACF_OK); });
    // The message carries the value read before the second initialisation, which shows that the
    // existing identifier was found and not replaced by a new one.
    EXPECT_NE(printed.find("OLD Id(" + std::to_string(static_cast<int>(value[0])) + ")"), std::string::npos) << printed;
}

}  // namespace
