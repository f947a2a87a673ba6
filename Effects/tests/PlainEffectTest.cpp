// The plain shape of the unregistered effects: interface answers, reference
// counting, the empty preset list, parameter setups that leave the caller's
// fields alone, sanitised parameter reads and the source alpha set aside and
// put back.
#include "Effects/PlainEffect.h"

#include "Effects/tests/TestHost.h"
#include "Processors/tests/FrameFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using rbtest::TestFrame;

namespace {

// Exercises the base class for simple effects through a small probe subclass, the table-driven
// parameter setup, and the helper that carries a frame's alpha channel across processing. The
// probe answers EnumParam from kParams and widens access to the inherited read helpers, which
// fetch values from a test host by parameter index. Outputs are filled with known bytes
// beforehand, so a test can tell a field that was written from one that was left alone. The alpha
// helper has an order: Save must succeed before Restore can put anything into a frame of the same
// sample type.
char const* const kItems[] = {"One", "Two", "Three"};
const PlainParam kParams[] = {
    PlainFloat("Level", 0.25f, -100.0f, 100.0f),
    PlainChoice("Mode", 2, 3, kItems, 128),
    PlainPoint("Centre", 0.5f, 0.75f),
    PlainChoice("Plain", 1, 3, kItems),
};

// The smallest class of the shape; counts its destruction.
class CProbe : public CPlainEffect {
public:
    // The counter belongs to the test and must outlive the probe, because the destructor writes
    // through this pointer.
    explicit CProbe(int* destroyed) : m_destroyed(destroyed) {}
    char const* GetName() override { return "Probe"; }
    uint32_t GetCaps() override { return 0x1; }
    bool EnumParam(unsigned index, EffectParamSetup* setup) override { return FillParamSetup(kParams, index, setup); }
    bool Render(IVideoHost*, FrameParams*, FrameParams*, FrameParams*, RenderInfo*) override { return true; }

