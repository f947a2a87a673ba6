#include "MCHostLib/EffectRegistration.h"

#include "MCHostLib/EffectInfo.h"
#include "MCHostLib/EngineRef.h"
#include "MCHostLib/LibLink.h"
#include "MCHostLib/MCAssert.h"
#include "MCHostLib/ParamHelper.h"
#include "Platform/avx2/ACFPtr.h"

#include <cstring>
#include <string>

namespace {

constexpr wchar_t kSliderPadding[] = L"        ";
constexpr wchar_t kTitleMatteGroup[] = L"Title Matte";
constexpr wchar_t kApplyTitleMatte[] = L"Apply to Title Matte";

template <class T>
ACFPtr<T> CreateComponent(IACFComponentFactory* factory, acfUID const& compId, acfIID const& iid)
{
    ACFPtr<T> component;
    acfcheckObj(factory->CreateComponent(compId, nullptr, iid, component.ReceiveVoid()), component);
    return component;
}

// The engine's name (at most its field's length) as a wide text.
std::string SetupName(EffectParamSetup const& setup) { return std::string(setup.szName, strnlen(setup.szName, kParamNameLength)); }

void SetBoolean(IAVXParameterDefinition* parameter, acfUID const& attribute, _acfBool value)
{
    acfcheckM(parameter->SetAttribute(attribute, ACFTypeID_Boolean, sizeof(value), &value));
}

}  // namespace

ACFRESULT CMCEffectRegistration::Register(IACFUnknown* host, IACFComponentDefinition** out)
{
    if (!host || !out)
        return ACF_E_POINTER;
    return ACFGuard([&] {
        CMCEffectInfo const info(m_idEffect);
        if (!info.IsValid()) {
            MC_ASSERT(false && "Invalid effect id - check exports");
            throw static_cast<int>(ACF_E_UNEXPECTED);
        }
        if (!EffectsLink.GetLink()) {
            MC_ASSERT(EffectsLink.GetLink());
            throw static_cast<int>(ACF_E_UNEXPECTED);
        }
        if (!CreateEngineEffect(info.GetEffectIndex()))
            throw static_cast<int>(ACF_E_UNEXPECTED);

        ACFPtr<IACFComponentFactory> factory;
        acfcheckObj(host->QueryInterface(IID_IACFComponentFactory, factory.ReceiveVoid()), factory);
        ACFPtr<IAVXEffectDefinition> definition =
            CreateComponent<IAVXEffectDefinition>(factory.get(), ACFCompID_EffectDefinition, IID_IAVXEffectDefinition);
        EffectDescription const& row = info.GetInfo();
        acfcheckM(definition->InitializeComponent(row.uidEffect, ACFCompType_ImageEffect, row.dwMajorVersion,
                                                  row.dwMinorVersion, row.clsidEffect, row.szDisplayName));
        acfcheckM(definition->SetAttribute(ACFATTR_Effect_Category, ACFTypeID_UnicodeString, kACFSizeTerminated,
                                           row.szCategory));
        acfcheckM(RegisterFormats(factory.get(), definition.get()));
        acfcheckM(RegisterParameters(factory.get(), definition.get()));
        acfcheckM(definition->SetAttribute(AVXATTR_Effect_UpdateParams, ACFTypeID_UID, sizeof(acfUID),
                                           &row.uidUpdateParams));
        _acfBool const yes = kACFTrue;
        if (info.IsTransition())
            acfcheckM(definition->SetAttribute(AVXATTR_Effect_TransitionOnly, ACFTypeID_Boolean, sizeof(yes), &yes));
        for (acfUID const* attribute : {&AVXATTR_Effect_BothFieldsAtOnce, &AVXATTR_Effect_DynamicEffect,
                                        &AVXATTR_Effect_NeighborhoodOperation, &AVXATTR_Effect_SrcFilledAlpha})
            acfcheckM(definition->SetAttribute(*attribute, ACFTypeID_Boolean, sizeof(yes), &yes));
        if (info.IsNeedUniqueId()) {
            // A hidden parameter without a layout, for the instance's own id.
            ACFPtr<IAVXParameterDefinition> privateId = CreateComponent<IAVXParameterDefinition>(
                factory.get(), ACFCompID_ParameterDefinition, IID_IAVXParameterDefinition);
            acfcheckM(privateId->Initialize(ID_PrivateEffectId, L"PrivateEffectId", L"Private Effect Id",
                                            ACFTypeID_UInt32, kACFFalse, 0, 0, 0));
            acfUInt32 const none = 0;
            acfcheckM(privateId->SetAttribute(ACFATTR_ParamDefinition_Default, ACFTypeID_UInt32, sizeof(none), &none));
            acfcheckM(definition->AddParameter(privateId.get()));
        }
        *out = definition.Detach();
    });
}

