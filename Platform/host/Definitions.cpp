/*
 * Takes down what a plug-in declares while it registers: itself, its components, their parameters
 * and their layout trees. Accepted calls leave a line in the shared log and put plain values into
 * a record, while parameters and layouts that are attached stay live objects held by reference.
 * Snapshot later walks those references and copies what it finds, so a layout or parameter filled
 * in after it was attached still comes out complete. Attributes of all four definitions pass
 * through StoreAttribute and Put.
 */
#include "Platform/host/Definitions.h"

#include "Platform/host/Faults.h"

#include <algorithm>

namespace avxhost {

namespace {

// A null string is stored as an empty one, because building a std::wstring from a null pointer is
// undefined.
std::wstring Text(wchar_t const* text) { return text ? std::wstring(text) : std::wstring(); }

std::string Quoted(wchar_t const* text) { return "\"" + Narrow(Text(text)) + "\""; }

// Stores the attribute (a repeat replaces the earlier value); false when the
// size does not fit the type.
bool Put(Attributes& attributes, acfUID const& id, acfUID const& type, acfUInt32 size, void const* data)
{
    // The value is built before the list is touched, so a size that does not fit leaves an earlier
    // value of the same attribute in place.
    Value value;
    if (!Value::From(type, size, data, &value))
        return false;
    for (Attribute& a : attributes)
        if (a.id == id) {
            // The entry keeps its first position: setting A=1, B=2, A=3 leaves A=3, B=2.
            a.value = std::move(value);
            return true;
        }
    attributes.push_back({id, std::move(value)});
    return true;
}

// SetAttribute of every definition: the fault, the log line, the value.
ACFRESULT StoreAttribute(char const* method, RegistrationLog* log, char const* who, Attributes& attributes,
                         acfUID const& attribute, acfUID const& type, acfUInt32 size, void const* value)
{
    AVXHOST_FAULT(method);
    // The line is written before the value is checked, so an attribute refused with
    // ACF_E_INVALIDARG shows up in the log as well.
    log->Add(std::string(who) + " SetAttribute " + ToString(attribute) + " " + TypeName(type));
    return Put(attributes, attribute, type, size, value) ? ACF_OK : ACF_E_INVALIDARG;
}

// Sameness is the address of the definition, not its id, so two definitions given the same id both
// stay in the list. A null p, as from a layout without a parameter, adds nothing.
void AddUnique(std::vector<Ref<ParameterDefinition>>& out, ParameterDefinition* p)
{
    auto const same = [p](Ref<ParameterDefinition> const& r) { return r.get() == p; };
    if (p && std::none_of(out.begin(), out.end(), same))
        out.push_back(Ref<ParameterDefinition>::Share(p));
}

}  // namespace

// The result points into the list itself, so it is good only until the list is changed or
// destroyed; null means the attribute was not set.
Value const* FindAttribute(Attributes const& attributes, acfUID const& id)
{
    for (Attribute const& a : attributes)
        if (a.id == id)
            return &a.value;
    return nullptr;
}

void RegistrationLog::Add(std::string line)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_lines.push_back(std::move(line));
}

std::vector<std::string> RegistrationLog::Lines() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lines;
}

// ---------------------------------------------------------------------------

ACFRESULT PluginDefinition::InitializePlugin(acfUID const& uid, acfUInt32 major, acfUInt32 minor,
                                             wchar_t const* fileName, acfUID const& uidSecondary,
                                             wchar_t const* company, acfUInt32 componentCount, acfUInt32 reserved)
{
    AVXHOST_FAULT("IACFPluginDefinition::InitializePlugin");
    m_log->Add("Plugin InitializePlugin " + ToString(uid) + " " + Quoted(fileName) + " " +
               std::to_string(componentCount));
    // Fields are set one by one instead of replacing the record, so attributes set before this
    // call survive it, and a second call overwrites the first.
    m_record.uid = uid;
    m_record.major = major;
    m_record.minor = minor;
    m_record.fileName = Text(fileName);
    m_record.uidSecondary = uidSecondary;
    m_record.company = Text(company);
    m_record.componentCount = componentCount;
    m_record.reserved = reserved;
    return ACF_OK;
}

