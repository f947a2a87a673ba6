// The definitions the plug-in fills during registration, as the host's
// component factory makes them. Each keeps what it was told: the records
// below, and one line per call in the registration log.
#pragma once

#include "Platform/avx2/AVX2.h"
#include "Platform/host/HostObject.h"
#include "Platform/host/Values.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace avxhost {

struct Attribute {
    acfUID id;
    Value value;
};
using Attributes = std::vector<Attribute>;  // in the order they were set; a repeat replaces

Value const* FindAttribute(Attributes const& attributes, acfUID const& id);

// One line per definition call: "<definition> <method> <arguments>".
class RegistrationLog {
public:
    void Add(std::string line);
    std::vector<std::string> Lines() const;

private:
    // Keeps the list whole when definitions on different threads share one log; mutable lets the
    // const Lines take it too.
    mutable std::mutex m_lock;
    std::vector<std::string> m_lines;
};

struct ParameterRecord {
    acfUID id = acfUID_NULL;
    std::wstring name;
    std::wstring name2;
    acfUID type = acfUID_NULL;
    bool animatable = false;
    Attributes attributes;
    // Set by Initialize alone, so a record that only received attributes can be told from one that
    // was given its id and type.
    bool initialized = false;
};

struct LayoutRecord {
    acfUID id = acfUID_NULL;
    std::wstring name;
    std::wstring name2;
    acfUID widget = acfUID_NULL;  // null for a group
    // Null both for a layout without a parameter and for one whose parameter has not been
    // initialised yet; hasParameter tells the two apart.
    acfUID parameter = acfUID_NULL;
    bool hasParameter = false;
    Attributes attributes;
    // Filled only in the copies that Snapshot returns; the record inside a LayoutDefinition leaves
    // it empty and the live children are kept beside it.
    std::vector<LayoutRecord> children;
};

struct LayerRecord {
    acfUID id;
    std::wstring name;
    acfUInt32 flag;
};

struct PluginRecord {
    acfUID uid = acfUID_NULL;
    acfUID uidSecondary = acfUID_NULL;
    acfUInt32 major = 0, minor = 0;
    std::wstring fileName;
    std::wstring company;
    // Sets how many components Editor::RegisterAll asks for: 3 means indices 0, 1 and 2.
    acfUInt32 componentCount = 0;
    acfUInt32 reserved = 0;
    Attributes attributes;
};

// A component definition; the effect fields are filled for effect
// definitions only.
struct ComponentRecord {
    acfUInt32 index = 0;  // the index the host asked for
    bool isEffect = false;
    acfUID uid = acfUID_NULL;
    acfUID compType = acfUID_NULL;
    acfUInt32 major = 0, minor = 0;
    // The class id that Editor::CreateInstance hands to the plug-in's class factory; uid is the
    // one that FindComponent matches.
    acfUID clsid = acfUID_NULL;
    std::wstring name;
    Attributes attributes;
    std::vector<LayerRecord> inputs;
    std::vector<LayerRecord> outputs;
    int format[3] = {0, 0, 0};
    // Tells a declared 0 0 0 from a format that was never declared.
    bool formatDeclared = false;
    std::vector<LayoutRecord> layouts;        // top level, in order
    std::vector<ParameterRecord> parameters;  // every parameter reachable, in order of first appearance
};

class ParameterDefinition;
class LayoutDefinition;

class PluginDefinition final : public HostObject<IACFPluginDefinition> {
public:
    explicit PluginDefinition(RegistrationLog* log) : HostObject("PluginDefinition"), m_log(log) {}
    ACFRESULT InitializePlugin(acfUID const& uid, acfUInt32 major, acfUInt32 minor, wchar_t const* fileName,
                               acfUID const& uidSecondary, wchar_t const* company, acfUInt32 componentCount,
                               acfUInt32 reserved) override;
    ACFRESULT SetAttribute(acfUID const& attribute, acfUID const& typeId, acfUInt32 size, void const* value) override;
    // A reference to the live record, without a lock: copy it when it has to outlast the
    // definition, as the editor does.
    PluginRecord const& Record() const { return m_record; }

protected:
    void* Answer(acfIID const& iid) override;

private:
    // Not owned. The log has to outlive the definition, which writes to it in its calls;
    // HostFactory holds it in a shared pointer.
    RegistrationLog* m_log;
    PluginRecord m_record;
};

