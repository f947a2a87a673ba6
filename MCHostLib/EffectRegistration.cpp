/*
 * Builds the host's definition of one engine effect from two sources: static tables give
 * identifiers, names and versions, and a live engine effect gives the parameters in order.
 * Register drives the work: it makes an empty definition, adds the layers, then the shared option,
 * preset and matte groups, then the effect's own parameters, and finishes with attributes. A
 * visible parameter is a pair, a definition that holds type and default and a layout that shows
 * it. Null arguments come back as statuses, while failing host calls are thrown through the
 * helpers up to Register.
 */
#include "MCHostLib/EffectRegistration.h"

#include "EffectSelector/InstalledEffectsReader.h"
#include "MCHostLib/EffectInfo.h"
#include "MCHostLib/EngineRef.h"
#include "MCHostLib/LibLink.h"
#include "MCHostLib/MCAssert.h"
#include "MCHostLib/ParamHelper.h"
#include "Platform/avx2/ACFPtr.h"
#include "Services/IEngineServices.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Appended to the layout name of each effect parameter, and to the parameter name of floats, which
// are shown as sliders.
constexpr wchar_t kSliderPadding[] = L"        ";

// Both the status and the pointer are checked, so callers use the result without a null test of
// their own.
template <class T>
ACFPtr<T> CreateComponent(IACFComponentFactory* factory, acfUID const& compId, acfIID const& iid)
{
    ACFPtr<T> component;
    acfcheckObj(factory->CreateComponent(compId, nullptr, iid, component.ReceiveVoid()), component);
    return component;
}

ACFPtr<IAVXParameterDefinition> CreateParameter(IACFComponentFactory* factory)
{
    return CreateComponent<IAVXParameterDefinition>(factory, ACFCompID_ParameterDefinition,
                                                    IID_IAVXParameterDefinition);
}

ACFPtr<IAVXLayoutDefinition> CreateLayout(IACFComponentFactory* factory)
{
    return CreateComponent<IAVXLayoutDefinition>(factory, ACFCompID_LayoutDefinition, IID_IAVXLayoutDefinition);
}

// Engine texts are fixed-size fields: never read past them, even when a
// record comes back without its terminating NUL.
std::string SetupName(EffectParamSetup const& setup)
{
    return std::string(setup.szName, strnlen(setup.szName, kParamNameLength));
}

// The item index is not checked here; callers keep it from 0 to ItemCount - 1.
std::string ItemName(EffectParamSetup const& setup, int item)
{
    return std::string(setup.szItems[item], strnlen(setup.szItems[item], kChoiceItemLength));
}

// The count comes from the engine and bounds the walks over szItems. A count of -3 becomes 0, and
// one above kMaxChoiceItems is cut to that limit.
int ItemCount(EffectParamSetup const& setup) { return std::clamp<int>(setup.nItems, 0, kMaxChoiceItems); }

void SetFlag(IAVXParameterDefinition* parameter, acfUID const& attribute)
{
    _acfBool const yes = kACFTrue;
    acfcheckM(parameter->SetAttribute(attribute, ACFTypeID_Boolean, sizeof(yes), &yes));
}

// A check box of the plug-in's own: silent, with the host's default (off).
void AddCheckBox(IACFComponentFactory* factory, IAVXLayoutDefinition* group, acfUID const& id, wchar_t const* name)
{
    ACFPtr<IAVXParameterDefinition> parameter = CreateParameter(factory);
    acfcheckM(parameter->Initialize(id, name, name, ACFTypeID_Boolean, kACFFalse, 0, 0, 0));
    SetFlag(parameter.get(), ACFATTR_ParamDefinition_Silent);
    // The layout is initialized with its parameter, so the parameter has to exist first. Both
    // carry the same identifier.
    ACFPtr<IAVXLayoutDefinition> layout = CreateLayout(factory);
    acfcheckM(layout->Initialize(id, name, name, ACF_WIDGET_CHECKBOX, parameter.get()));
    acfcheckM(group->AddChild(layout.get()));
}