ACFRESULT PluginDefinition::SetAttribute(acfUID const& attribute, acfUID const& typeId, acfUInt32 size,
                                         void const* value)
{
    return StoreAttribute("IACFPluginDefinition::SetAttribute", m_log, "Plugin", m_record.attributes, attribute, typeId,
                          size, value);
}

void* PluginDefinition::Answer(acfIID const& iid)
{
    return iid == IID_IACFPluginDefinition ? static_cast<IACFPluginDefinition*>(this) : nullptr;
}

// ---------------------------------------------------------------------------

ACFRESULT ComponentDefinition::InitializeComponent(acfUID const& uid, acfUID const& compType, acfUInt32 major,
                                                   acfUInt32 minor, acfUID const& clsid, wchar_t const* name)
{
    AVXHOST_FAULT("IACFComponentDefinition::InitializeComponent");
    m_log->Add("Component InitializeComponent " + ToString(uid) + " " + Quoted(name));
    m_record.uid = uid;
    m_record.compType = compType;
    m_record.major = major;
    m_record.minor = minor;
    m_record.clsid = clsid;
    m_record.name = Text(name);
    return ACF_OK;
}

ACFRESULT ComponentDefinition::SetAttribute(acfUID const& attribute, acfUID const& typeId, acfUInt32 size,
                                            void const* value)
{
    return StoreAttribute("IACFComponentDefinition::SetAttribute", m_log, "Component", m_record.attributes, attribute, typeId,
                          size, value);
}

ACFRESULT ComponentDefinition::AddInputLayer(acfUID const& layerId, wchar_t const* name, acfUInt32 flag)
{
    AVXHOST_FAULT("IAVXEffectDefinition::AddInputLayer");
    m_log->Add("Effect AddInputLayer " + Quoted(name) + " " + std::to_string(flag));
    m_record.inputs.push_back({layerId, Text(name), flag});
    return ACF_OK;
}

ACFRESULT ComponentDefinition::AddOutputLayer(acfUID const& layerId, wchar_t const* name, acfUInt32 flag)
{
    AVXHOST_FAULT("IAVXEffectDefinition::AddOutputLayer");
    m_log->Add("Effect AddOutputLayer " + Quoted(name) + " " + std::to_string(flag));
    m_record.outputs.push_back({layerId, Text(name), flag});
    return ACF_OK;
}