// A plain component definition, or an effect definition.
class ComponentDefinition final : public HostObject<IAVXEffectDefinition> {
public:
    ComponentDefinition(RegistrationLog* log, bool effect)
        : HostObject(effect ? "EffectDefinition" : "ComponentDefinition"), m_log(log), m_effect(effect)
    {
        m_record.isEffect = effect;
    }
    ACFRESULT InitializeComponent(acfUID const& uid, acfUID const& compType, acfUInt32 major, acfUInt32 minor,
                                  acfUID const& clsid, wchar_t const* name) override;
    ACFRESULT SetAttribute(acfUID const& attribute, acfUID const& typeId, acfUInt32 size, void const* value) override;
    ACFRESULT AddInputLayer(acfUID const& layerId, wchar_t const* name, acfUInt32 flag) override;
    ACFRESULT AddOutputLayer(acfUID const& layerId, wchar_t const* name, acfUInt32 flag) override;
    ACFRESULT DeclareFormat(acfSInt32 a, acfSInt32 b, acfSInt32 c) override;
    ACFRESULT AddLayout(IAVXLayoutDefinition* layout) override;
    ACFRESULT AddParameter(IAVXParameterDefinition* parameter) override;

    // The record with its layouts and parameters as they stand now.
    ComponentRecord Snapshot(acfUInt32 index) const;
    // Every parameter definition reachable from this effect, in order.
    std::vector<Ref<ParameterDefinition>> ParameterDefinitions() const;

protected:
    void* Answer(acfIID const& iid) override;

private:
    RegistrationLog* m_log;
    // Decides in Answer whether the effect interface is given out; fixed at construction, together
    // with isEffect in the record.
    bool m_effect;
    ComponentRecord m_record;
    // Live references in call order. Snapshot turns them into records, so this list, and not
    // m_record, says which layouts are attached.
    std::vector<Ref<LayoutDefinition>> m_layouts;
    std::vector<Ref<ParameterDefinition>> m_parameters;  // added without a layout
};

// Objects of this class stay in use after registration, when instances of the effect share them
// through their ParameterStore. The record is guarded by a lock, and Record gives out a copy,
// never a reference.
class ParameterDefinition final : public HostObject<IAVXParameterDefinition> {
public:
    explicit ParameterDefinition(RegistrationLog* log) : HostObject("ParameterDefinition"), m_log(log) {}
    ACFRESULT Initialize(acfUID const& id, wchar_t const* name, wchar_t const* name2, acfUID const& typeId,
                         _acfBool animatable, acfUInt32, acfUInt32, acfUInt32) override;
    ACFRESULT SetAttribute(acfUID const& attribute, acfUID const& typeId, acfUInt32 size, void const* value) override;
    ACFRESULT GetAttribute(acfUID const& attribute, acfUID const& typeId, acfUInt32 size, void* value) override;
    ParameterRecord Record() const;

protected:
    void* Answer(acfIID const& iid) override;

private:
    RegistrationLog* m_log;
    mutable std::mutex m_lock;
    ParameterRecord m_record;
};

// A node in a tree of layouts, with at most one parameter and any number of children. Parents hold
// their children by reference and no child holds its parent, so the references cannot form a ring
// as long as AddChild refuses cycles.
class LayoutDefinition final : public HostObject<IAVXLayoutDefinition> {
public:
    explicit LayoutDefinition(RegistrationLog* log) : HostObject("LayoutDefinition"), m_log(log) {}
    ACFRESULT Initialize(acfUID const& id, wchar_t const* name, wchar_t const* name2, acfUID const& widget,
                         IAVXParameterDefinition* parameter) override;
    ACFRESULT SetAttribute(acfUID const& attribute, acfUID const& typeId, acfUInt32 size, void const* value) override;
    ACFRESULT AddChild(IAVXLayoutDefinition* child) override;

    LayoutRecord Snapshot() const;
    // Appends to out without clearing it, so one list can gather several trees; a definition
    // already in it is not added again.
    void CollectParameters(std::vector<Ref<ParameterDefinition>>& out) const;
    // True for the layout itself as well as for anything below it.
    bool Reaches(LayoutDefinition const* other) const;

protected:
    void* Answer(acfIID const& iid) override;

private:
    RegistrationLog* m_log;
    LayoutRecord m_record;
    Ref<ParameterDefinition> m_parameter;
    std::vector<Ref<LayoutDefinition>> m_children;
};

}  // namespace avxhost
