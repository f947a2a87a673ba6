// The host's definition of one effect: identifiers, category and behaviour
// attributes, layers and format, the plug-in's own controls (Options,
// Presets, Title Matte), one parameter definition with its layout per engine
// parameter (nested in the engine's groups), and the hidden flag for effects
// not chosen at installation.
//
// Failing host calls are thrown as integer statuses through every step and
// become Register's result.
#pragma once

#include "Effects/EffectInterfaces.h"
#include "Platform/avx2/AVX2.h"

class CMCEffectRegistration {
public:
    explicit CMCEffectRegistration(acfUID const& classId) : m_idEffect(classId) {}
    virtual ~CMCEffectRegistration() = default;

    virtual ACFRESULT Register(IACFUnknown* host, IACFComponentDefinition** out);

    ACFRESULT RegisterFormats(IACFComponentFactory* factory, IAVXEffectDefinition* definition);
    ACFRESULT RegisterParameters(IACFComponentFactory* factory, IAVXEffectDefinition* definition);
    ACFRESULT RegisterCommonParameters(IACFComponentFactory* factory, IAVXEffectDefinition* definition);
    ACFRESULT SetParamDefaults(EffectParamSetup const& setup, IAVXParameterDefinition* parameter);
    static acfUID GetAcfParamType(EffectParamSetup const& setup);
    static acfUID GetAcfWidgetType(EffectParamSetup const& setup);
    ACFRESULT CreateAdditionalLayouts(IACFComponentFactory* factory, IAVXLayoutDefinition* list,
                                      EffectParamSetup const& setup, IAVXParameterDefinition* parameter,
                                      unsigned paramIndex);
    ACFRESULT CreateGroup(IACFComponentFactory* factory, wchar_t const* name, acfUID const& id,
                          IAVXLayoutDefinition** out);
    ACFRESULT CreateButton(IACFComponentFactory* factory, IAVXEffectDefinition* definition, acfUID const& id,
                           wchar_t const* caption, IAVXLayoutDefinition** out, IAVXLayoutDefinition* parent);
    ACFRESULT CreateOptionsButtons(IACFComponentFactory* factory, IAVXEffectDefinition* definition);
    ACFRESULT CreateTitleMatte(IACFComponentFactory* factory, IAVXEffectDefinition* definition);
    ACFRESULT CreatePresetList(IACFComponentFactory* factory, IAVXEffectDefinition* definition);

    // Nesting depth of the engine's groups that get a group of their own;
    // deeper groups add their contents to the innermost one.
    static constexpr int kMaxGroupDepth = 10;

private:
    // A transition's "Background" choice item "Transparent" is not offered.
    bool IsSkippedItem(EffectParamSetup const& setup, int item) const;

    acfUID m_idEffect;
};