ACFRESULT ComponentDefinition::DeclareFormat(acfSInt32 a, acfSInt32 b, acfSInt32 c)
{
    AVXHOST_FAULT("IAVXEffectDefinition::DeclareFormat");
    m_log->Add("Effect DeclareFormat " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
    m_record.format[0] = a;
    m_record.format[1] = b;
    m_record.format[2] = c;
    m_record.formatDeclared = true;
    return ACF_OK;
}

ACFRESULT ComponentDefinition::AddLayout(IAVXLayoutDefinition* layout)
{
    AVXHOST_FAULT("IAVXEffectDefinition::AddLayout");
    // The cast gives null for a null pointer and for a layout of another class, and both are
    // refused before anything is logged or kept. Snapshot and CollectParameters, used later,
    // belong to the host's own class.
    auto* ours = dynamic_cast<LayoutDefinition*>(layout);
    if (!ours)
        return ACF_E_INVALIDARG;
    m_log->Add("Effect AddLayout " + ToString(ours->Snapshot().id));
    // The layout itself is kept, not a copy, so children added to it after this call still show in
    // Snapshot.
    m_layouts.push_back(Ref<LayoutDefinition>::Share(ours));
    return ACF_OK;
}

ACFRESULT ComponentDefinition::AddParameter(IAVXParameterDefinition* parameter)
{
    AVXHOST_FAULT("IAVXEffectDefinition::AddParameter");
    auto* ours = dynamic_cast<ParameterDefinition*>(parameter);
    if (!ours)
        return ACF_E_INVALIDARG;
    m_log->Add("Effect AddParameter " + ToString(ours->Record().id));
    m_parameters.push_back(Ref<ParameterDefinition>::Share(ours));
    return ACF_OK;
}

std::vector<Ref<ParameterDefinition>> ComponentDefinition::ParameterDefinitions() const
{
    // Layouts come first, then the parameters added directly. With a layout that holds P and Q and
    // direct additions Q and R, the result is P, Q, R.
    std::vector<Ref<ParameterDefinition>> out;
    for (Ref<LayoutDefinition> const& layout : m_layouts)
        layout->CollectParameters(out);
    for (Ref<ParameterDefinition> const& p : m_parameters)
        AddUnique(out, p.get());
    return out;
}

ComponentRecord ComponentDefinition::Snapshot(acfUInt32 index) const
{
    // m_record itself never receives layouts or parameters, so a snapshot starts with both lists
    // empty and repeated calls do not pile up entries.
    ComponentRecord record = m_record;
    record.index = index;
    for (Ref<LayoutDefinition> const& layout : m_layouts)
        record.layouts.push_back(layout->Snapshot());
    for (Ref<ParameterDefinition> const& p : ParameterDefinitions())
        record.parameters.push_back(p->Record());
    return record;
}

void* ComponentDefinition::Answer(acfIID const& iid)
{
    if (iid == IID_IACFComponentDefinition)
        return static_cast<IACFComponentDefinition*>(this);
    // One class serves both kinds of definition, so a plain component has to refuse the effect
    // interface here even though the methods exist.
    if (iid == IID_IAVXEffectDefinition && m_effect)
        return static_cast<IAVXEffectDefinition*>(this);
    return nullptr;
}

// ---------------------------------------------------------------------------

ACFRESULT ParameterDefinition::Initialize(acfUID const& id, wchar_t const* name, wchar_t const* name2,
                                          acfUID const& typeId, _acfBool animatable, acfUInt32, acfUInt32, acfUInt32)
{
    AVXHOST_FAULT("IAVXParameterDefinition::Initialize");
    m_log->Add("Parameter Initialize " + ToString(id) + " " + Quoted(name) + " " + TypeName(typeId) +
               (animatable ? " animatable" : ""));
    std::lock_guard<std::mutex> guard(m_lock);
    m_record.id = id;
    m_record.name = Text(name);
    m_record.name2 = Text(name2);
    m_record.type = typeId;
    m_record.animatable = animatable != 0;
    m_record.initialized = true;
    return ACF_OK;
}

ACFRESULT ParameterDefinition::SetAttribute(acfUID const& attribute, acfUID const& typeId, acfUInt32 size,
                                            void const* value)
{
    // StoreAttribute takes the log's own lock while this one is held. RegistrationLog calls
    // nothing back, so the two cannot be taken in the opposite order through it.
    std::lock_guard<std::mutex> guard(m_lock);
    return StoreAttribute("IAVXParameterDefinition::SetAttribute", m_log, "Parameter", m_record.attributes, attribute, typeId,
                          size, value);
}

ACFRESULT ParameterDefinition::GetAttribute(acfUID const& attribute, acfUID const& typeId, acfUInt32 size,
                                            void* value)
{
    AVXHOST_FAULT("IAVXParameterDefinition::GetAttribute");
    // The lock has to last through CopyTo, since found points into the attribute list and a
    // SetAttribute on another thread could move its entries.
    std::lock_guard<std::mutex> guard(m_lock);
    Value const* found = FindAttribute(m_record.attributes, attribute);
    // An attribute that was not set gives ACF_E_FAIL, while one that cannot be copied out as the
    // type and size asked for gives ACF_E_INVALIDARG.
    if (!found)
        return ACF_E_FAIL;
    return found->CopyTo(typeId, size, value) ? ACF_OK : ACF_E_INVALIDARG;
}

ParameterRecord ParameterDefinition::Record() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_record;
}

