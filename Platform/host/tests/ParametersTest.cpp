// The editor's parameters: the defaults in run-time units, keyframes, the
// type and size checks and the component parameters that the plug-in relies
// on.
#include "Platform/host/Parameters.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace avxhost;

// One id serves every parameter here, because each test or block builds its own Fixture and so has
// its own store.
constexpr acfUID kId = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};

// Members are built in the order declared, and the store is built from the environment, so the
// environment must stay above it. Both share that one object: a test can change the current time
// after the parameter exists. The log comes first and so outlives the store, whose definitions are
// built with its address.
struct Fixture {
    RegistrationLog log;
    std::shared_ptr<ParameterEnvironment> environment = std::make_shared<ParameterEnvironment>();
    ParameterStore store{environment};

    // A definition as the plug-in registers one, with an optional default.
    Ref<Parameter> Define(acfUID const& type, bool animatable, Value const* def = nullptr)
    {
        Ref<ParameterDefinition> d(new ParameterDefinition(&log));
        EXPECT_EQ(d->Initialize(kId, L"Name        ", L"Name", type, animatable ? 1 : 0, 0, 0, 0), ACF_OK);
        if (def) {
            acfUInt32 const size = static_cast<acfUInt32>(def->bytes.size());
            // The size comes from the value's own bytes, since a definition refuses a size that
            // does not fit the type. The default is set before the store gets the definition, so
            // the parameter is found with it in place.
            EXPECT_EQ(d->SetAttribute(ACFATTR_ParamDefinition_Default, def->type, size, def->bytes.data()), ACF_OK);
        }
        store.Add(d);
        return store.Find(kId);
    }
};

// T must be the run-time struct of the given type, as its size has to match exactly. A failed read
// is recorded but does not stop the test; the caller then goes on with the zeroed value.
template <class T>
T Read(IAVXParameter* p, acfUID const& type, double time)
{
    T value{};
    EXPECT_EQ(p->GetValueAtTime(time, type, &value, sizeof(value)), ACF_OK);
    return value;
}

TEST(HostParameters, DefaultsAreConvertedToRunTimeUnits)
{
    {
        Fixture f;
        // Points are divided by 1000 on the way in: -500 reads back as -0.5 and 250 as 0.25.
        // Colours below are divided by 255, so 255 becomes 1.0, while a plain double stays 42.5.
        Value const def = Value::Point(-500.0, 250.0);
        Ref<Parameter> p = f.Define(ACFTypeID_Point2D, true, &def);
        _avx2Point2D const v = Read<_avx2Point2D>(p.get(), ACFTypeID_Point2D, 0.0);
        EXPECT_DOUBLE_EQ(v.x, -0.5);
        EXPECT_DOUBLE_EQ(v.y, 0.25);
    }
    {
        Fixture f;
        Value const def = Value::Color(128.0, 128.0, 255.0);
        Ref<Parameter> p = f.Define(ACFTypeID_ColorRGB, true, &def);
        _avx2RGB const v = Read<_avx2RGB>(p.get(), ACFTypeID_ColorRGB, 0.0);
        EXPECT_DOUBLE_EQ(v.red, 128.0 / 255.0);
        EXPECT_DOUBLE_EQ(v.blue, 1.0);
    }
    {
        Fixture f;
        Value const def = Value::Double(42.5);
        Ref<Parameter> p = f.Define(ACFTypeID_Double, true, &def);
        EXPECT_EQ(Read<double>(p.get(), ACFTypeID_Double, 0.0), 42.5);
    }
    {
        Fixture f;  // a Boolean without a default is off
        Ref<Parameter> p = f.Define(ACFTypeID_Boolean, false);
        EXPECT_EQ(Read<_acfBool>(p.get(), ACFTypeID_Boolean, 0.0), 0);
    }
}

