// The stand-in editor: loads a plug-in bundle, registers it and its
// components (keeping every definition), and makes effect instances that
// render frames and receive parameter-update events.
//
//     std::string error;
//     auto editor = avxhost::Editor::Load(".../ReelBasics.avx", &error);
//     editor->RegisterAll();
//     auto effect = editor->CreateInstance(*editor->FindEffect(L"Color Mender"), &status);
//     effect->SetClip({3, 10, 25.0});
//     effect->SetInput(2, source);
//     effect->Initialize();
//     effect->Render({frame, time}, output);
#pragma once

#include "Platform/host/Contexts.h"
#include "Platform/host/Definitions.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace avxhost {

struct PluginExports {
    ACFGetClassFactoryProc GetClassFactory = nullptr;
    ACFCanUnloadNowProc CanUnloadNow = nullptr;
    ACFRegisterPluginProc RegisterPlugin = nullptr;
    ACFRegisterComponentProc RegisterComponent = nullptr;
};

class HostFactory;
class EffectInstance;

class Editor {
public:
    // The bundle folder ("…/ReelBasics.avx") or its executable. The plug-in
    // is loaded once per process and never unloaded (its globals live until
    // exit). Null, with the reason, when it cannot be loaded.
    static std::unique_ptr<Editor> Load(std::string const& path, std::string* error);
    ~Editor();
    Editor(Editor const&) = delete;
    Editor& operator=(Editor const&) = delete;

    PluginExports const& Exports() const { return m_exports; }
    // The host object handed to every export.
    IACFUnknown* Host() const;

    // The plug-in definition, then every component it announces; a component
    // that fails is left out (its status is kept). Answers the plug-in's
    // status.
    ACFRESULT RegisterAll();
    ACFRESULT RegisterPlugin();
    ACFRESULT RegisterComponent(acfUInt32 index);

    PluginRecord const& Plugin() const { return m_plugin; }
    std::vector<ComponentRecord> const& Components() const { return m_components; }
    std::map<acfUInt32, ACFRESULT> const& ComponentStatuses() const { return m_statuses; }
    std::vector<ComponentRecord const*> Effects() const;
    ComponentRecord const* FindEffect(std::wstring const& name) const;
    ComponentRecord const* FindComponent(acfUID const& uid) const;
    std::vector<std::string> RegistrationLines() const;

    ACFRESULT CanUnloadNow() const;
    // The plug-in's factory for a class (the caller releases it).
    ACFRESULT GetClassFactory(acfUID const& classId, IACFClassFactory** out) const;

    // An instance of a registered effect with its parameter-update object
    // and fresh parameters; null with the failing status.
    std::unique_ptr<EffectInstance> CreateInstance(ComponentRecord const& effect, ACFRESULT* status) const;

private:
    Editor() = default;

    PluginExports m_exports;
    Ref<HostFactory> m_host;
    std::shared_ptr<RegistrationLog> m_log;
    Ref<IACFPluginDefinition> m_pluginDefinition;
    PluginRecord m_plugin;
    std::vector<Ref<IACFComponentDefinition>> m_definitions;  // beside m_components
    std::vector<ComponentRecord> m_components;
    std::map<acfUInt32, ACFRESULT> m_statuses;
};

// When, within the clip, a render or update call happens.
struct CallTime {
    acfSInt32 frameIndex = 0;  // the frame the plug-in fetches inputs at
    double time = 0.0;         // frames from the effect's start
    _avx2Field field = kAVXField_Both;
};

class EffectInstance {
public:
    EffectInstance(Ref<IAVXEffect> effect, Ref<IAVXUpdateParams> update,
                   std::vector<Ref<ParameterDefinition>> const& parameters);
    ~EffectInstance();
    EffectInstance(EffectInstance const&) = delete;
    EffectInstance& operator=(EffectInstance const&) = delete;

    IAVXEffect* Effect() const { return m_effect.get(); }
    IAVXUpdateParams* UpdateParams() const { return m_update.get(); }
    EffectContext* Context() const { return m_context.get(); }
    ParameterStore& Parameters() { return *m_parameters; }
    RequestLog& Requests() { return *m_requests; }

    void SetClip(ClipSettings const& clip) { m_context->SetClip(clip); }
    void SetInput(unsigned index, FrameSource source) { m_context->SetInput(index, std::move(source)); }

    // InitializeEffect, then (with an update object) the layouts message.
    ACFRESULT Initialize();
    ACFRESULT BeginEffect();
    ACFRESULT EndEffect();
    // One frame into `output` (which must have the output's size): the frame
    // range and frame brackets around the plug-in's Render. Several threads
    // may render at once.
    ACFRESULT Render(CallTime const& at, std::shared_ptr<Picture> const& output);
    // The plug-in's answer to the host's parameter-update event for `id`.
    ACFRESULT Update(acfUID const& id, CallTime const& at = CallTime());
    // What the user does in the effect's controls, each followed by its
    // update event: pressing a button, choosing the list item of that value,
    // setting a parameter's value (host units, one number per channel).
    // ACF_E_INVALIDARG when the instance has no such parameter.
    ACFRESULT Press(acfUID const& button, CallTime const& at = CallTime());
    ACFRESULT Choose(acfUID const& list, acfUInt32 value, CallTime const& at = CallTime());
    ACFRESULT Change(acfUID const& id, std::vector<double> const& values, CallTime const& at = CallTime());
    bool NeedsAlternateFrame() const;

private:
    Ref<IAVXEffect> m_effect;
    Ref<IAVXUpdateParams> m_update;
    std::shared_ptr<ParameterEnvironment> m_environment;
    std::shared_ptr<ParameterStore> m_parameters;
    std::shared_ptr<RequestLog> m_requests;
    Ref<EffectContext> m_context;
    void* m_userData = nullptr;
};

}  // namespace avxhost