    using CPlainEffect::ReadChoice;
    using CPlainEffect::ReadFloat;
    using CPlainEffect::ReadPoint;

private:
    // Being private, this can't be reached by a plain delete in a test; the object goes away
    // through Release, and the counter shows exactly when.
    ~CProbe() override { ++*m_destroyed; }
    int* m_destroyed;
};

TEST(PlainEffectObject, AnswersOnlyItsOwnInterfaces)
{
    int destroyed = 0;
    auto* probe = new CProbe(&destroyed);
    EXPECT_EQ(probe->RefCount(), 1);

    struct Row {
        char const* what;
        _GUID id;
        bool answered;
    };
    const Row rows[] = {
        {"IUnknown", IID_IUnknown, true},           {"VideoEffect", IID_VideoEffect, true},
        {"VideoGPUEffect", IID_VideoGPUEffect, false}, {"ParamToolTip", IID_ParamToolTip, false},
        {"FrameProcessor", IID_FrameProcessor, false}, {"EffectUniqueId", IID_EffectUniqueId, false},
    };
    // Tracks the references held: one from new, then one more for each answered row. Refused rows
    // must add none, so the count ends at 3.
    int32_t expected = 1;
    for (Row const& row : rows) {
        SCOPED_TRACE(row.what);
        // A non-null start value shows that a refused query really clears the pointer.
        void* out = reinterpret_cast<void*>(0x1);
        const HRESULT hr = probe->QueryInterface(row.id, &out);
        if (row.answered) {
            EXPECT_EQ(hr, S_OK);
            EXPECT_EQ(out, static_cast<IVideoEffect*>(probe));
            ++expected;
        } else {
            EXPECT_EQ(hr, static_cast<HRESULT>(0x80004002u));
            EXPECT_EQ(out, nullptr);
        }
        EXPECT_EQ(probe->RefCount(), expected);
    }
    EXPECT_EQ(probe->QueryInterface(IID_VideoEffect, nullptr), E_FAIL);

    // The three references held so far become 4. The loop then expects 3, 2 and 1 from Release,
    // and the object must still be alive until the last call returns 0.
    EXPECT_EQ(probe->AddRef(), 4u);
    for (ULONG left = 3; left > 0; --left)
        EXPECT_EQ(probe->Release(), left);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(probe->Release(), 0u);
    EXPECT_EQ(destroyed, 1);
}

TEST(PlainEffectObject, HasNoPresets)
{
    int destroyed = 0;
    auto* probe = new CProbe(&destroyed);
    EffectParam value{};
    value.fValue = 0.125f;
    // The largest unsigned value is included because it would turn into -1 if the index were
    // handled as a signed int.
    for (unsigned i : {0u, 1u, 7u, 0xFFFFFFFFu}) {
        EXPECT_EQ(probe->EnumPreset(i), nullptr);
        EXPECT_FALSE(probe->EnumPresetData(i, 0, &value));
        EXPECT_FALSE(probe->EnumPresetData(0, i, &value));
    }
    // The refused calls must not have written to the caller's value either.
    EXPECT_EQ(value.fValue, 0.125f);
    probe->Release();
}

// The setup as a caller hands it: every byte 0x33.
EffectParamSetup Prefilled()
{
    EffectParamSetup setup;
    std::memset(&setup, 0x33, sizeof(setup));
    return setup;
}

TEST(PlainEffectParams, SetOnlyTheirOwnFields)
{
    // The same 0x33 fill in an int, for comparison with integer fields that a parameter kind does
    // not set.
    int32_t untouched;
    std::memset(&untouched, 0x33, sizeof(untouched));

    EffectParamSetup f = Prefilled();
    ASSERT_TRUE(FillParamSetup(kParams, 0, &f));
    EXPECT_STREQ(f.szName, "Level");
    EXPECT_EQ(f.Param.Type, ParamTypeFloat);
    EXPECT_EQ(f.Param.fValue, 0.25f);
    EXPECT_EQ(f.fMin, -100.0f);
    EXPECT_EQ(f.fMax, 100.0f);
    EXPECT_EQ(f.nFlag, untouched);

    EffectParamSetup c = Prefilled();
    ASSERT_TRUE(FillParamSetup(kParams, 1, &c));
    EXPECT_STREQ(c.szName, "Mode");
    EXPECT_EQ(c.Param.Type, ParamTypeChoice);
    EXPECT_EQ(c.Param.nChoice, 2);
    ASSERT_EQ(c.nItems, 3);
    EXPECT_STREQ(c.szItems[0], "One");
    EXPECT_STREQ(c.szItems[2], "Three");
    EXPECT_EQ(c.nWidth, 128);

    EffectParamSetup p = Prefilled();
    ASSERT_TRUE(FillParamSetup(kParams, 2, &p));
    EXPECT_EQ(p.Param.Type, ParamTypePoint);
    EXPECT_EQ(p.Param.fPoint[0], 0.5f);
    EXPECT_EQ(p.Param.fPoint[1], 0.75f);
    EXPECT_EQ(p.nWidth, untouched);

    EffectParamSetup w = Prefilled();
    ASSERT_TRUE(FillParamSetup(kParams, 3, &w));
    EXPECT_EQ(w.nWidth, untouched);  // no width given

    for (EffectParamSetup const* s : {&f, &c, &p, &w}) {
        EXPECT_EQ(s->nX, untouched);
        EXPECT_EQ(s->nY, untouched);
        EXPECT_EQ(s->nHeight, untouched);
        unsigned char flag;
        // The flag is copied out as a raw byte, since reading a bool that holds 0x33 would be
        // undefined.
        std::memcpy(&flag, &s->bControlFlag, 1);
        EXPECT_EQ(flag, 0x33);
    }

    EffectParamSetup past = Prefilled();
    // The table has four entries, so 4 is the first index past its end.
    EXPECT_FALSE(FillParamSetup(kParams, 4, &past));
    EXPECT_EQ(past.nWidth, untouched);
    EXPECT_FALSE(FillParamSetup(kParams, 0, nullptr));
}

TEST(PlainEffectParams, ReadsAreHeldToTheUnitRange)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        float given;
        float read;
    };
    // Values outside 0 to 1 are clamped: -0.5 reads as 0 and 3 as 1. NaN can't be clamped, so
    // ReadFloat gives the fallback passed by the caller, here 0.75.
    const Row rows[] = {{0.25f, 0.25f}, {0.0f, 0.0f}, {1.0f, 1.0f}, {-0.5f, 0.0f}, {3.0f, 1.0f}, {nan, 0.75f}};
    effecttest::TestHost host;
    for (Row const& row : rows) {
        SCOPED_TRACE(row.given);
        EffectParam v{};
        // ReadFloat sees this value as well, because fValue shares its bytes with the first point
        // coordinate.
        v.fPoint[0] = row.given;
        v.fPoint[1] = row.given;
        host.SetParamValue(4, v);
        EXPECT_EQ(CProbe::ReadFloat(&host, 4, 0.75f), row.read);
        float x = -1, y = -1;
        CProbe::ReadPoint(&host, 4, &x, &y);
        // ReadPoint takes no fallback argument; a NaN coordinate becomes 0.5, the middle of the
        // range.
        EXPECT_EQ(x, std::isnan(row.given) ? 0.5f : row.read);
        EXPECT_EQ(y, x);
    }
    EffectParam choice{};
    choice.nChoice = 9;
    host.SetParamValue(1, choice);
    EXPECT_EQ(CProbe::ReadChoice(&host, 1), 9);  // the caller checks it
    // Without a host the result is 0, not the 0.5 fallback, which stands in for NaN.
    EXPECT_EQ(CProbe::ReadFloat(nullptr, 0, 0.5f), 0.0f);
}

