/*
 * Keeps each parameter's values and keyframes in one shared ParameterState, reached in two ways:
 * through the interface objects a plug-in holds and through the store the host edits with.
 * ParameterStore::Add builds a state from a definition, and Find wraps it in a Parameter, so
 * objects made from one state share its channels. Plug-in calls check type and size, read or
 * change the channels under the state's lock, and log a write after releasing it. Edits through
 * the store take the same lock but are not logged.
 */
#include "Platform/host/Parameters.h"

#include "Platform/host/Faults.h"

#include <algorithm>
#include <cmath>

namespace avxhost {

namespace {

// Keys closer than this count as one, so a time that differs only by rounding replaces a key:
// beside a key at 1.0, adding at 1.0 + 1e-10 changes it, while 1.0 + 1e-8 makes a second.
constexpr double kSameKeyTime = 1e-9;

// The curve of one component. Its methods take no lock; callers hold the state's lock around them.
struct Channel {
    double constant = 0.0;
    std::vector<Key> keys;  // in time order

    // Keys (1, 10) and (3, 20) give 10 at time 0, 15 at 2 and 20 at 5; if the first key holds,
    // time 2 gives 10.
    double At(double t) const
    {
        if (keys.empty())
            return constant;
        if (t <= keys.front().time)
            return keys.front().value;
        if (t >= keys.back().time)
            return keys.back().value;
        // Relies on the end checks above: with t inside the range, the key after it and the one
        // before it both exist.
        auto const next = std::upper_bound(keys.begin(), keys.end(), t,
                                           [](double time, Key const& k) { return time < k.time; });
        Key const& b = *next;
        Key const& a = *(next - 1);
        // Two keys without a positive interval would divide by zero below.
        if (a.hold || b.time - a.time <= 0.0)
            return a.value;
        return a.value + (b.value - a.value) * (t - a.time) / (b.time - a.time);
    }

