/*
 * Plays the editor for one plug-in: loads its library, lets it register, then creates and drives
 * its effects. Load binds the exported functions; RegisterAll calls them, and the plug-in asks
 * HostFactory for definitions, fills them and hands them back to be copied into records.
 * CreateInstance takes one of those records, gets the effect and its optional update object from
 * the plug-in's class factory, and wraps them in an EffectInstance, which makes the later calls
 * with one shared context.
 */
#include "Platform/host/Editor.h"

#include "Platform/host/Faults.h"

#include <dlfcn.h>
#include <sys/stat.h>

namespace avxhost {

// The host object the plug-in receives: its unknown answers the component
// factory, which makes the definitions.
class HostFactory final : public HostObject<IACFComponentFactory> {
public:
    explicit HostFactory(std::shared_ptr<RegistrationLog> log) : HostObject("Host"), m_log(std::move(log)) {}

    ACFRESULT CreateComponent(acfUID const& compId, IACFUnknown* outer, acfIID const& iid, void** out) override
    {
        AVXHOST_FAULT_OBJECT("IACFComponentFactory::CreateComponent", out);
        if (!out)
            return ACF_E_POINTER;
        *out = nullptr;
        if (outer)
            return ACF_E_NOTIMPL;  // definitions are never aggregated
        IACFUnknown* made = nullptr;
        if (compId == ACFCompID_PluginDefinition)
            made = static_cast<IACFPluginDefinition*>(new PluginDefinition(m_log.get()));
        else if (compId == ACFCompID_ComponentDefinition)
            made = static_cast<IAVXEffectDefinition*>(new ComponentDefinition(m_log.get(), false));
        else if (compId == ACFCompID_EffectDefinition)
            made = static_cast<IAVXEffectDefinition*>(new ComponentDefinition(m_log.get(), true));
        else if (compId == ACFCompID_ParameterDefinition)
            made = static_cast<IAVXParameterDefinition*>(new ParameterDefinition(m_log.get()));
        else if (compId == ACFCompID_LayoutDefinition)
            made = static_cast<IAVXLayoutDefinition*>(new LayoutDefinition(m_log.get()));
        if (!made)
            return ACF_E_INVALIDARG;
        // The new object starts with one reference, held by made. QueryInterface adds the
        // caller's, so Release leaves the caller as owner, or destroys the object when iid was not
        // answered.
        ACFRESULT const result = made->QueryInterface(iid, out);
        made->Release();
        return result;
    }

protected:
    void* Answer(acfIID const& iid) override
    {
        return iid == IID_IACFComponentFactory ? static_cast<IACFComponentFactory*>(this) : nullptr;
    }

private:
    std::shared_ptr<RegistrationLog> m_log;
};

namespace {

bool IsFolder(std::string const& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "…/Name.avx" → "…/Name.avx/Contents/MacOS/Name"; an executable as it is.
// A name without a folder is a file in the working folder, as for any other
// file the editor opens, not a library that the loader searches for.
std::string ExecutableOf(std::string path)
{
    // Without this the text after the last slash would be empty and the executable would have no
    // name. The size test keeps a lone "/" whole.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    if (!IsFolder(path))
        return path.find('/') == std::string::npos ? "./" + path : path;
    std::size_t const slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::size_t const dot = name.rfind('.');
    // Only the last extension goes, so "Blur.2.avx" gives "Blur.2"; a dot in first place is part
    // of the name and stays.
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return path + "/Contents/MacOS/" + name;
}

template <class Proc>
bool Bind(void* module, char const* name, Proc& out)
{
    out = reinterpret_cast<Proc>(dlsym(module, name));
    return out != nullptr;
}

}  // namespace

std::unique_ptr<Editor> Editor::Load(std::string const& path, std::string* error)
{
    std::string const executable = ExecutableOf(path);
    // RTLD_NOW makes a library with unresolved symbols fail here, with a message, and not in the
    // middle of a later call; RTLD_LOCAL keeps its symbols from serving libraries loaded
    // afterwards.
    void* module = dlopen(executable.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        if (error) {
            // dlerror clears its message when read, so it is called once and the result kept; it
            // may be null.
            char const* why = dlerror();
            *error = "cannot load " + executable + ": " + (why ? why : "unknown error");
        }
        return nullptr;
    }
    std::unique_ptr<Editor> editor(new Editor);
    PluginExports& e = editor->m_exports;
    if (!Bind(module, "ACFGetClassFactory", e.GetClassFactory) || !Bind(module, "ACFCanUnloadNow", e.CanUnloadNow) ||
        !Bind(module, "ACFRegisterPlugin", e.RegisterPlugin) ||
        !Bind(module, "ACFRegisterComponent", e.RegisterComponent)) {
        if (error)
            *error = executable + " lacks the plug-in entry points";
        return nullptr;
    }
    editor->m_log = std::make_shared<RegistrationLog>();
    editor->m_host = Ref<HostFactory>(new HostFactory(editor->m_log));
    return editor;
}

// Defined here because HostFactory, which m_host refers to, is a complete type only in this file.
Editor::~Editor() = default;

IACFUnknown* Editor::Host() const { return static_cast<IACFComponentFactory*>(m_host.get()); }

ACFRESULT Editor::RegisterAll()
{
    ACFRESULT const result = RegisterPlugin();
    if (ACFFAILED(result))
        return result;
    // A component that fails neither stops the others nor changes the result; RegisterComponent
    // keeps its status in m_statuses.
    for (acfUInt32 i = 0; i < m_plugin.componentCount; ++i)
        RegisterComponent(i);
    return result;
}

ACFRESULT Editor::RegisterPlugin()
{
    IACFPluginDefinition* definition = nullptr;
    ACFRESULT const result = m_exports.RegisterPlugin(Host(), &definition);
    // held takes the pointer before the status is looked at, so the early returns below also give
    // up the reference.
    Ref<IACFPluginDefinition> held(definition);
    if (ACFFAILED(result))
        return result;
    auto* ours = dynamic_cast<PluginDefinition*>(definition);
    // Also catches a success that came with no definition, since the cast of null is null.
    if (!ours)
        return ACF_E_UNEXPECTED;
    m_plugin = ours->Record();
    m_pluginDefinition = std::move(held);
    return result;
}

ACFRESULT Editor::RegisterComponent(acfUInt32 index)
{
    IACFComponentDefinition* definition = nullptr;
    ACFRESULT result = m_exports.RegisterComponent(Host(), index, &definition);
    Ref<IACFComponentDefinition> held(definition);
    auto* ours = dynamic_cast<ComponentDefinition*>(definition);
    if (!ACFFAILED(result) && !ours)
        result = ACF_E_UNEXPECTED;
    m_statuses[index] = result;
    if (ACFFAILED(result))
        return result;
    // Both lists grow together and only on success, so equal positions belong together, but a
    // position need not be the index: if component 1 of 0 to 2 fails, component 2 sits at position
    // 1 with its record's index still 2.
    m_components.push_back(ours->Snapshot(index));
    m_definitions.push_back(std::move(held));
    return result;
}

std::vector<ComponentRecord const*> Editor::Effects() const
{
    std::vector<ComponentRecord const*> out;
    for (ComponentRecord const& c : m_components)
        if (c.isEffect)
            out.push_back(&c);
    return out;
}

ComponentRecord const* Editor::FindEffect(std::wstring const& name) const
{
    for (ComponentRecord const& c : m_components)
        if (c.isEffect && c.name == name)
            return &c;
    return nullptr;
}

ComponentRecord const* Editor::FindComponent(acfUID const& uid) const
{
    for (ComponentRecord const& c : m_components)
        if (c.uid == uid)
            return &c;
    return nullptr;
}

std::vector<std::string> Editor::RegistrationLines() const { return m_log->Lines(); }

ACFRESULT Editor::CanUnloadNow() const { return m_exports.CanUnloadNow(Host()); }

ACFRESULT Editor::GetClassFactory(acfUID const& classId, IACFClassFactory** out) const
{
    if (!out)
        return ACF_E_POINTER;
    *out = nullptr;
    return m_exports.GetClassFactory(Host(), classId, IID_IACFClassFactory, reinterpret_cast<void**>(out));
}

namespace {

template <class T>
ACFRESULT Instantiate(Editor const& editor, IACFUnknown* host, acfUID const& classId, acfIID const& iid,
                      Ref<T>* out)
{
    Ref<IACFClassFactory> factory;
    ACFRESULT result = editor.GetClassFactory(classId, factory.out());
    if (ACFFAILED(result))
        return result;
    if (!factory)
        return ACF_E_UNEXPECTED;
    result = factory->CreateInstance(host, nullptr, iid, out->outVoid());
    // A success without an object becomes a failure, so callers need to check only the status
    // before using out.
    if (!ACFFAILED(result) && !*out)
        result = ACF_E_UNEXPECTED;
    return result;
}

}  // namespace

std::unique_ptr<EffectInstance> Editor::CreateInstance(ComponentRecord const& effect, ACFRESULT* status) const
{
    ACFRESULT ignored = ACF_OK;
    ACFRESULT& result = status ? *status : ignored;
    ComponentDefinition const* definition = nullptr;
    // The record is found by address, so effect must be an element of m_components, as Effects and
    // FindEffect return; a copy with equal contents gives ACF_E_INVALIDARG.
    for (std::size_t i = 0; i < m_components.size(); ++i)
        if (&m_components[i] == &effect)
            definition = dynamic_cast<ComponentDefinition const*>(m_definitions[i].get());
    if (!definition || !effect.isEffect) {
        result = ACF_E_INVALIDARG;
        return nullptr;
    }
    Ref<IAVXEffect> object;
    result = Instantiate(*this, Host(), effect.clsid, IID_IAVXEffect, &object);
    if (ACFFAILED(result))
        return nullptr;
    Ref<IAVXUpdateParams> update;
    Value const* updateId = FindAttribute(effect.attributes, AVXATTR_Effect_UpdateParams);
    if (updateId) {
        // The update object is optional. An effect whose attribute is absent or matches no
        // registered component gets an instance with a null update; one whose component is found
        // but cannot be instantiated gets no instance at all.
        if (ComponentRecord const* component = FindComponent(updateId->AsUid())) {
            result = Instantiate(*this, Host(), component->clsid, IID_IAVXUpdateParams, &update);
            if (ACFFAILED(result))
                return nullptr;
        }
    }
    // Parameters come from the live definition, not from the record taken at registration.
    return std::make_unique<EffectInstance>(std::move(object), std::move(update), definition->ParameterDefinitions());
}

// ---------------------------------------------------------------------------

EffectInstance::EffectInstance(Ref<IAVXEffect> effect, Ref<IAVXUpdateParams> update,
                               std::vector<Ref<ParameterDefinition>> const& parameters)
    : m_effect(std::move(effect)), m_update(std::move(update)),
      m_environment(std::make_shared<ParameterEnvironment>()),
      m_parameters(std::make_shared<ParameterStore>(m_environment)), m_requests(std::make_shared<RequestLog>())
{
    for (Ref<ParameterDefinition> const& p : parameters)
        m_parameters->Add(p);
    m_context = Ref<EffectContext>(new EffectContext(m_parameters, m_environment, m_requests));
}

EffectInstance::~EffectInstance()
{
    // The plug-in's objects go before the context they were called with, so it is still there if
    // their destructors use it.
    m_update.reset();
    m_effect.reset();
    m_context.reset();
}

ACFRESULT EffectInstance::Initialize()
{
    ACFRESULT const result = m_effect->InitializeEffect(m_context.get());
    if (ACFFAILED(result) || !m_update)
        return result;
    return Update(AVXMessageID_DoUpdate_InitializeLayouts);
}

// Fills m_userData, which Render and EndEffect pass back to the effect, so this call has to come
// before them.
ACFRESULT EffectInstance::BeginEffect() { return m_effect->BeginEffect(m_context.get(), &m_userData); }

ACFRESULT EffectInstance::EndEffect() { return m_effect->EndEffect(m_context.get(), m_userData); }

ACFRESULT EffectInstance::Render(CallTime const& at, std::shared_ptr<Picture> const& output)
{
    Ref<FrameContext> frame(new FrameContext(at.frameIndex));
    Ref<RenderContext> render(new RenderContext(at.time, at.field));
    Ref<Output> out(new Output(output));
    // Time and height are set before the first call, since the plug-in may ask the context for
    // them from BeginFrameRange on.
    m_context->SetCurrentTime(at.time);
    if (output)
        m_context->SetPictureHeight(static_cast<unsigned>(output->height));
    ACFRESULT result = m_effect->BeginFrameRange(m_context.get(), m_userData);
    if (ACFFAILED(result))
        return result;
    result = m_effect->BeginFrame(m_context.get(), m_userData, frame.get());
    // A begin that succeeds is matched by its end. If BeginFrame fails, EndFrame is skipped but
    // EndFrameRange still runs; if Render fails, both ends run and Render's error is returned,
    // since a later result replaces only a success.
    if (!ACFFAILED(result)) {
        result = m_effect->Render(m_context.get(), m_userData, nullptr, frame.get(), nullptr, render.get(), out.get());
        ACFRESULT const ended = m_effect->EndFrame(m_context.get(), m_userData, frame.get());
        if (!ACFFAILED(result))
            result = ended;
    }
    ACFRESULT const closed = m_effect->EndFrameRange(m_context.get(), m_userData);
    return ACFFAILED(result) ? result : closed;
}

ACFRESULT EffectInstance::Update(acfUID const& id, CallTime const& at)
{
    if (!m_update)
        return ACF_E_NOTIMPL;
    Ref<FrameContext> frame(new FrameContext(at.frameIndex));
    Ref<RenderContext> render(new RenderContext(at.time, at.field));
    Ref<Layout> layout(new Layout);
    m_context->SetCurrentTime(at.time);
    // The id says what the update is about: a message such as the one Initialize sends, or the id
    // of the parameter that was pressed or changed.
    return m_update->DoUpdate(m_context.get(), frame.get(), render.get(), layout.get(), id);
}

ACFRESULT EffectInstance::Press(acfUID const& button, CallTime const& at)
{
    if (!m_parameters->Find(button))
        return ACF_E_INVALIDARG;
    return Update(button, at);
}

ACFRESULT EffectInstance::Choose(acfUID const& list, acfUInt32 value, CallTime const& at)
{
    // Every 32-bit unsigned value fits a double exactly, so the conversion does not alter the
    // choice.
    return Change(list, {static_cast<double>(value)}, at);
}

ACFRESULT EffectInstance::Change(acfUID const& id, std::vector<double> const& values, CallTime const& at)
{
    // The value is stored first so that the plug-in can read the new one while it handles the
    // update. It stays stored even if Update then fails, for instance with ACF_E_NOTIMPL when
    // there is no update object.
    if (!m_parameters->SetConstant(id, values))
        return ACF_E_INVALIDARG;
    return Update(id, at);
}

bool EffectInstance::NeedsAlternateFrame() const { return m_effect->NeedsAlternateFrame(0) != kACFFalse; }

}  // namespace avxhost