void* ParameterDefinition::Answer(acfIID const& iid)
{
    return iid == IID_IAVXParameterDefinition ? static_cast<IAVXParameterDefinition*>(this) : nullptr;
}

// ---------------------------------------------------------------------------

ACFRESULT LayoutDefinition::Initialize(acfUID const& id, wchar_t const* name, wchar_t const* name2,
                                       acfUID const& widget, IAVXParameterDefinition* parameter)
{
    AVXHOST_FAULT("IAVXLayoutDefinition::Initialize");
    auto* ours = dynamic_cast<ParameterDefinition*>(parameter);
    // Null is a valid argument, meaning a layout without a parameter; only a non-null object of
    // another class is refused, before any field changes.
    if (parameter && !ours)
        return ACF_E_INVALIDARG;
    m_log->Add("Layout Initialize " + ToString(id) + " " + Quoted(name) + (ours ? " with parameter" : ""));
    m_record.id = id;
    m_record.name = Text(name);
    m_record.name2 = Text(name2);
    m_record.widget = widget;
    m_record.hasParameter = ours != nullptr;
    m_record.parameter = ours ? ours->Record().id : acfUID_NULL;
    m_parameter = Ref<ParameterDefinition>::Share(ours);
    return ACF_OK;
}

ACFRESULT LayoutDefinition::SetAttribute(acfUID const& attribute, acfUID const& typeId, acfUInt32 size,
                                         void const* value)
{
    return StoreAttribute("IAVXLayoutDefinition::SetAttribute", m_log, "Layout", m_record.attributes, attribute, typeId,
                          size, value);
}

ACFRESULT LayoutDefinition::AddChild(IAVXLayoutDefinition* child)
{
    AVXHOST_FAULT("IAVXLayoutDefinition::AddChild");
    // The test runs from the new child down. If A already holds B, B.AddChild(A) is refused
    // because A reaches B, and A.AddChild(A) because a layout reaches itself. One child under two
    // separate parents is allowed.
    auto* ours = dynamic_cast<LayoutDefinition*>(child);
    // A layout inside itself would make the tree endless.
    if (!ours || ours->Reaches(this))
        return ACF_E_INVALIDARG;
    m_log->Add("Layout AddChild " + ToString(ours->m_record.id));
    m_children.push_back(Ref<LayoutDefinition>::Share(ours));
    return ACF_OK;
}

LayoutRecord LayoutDefinition::Snapshot() const
{
    LayoutRecord record = m_record;
    // The plug-in may initialise the parameter after the layout, so the id is taken from the live
    // definition and not from the copy made in Initialize.
    if (m_parameter)
        record.parameter = m_parameter->Record().id;
    for (Ref<LayoutDefinition> const& child : m_children)
        record.children.push_back(child->Snapshot());
    return record;
}

bool LayoutDefinition::Reaches(LayoutDefinition const* other) const
{
    if (this == other)
        return true;
    for (Ref<LayoutDefinition> const& child : m_children)
        if (child->Reaches(other))
            return true;
    return false;
}

void LayoutDefinition::CollectParameters(std::vector<Ref<ParameterDefinition>>& out) const
{
    // The layout's own parameter comes first, then each child with its whole subtree. A layout
    // with parameter 1 and children 2 and 4, where 2 has a child 3, gives 1, 2, 3, 4.
    AddUnique(out, m_parameter.get());
    for (Ref<LayoutDefinition> const& child : m_children)
        child->CollectParameters(out);
}

void* LayoutDefinition::Answer(acfIID const& iid)
{
    return iid == IID_IAVXLayoutDefinition ? static_cast<IAVXLayoutDefinition*>(this) : nullptr;
}

}  // namespace avxhost