TEST(HostParameters, RefuseOtherTypesAndSizes)
{
    Fixture f;
    Ref<Parameter> p = f.Define(ACFTypeID_UInt32, false);
    acfUInt32 u = 7;
    double d = 0;
    uint64_t wide = 0;
    EXPECT_EQ(p->SetValue(ACFTypeID_UInt32, &u, 4), ACF_OK);
    EXPECT_EQ(p->GetValue(ACFTypeID_Double, &d, 8), ACF_E_INVALIDARG);
    // The buffer is larger than the value needs and is still refused: the size must be equal, not
    // merely sufficient.
    EXPECT_EQ(p->GetValue(ACFTypeID_UInt32, &wide, 8), ACF_E_INVALIDARG);
    // The refused value is 0, so reading 7 back below also shows that a failed write leaves the
    // stored value alone.
    EXPECT_EQ(p->SetValue(ACFTypeID_UInt32, &wide, 8), ACF_E_INVALIDARG);
    EXPECT_EQ(p->GetValue(ACFTypeID_UInt32, nullptr, 4), ACF_E_POINTER);
    acfUInt32 back = 0;
    EXPECT_EQ(p->GetValue(ACFTypeID_UInt32, &back, 4), ACF_OK);
    EXPECT_EQ(back, 7u);
    acfUID type = acfUID_NULL;
    acfUInt32 size = 0;
    EXPECT_EQ(p->GetStoredType(&type, &size), ACF_OK);
    EXPECT_EQ(type, ACFTypeID_UInt32);
    EXPECT_EQ(size, 4u);
    // Not animatable: no keys interface.
    void* animatable = reinterpret_cast<void*>(1);
    // The pointer starts out non-null, so the check after this shows that a refused query clears
    // it.
    EXPECT_EQ(p->QueryInterface(IID_IAVXAnimateableParameter, &animatable), ACF_E_NOINTERFACE);
    EXPECT_EQ(animatable, nullptr);
}

