// The runtime parameters of one effect instance, made from its registered
// definitions: typed values with keyframes.
//
// Host rules (ours):
// - Every value is held as doubles, one channel per component: a Double,
//   Boolean, SInt32 or UInt32 has one, a Point2D two (x, y), a ColorRGB
//   three (r, g, b). Points and colours expose their channels as Double
//   component parameters, each with its own keys.
// - The registered default becomes the constant value, converted to the
//   units the plug-in reads and writes at run time: a point default / 1000,
//   a colour default / 255 (registration gives them in +-500 and 0..255). No
//   default: 0.
// - A value at time t: the constant without keys; otherwise linear between
//   the keys around t (held when the earlier key holds), the first or last
//   key's value outside them.
// - SetValue and SetValueAtTime change the constant only; keys change only
//   through the animatable interface, which only animatable definitions
//   offer. GetValue reads at the effect context's current time.
// - A get or set with another type or size than the parameter's is refused
//   with ACF_E_INVALIDARG.
#pragma once

#include "Platform/host/Definitions.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace avxhost {

struct Key {
    double time = 0.0;
    double value = 0.0;
    bool hold = false;  // keeps its value until the next key
};

// What the plug-in wrote through a parameter (for tests of update handling).
struct ParameterWrite {
    acfUID parameter;
    int component;  // -1: the parameter itself
    std::string operation;  // "SetValue", "SetValueAtTime", "SetKeyValue", "AddKey", "SetKeyInterpolation"
    double time;            // for SetValueAtTime and AddKey
    int key;                // for SetKeyValue and SetKeyInterpolation
    std::vector<double> values;
};

// Shared by the parameter objects of one instance: the current time of its
// effect context and the write log.
struct ParameterEnvironment {
    std::atomic<double> currentTime{0.0};
    std::mutex logLock;
    std::vector<ParameterWrite> writes;
    void Log(ParameterWrite write);
};

struct ParameterState;

class Parameter final : public HostObject<IAVXParameter, IAVXAnimateableParameter> {
public:
    Parameter(std::shared_ptr<ParameterState> state, int component);

    // IAVXParameter
    ACFRESULT GetValue(acfUID const& typeId, void* value, acfUInt32 size) override;
    ACFRESULT SetValue(acfUID const& typeId, void const* value, acfUInt32 size) override;
    ACFRESULT GetValueAtTime(double time, acfUID const& typeId, void* value, acfUInt32 size) override;
    ACFRESULT SetValueAtTime(double time, acfUID const& typeId, void const* value, acfUInt32 size) override;
    ACFRESULT GetDefinition(IAVXParameterDefinition** out) override;
    ACFRESULT GetStoredType(acfUID* typeId, acfUInt32* size) override;
    ACFRESULT GetComponentParameter(acfUInt32 index, IAVXParameter** out) override;
    // IAVXAnimateableParameter
    ACFRESULT GetKeyCount(acfUInt32* count) override;
    ACFRESULT GetNearestKey(double time, acfSInt32* index, double* distance) override;
    ACFRESULT SetKeyValue(acfSInt32 index, acfUID const& typeId, void const* value, acfUInt32 size) override;
    ACFRESULT AddKey(double time, acfUID const& typeId, void const* value, acfUInt32 size) override;
    ACFRESULT SetKeyInterpolation(acfSInt32 index, acfUID const& interpolation) override;

protected:
    void* Answer(acfIID const& iid) override;

private:
    std::shared_ptr<ParameterState> m_state;
    int m_component;

    acfUID Type() const;
    unsigned First() const;
    unsigned Count() const;
    ACFRESULT Read(double time, acfUID const& typeId, void* value, acfUInt32 size) const;
    ACFRESULT StoreConstant(char const* operation, double time, acfUID const& typeId, void const* value,
                            acfUInt32 size);
    // Changes key `index` of every channel; false when one lacks it.
    bool ForKey(acfSInt32 index, std::function<void(Key&, unsigned)> const& change);
    bool Decode(acfUID const& typeId, void const* value, acfUInt32 size, std::vector<double>* out) const;
    void Log(char const* operation, double time, int key, std::vector<double> values);
};

// The parameters of one instance, by identifier, in registration order.
class ParameterStore {
public:
    explicit ParameterStore(std::shared_ptr<ParameterEnvironment> environment);

    void Add(Ref<ParameterDefinition> const& definition);
    // A new reference to the parameter, or an empty one.
    Ref<Parameter> Find(acfUID const& id) const;
    std::vector<ParameterRecord> Records() const;
    // The parameter whose name (trailing blanks ignored) is `name`.
    ParameterRecord const* FindByName(std::wstring const& name) const;

    // Editing in host units, as a user would (one number per channel).
    bool SetConstant(acfUID const& id, std::vector<double> const& values);
    bool AddKey(acfUID const& id, double time, std::vector<double> const& values, bool hold = false);
    bool ClearKeys(acfUID const& id);
    std::vector<double> ValueAt(acfUID const& id, double time) const;
    // Per channel, the keys in time order.
    std::vector<std::vector<Key>> Keys(acfUID const& id) const;

    std::vector<ParameterWrite> Writes() const;
    void ClearWrites();

private:
    std::shared_ptr<ParameterEnvironment> m_environment;
    std::vector<std::shared_ptr<ParameterState>> m_states;
    std::map<acfUID, std::size_t> m_index;

    std::shared_ptr<ParameterState> State(acfUID const& id) const;
};

}  // namespace avxhost