    // Index of the key added (or replaced) at t.
    std::size_t AddKey(double t, double value, bool hold)
    {
        // A replaced key keeps its own time, so the order of the vector does not change.
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (std::fabs(keys[i].time - t) < kSameKeyTime) {
                keys[i].value = value;
                return i;
            }
        // Inserting before the first later key keeps the times sorted, as the search in At needs.
        // Into times 1 and 3, a key at 2 goes to index 1.
        auto const at = std::upper_bound(keys.begin(), keys.end(), t,
                                         [](double time, Key const& k) { return time < k.time; });
        return static_cast<std::size_t>(keys.insert(at, Key{t, value, hold}) - keys.begin());
    }
};

// The registered default in run-time units.
std::vector<double> RuntimeDefault(ParameterRecord const& record)
{
    // The length of this vector also decides how many channels Add makes. A default of another
    // type than the parameter's is ignored.
    std::vector<double> values(ChannelCount(record.type), 0.0);
    Value const* given = FindAttribute(record.attributes, ACFATTR_ParamDefinition_Default);
    if (!given || given->type != record.type)
        return values;
    values = given->Numbers();
    // A point default of 500 becomes 0.5 and a colour default of 255 becomes 1.0.
    double const scale = record.type == ACFTypeID_Point2D ? 1.0 / 1000.0
                         : record.type == ACFTypeID_ColorRGB ? 1.0 / 255.0
                                                              : 1.0;
    for (double& v : values)
        v *= scale;
    return values;
}

}  // namespace

// Shared by the store and the Parameter objects, so it lives as long as one of them does. The lock
// covers the constants and keys; the number of channels and the other members are fixed in
// ParameterStore::Add and read without it.
struct ParameterState {
    std::mutex lock;
    ParameterRecord record;
    Ref<ParameterDefinition> definition;
    std::shared_ptr<ParameterEnvironment> environment;
    std::vector<Channel> channels;
};

// Parameter calls this after releasing the state's lock, so the two locks are not nested there.
void ParameterEnvironment::Log(ParameterWrite write)
{
    std::lock_guard<std::mutex> guard(logLock);
    writes.push_back(std::move(write));
}

// ---------------------------------------------------------------------------

Parameter::Parameter(std::shared_ptr<ParameterState> state, int component)
    : HostObject("Parameter"), m_state(std::move(state)), m_component(component)
{
}

acfUID Parameter::Type() const { return m_component < 0 ? m_state->record.type : ACFTypeID_Double; }
// First and Count give the range of channels this object covers, so the methods below treat a
// whole parameter and a component alike. A whole ColorRGB covers channels 0 to 2, its component 1
// only channel 1.
unsigned Parameter::First() const { return m_component < 0 ? 0u : static_cast<unsigned>(m_component); }
unsigned Parameter::Count() const
{
    return m_component < 0 ? static_cast<unsigned>(m_state->channels.size()) : 1u;
}

// The class implements the key interface for every parameter; withholding it here is what keeps
// keys from a plug-in when the definition is not animatable.
void* Parameter::Answer(acfIID const& iid)
{
    if (iid == IID_IAVXParameter)
        return static_cast<IAVXParameter*>(this);
    if (iid == IID_IAVXAnimateableParameter && m_state->record.animatable)
        return static_cast<IAVXAnimateableParameter*>(this);
    return nullptr;
}

// Success guarantees one number per covered channel, which callers rely on when they index the
// result.
bool Parameter::Decode(acfUID const& typeId, void const* value, acfUInt32 size, std::vector<double>* out) const
{
    Value v;
    if (typeId != Type() || Count() == 0 || !Value::From(typeId, size, value, &v))
        return false;
    *out = v.Numbers();
    return out->size() == Count();
}

void Parameter::Log(char const* operation, double time, int key, std::vector<double> values)
{
    m_state->environment->Log({m_state->record.id, m_component, operation, time, key, std::move(values)});
}

ACFRESULT Parameter::GetValue(acfUID const& typeId, void* value, acfUInt32 size)
{
    AVXHOST_FAULT("IAVXParameter::GetValue");
    // The time is loaded once, so all channels are evaluated at the same time even if it changes
    // meanwhile.
    return Read(m_state->environment->currentTime.load(), typeId, value, size);
}

ACFRESULT Parameter::GetValueAtTime(double time, acfUID const& typeId, void* value, acfUInt32 size)
{
    AVXHOST_FAULT("IAVXParameter::GetValueAtTime");
    return Read(time, typeId, value, size);
}

ACFRESULT Parameter::Read(double time, acfUID const& typeId, void* value, acfUInt32 size) const
{
    if (!value)
        return ACF_E_POINTER;
    if (typeId != Type() || size != TypeSize(typeId) || Count() == 0)
        return ACF_E_INVALIDARG;
    std::vector<double> numbers;
    {
        // One lock around all channels keeps a point from mixing the x of one write with the y of
        // another.
        std::lock_guard<std::mutex> guard(m_state->lock);
        for (unsigned c = First(); c < First() + Count(); ++c)
            numbers.push_back(m_state->channels[c].At(time));
    }
    return FromNumbers(typeId, numbers).CopyTo(typeId, size, value) ? ACF_OK : ACF_E_INVALIDARG;
}

ACFRESULT Parameter::SetValue(acfUID const& typeId, void const* value, acfUInt32 size)
{
    AVXHOST_FAULT("IAVXParameter::SetValue");
    return StoreConstant("SetValue", 0.0, typeId, value, size);
}

ACFRESULT Parameter::SetValueAtTime(double time, acfUID const& typeId, void const* value, acfUInt32 size)
{
    AVXHOST_FAULT("IAVXParameter::SetValueAtTime");
    return StoreConstant("SetValueAtTime", time, typeId, value, size);
}

// The time goes into the log only. While a channel has keys, At reads those, so the constant shows
// only once they are cleared.
ACFRESULT Parameter::StoreConstant(char const* operation, double time, acfUID const& typeId, void const* value,
                                   acfUInt32 size)
{
    std::vector<double> numbers;
    if (!value)
        return ACF_E_POINTER;
    if (!Decode(typeId, value, size, &numbers))
        return ACF_E_INVALIDARG;
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        for (unsigned i = 0; i < Count(); ++i)
            m_state->channels[First() + i].constant = numbers[i];
    }
    // Only accepted writes get this far; -1 means that no key index is involved.
    Log(operation, time, -1, numbers);
    return ACF_OK;
}

ACFRESULT Parameter::GetDefinition(IAVXParameterDefinition** out)
{
    AVXHOST_FAULT_OBJECT("IAVXParameter::GetDefinition", out);
    if (!out)
        return ACF_E_POINTER;
    *out = m_state->definition.get();
    // The caller receives a reference of its own and must release it.
    if (*out)
        (*out)->AddRef();
    return *out ? ACF_OK : ACF_E_FAIL;
}

ACFRESULT Parameter::GetStoredType(acfUID* typeId, acfUInt32* size)
{
    AVXHOST_FAULT("IAVXParameter::GetStoredType");
    if (!typeId || !size)
        return ACF_E_POINTER;
    *typeId = Type();
    *size = TypeSize(Type());
    return ACF_OK;
}