// An item of a list layout, carrying its value as the default.
template <class V>
void AddListItem(IACFComponentFactory* factory, IAVXLayoutDefinition* list, acfUID const& id, wchar_t const* name,
                 IAVXParameterDefinition* parameter, acfUID const& type, V value)
{
    // The byte count sent to the host is the size of V, so V must be the C++ type that `type`
    // stands for. Items share the parameter of their list and differ in the default they carry.
    ACFPtr<IAVXLayoutDefinition> item = CreateLayout(factory);
    acfcheckM(item->Initialize(id, name, name, ACF_WIDGET_LISTITEM, parameter));
    acfcheckM(item->SetAttribute(ACFATTR_ParamDefinition_Default, type, sizeof(value), &value));
    acfcheckM(list->AddChild(item.get()));
}

// This creates an engine effect to read its capabilities, so it costs more than a table lookup.
bool IsTransitionEffect(acfUID const& classId) { return CMCEffectInfo(classId).IsTransition(); }

}  // namespace

ACFRESULT CMCEffectRegistration::Register(IACFUnknown* host, IACFComponentDefinition** out)
{
    if (!host || !out)
        return ACF_E_POINTER;
    // Failures leave the lambda as thrown int statuses. The definition is detached into *out as
    // the last step, so a failed registration never hands out a half-built one.
    return ACFGuard([&] {
        CMCEffectInfo const info(m_idEffect);
        // An effect without parameter rows counts as invalid and is refused here as well.
        if (!info.IsValid()) {
            MC_ASSERT(false && "Invalid effect id - check exports");
            throw static_cast<int>(ACF_E_UNEXPECTED);
        }
        IEffectLibrary* library = EffectsLink.GetLink();
        if (!library) {
            MC_ASSERT(EffectsLink.GetLink());
            throw static_cast<int>(ACF_E_UNEXPECTED);
        }
        // Kept for the whole registration, since its engine name is needed for the installation
        // check below.
        EngineRef<IVideoEffect> const effect = CreateEngineEffect(info.GetEffectIndex());
        if (!effect)
            throw static_cast<int>(ACF_E_UNEXPECTED);

        ACFPtr<IACFComponentFactory> factory;
        // The host object is used just to reach the factory, which then makes the parts of the
        // definition.
        acfcheckObj(host->QueryInterface(IID_IACFComponentFactory, factory.ReceiveVoid()), factory);
        ACFPtr<IAVXEffectDefinition> definition =
            CreateComponent<IAVXEffectDefinition>(factory.get(), ACFCompID_EffectDefinition, IID_IAVXEffectDefinition);
        EffectDescription const& row = info.GetInfo();
        acfcheckM(definition->InitializeComponent(row.uidEffect, ACFCompType_ImageEffect, row.dwMajorVersion,
                                                  row.dwMinorVersion, row.clsidEffect, row.szDisplayName));
        acfcheckM(definition->SetAttribute(ACFATTR_Effect_Category, ACFTypeID_UnicodeString, kACFSizeTerminated,
                                           row.szCategory));
        // These two return a status for bad arguments or an unknown effect; acfcheckM turns it
        // into a throw, so registration does not go on with a partial definition.
        acfcheckM(RegisterFormats(factory.get(), definition.get()));
        acfcheckM(RegisterParameters(factory.get(), definition.get()));
        acfcheckM(definition->SetAttribute(AVXATTR_Effect_UpdateParams, ACFTypeID_UID, sizeof(acfUID),
                                           &row.uidUpdateParams));
        _acfBool const yes = kACFTrue;
        // Set just for transitions; other effects leave the attribute unset rather than writing a
        // false value.
        if (info.IsTransition())
            acfcheckM(definition->SetAttribute(AVXATTR_Effect_TransitionOnly, ACFTypeID_Boolean, sizeof(yes), &yes));
        // These four are set for each effect, whatever capabilities its engine object reports.
        for (acfUID const* attribute : {&AVXATTR_Effect_BothFieldsAtOnce, &AVXATTR_Effect_DynamicEffect,
                                        &AVXATTR_Effect_NeighborhoodOperation, &AVXATTR_Effect_SrcFilledAlpha})
            acfcheckM(definition->SetAttribute(*attribute, ACFTypeID_Boolean, sizeof(yes), &yes));

        // Effects left out of a single-effect installation stay registered
        // but hidden.
        char const* libraryName = library->GetName();
        VKString const key(libraryName ? libraryName : "");
        if (InstalledEffectsReader::IsSupportSingleEffectInstall(key)) {
            // The installed list is searched by the engine's own effect name, not by the display
            // name in the table.
            char const* effectName = effect->GetName();
            if (!InstalledEffectsReader::GetInstalledEffects(key).has(VKString(effectName ? effectName : "")))
                acfcheckM(definition->SetAttribute(ACFATTR_Effect_Hidden, ACFTypeID_Boolean, sizeof(yes), &yes));
        }

        if (info.IsNeedUniqueId()) {
            // A hidden parameter without a layout, for the instance's own id.
            ACFPtr<IAVXParameterDefinition> privateId = CreateParameter(factory.get());
            acfcheckM(privateId->Initialize(ID_PrivateEffectId, L"PrivateEffectId", L"Private Effect Id",
                                            ACFTypeID_UInt32, kACFFalse, 0, 0, 0));
            // The default is 0. Its type and size agree with what AVXParamSaveHelper::GetUInt and
            // SetUInt pass, so such a parameter can be read and written through them.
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
    // A transition has no mask layer. Other effects get one, and it is the single layer added with
    // 1 as its last argument.
    if (IsTransitionEffect(m_idEffect)) {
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

// The statuses of the three steps are dropped, so a group whose step returns an error is left out
// and registration goes on. A host failure thrown inside a step still ends it. The order of the
// calls is the order in which the groups join the definition.
ACFRESULT CMCEffectRegistration::RegisterCommonParameters(IACFComponentFactory* factory,
                                                          IAVXEffectDefinition* definition)
{
    if (!factory || !definition)
        return ACF_E_POINTER;
    CreateOptionsButtons(factory, definition);
    CreatePresetList(factory, definition);
    CreateTitleMatte(factory, definition);
    return ACF_OK;
}

ACFRESULT CMCEffectRegistration::RegisterParameters(IACFComponentFactory* factory, IAVXEffectDefinition* definition)
{
    if (!factory || !definition)
        return ACF_E_POINTER;
    // Looked up again from the class identifier, so this method does not depend on what Register
    // found.
    CMCEffectInfo const eiEffect(m_idEffect);
    if (!eiEffect.IsValid()) {
        MC_ASSERT(eiEffect.IsValid() && "Effect not found");
        return ACF_E_UNKNOWNEFFECT;
    }
    if (eiEffect.GetParamCount() == 0)
        return ACF_OK;
    // A separate engine effect from the one Register holds; it is used for the enumeration below.
    EngineRef<IVideoEffect> const effect = CreateEngineEffect(eiEffect.GetEffectIndex());
    if (!effect)
        return ACF_E_UNEXPECTED;
    // Called before the loop, so the shared groups are added ahead of the effect's own layouts.
    RegisterCommonParameters(factory, definition);

    // The open groups, outermost first. Groups still open at the end are
    // dropped with the stack.
    ACFPtr<IAVXLayoutDefinition> groups[kMaxGroupDepth];
    // Index of the innermost open group; -1 means that layouts go straight into the definition.
    int depth = -1;
    int overflow = 0;  // groups opened beyond the stack, not yet closed
    // A closed group passes through here after depth has dropped, so it lands in its parent. With
    // A open at 0 and B at 1, closing B adds it to A, and closing A then adds A to the definition.
    auto addLayout = [&](IAVXLayoutDefinition* layout) {
        if (depth >= 0)
            acfcheckM(groups[depth]->AddChild(layout));
        else
            acfcheckM(definition->AddLayout(layout));
    };

    unsigned dwParamIndex = 0;
    EffectParamSetup setup;
    // Zeroed before every call, so no field of the previous parameter shows
    // through in one the effect does not write.
    for (std::memset(&setup, 0, sizeof(setup)); effect->EnumParam(dwParamIndex, &setup);
         std::memset(&setup, 0, sizeof(setup)), ++dwParamIndex) {
        MC_ASSERT(dwParamIndex < eiEffect.GetParamCount() && "Check effect description exports");
        // Group markers, opening and closing, use up an index like parameters do, so the table
        // needs a row for each of them. An index past the table yields acfUID_NULL.
        acfUID const id = eiEffect.GetParameterId(static_cast<int>(dwParamIndex));
        std::string const name = SetupName(setup);
        StringHelper plain(name.c_str());

        if (setup.Param.Type == ParamTypeGroup) {
            // The first byte of the item count tells an opening marker (0)
            // from a closing one.
            unsigned char groupEnd = 0;
            std::memcpy(&groupEnd, &setup.nItems, 1);
            if (groupEnd == 0) {
                // With the stack full, the extra group gets no layout and its parameters fall into
                // the innermost open group. Counting it lets its closing marker be consumed below
                // instead of closing that outer group too early.
                if (depth + 1 >= kMaxGroupDepth) {
                    MC_ASSERT(depth + 1 < kMaxGroupDepth && "Too many nested groups");
                    ++overflow;
                    continue;
                }
                ++depth;
                CreateGroup(factory, plain ? static_cast<wchar_t const*>(plain) : L"", id, groups[depth].Receive());
            } else if (overflow > 0) {
                --overflow;
            } else if (depth >= 0) {
                // Taken from the stack before depth changes, because addLayout picks the parent by
                // depth. A closing marker with no group open is ignored.
                ACFPtr<IAVXLayoutDefinition> closed = std::move(groups[depth]);
                --depth;
                if (closed)
                    addLayout(closed.get());
            }
            continue;
        }

        // A null identifier is reported, but the parameter is still registered with it, so the
        // remaining parameters keep their indexes.
        if (id == acfUID_NULL)
            MC_ASSERT_TEXT("eiEffect.GetParameterId(dwParamIndex) != acfUID_NULL");
        ACFPtr<IAVXParameterDefinition> parameter = CreateParameter(factory);
        StringHelper first(name.c_str());
        if (setup.Param.Type == ParamTypeFloat)
            first.Append(kSliderPadding);
        // Choices and check boxes are registered as not animatable.
        bool const animatable = setup.Param.Type == ParamTypePoint || setup.Param.Type == ParamTypeFloat ||
                                setup.Param.Type == ParamTypeColor;
        acfcheckM(parameter->Initialize(id, first, plain, GetAcfParamType(setup), animatable ? kACFTrue : kACFFalse,
                                        0, 0, 0));

        // The first preset's values are the defaults.
        EffectParam preset{};
        preset.Type = setup.Param.Type;
        // Without a first preset, or when it has no data for this parameter, the values that
        // EnumParam delivered stay as the defaults.
        if (effect->EnumPreset(0) && effect->EnumPresetData(0, dwParamIndex, &preset)) {
            // The type is put back after the copy because the parameter was already initialized
            // from it. If the preset data changed it, the default and the widget would be chosen
            // for another type.
            ParamType const type = setup.Param.Type;
            setup.Param = preset;
            setup.Param.Type = type;
        }
        // The range still comes from EnumParam, since the preset replaces just the value part of
        // the setup.
        SetParamDefaults(setup, parameter.get());

        ACFPtr<IAVXLayoutDefinition> layout = CreateLayout(factory);
        StringHelper padded(name.c_str());
        padded.Append(kSliderPadding);
        acfcheckM(layout->Initialize(id, padded, plain, GetAcfWidgetType(setup), parameter.get()));
        // Adds the entries of a list box; for other types it returns at once without adding
        // anything.
        CreateAdditionalLayouts(factory, layout.get(), setup, parameter.get(), dwParamIndex);
        if (setup.Param.Type == ParamTypeChoice) {
            // A list box is wrapped in a group of the same name and identifier. From here `layout`
            // is the group, so the shared call below adds the wrapper with the list already
            // inside.
            ACFPtr<IAVXLayoutDefinition> group;
            CreateGroup(factory, plain ? static_cast<wchar_t const*>(plain) : L"", id, group.Receive());
            if (group) {
                acfcheckM(group->AddChild(layout.get()));
                layout = group;
            }
        }
        addLayout(layout.get());
    }
    // After the loop the index equals the number of entries the effect enumerated, group markers
    // included. A difference from the table is reported but does not fail the registration.
    MC_ASSERT(dwParamIndex == eiEffect.GetParamCount() &&
              "Param count for effect description and actual effect doesn't match! Regen effect desc!");
    return ACF_OK;
}

bool CMCEffectRegistration::IsSkippedItem(EffectParamSetup const& setup, int item) const
{
    // The transition test stands last because it creates an engine effect; the comparisons before
    // it rule out nearly any other item cheaply.
    return setup.Param.Type == ParamTypeChoice && SetupName(setup) == "Background" &&
           ItemName(setup, item) == "Transparent" && IsTransitionEffect(m_idEffect);
}

ACFRESULT CMCEffectRegistration::SetParamDefaults(EffectParamSetup const& setup, IAVXParameterDefinition* parameter)
{
    if (!parameter)
        return ACF_E_POINTER;
    EffectParam const& v = setup.Param;
    // Each case sends a value whose C++ type fits the identifier beside it, and that identifier
    // must be the one GetAcfParamType returns for the same engine type.
    switch (setup.Param.Type) {
    case ParamTypePoint: {
        _avx2Point2D const p = MCParamHelper::GetPosScale(v.fPoint[0], v.fPoint[1], 500.0f);
        acfcheckM(parameter->SetAttribute(ACFATTR_ParamDefinition_Default, ACFTypeID_Point2D, sizeof(p), &p));
        break;
    }
    case ParamTypeChoice: {
        acfSInt32 item = v.nChoice;
        // The range is tested first because IsSkippedItem reads the item's text. A default that
        // points at a left-out item falls back to 0, while an index outside the list is passed on
        // unchanged.
        if (item >= 0 && item < ItemCount(setup) && IsSkippedItem(setup, item))
            item = 0;
        acfcheckM(parameter->SetAttribute(ACFATTR_ParamDefinition_Default, ACFTypeID_SInt32, sizeof(item), &item));
        break;
    }
    case ParamTypeFloat: {
        // Copied into doubles because the host is told ACFTypeID_Double and given the size of
        // these variables.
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
    // Other types get no default attribute, and that is not treated as an error.
    default:
        break;
    }
    return ACF_OK;
}

// The result is the storage type of the parameter. Group markers never get here, as the
// enumeration loop handles them first; an unsupported type is reported and yields acfUID_NULL.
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

// Covers the same engine types as GetAcfParamType. A new type needs a case in both, and one in
// SetParamDefaults if it is to have a default.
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

ACFRESULT CMCEffectRegistration::CreateAdditionalLayouts(IACFComponentFactory* factory, IAVXLayoutDefinition* list,
                                                         EffectParamSetup const& setup,
                                                         IAVXParameterDefinition* parameter, unsigned paramIndex)
{
    if (!factory || !list || !parameter)
        return ACF_E_POINTER;
    if (setup.Param.Type != ParamTypeChoice)
        return ACF_OK;
    CMCEffectInfo const info(m_idEffect);
    for (int k = 0; k < ItemCount(setup); ++k) {
        // Skipping does not renumber the rest. If item 1 of three is left out, the others keep the
        // values 0 and 2, so a stored choice is still the engine's own index, and the identifier
        // is looked up by that same index.
        if (IsSkippedItem(setup, k))
            continue;
        StringHelper const name(ItemName(setup, k).c_str());
        AddListItem(factory, list, info.GetChoiceItemGUID(static_cast<int>(paramIndex), k),
                    name ? static_cast<wchar_t const*>(name) : L"", parameter, ACFTypeID_SInt32, acfSInt32{k});
    }
    return ACF_OK;
}

ACFRESULT CMCEffectRegistration::CreateGroup(IACFComponentFactory* factory, wchar_t const* name, acfUID const& id,
                                             IAVXLayoutDefinition** out)
{
    if (!factory)
        return ACF_E_NULLARG;
    if (!name)
        return ACF_E_UNEXPECTED;
    // The caller receives the group unattached and must add it to a parent or to the definition.
    // Without `out` it is released when this method returns.
    ACFPtr<IAVXLayoutDefinition> group = CreateLayout(factory);
    // A group has neither a widget nor a parameter, hence the null identifier and pointer.
    acfcheckM(group->Initialize(id, name, name, acfUID_NULL, nullptr));
    _acfBool const yes = kACFTrue;
    // The status is not checked, so a host that refuses this attribute still gets its group.
    group->SetAttribute(ACFATTR_LayoutDefinition_AutoOpen, ACFTypeID_Boolean, sizeof(yes), &yes);
    if (out)
        *out = group.Detach();
    return ACF_OK;
}

ACFRESULT CMCEffectRegistration::CreateButton(IACFComponentFactory* factory, IAVXEffectDefinition* definition,
                                              acfUID const& id, wchar_t const* caption, IAVXLayoutDefinition** out,
                                              IAVXLayoutDefinition* parent)
{
    if (!factory || !definition)
        return ACF_E_POINTER;
    if (id == acfUID_NULL || !caption)
        return ACF_E_UNEXPECTED;
    ACFPtr<IAVXParameterDefinition> parameter = CreateParameter(factory);
    acfcheckM(parameter->Initialize(id, caption, caption, ACFTypeID_Boolean, kACFFalse, 0, 0, 0));
    SetFlag(parameter.get(), ACFATTR_ParamDefinition_Transient);
    ACFPtr<IAVXLayoutDefinition> layout = CreateLayout(factory);
    acfcheckM(layout->Initialize(id, caption, caption, ACF_WIDGET_BUTTON, parameter.get()));
    // The button joins the given parent, or the top level of the definition when there is none.
    // That happens before the optional detach below, which empties the local pointer.
    if (parent)
        acfcheckM(parent->AddChild(layout.get()));
    else
        acfcheckM(definition->AddLayout(layout.get()));
    if (out)
        *out = layout.Detach();
    return ACF_OK;
}

ACFRESULT CMCEffectRegistration::CreateOptionsButtons(IACFComponentFactory* factory, IAVXEffectDefinition* definition)
{
    if (!factory || !definition)
        return ACF_E_NULLARG;
    IEffectLibrary* library = EffectsLink.GetLink();
    EngineRef<IEngineServices> const services(library ? library->GetEngineServices() : nullptr);
    // Having no engine services is a normal case: the group is left out and the result is still
    // ACF_OK.
    if (!services)
        return ACF_OK;
    ACFPtr<IAVXLayoutDefinition> group;
    acfcheckObj(CreateGroup(factory, L"Options", ID_OptionsGroup, group.Receive()), group);
    // With a null `out`, each button is held by the group it was added to. The group itself joins
    // the definition after both are in place.
    CreateButton(factory, definition, ID_InfoButton, L"Info...", nullptr, group.get());
    CreateButton(factory, definition, ID_HelpButton, L"Help...", nullptr, group.get());
    acfcheckM(definition->AddLayout(group.get()));
    return ACF_OK;
}

ACFRESULT CMCEffectRegistration::CreatePresetList(IACFComponentFactory* factory, IAVXEffectDefinition* definition)
{
    if (!factory || !definition)
        return ACF_E_POINTER;
    CMCEffectInfo const info(m_idEffect);
    EngineRef<IVideoEffect> const effect = CreateEngineEffect(info.GetEffectIndex());
    if (!effect)
        return ACF_E_UNEXPECTED;
    ACFPtr<IAVXLayoutDefinition> group;
    // The group is received first but added to the definition at the end, once the list and the
    // check box are inside.
    acfcheckObj(CreateGroup(factory, L"Presets", ID_PresetGroup, group.Receive()), group);

    ACFPtr<IAVXParameterDefinition> parameter = CreateParameter(factory);
    acfcheckM(parameter->Initialize(ID_PresetList, L"Preset", L"Preset", ACFTypeID_UInt32, kACFFalse, 0, 0, 0));
    SetFlag(parameter.get(), ACFATTR_ParamDefinition_Silent);
    ACFPtr<IAVXLayoutDefinition> list = CreateLayout(factory);
    acfcheckM(list->Initialize(ID_PresetList, L"Preset", L"Preset", ACF_WIDGET_LISTBOX, parameter.get()));

    acfUInt32 n = 0;
    // The preset number serves as the item's value and as the key of its identifier. After the
    // loop n is the number of presets, which the next item uses as its value.
    for (char const* preset; (preset = effect->EnumPreset(n)) != nullptr; ++n) {
        StringHelper const name(preset);
        AddListItem(factory, list.get(), info.GetPresetGUID(static_cast<int>(n)),
                    name ? static_cast<wchar_t const*>(name) : L"", parameter.get(), ACFTypeID_UInt32, n);
    }
    // With three presets the values 0 to 2 are taken and this item gets 3.
    AddListItem(factory, list.get(), ID_NoneItem, L"(None)", parameter.get(), ACFTypeID_UInt32, n);
    // The two commands have fixed values, which do not move with the preset count. They must
    // differ from the numbers 0 to n, or the selected item could not be told from its value.
    AddListItem(factory, list.get(), ID_OpenPreset, L"Open preset...", parameter.get(), ACFTypeID_UInt32,
                g_dwIdOpenPreset);
    AddListItem(factory, list.get(), ID_SavePreset, L"Save preset...", parameter.get(), ACFTypeID_UInt32,
                g_dwIdSavePreset);
    // Value 0 is the first preset, in step with RegisterParameters, which takes the parameter
    // defaults from preset 0. An effect without presets starts on the (None) item, whose value is
    // then 0.
    acfUInt32 const first = 0;
    acfcheckM(parameter->SetAttribute(ACFATTR_ParamDefinition_Default, ACFTypeID_UInt32, sizeof(first), &first));

    acfcheckM(group->AddChild(list.get()));
    AddCheckBox(factory, group.get(), ID_InsertKeyframes, L"Insert Preset as Keyframe");
    acfcheckM(definition->AddLayout(group.get()));
    return ACF_OK;
}

ACFRESULT CMCEffectRegistration::CreateTitleMatte(IACFComponentFactory* factory, IAVXEffectDefinition* definition)
{
    if (!factory || !definition)
        return ACF_E_POINTER;
    CMCEffectInfo const info(m_idEffect);
    // Transitions get no such group, and that counts as success.
    if (info.IsTransition())
        return ACF_OK;
    // The effect is only made to know that it exists.
    if (!CreateEngineEffect(info.GetEffectIndex()))
        return ACF_E_UNEXPECTED;
    ACFPtr<IAVXLayoutDefinition> group;
    acfcheckObj(CreateGroup(factory, L"Title Matte", ID_TitleMatteGroup, group.Receive()), group);
    // The check box is put into the group before the group joins the definition, as with the other
    // shared groups.
    AddCheckBox(factory, group.get(), ID_ApplyTitleMatte, L"Apply to Title Matte");
    acfcheckM(definition->AddLayout(group.get()));
    return ACF_OK;
}