// Alpha of pixel (x, y) in a recognisable pattern.
int AlphaAt(int x, int y) { return 17 + 40 * x + 7 * y; }

TEST(SourceAlphaPlaneTest, PutsTheSourceAlphaIntoTheDestinationByEachLayout)
{
    struct Row {
        int src, dst;
    };
    // Source and destination have the same sample type in every pair; what varies is the place of
    // alpha, first in layouts 1 and 4 and last in 0 and 3.
    const Row rows[] = {{0, 0}, {1, 1}, {0, 1}, {1, 0}, {3, 3}, {4, 4}, {3, 4}};
    for (Row const& row : rows) {
        SCOPED_TRACE("formats " + std::to_string(row.src) + " -> " + std::to_string(row.dst));
        // The frames differ in size and both exceed the 2 by 2 area saved, so mixing up a row
        // length with the area's width would put alpha in the wrong pixels.
        TestFrame src(3, 2, row.src), dst(4, 3, row.dst);
        const bool isFloat = src.isFloat();
        const int srcAlpha = row.src == 1 || row.src == 4 ? 0 : 3;
        const int dstAlpha = row.dst == 1 || row.dst == 4 ? 0 : 3;
        src.Fill([&](int x, int y, int c) {
            // Colour is 200 while the alphas saved run from 17 to 64, as 17 + 40 + 7 at pixel (1,
            // 1), so copying the wrong channel can't pass unnoticed.
            const double v = c == srcAlpha ? AlphaAt(x, y) : 200;
            return isFloat ? v / 255.0 : v;
        });
        dst.Fill([&](int, int, int) { return isFloat ? 1.0 : 9.0; });
        const auto before = dst.Snapshot();

        SourceAlphaPlane alpha;
        ASSERT_TRUE(alpha.Save(src, 2, 2, nullptr));
        EXPECT_EQ(alpha.Plane().m_pfPixelFormat, isFloat ? PixelFormatGray32F : PixelFormatGray8);
        EXPECT_EQ(alpha.Plane().m_nWidth, 2);
        ASSERT_TRUE(alpha.Restore(dst));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                for (int c = 0; c < 4; ++c) {
                    const bool placed = c == dstAlpha && x < 2 && y < 2;
                    const double want = placed ? AlphaAt(x, y) : (isFloat ? 1.0 : 9.0);
                    // Placed float alphas were stored divided by 255 and are scaled back before
                    // the comparison; the background 1.0 is compared as it stands.
                    const double got = dst.Get(x, y, c) * (isFloat && placed ? 255.0 : 1.0);
                    EXPECT_NEAR(got, want, 1e-4) << x << "," << y << " channel " << c;
                }
        EXPECT_TRUE(dst.UnchangedOutside(before, {0, 0, 2, 2}));
        EXPECT_TRUE(dst.SentinelsIntact());
    }
}

TEST(SourceAlphaPlaneTest, RefusesWhatItCannotHold)
{
    TestFrame grey(2, 2, 6), src(2, 2, 0), floats(2, 2, 3);
    SourceAlphaPlane alpha;
    EXPECT_FALSE(alpha.Restore(src));  // nothing saved
    EXPECT_FALSE(alpha.Save(grey, 2, 2, nullptr));
    EXPECT_FALSE(alpha.Save(nullptr, 2, 2, nullptr));
    EXPECT_FALSE(alpha.Save(src, 3, 2, nullptr));  // past the source
    EXPECT_FALSE(alpha.Save(src, 2, -1, nullptr));
    // This save succeeds, so the two refusals after it come from the target and not from an empty
    // plane.
    ASSERT_TRUE(alpha.Save(src, 2, 2, nullptr));
    EXPECT_FALSE(alpha.Restore(floats));  // a byte plane into a float frame
    EXPECT_FALSE(alpha.Restore(nullptr));
}

}  // namespace