TEST(HostParameters, KeysInterpolateLinearlyHoldAndClamp)
{
    Fixture f;
    Ref<Parameter> p = f.Define(ACFTypeID_Double, true);
    Ref<IAVXAnimateableParameter> keys;
    ASSERT_EQ(p->QueryInterface(IID_IAVXAnimateableParameter, keys.outVoid()), ACF_OK);
    acfSInt32 index = 7;
    double distance = 7.0;
    // Without keys the call still succeeds and reports index -1; starting from 7 proves that the
    // index was written.
    ASSERT_EQ(keys->GetNearestKey(3.0, &index, &distance), ACF_OK);
    EXPECT_EQ(index, -1);

    double const values[] = {10.0, 50.0, 20.0};
    // Indices follow time, not the order of adding: 0 is the key at 0 (50), 1 the key at 50 (10)
    // and 2 the key at 100 (20).
    double const times[] = {50.0, 0.0, 100.0};  // added out of order
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(keys->AddKey(times[i], ACFTypeID_Double, &values[i], 8), ACF_OK);
    acfUInt32 count = 0;
    ASSERT_EQ(keys->GetKeyCount(&count), ACF_OK);
    EXPECT_EQ(count, 3u);

    struct Case {
        double time;
        // At 20 the value is 50 + (10 - 50) * 20 / 50 = 34, and at 75 it is 10 + (20 - 10) * 25 /
        // 50 = 15. Times before the first key or after the last take that key's value.
        double value;
    } const cases[] = {{-5.0, 50.0}, {0.0, 50.0}, {20.0, 34.0}, {50.0, 10.0}, {75.0, 15.0}, {200.0, 20.0}};
    for (Case const& c : cases)
        EXPECT_DOUBLE_EQ(Read<double>(p.get(), ACFTypeID_Double, c.time), c.value) << c.time;

    // The key at 0 holds until the key at 50.
    ASSERT_EQ(keys->SetKeyInterpolation(0, AVXInterpID_Hold), ACF_OK);
    // Linear interpolation would give 18 here.
    EXPECT_DOUBLE_EQ(Read<double>(p.get(), ACFTypeID_Double, 40.0), 50.0);
    // Index 3 is one past the last key; the next call has a valid index but an id that names no
    // interpolation.
    EXPECT_EQ(keys->SetKeyInterpolation(3, AVXInterpID_Linear), ACF_E_INVALIDARG);
    EXPECT_EQ(keys->SetKeyInterpolation(0, ACFTypeID_Double), ACF_E_INVALIDARG);

    // Nearest key and its distance (key time - time).
    ASSERT_EQ(keys->GetNearestKey(58.0, &index, &distance), ACF_OK);
    // The key at 50 is 8 away and the one at 100 is 42 away; the distance is negative because the
    // key lies before the time asked for.
    EXPECT_EQ(index, 1);
    EXPECT_DOUBLE_EQ(distance, -8.0);

    // A key at the time of an existing one replaces its value.
    double const replaced = 99.0;
    ASSERT_EQ(keys->AddKey(50.0, ACFTypeID_Double, &replaced, 8), ACF_OK);
    ASSERT_EQ(keys->GetKeyCount(&count), ACF_OK);
    EXPECT_EQ(count, 3u);
    ASSERT_EQ(keys->SetKeyValue(2, ACFTypeID_Double, &replaced, 8), ACF_OK);
    EXPECT_EQ(keys->SetKeyValue(3, ACFTypeID_Double, &replaced, 8), ACF_E_INVALIDARG);
    EXPECT_DOUBLE_EQ(Read<double>(p.get(), ACFTypeID_Double, 100.0), 99.0);

    // With keys, setting the value changes only the constant.
    double const constant = -1.0;
    ASSERT_EQ(p->SetValue(ACFTypeID_Double, &constant, 8), ACF_OK);
    EXPECT_DOUBLE_EQ(Read<double>(p.get(), ACFTypeID_Double, 100.0), 99.0);
    // Removing the keys brings out the constant, -1, that was stored while they hid it.
    ASSERT_TRUE(f.store.ClearKeys(kId));
    EXPECT_DOUBLE_EQ(Read<double>(p.get(), ACFTypeID_Double, 100.0), -1.0);

    std::vector<ParameterWrite> const writes = f.store.Writes();
    // This must stop the test on failure, since front() and back() are undefined on an empty
    // vector.
    ASSERT_GE(writes.size(), 4u);
    EXPECT_EQ(writes.front().operation, "AddKey");
    // SetValue is the last write listed although ClearKeys ran after it.
    EXPECT_EQ(writes.back().operation, "SetValue");
}

TEST(HostParameters, GetValueReadsAtTheCurrentTime)
{
    Fixture f;
    Ref<Parameter> p = f.Define(ACFTypeID_Double, true);
    ASSERT_TRUE(f.store.AddKey(kId, 0.0, {0.0}));
    ASSERT_TRUE(f.store.AddKey(kId, 10.0, {100.0}));
    // GetValue takes no time of its own, so it follows the shared environment: 2.5 of 10 towards
    // 100 gives 25.
    f.environment->currentTime = 2.5;
    double v = 0;
    ASSERT_EQ(p->GetValue(ACFTypeID_Double, &v, 8), ACF_OK);
    EXPECT_DOUBLE_EQ(v, 25.0);
}