ACFRESULT CMCEffectRegistration::RegisterFormats(IACFComponentFactory* factory, IAVXEffectDefinition* definition)
{
    if (!factory || !definition)
        return ACF_E_POINTER;
    if (CMCEffectInfo(m_idEffect).IsTransition()) {
        acfcheckM(definition->AddInputLayer(ACFLayerID_Background, L"Background", 0));
        acfcheckM(definition->AddInputLayer(ACFLayerID_Input, L"Incoming", 0));
        acfcheckM(definition->AddInputLayer(ACFLayerID_Input, L"Outgoing", 0));
    } else {
        acfcheckM(definition->AddInputLayer(ACFLayerID_Background, L"Background", 0));
        acfcheckM(definition->AddInputLayer(ACFLayerID_Mask, L"Mask", 1));
        acfcheckM(definition->AddInputLayer(ACFLayerID_Input, L"Incoming", 0));
    }
    acfcheckM(definition->AddOutputLayer(ACFLayerID_Output, L"Output", 0));
    acfcheckM(definition->DeclareFormat(4, 1, 0));
    return ACF_OK;
}

ACFRESULT CMCEffectRegistration::RegisterCommonParameters(IACFComponentFactory* factory,
                                                          IAVXEffectDefinition* definition)
{
    if (!factory || !definition)
        return ACF_E_POINTER;
    CreateTitleMatte(factory, definition);
    return ACF_OK;
}

