// The host's definition of one effect: identifiers, category and behaviour
// attributes, layers and format, the Title Matte group, and one parameter
// definition with its layout per engine parameter.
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
    ACFRESULT CreateGroup(IACFComponentFactory* factory, wchar_t const* name, acfUID const& id,
                          IAVXLayoutDefinition** out);
    ACFRESULT CreateTitleMatte(IACFComponentFactory* factory, IAVXEffectDefinition* definition);

private:
    acfUID m_idEffect;
};