// Only a whole parameter with two or more channels has components; a Double, or a component
// itself, refuses every index. The new object shares the state, so a value set through it is seen
// by the parent.
ACFRESULT Parameter::GetComponentParameter(acfUInt32 index, IAVXParameter** out)
{
    AVXHOST_FAULT_OBJECT("IAVXParameter::GetComponentParameter", out);
    if (!out)
        return ACF_E_POINTER;
    *out = nullptr;
    bool const composite = m_component < 0 && m_state->channels.size() > 1;
    if (!composite || index >= m_state->channels.size())
        return ACF_E_INVALIDARG;
    *out = new Parameter(m_state, static_cast<int>(index));
    return ACF_OK;
}

// The first covered channel answers for the whole parameter, although components can have
// different numbers of keys.
ACFRESULT Parameter::GetKeyCount(acfUInt32* count)
{
    AVXHOST_FAULT("IAVXAnimateableParameter::GetKeyCount");
    if (!count)
        return ACF_E_POINTER;
    std::lock_guard<std::mutex> guard(m_state->lock);
    *count = Count() ? static_cast<acfUInt32>(m_state->channels[First()].keys.size()) : 0;
    return ACF_OK;
}

// The distance is signed, key time minus asked time, and the earlier of two equally near keys
// wins: keys at 1 and 3 asked at 2 give index 0 and distance -1. Without keys the index is -1 and
// the call still succeeds.
ACFRESULT Parameter::GetNearestKey(double time, acfSInt32* index, double* distance)
{
    AVXHOST_FAULT("IAVXAnimateableParameter::GetNearestKey");
    if (!index || !distance)
        return ACF_E_POINTER;
    std::lock_guard<std::mutex> guard(m_state->lock);
    *index = -1;
    *distance = 0.0;
    if (Count() == 0)
        return ACF_OK;
    std::vector<Key> const& keys = m_state->channels[First()].keys;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        double const d = keys[i].time - time;
        // The first key is taken whatever its distance; the initial 0.0 would otherwise beat every
        // key.
        if (*index < 0 || std::fabs(d) < std::fabs(*distance)) {
            *index = static_cast<acfSInt32>(i);
            *distance = d;
        }
    }
    return ACF_OK;
}

ACFRESULT Parameter::SetKeyValue(acfSInt32 index, acfUID const& typeId, void const* value, acfUInt32 size)
{
    AVXHOST_FAULT("IAVXAnimateableParameter::SetKeyValue");
    std::vector<double> numbers;
    if (!value)
        return ACF_E_POINTER;
    if (!Decode(typeId, value, size, &numbers))
        return ACF_E_INVALIDARG;
    // Here i counts from the first covered channel, as numbers does, so a component's single value
    // is at 0.
    if (!ForKey(index, [&](Key& key, unsigned i) { key.value = numbers[i]; }))
        return ACF_E_INVALIDARG;
    Log("SetKeyValue", 0.0, index, numbers);
    return ACF_OK;
}

ACFRESULT Parameter::AddKey(double time, acfUID const& typeId, void const* value, acfUInt32 size)
{
    AVXHOST_FAULT("IAVXAnimateableParameter::AddKey");
    std::vector<double> numbers;
    if (!value)
        return ACF_E_POINTER;
    // A NaN time compares false with everything and would break the order the keys are searched
    // by.
    if (!Decode(typeId, value, size, &numbers) || !std::isfinite(time))
        return ACF_E_INVALIDARG;
    {
        std::lock_guard<std::mutex> guard(m_state->lock);
        for (unsigned i = 0; i < Count(); ++i)
            m_state->channels[First() + i].AddKey(time, numbers[i], false);
    }
    Log("AddKey", time, -1, numbers);
    return ACF_OK;
}

ACFRESULT Parameter::SetKeyInterpolation(acfSInt32 index, acfUID const& interpolation)
{
    AVXHOST_FAULT("IAVXAnimateableParameter::SetKeyInterpolation");
    bool const hold = interpolation == AVXInterpID_Hold;
    if (!hold && interpolation != AVXInterpID_Linear)
        return ACF_E_INVALIDARG;
    if (!ForKey(index, [&](Key& key, unsigned) { key.hold = hold; }))
        return ACF_E_INVALIDARG;
    Log("SetKeyInterpolation", 0.0, index, {hold ? 1.0 : 0.0});
    return ACF_OK;
}

// Two passes make the change all or nothing: with 3 keys in x and 2 in y, index 2 is refused and x
// stays as it was. The callback runs under the state's lock, so it must not call anything that
// takes that lock again.
bool Parameter::ForKey(acfSInt32 index, std::function<void(Key&, unsigned)> const& change)
{
    std::lock_guard<std::mutex> guard(m_state->lock);
    for (unsigned i = 0; i < Count(); ++i) {
        std::vector<Key> const& keys = m_state->channels[First() + i].keys;
        if (index < 0 || static_cast<std::size_t>(index) >= keys.size())
            return false;
    }
    for (unsigned i = 0; i < Count(); ++i)
        change(m_state->channels[First() + i].keys[static_cast<std::size_t>(index)], i);
    return true;
}