ACFRESULT CMCEffectRegistration::RegisterParameters(IACFComponentFactory* factory, IAVXEffectDefinition* definition)
{
    if (!factory || !definition)
        return ACF_E_POINTER;
    CMCEffectInfo const eiEffect(m_idEffect);
    if (!eiEffect.IsValid()) {
        MC_ASSERT(eiEffect.IsValid() && "Effect not found");
        return ACF_E_UNKNOWNEFFECT;
    }
    if (eiEffect.GetParamCount() == 0)
        return ACF_OK;
    EngineRef<IVideoEffect> const effect = CreateEngineEffect(eiEffect.GetEffectIndex());
    if (!effect)
        return ACF_E_UNEXPECTED;
    RegisterCommonParameters(factory, definition);

    unsigned dwParamIndex = 0;
    EffectParamSetup setup;
    // Zeroed before every call, so no field of the previous parameter shows
    // through in one the effect does not write.
    for (std::memset(&setup, 0, sizeof(setup)); effect->EnumParam(dwParamIndex, &setup);
         std::memset(&setup, 0, sizeof(setup)), ++dwParamIndex) {
        MC_ASSERT(dwParamIndex < eiEffect.GetParamCount() && "Check effect description exports");
        if (setup.Param.Type == ParamTypeGroup)
            continue;
        acfUID const id = eiEffect.GetParameterId(static_cast<int>(dwParamIndex));
        if (id == acfUID_NULL)
            MC_ASSERT_TEXT("eiEffect.GetParameterId(dwParamIndex) != acfUID_NULL");
        ACFPtr<IAVXParameterDefinition> parameter = CreateComponent<IAVXParameterDefinition>(
            factory, ACFCompID_ParameterDefinition, IID_IAVXParameterDefinition);
        std::string const name = SetupName(setup);
        StringHelper plain(name.c_str());
        StringHelper first(name.c_str());
        if (setup.Param.Type == ParamTypeFloat)
            first.Append(kSliderPadding);
        bool const animatable = setup.Param.Type == ParamTypePoint || setup.Param.Type == ParamTypeFloat ||
                                setup.Param.Type == ParamTypeColor;
        acfcheckM(parameter->Initialize(id, first, plain, GetAcfParamType(setup), animatable ? kACFTrue : kACFFalse,
                                        0, 0, 0));

        // The first preset's values are the defaults.
        EffectParam preset{};
        preset.Type = setup.Param.Type;
        if (effect->EnumPreset(0) && effect->EnumPresetData(0, dwParamIndex, &preset)) {
            ParamType const type = setup.Param.Type;
            setup.Param = preset;
            setup.Param.Type = type;
        }
        SetParamDefaults(setup, parameter.get());

        ACFPtr<IAVXLayoutDefinition> layout = CreateComponent<IAVXLayoutDefinition>(
            factory, ACFCompID_LayoutDefinition, IID_IAVXLayoutDefinition);
        StringHelper padded(name.c_str());
        padded.Append(kSliderPadding);
        acfcheckM(layout->Initialize(id, padded, plain, GetAcfWidgetType(setup), parameter.get()));
        if (setup.Param.Type == ParamTypeChoice) {
            ACFPtr<IAVXLayoutDefinition> group;
            CreateGroup(factory, plain, id, group.Receive());
            if (group) {
                acfcheckM(group->AddChild(layout.get()));
                layout = group;
            }
        }
        acfcheckM(definition->AddLayout(layout.get()));
    }
    MC_ASSERT(dwParamIndex == eiEffect.GetParamCount() &&
              "Param count for effect description and actual effect doesn't match! Regen effect desc!");
    return ACF_OK;
}

ACFRESULT CMCEffectRegistration::SetParamDefaults(EffectParamSetup const& setup, IAVXParameterDefinition* parameter)
{
    if (!parameter)
        return ACF_E_POINTER;
    EffectParam const& v = setup.Param;
    switch (setup.Param.Type) {
    case ParamTypePoint: {
        _avx2Point2D const p = MCParamHelper::GetPosScale(v.fPoint[0], v.fPoint[1], 500.0f);
        acfcheckM(parameter->SetAttribute(ACFATTR_ParamDefinition_Default, ACFTypeID_Point2D, sizeof(p), &p));
        break;
    }
    case ParamTypeChoice: {
        acfSInt32 const item = v.nChoice;
        acfcheckM(parameter->SetAttribute(ACFATTR_ParamDefinition_Default, ACFTypeID_SInt32, sizeof(item), &item));
        break;
    }
    case ParamTypeFloat: {
        double const minimum = setup.fMin, maximum = setup.fMax;
        double const value = MCParamHelper::Scale(v.fValue, setup.fMin, setup.fMax);
        acfcheckM(parameter->SetAttribute(ACFATTR_ParamDefinition_Minimum, ACFTypeID_Double, sizeof(minimum), &minimum));
        acfcheckM(parameter->SetAttribute(ACFATTR_ParamDefinition_Maximum, ACFTypeID_Double, sizeof(maximum), &maximum));
        acfcheckM(parameter->SetAttribute(ACFATTR_ParamDefinition_Default, ACFTypeID_Double, sizeof(value), &value));
        break;
    }
    case ParamTypeColor: {
        _avx2RGB const rgb = MCParamHelper::GetRgbNoNorm(v.dwColor);
        acfcheckM(parameter->SetAttribute(ACFATTR_ParamDefinition_Default, ACFTypeID_ColorRGB, sizeof(rgb), &rgb));
        break;
    }
    case ParamTypeBool: {
        _acfBool const flag = MCParamHelper::GetFlag(v.bValue);
        acfcheckM(parameter->SetAttribute(ACFATTR_ParamDefinition_Default, ACFTypeID_Boolean, sizeof(flag), &flag));
        break;
    }
    default:
        break;
    }
    return ACF_OK;
}

