// The unregistered filter effects (Median Filter, MedianFilter And Wiener,
// UndistortRadial): what they tell the host, the medians along their masks,
// the Wiener stage in either order, alpha-first frames, and the copy of the
// source whenever a render cannot finish.
#include "Effects/MedianFilter.h"
#include "Effects/MedianFilterAndWiener.h"
#include "Effects/UndistortRadial.h"
#include "Effects/tests/FilterEffectFixtures.h"
#include "Processors/Channels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using rbtest::TestFrame;
using namespace filtertest;

namespace {

// ---- what the host is told --------------------------------------------------

struct Described {
    char const* name;
    std::function<EffectPtr()> make;
    // Compared exactly with what GetCaps() returns, so a changed bit in the effect fails the test.
    uint32_t caps;
    // How many parameters the effect lists: index params - 1 must be accepted and index params
    // refused. The subtraction is unsigned, so an entry needs at least one parameter.
    unsigned params;
    // True for an effect with a single preset named "null" that yields two values; false for one
    // that offers no preset at all.
    bool nullPreset;
};

// The order matters: the parameter table further down picks its effect by position here, 0 to 2.
// Insert a row and those numbers must move with it.
const Described kEffects[] = {
    {"Median Filter", Make<CMedianFilter>, 0x41, 1, true},
    {"MedianFilter And Wiener", Make<CMedianFilterAndWiener>, 0x41, 3, true},
    {"UndistortRadial", Make<CUndistortRadial>, 0x1, 5, false},
};

// Checks both ends of each enumeration, since a host walks parameters and presets by index until
// the effect answers false or null. An end that is off by one would hide a parameter or run past
// the last.
TEST(FilterEffectsDescription, NamesCapsParameterCountsAndPresets)
{
    for (Described const& d : kEffects) {
        SCOPED_TRACE(d.name);
        EffectPtr e = d.make();
        EXPECT_STREQ(e->GetName(), d.name);
        EXPECT_EQ(e->GetCaps(), d.caps);
        EffectParamSetup setup{};
        EXPECT_TRUE(e->EnumParam(d.params - 1, &setup));
        EXPECT_FALSE(e->EnumParam(d.params, &setup));
        EXPECT_FALSE(e->EnumParam(0, nullptr));

        // The value starts as non-zero bytes under a type of its own, so the checks can tell an
        // effect that wrote zeros from one that wrote nothing, and notice a type that was
        // overwritten.
        EffectParam value{};
        std::memset(value.bytes, 0x5A, sizeof(value.bytes));
        value.Type = ParamTypeColor;
        if (d.nullPreset) {
            EXPECT_STREQ(e->EnumPreset(0), "null");
            // Both indices must succeed for either effect, although Median Filter has one
            // parameter and MedianFilter And Wiener has three. The preset's length is therefore
            // not the parameter count, and index 2 is refused for both.
            for (unsigned i : {0u, 1u}) {
                ASSERT_TRUE(e->EnumPresetData(0, i, &value)) << i;
                EXPECT_EQ(value.llValue, 0) << i;
                EXPECT_EQ(value.Type, ParamTypeColor);  // only the value bytes
            }
            EXPECT_FALSE(e->EnumPresetData(0, 2, &value));
            EXPECT_FALSE(e->EnumPresetData(0, 0, nullptr));
        } else {
            EXPECT_EQ(e->EnumPreset(0), nullptr);
            EXPECT_FALSE(e->EnumPresetData(0, 0, &value));
        }
        EXPECT_EQ(e->EnumPreset(1), nullptr);
        EXPECT_FALSE(e->EnumPresetData(1, 0, &value));
    }
}

// Each setup is handed over filled with 0x33 bytes. Fields the effect should set are compared with
// the row, and fields it should leave alone must still hold that pattern, so writing even a zero
// into nX, nY or nHeight fails.
TEST(FilterEffectsDescription, ParameterSetups)
{
    struct Row {
        // Position in kEffects.
        int effect;
        unsigned index;
        char const* name;
        ParamType type;
        // Only a point uses both; for a choice def0 is converted to int, and a float row leaves
        // def1 unused.
        float def0, def1;             // default value (a choice as its index)
        float lo, hi;                 // float range
        std::vector<std::string> items;
        int width;                    // 0: left as the caller gave it
    };
    // Position is the choice value, so these names must stay in step with the mask numbers of the
    // render tests: 0 is 3 x 1, 3 is 3 x 3 and 4 is 1 x 5. Both median effects must list them
    // alike.
    const std::vector<std::string> masks = {"Horizontal mask 3", "Horizontal mask 5", "Vertical mask 3",
                                            "Square mask 3",     "Vertical mask 5",   "Square mask 5"};
    const Row rows[] = {
        {0, 0, "Median Filter Mask", ParamTypeChoice, 0, 0, 0, 0, masks, 128},
        {1, 0, "Mask size Wiener", ParamTypeFloat, 0.65f, 0, 0, 10, {}, 0},
        {1, 1, "Median Filter Mask", ParamTypeChoice, 0, 0, 0, 0, masks, 128},
        {1, 2, "Order filters", ParamTypeChoice, 0, 0, 0, 0, {"Median -> Wiener", "Wiener -> Median"}, 128},
        {2, 0, "fX", ParamTypeFloat, 0.5f, 0, -100, 100, {}, 0},
        {2, 1, "fY", ParamTypeFloat, 0.5f, 0, -100, 100, {}, 0},
        {2, 2, "(cx,cy)", ParamTypePoint, 0.5f, 0.5f, 0, 0, {}, 0},
        {2, 3, "k1", ParamTypeFloat, 0.0f, 0, 0, 100, {}, 0},
        {2, 4, "k2", ParamTypeFloat, 0.02f, 0, 0, 100, {}, 0},
    };
    // The fill pattern read as an integer, for comparison with the integer fields the effect did
    // not write.
    int32_t untouched;
    std::memset(&untouched, 0x33, sizeof(untouched));
    for (Row const& r : rows) {
        SCOPED_TRACE(r.name);
        EffectPtr e = kEffects[r.effect].make();
        EffectParamSetup s;
        std::memset(&s, 0x33, sizeof(s));
        ASSERT_TRUE(e->EnumParam(r.index, &s));
        EXPECT_STREQ(s.szName, r.name);
        EXPECT_EQ(s.Param.Type, r.type);
        if (r.type == ParamTypeChoice) {
            EXPECT_EQ(s.Param.nChoice, static_cast<int>(r.def0));
            // Has to stop the test on a mismatch, because the loop below reads szItems up to the
            // expected count.
            ASSERT_EQ(s.nItems, static_cast<int>(r.items.size()));
            for (std::size_t i = 0; i < r.items.size(); ++i)
                EXPECT_EQ(r.items[i], s.szItems[i]);
        } else if (r.type == ParamTypeFloat) {
            EXPECT_EQ(s.Param.fValue, r.def0);
            EXPECT_EQ(s.fMin, r.lo);
            EXPECT_EQ(s.fMax, r.hi);
            EXPECT_EQ(s.nFlag, untouched);
        } else {
            EXPECT_EQ(s.Param.fPoint[0], r.def0);
            EXPECT_EQ(s.Param.fPoint[1], r.def1);
        }
        EXPECT_EQ(s.nWidth, r.width ? r.width : untouched);
        EXPECT_EQ(s.nX, untouched);
        EXPECT_EQ(s.nY, untouched);
        EXPECT_EQ(s.nHeight, untouched);
    }
}

// ---- medians along their masks ----------------------------------------------

const Bgra kField = {10, 200, 60, 0};
// Ink is above the field in blue and red but below it in green, so a filter that merely took the
// smallest or largest sample would fail in some channel. The zero alpha is a placeholder that
// WithAlpha replaces.
const Bgra kInk = {250, 40, 120, 0};

// Alpha differs in every pixel, so a stage that touched it or lost track of
// it shows.
int AlphaAt(int x, int y) { return 20 + 9 * x + 11 * y; }

Bgra WithAlpha(Bgra p, int x, int y)
{
    // Stays within a byte for the frames used here: the largest, 13 x 10, ends at 20 + 9 * 12 + 11
    // * 9 = 227.
    p[3] = AlphaAt(x, y);
    return p;
}

// Ink away from the edges, whose repeated pixels would let it survive.
enum class Shape { VerticalLine, HorizontalLine, Speck2x2 };

bool Inked(Shape s, int x, int y)
{
    switch (s) {
    case Shape::VerticalLine:
        return x == 5;
    case Shape::HorizontalLine:
        return y == 4;
    case Shape::Speck2x2:
        return (x == 5 || x == 6) && (y == 4 || y == 5);
    }
    // Reached only by a value outside the three enumerators.
    return false;
}

// A median keeps ink only where it fills more than half of the window, so each mask and shape pair
// has an answer that can be counted by hand. Kept ink must come back without growing or shrinking,
// and removed ink must leave plain field.
TEST(MedianFilterRender, EachMaskKeepsOnlyWhatSpansItsWindowAndKeepsTheSourceAlpha)
{
    constexpr int kW = 11, kH = 9;
    struct Row {
        int mask;
        bool keepsVertical, keepsHorizontal, keepsSpeck;
    };
    // For the 2 x 2 speck, 3 x 1 sees 2 inked of 3 and keeps it, 5 x 1 sees 2 of 5 and drops it,
    // and 3 x 3 sees at most 4 of 9. A one-pixel line gives 3 of 9 in the 3 x 3 window and 5 of 25
    // in the 5 x 5, so the square masks keep nothing.
    const Row rows[] = {
        {0, false, true, true},   // 3 x 1: rows only
        {1, false, true, false},  // 5 x 1
        {2, true, false, true},   // 1 x 3: columns only
        {3, false, false, false}, // 3 x 3
        {4, true, false, false},  // 1 x 5
        {5, false, false, false}, // 5 x 5
    };
    for (int format : {0, 1}) {
        for (Row const& r : rows) {
            for (Shape shape : {Shape::VerticalLine, Shape::HorizontalLine, Shape::Speck2x2}) {
                SCOPED_TRACE("format " + std::to_string(format) + " mask " + std::to_string(r.mask) + " shape "
                             + std::to_string(static_cast<int>(shape)));
                const bool kept = shape == Shape::VerticalLine     ? r.keepsVertical
                                  : shape == Shape::HorizontalLine ? r.keepsHorizontal
                                                                   : r.keepsSpeck;
                TestFrame src(kW, kH, format), dst(kW, kH, format);
                FillBgra(src, [&](int x, int y) { return WithAlpha(Inked(shape, x, y) ? kInk : kField, x, y); });
                // 77 occurs in neither colour nor in any expected alpha of this frame, so a sample
                // the render skipped cannot match by chance.
                dst.Fill([](int, int, int) { return 77; });
                effecttest::TestHost host;
                EffectPtr e = Make<CMedianFilter>();
                ASSERT_TRUE(Render(*e, host, src, dst, {Choice(r.mask)}));
                EXPECT_TRUE(MatchesBgra(dst, [&](int x, int y) {
                    return WithAlpha(kept && Inked(shape, x, y) ? kInk : kField, x, y);
                }));
                EXPECT_TRUE(dst.SentinelsIntact());
            }
        }
    }
}

// ---- the Wiener stage and the order of the stages ---------------------------

TEST(MedianFilterAndWienerRender, WienerSizeRunsFromTwoToTwelve)
{
    // The sizes fit 2 + 10 * value with the fraction cut off by the cast: 0.65 gives 8.5 and so 8.
    const struct {
        float value;
        int size;
    } rows[] = {{0.0f, 2}, {1.0f, 12}, {0.65f, 8}, {0.5f, 7}, {0.1f, 3}};
    for (auto const& r : rows)
        EXPECT_EQ(static_cast<int>(CMedianFilterAndWiener::WienerSize(r.value)), r.size) << r.value;
}

// A picture with a flat area beside a noisy one.
void FillNoisy(TestFrame& f)
{
    // A fixed seed and unsigned wrap-around give the same picture on every run. FillBgra asks for
    // the pixel once per sample, so the state moves on between the channels of one pixel, and
    // filling an alpha-first frame this way would not give the same colours as a BGRA one.
    std::uint32_t state = 12345u;
    FillBgra(f, [&](int x, int y) {
        state = state * 1664525u + 1013904223u;
        if (x < 6)
            return WithAlpha(kField, x, y);
        return Bgra{static_cast<int>(state >> 24), static_cast<int>((state >> 16) & 0xFF),
                    static_cast<int>((state >> 8) & 0xFF), AlphaAt(x, y)};
    });
}

// Runs the whole effect, then repeats its two stages by hand in the order under test, and expects
// the same colours. This pins the chaining and the parameter mapping, not the arithmetic of either
// stage.
TEST(MedianFilterAndWienerRender, BothOrdersChainTheTwoStages)
{
    constexpr int kW = 13, kH = 10;
    TestFrame src(kW, kH, 0);
    FillNoisy(src);
    struct Row {
        float sizeValue;
        int mask;
        int order;
    };
    // Rows 0 and 1 differ only in order, and rows 0 and 2 share the order; the comparisons after
    // the loop rely on these positions.
    const Row rows[] = {{0.0f, 3, 0}, {0.0f, 3, 1}, {1.0f, 1, 0}, {1.0f, 1, 1}, {0.5f, 4, 1}};
    std::vector<std::vector<unsigned char>> outputs;
    for (Row const& r : rows) {
        SCOPED_TRACE("size " + std::to_string(r.sizeValue) + " mask " + std::to_string(r.mask) + " order "
                     + std::to_string(r.order));
        effecttest::TestHost host;
        // The stage methods are called on the concrete class, which an EffectPtr does not expose;
        // owner releases the effect, so raw must not be used beyond its scope.
        auto* raw = new CMedianFilterAndWiener;
        EffectPtr owner(raw);
        TestFrame dst(kW, kH, 0), between(kW, kH, 0), want(kW, kH, 0);
        ASSERT_TRUE(Render(*raw, host, src, dst, {Float(r.sizeValue), Choice(r.mask), Choice(r.order)}));

        const float size = CMedianFilterAndWiener::WienerSize(r.sizeValue);
        if (r.order == 0) {
            ASSERT_TRUE(raw->RenderMedianFilter(src, between, r.mask));
            ASSERT_TRUE(raw->RenderWiener(between, want, size, nullptr));
        } else {
            ASSERT_TRUE(raw->RenderWiener(src, between, size, nullptr));
            ASSERT_TRUE(raw->RenderMedianFilter(between, want, r.mask));
        }
        // Alpha is expected from the source and not from want: the finished frame must carry the
        // source's alpha whatever the separate stages leave in theirs.
        EXPECT_TRUE(rbtest::FrameMatches(dst, rbtest::Rect{0, 0, kW, kH}, [&](int x, int y, int c) {
            return c == 3 ? AlphaAt(x, y) : want.Get(x, y, c);
        }));
        outputs.push_back(dst.Snapshot());
    }
    EXPECT_NE(outputs[0], outputs[1]);  // the order matters
    EXPECT_NE(outputs[0], outputs[2]);  // and so do the size and the mask
}

// The limits lie around the range WienerSize produces, 2 to 12. 13 is refused while 12.9 is
// accepted, as a size cut to a whole 12 would be; 0.5 and -3 fall below any usable mask.
TEST(MedianFilterAndWienerRender, WienerStageRefusesMasksItsBorderCannotHold)
{
    TestFrame src(6, 5, 0), dst(6, 5, 0);
    src.FillRandom(2);
    CMedianFilterAndWiener* raw = new CMedianFilterAndWiener;
    EffectPtr owner(raw);
    for (float size : {0.5f, 13.0f, -3.0f})
        EXPECT_FALSE(raw->RenderWiener(src, dst, size, nullptr)) << size;
    // The size is a valid one here, so the refusal comes from the float source.
    TestFrame floats(6, 5, 3);
    EXPECT_FALSE(raw->RenderWiener(floats, dst, 4.0f, nullptr));
    EXPECT_TRUE(raw->RenderWiener(src, dst, 12.9f, nullptr));
}

// ---- alpha-first frames ------------------------------------------------------

struct Setting {
    char const* what;
    std::function<EffectPtr()> make;
    // In parameter order, starting at index 0.
    std::vector<EffectParam> values;
};

// Shared by the tests below, which ask something of every entry: on an 8-bit noisy frame it must
// render successfully, allocate through the host at least once, and visibly change the picture.
std::vector<Setting> Settings()
{
    return {
        {"median 5x5", Make<CMedianFilter>, {Choice(5)}},
        {"median 3x1", Make<CMedianFilter>, {Choice(0)}},
        {"median then Wiener", Make<CMedianFilterAndWiener>, {Float(0.5f), Choice(3), Choice(0)}},
        {"Wiener then median", Make<CMedianFilterAndWiener>, {Float(1.0f), Choice(2), Choice(1)}},
        {"undistort", Make<CUndistortRadial>, {Float(0.4f), Float(0.6f), Point(0.45f, 0.55f), Float(0.1f), Float(0.05f)}},
    };
}

// Renders once with a fresh host and a fresh effect. The effect is released before this returns,
// so an allocator's live count read afterwards also covers whatever the effect held until its
// release.
bool RenderWith(Setting const& s, TestFrame& src, TestFrame& dst, IMemoryAllocator* allocator = nullptr,
                bool* result = nullptr)
{
    effecttest::TestHost host;
    host.SetAllocator(allocator);
    unsigned i = 0;
    for (EffectParam const& v : s.values)
        host.SetParamValue(i++, v);
    EffectPtr e = s.make();
    FrameParams sp = src.params(), dp = dst.params();
    const bool ok = e->Render(&host, &sp, nullptr, &dp, nullptr);
    if (result)
        *result = ok;
    return ok;
}

// The stages filter the first three bytes; an alpha-first frame must come
// out as its BGRA twin does, in its own order.
TEST(FilterEffectsFormats, AlphaFirstFramesGiveTheSameColoursAsTheirBgraTwins)
{
    constexpr int kW = 12, kH = 9;
    for (Setting const& s : Settings()) {
        SCOPED_TRACE(s.what);
        TestFrame bgra(kW, kH, 0), argb(kW, kH, 1), bgraOut(kW, kH, 0), argbOut(kW, kH, 1);
        FillNoisy(bgra);
        // The twin is made by reversing the channels of the same picture, as a second FillNoisy
        // would draw other colours. Channel c of one frame is then 3 - c of the other: red is 2 in
        // BGRA and 1 in alpha-first.
        ASSERT_TRUE(Processors::CChannelReverse().Process(bgra, argb));
        ASSERT_TRUE(RenderWith(s, bgra, bgraOut));
        ASSERT_TRUE(RenderWith(s, argb, argbOut));
        EXPECT_TRUE(rbtest::FrameMatches(argbOut, rbtest::Rect{0, 0, kW, kH},
                                         [&](int x, int y, int c) { return bgraOut.Get(x, y, 3 - c); }));
        // Colours are compared with themselves here, so alpha alone decides the result.
        EXPECT_TRUE(rbtest::FrameMatches(bgraOut, rbtest::Rect{0, 0, kW, kH},
                                         [&](int x, int y, int c) { return c == 3 ? AlphaAt(x, y) : bgraOut.Get(x, y, c); }));
        EXPECT_FALSE(IsCopyOf(bgraOut, bgra));  // something was filtered
    }
}

// ---- what cannot be filtered is copied --------------------------------------

TEST(FilterEffectsFailures, FailedAllocationsLeaveTheSourceAndFreeEverything)
{
    constexpr int kW = 10, kH = 8;
    for (Setting const& s : Settings()) {
        for (int format : {0, 1}) {
            SCOPED_TRACE(std::string(s.what) + " format " + std::to_string(format));
            // Count the allocations of a render that succeeds, then refuse each in turn.
            effecttest::TestAllocator counting;
            TestFrame src(kW, kH, format), dst(kW, kH, format);
            FillNoisy(src);
            ASSERT_TRUE(RenderWith(s, src, dst, &counting));
            // Without an allocation the loop below would run zero times and prove nothing.
            ASSERT_GT(counting.Allocations(), 0);
            EXPECT_EQ(counting.Live(), 0);
            for (int n = 1; n <= counting.Allocations(); ++n) {
                effecttest::TestAllocator failing;
                failing.FailFrom(n);
                TestFrame out(kW, kH, format);
                bool result = false;
                RenderWith(s, src, out, &failing, &result);
                // A render that runs out of memory still reports success, because the copied
                // source counts as a finished frame.
                EXPECT_TRUE(result) << "allocation " << n;
                EXPECT_TRUE(IsCopyOf(out, src)) << "allocation " << n;
                EXPECT_EQ(failing.Live(), 0) << "allocation " << n;
            }
        }
    }
}

TEST(FilterEffectsFailures, UnfilterableInputLeavesTheSource)
{
    struct Row {
        char const* what;
        int format;
        std::function<EffectPtr()> make;
        std::vector<EffectParam> values;
    };
    // Valid masks are 0 to 5, so -1 and 6 sit just outside either end. The float rows use valid
    // settings, which leaves the sample format as the reason for the copy.
    const Row rows[] = {
        {"mask index -1", 0, Make<CMedianFilter>, {Choice(-1)}},
        {"mask index 6", 1, Make<CMedianFilter>, {Choice(6)}},
        {"mask index 1000", 0, Make<CMedianFilterAndWiener>, {Float(0.5f), Choice(1000), Choice(0)}},
        {"float frames", 3, Make<CMedianFilter>, {Choice(3)}},
        {"float frames", 4, Make<CMedianFilterAndWiener>, {Float(0.5f), Choice(3), Choice(1)}},
        {"float frames", 3, Make<CUndistortRadial>, {Float(0.5f), Float(0.5f), Point(0.5f, 0.5f), Float(0.2f), Float(0.0f)}},
    };
    for (Row const& r : rows) {
        SCOPED_TRACE(std::string(r.what) + " format " + std::to_string(r.format));
        TestFrame src(7, 6, r.format), dst(7, 6, r.format);
        src.FillRandom(9);
        Setting s{r.what, r.make, r.values};
        EXPECT_TRUE(RenderWith(s, src, dst));
        EXPECT_TRUE(IsCopyOf(dst, src));
        EXPECT_TRUE(dst.SentinelsIntact());
    }
}

// Without a source, a destination or destination pixels there is nothing to copy, and the render
// just fails. Without a host both frames are usable, so the source is still copied, yet the result
// is false, unlike the failures above that copy and return true.
TEST(FilterEffectsFailures, MissingHostOrFramesFail)
{
    for (Setting const& s : Settings()) {
        SCOPED_TRACE(s.what);
        EffectPtr e = s.make();
        TestFrame src(5, 4, 0), dst(5, 4, 0);
        src.FillRandom(4);
        // empty is dst's description with its pixel pointer removed, so only the missing data sets
        // it apart from a usable frame.
        FrameParams sp = src.params(), dp = dst.params(), empty = dst.params();
        empty.data = nullptr;
        effecttest::TestHost host;
        EXPECT_FALSE(e->Render(&host, nullptr, nullptr, &dp, nullptr));
        EXPECT_FALSE(e->Render(&host, &sp, nullptr, nullptr, nullptr));
        EXPECT_FALSE(e->Render(&host, &sp, nullptr, &empty, nullptr));
        EXPECT_TRUE(dst.SentinelsIntact());
        EXPECT_FALSE(e->Render(nullptr, &sp, nullptr, &dp, nullptr));
        EXPECT_TRUE(IsCopyOf(dst, src));  // no parameters to read: the source
    }
}

}  // namespace