// ---------------------------------------------------------------------------

ParameterStore::ParameterStore(std::shared_ptr<ParameterEnvironment> environment)
    : m_environment(std::move(environment))
{
}

void ParameterStore::Add(Ref<ParameterDefinition> const& definition)
{
    if (!definition)
        return;
    auto state = std::make_shared<ParameterState>();
    state->record = definition->Record();
    state->definition = definition;
    state->environment = m_environment;
    std::vector<double> const values = RuntimeDefault(state->record);
    state->channels.resize(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        state->channels[i].constant = values[i];
    // Before the push, the size is the index the new state will get. If an identifier is added
    // twice, the later state answers lookups, while Records lists both.
    m_index[state->record.id] = m_states.size();
    m_states.push_back(std::move(state));
}

std::shared_ptr<ParameterState> ParameterStore::State(acfUID const& id) const
{
    auto const found = m_index.find(id);
    return found == m_index.end() ? nullptr : m_states[found->second];
}

Ref<Parameter> ParameterStore::Find(acfUID const& id) const
{
    std::shared_ptr<ParameterState> state = State(id);
    // The component -1 makes the object cover the whole parameter.
    return state ? Ref<Parameter>(new Parameter(state, -1)) : Ref<Parameter>();
}

std::vector<ParameterRecord> ParameterStore::Records() const
{
    std::vector<ParameterRecord> out;
    for (auto const& s : m_states)
        out.push_back(s->record);
    return out;
}

// The first match in registration order wins, on either name. The pointer leads into a state the
// store keeps, so adding parameters does not invalidate it.
ParameterRecord const* ParameterStore::FindByName(std::wstring const& name) const
{
    auto trimmed = [](std::wstring text) {
        while (!text.empty() && text.back() == L' ')
            text.pop_back();
        return text;
    };
    for (auto const& s : m_states)
        if (trimmed(s->record.name) == trimmed(name) || trimmed(s->record.name2) == trimmed(name))
            return &s->record;
    return nullptr;
}

// Needs exactly one number per channel, two for a point; any other count changes nothing. Existing
// keys stay and still decide the value.
bool ParameterStore::SetConstant(acfUID const& id, std::vector<double> const& values)
{
    std::shared_ptr<ParameterState> state = State(id);
    if (!state || values.size() != state->channels.size())
        return false;
    std::lock_guard<std::mutex> guard(state->lock);
    for (std::size_t i = 0; i < values.size(); ++i)
        state->channels[i].constant = values[i];
    return true;
}

bool ParameterStore::AddKey(acfUID const& id, double time, std::vector<double> const& values, bool hold)
{
    std::shared_ptr<ParameterState> state = State(id);
    if (!state || values.size() != state->channels.size() || !std::isfinite(time))
        return false;
    std::lock_guard<std::mutex> guard(state->lock);
    for (std::size_t i = 0; i < values.size(); ++i)
        state->channels[i].AddKey(time, values[i], hold);
    return true;
}

// Without keys each channel falls back to its constant.
bool ParameterStore::ClearKeys(acfUID const& id)
{
    std::shared_ptr<ParameterState> state = State(id);
    if (!state)
        return false;
    std::lock_guard<std::mutex> guard(state->lock);
    for (Channel& c : state->channels)
        c.keys.clear();
    return true;
}

// An unknown identifier gives an empty vector, so check the size before indexing.
std::vector<double> ParameterStore::ValueAt(acfUID const& id, double time) const
{
    std::shared_ptr<ParameterState> state = State(id);
    std::vector<double> out;
    if (!state)
        return out;
    std::lock_guard<std::mutex> guard(state->lock);
    for (Channel const& c : state->channels)
        out.push_back(c.At(time));
    return out;
}

// The keys are copied under the lock, so later edits do not reach the result.
std::vector<std::vector<Key>> ParameterStore::Keys(acfUID const& id) const
{
    std::shared_ptr<ParameterState> state = State(id);
    std::vector<std::vector<Key>> out;
    if (!state)
        return out;
    std::lock_guard<std::mutex> guard(state->lock);
    for (Channel const& c : state->channels)
        out.push_back(c.keys);
    return out;
}

std::vector<ParameterWrite> ParameterStore::Writes() const
{
    std::lock_guard<std::mutex> guard(m_environment->logLock);
    return m_environment->writes;
}

// Empties the log of all parameters sharing the environment; their values and keys stay.
void ParameterStore::ClearWrites()
{
    std::lock_guard<std::mutex> guard(m_environment->logLock);
    m_environment->writes.clear();
}

}  // namespace avxhost