acfUID CMCEffectRegistration::GetAcfParamType(EffectParamSetup const& setup)
{
    switch (setup.Param.Type) {
    case ParamTypePoint:
        return ACFTypeID_Point2D;
    case ParamTypeChoice:
        return ACFTypeID_SInt32;
    case ParamTypeFloat:
        return ACFTypeID_Double;
    case ParamTypeColor:
        return ACFTypeID_ColorRGB;
    case ParamTypeBool:
        return ACFTypeID_Boolean;
    default:
        MC_ASSERT(false && "Unsupported parameter type");
        return acfUID_NULL;
    }
}

acfUID CMCEffectRegistration::GetAcfWidgetType(EffectParamSetup const& setup)
{
    switch (setup.Param.Type) {
    case ParamTypePoint:
        return ACF_WIDGET_TREADMILL;
    case ParamTypeChoice:
        return ACF_WIDGET_LISTBOX;
    case ParamTypeFloat:
        return ACF_WIDGET_SLIDER;
    case ParamTypeColor:
        return ACF_WIDGET_RGBPICKER;
    case ParamTypeBool:
        return ACF_WIDGET_CHECKBOX;
    default:
        MC_ASSERT(false && "Unsupported parameter type");
        return acfUID_NULL;
    }
}

ACFRESULT CMCEffectRegistration::CreateGroup(IACFComponentFactory* factory, wchar_t const* name, acfUID const& id,
                                             IAVXLayoutDefinition** out)
{
    if (!factory)
        return ACF_E_NULLARG;
    if (!name)
        return ACF_E_UNEXPECTED;
    return ACFGuard([&] {
        ACFPtr<IAVXLayoutDefinition> group =
            CreateComponent<IAVXLayoutDefinition>(factory, ACFCompID_LayoutDefinition, IID_IAVXLayoutDefinition);
        acfcheckM(group->Initialize(id, name, name, acfUID_NULL, nullptr));
        _acfBool const yes = kACFTrue;
        group->SetAttribute(ACFATTR_LayoutDefinition_AutoOpen, ACFTypeID_Boolean, sizeof(yes), &yes);
        if (out)
            *out = group.Detach();
    });
}

ACFRESULT CMCEffectRegistration::CreateTitleMatte(IACFComponentFactory* factory, IAVXEffectDefinition* definition)
{
    if (!factory || !definition)
        return ACF_E_POINTER;
    CMCEffectInfo const info(m_idEffect);
    if (info.IsTransition())
        return ACF_OK;
    return ACFGuard([&] {
        // The effect is only made to know that it exists.
        if (!CreateEngineEffect(info.GetEffectIndex()))
            throw static_cast<int>(ACF_E_UNEXPECTED);
        ACFPtr<IAVXLayoutDefinition> group;
        acfcheckObj(CreateGroup(factory, kTitleMatteGroup, ID_TitleMatteGroup, group.Receive()), group);
        ACFPtr<IAVXParameterDefinition> parameter = CreateComponent<IAVXParameterDefinition>(
            factory, ACFCompID_ParameterDefinition, IID_IAVXParameterDefinition);
        acfcheckM(parameter->Initialize(ID_ApplyTitleMatte, kApplyTitleMatte, kApplyTitleMatte, ACFTypeID_Boolean,
                                        kACFFalse, 0, 0, 0));
        SetBoolean(parameter.get(), ACFATTR_ParamDefinition_Silent, kACFTrue);
        ACFPtr<IAVXLayoutDefinition> layout =
            CreateComponent<IAVXLayoutDefinition>(factory, ACFCompID_LayoutDefinition, IID_IAVXLayoutDefinition);
        acfcheckM(layout->Initialize(ID_ApplyTitleMatte, kApplyTitleMatte, kApplyTitleMatte, ACF_WIDGET_CHECKBOX,
                                     parameter.get()));
        acfcheckM(group->AddChild(layout.get()));
        acfcheckM(definition->AddLayout(group.get()));
    });
}