TEST(HostParameters, PointsAndColoursHaveComponentParameters)
{
    Fixture f;
    Ref<Parameter> p = f.Define(ACFTypeID_ColorRGB, true);
    Ref<IAVXParameter> green;
    ASSERT_EQ(p->GetComponentParameter(1, green.out()), ACF_OK);
    EXPECT_EQ(p->GetComponentParameter(3, green.out()), ACF_E_INVALIDARG);
    // Green is fetched again so that the rest does not depend on what the refused call left in the
    // reference.
    ASSERT_EQ(p->GetComponentParameter(1, green.out()), ACF_OK);
    double const half = 0.5;
    ASSERT_EQ(green->SetValue(ACFTypeID_Double, &half, 8), ACF_OK);
    _avx2RGB const rgb = Read<_avx2RGB>(p.get(), ACFTypeID_ColorRGB, 0.0);
    EXPECT_EQ(rgb.green, 0.5);
    EXPECT_EQ(rgb.red, 0.0);
    // Each component keeps its own keys.
    Ref<IAVXAnimateableParameter> keys;
    ASSERT_EQ(green->QueryInterface(IID_IAVXAnimateableParameter, keys.outVoid()), ACF_OK);
    double const one = 1.0;
    ASSERT_EQ(keys->AddKey(10.0, ACFTypeID_Double, &one, 8), ACF_OK);
    ASSERT_EQ(keys->AddKey(0.0, ACFTypeID_Double, &half, 8), ACF_OK);
    _avx2RGB const mid = Read<_avx2RGB>(p.get(), ACFTypeID_ColorRGB, 5.0);
    // Halfway between 0.5 at 0 and 1.0 at 10; red has no keys and keeps its constant.
    EXPECT_DOUBLE_EQ(mid.green, 0.75);
    EXPECT_EQ(mid.red, 0.0);
    EXPECT_EQ(f.store.Keys(kId)[1].size(), 2u);
    EXPECT_TRUE(f.store.Keys(kId)[0].empty());
    // Setting the whole colour sets each component.
    _avx2RGB const set = {0.1, 0.2, 0.3};
    ASSERT_EQ(p->SetValue(ACFTypeID_ColorRGB, &set, sizeof(set)), ACF_OK);
    // Green's key at 0 gives 0.5 and hides the 0.2 just set, while red and blue show their new
    // constants.
    EXPECT_EQ(f.store.ValueAt(kId, 0.0), (std::vector<double>{0.1, 0.5, 0.3}));  // green keyed
}

TEST(HostParameters, DefinitionsRefuseValuesThatDoNotFitTheirType)
{
    RegistrationLog log;
    Ref<ParameterDefinition> d(new ParameterDefinition(&log));
    double const v = 1.0;
    EXPECT_EQ(d->SetAttribute(ACFATTR_ParamDefinition_Minimum, ACFTypeID_Double, 4, &v), ACF_E_INVALIDARG);
    EXPECT_EQ(d->SetAttribute(ACFATTR_ParamDefinition_Minimum, ACFTypeID_Double, 8, &v), ACF_OK);
    double back = 0;
    EXPECT_EQ(d->GetAttribute(ACFATTR_ParamDefinition_Minimum, ACFTypeID_Double, 8, &back), ACF_OK);
    EXPECT_EQ(back, 1.0);
    // An attribute that was never set gives ACF_E_FAIL, whereas one that is set but asked for as
    // another type gives ACF_E_INVALIDARG.
    EXPECT_EQ(d->GetAttribute(ACFATTR_ParamDefinition_Maximum, ACFTypeID_Double, 8, &back), ACF_E_FAIL);
    EXPECT_EQ(d->GetAttribute(ACFATTR_ParamDefinition_Minimum, ACFTypeID_SInt32, 4, &back), ACF_E_INVALIDARG);

    Ref<LayoutDefinition> a(new LayoutDefinition(&log)), b(new LayoutDefinition(&log));
    EXPECT_EQ(a->AddChild(b.get()), ACF_OK);
    // With b already inside a, this would close a loop.
    EXPECT_EQ(b->AddChild(a.get()), ACF_E_INVALIDARG) << "a layout inside itself";
    EXPECT_EQ(a->AddChild(a.get()), ACF_E_INVALIDARG);
    // Only b is counted, so the refused attempt to add a to itself left nothing behind.
    EXPECT_EQ(a->Snapshot().children.size(), 1u);
}

}  // namespace
