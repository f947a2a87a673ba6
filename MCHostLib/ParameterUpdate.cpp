/*
 * Turns one host event into one action on an effect's parameters. DoUpdate drops quick repeats,
 * keeps the call's contexts in members, picks a handler by event id and lets the contexts go
 * again, so the handlers depend on being run from inside it. Preset values, from the engine or
 * from a file, go through SetParameter, which converts them to host units and passes animated ones
 * on to be written as the current value and then at keys. InitializeInstance has to come first,
 * since m_idEffect chooses the engine effect in nearly every handler. Failing host calls are
 * thrown, and DoUpdate turns them into its result code.
 */
#include "MCHostLib/ParameterUpdate.h"

#include "Common/WinFunctions.h"
#include "Effects/EffectPreset.h"
#include "MCHostLib/EffectInfo.h"
#include "MCHostLib/EngineRef.h"
#include "MCHostLib/GlobalRenderLock.h"
#include "MCHostLib/LibLink.h"
#include "MCHostLib/MCAssert.h"
#include "MCHostLib/MCVideoHost.h"
#include "MCHostLib/ParamHelper.h"
#include "Services/IEngineServices.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>
#include <vector>

namespace {

constexpr wchar_t kComponentName[] = L"ParameterUpdate";
// Static storage, so the pointer put into HostInfo stays valid after InitializeInstance has
// returned.
char s_szHostName[] = "Avid Media Composer";

// Maximum distance, in frames, at which an existing key takes a preset's
// value instead of a new key being added.
constexpr double kKeyTolerance = 0.1;

// The host parameter `id` of the effect context: empty when the host has no
// such parameter; a failing lookup is thrown.
ACFPtr<IAVXParameter> LookUp(IAVXEffectContext* context, acfUID const& id)
{
    ACFPtr<IAVXParameter> parameter;
    if (context)
        acfcheckM(context->GetParameter(id, IID_IAVXParameter, parameter.ReceiveVoid()));
    return parameter;
}

// Colours and points are held as component parameters, reached by index from 0; a failing lookup
// is thrown like in LookUp.
ACFPtr<IAVXParameter> Component(IAVXParameter* parameter, acfUInt32 index)
{
    ACFPtr<IAVXParameter> component;
    acfcheckObj(parameter->GetComponentParameter(index, component.Receive()), component);
    return component;
}

std::string SetupName(EffectParamSetup const& setup)
{
    // A name may fill all kParamNameLength characters without a terminator, so the length is
    // bounded here instead of relying on a null byte.
    return std::string(setup.szName, strnlen(setup.szName, kParamNameLength));
}

}  // namespace

ACFRESULT CMCParameterUpdate::Register(IACFUnknown* host, acfUID const& effectClassId, IACFComponentDefinition** out)
{
    if (!host || !out)
        return ACF_E_POINTER;
    // The effect's class id selects the description row, which supplies the ids of the definition
    // registered below.
    CMCEffectInfo const info(effectClassId);
    EffectDescription const& row = info.GetInfo();
    ACFPtr<IACFComponentFactory> factory;
    acfcheckObj(host->QueryInterface(IID_IACFComponentFactory, factory.ReceiveVoid()), factory);
    ACFPtr<IACFComponentDefinition> definition;
    acfcheckObj(factory->CreateComponent(ACFCompID_ComponentDefinition, nullptr, IID_IACFComponentDefinition,
                                         definition.ReceiveVoid()), definition);
    // Nothing is written to the caller's pointer until this has succeeded: a failure throws first,
    // and the smart pointer still owns the definition.
    acfcheckM(definition->InitializeComponent(row.uidUpdateParams, ACFCompType_UpdateParams,
                                              g_pdPluginInfo.dwMajorVersion, g_pdPluginInfo.dwMinorVersion,
                                              row.clsidUpdateParams, kComponentName));
    *out = definition.Detach();
    return ACF_OK;
}

ACFRESULT CMCParameterUpdate::Create(acfUID const& effectClassId, IACFUnknown* host, IACFUnknown* outer,
                                     acfIID const& iid, void** out)
{
    // The lambda can reach the private constructor because it is written inside a member function.
    // With nothrow, a failed allocation gives a null pointer instead of an exception.
    return ACFCreateObject([outer] { return new (std::nothrow) CMCParameterUpdate(outer); },
                           [&](CMCParameterUpdate& object) { return object.InitializeInstance(host, effectClassId); },
                           iid, out);
}

CMCParameterUpdate::~CMCParameterUpdate()
{
    // The pointer is raw but carries the reference taken in InitializeInstance; it is null when
    // that call never succeeded.
    if (m_pHost)
        m_pHost->Release();
}

ACFRESULT CMCParameterUpdate::InitializeInstance(IACFUnknown* host, acfUID const& effectClassId)
{
    if (!host)
        return ACF_E_INVALIDARG;
    // The new reference is taken before the old one is dropped, so passing the host already held
    // cannot destroy it in between.
    host->AddRef();
    if (m_pHost)
        m_pHost->Release();
    m_pHost = host;
    m_idEffect = effectClassId;
    // Without a loaded engine library the instance is still set up successfully; DoUpdate then
    // refuses each event that arrives while the library is absent.
    if (IEffectLibrary* library = EffectsLink.GetLink()) {
        HostInfo info{};
        info.pHostName = s_szHostName;
        info.pHelpFile = EffectsLink.GetHostInfo().pHelpFile;
        if (IEngineServices* services = library->GetEngineServices()) {
            services->SetHostInfo(info);
            services->Release();
        }
    }
    return ACF_OK;
}

ACFRESULT CMCParameterUpdate::InternalQueryInterface(acfIID const& iid, void** out)
{
    if (!out)
        return ACF_E_INVALIDARG;
    // The cast selects the right base of the two this class has, and the reference added here
    // belongs to the caller.
    if (iid == IID_IAVXUpdateParams) {
        *out = static_cast<IAVXUpdateParams*>(this);
        AddRef();
        return ACF_OK;
    }
    return CACFUnknown::InternalQueryInterface(iid, out);
}

// With kRepeatMs at 500, an event stored at tick 0xFFFFFF00 and repeated at tick 0x64 is 0x164, or
// 356 ms, later and is ignored. A different id is handled at once, however soon it comes.
ACFRESULT CMCParameterUpdate::DoUpdate(IAVXEffectContext* context, IAVXFrameContext* frame,
                                       IAVXRenderContext* render, IAVXLayout* layout, acfUID const& id)
{
    if (!context || !frame || !render || !layout)
        return ACF_E_POINTER;
    if (!EffectsLink.GetLink())
        return ACF_E_UNEXPECTED;
    // The unsigned difference stays right across the counter's wrap.
    if (id == m_idLastParam && GetTickCount() - m_dwLastUpdateTime < kRepeatMs)
        return ACF_OK;

    // The handlers take no context arguments; they and the functions they call read these three
    // members.
    m_pEffectContext = ACFPtr<IAVXEffectContext>(context);
    m_pFrameContext = ACFPtr<IAVXFrameContext>(frame);
    m_pRenderContext = ACFPtr<IAVXRenderContext>(render);
    // Two outcomes are kept apart: result is the code OnStabEdit returns, thrown is a failure
    // raised inside the guard. A thrown failure wins at the end.
    ACFRESULT result = ACF_OK;
    ACFRESULT const thrown = ACFGuard([&] {
        if (id == ID_PresetList) {
            OnSelectPreset();
        } else if (id == ID_InfoButton) {
            OnInfo();
        } else if (id == ID_HelpButton) {
            OnHelp();
        } else if (id == ID_StabEditButton) {
            result = OnStabEdit();
            GlobalRenderLock::m_RenderType.store(GlobalRenderLock::kUndecided);
        } else if (id == ID_InsertKeyframes || id == ID_ApplyTitleMatte ||
                   id == AVXMessageID_DoUpdate_InitializeLayouts || id == AVXMessageID_DoUpdate_ReverseAnimation) {
            // Nothing: these change no engine parameter.
        } else {
            // Any other id is taken as an ordinary parameter change, after which the values need
            // no longer match the chosen preset.
            ClearPresetList();
        }
        // Recorded after the handler, so the repeat window starts when the work is done and time
        // spent in a dialog does not use it up. A handler that throws skips both lines, and the
        // same event can then be tried again at once.
        m_dwLastUpdateTime = GetTickCount();
        m_idLastParam = id;
    });
    // The host's contexts live no longer than its call, whatever its outcome.
    m_pEffectContext = ACFPtr<IAVXEffectContext>();
    m_pFrameContext = ACFPtr<IAVXFrameContext>();
    m_pRenderContext = ACFPtr<IAVXRenderContext>();
    return thrown != ACF_OK ? thrown : result;
}

bool CMCParameterUpdate::ContextsHeld() const
{
    // The answer is returned as well as asserted, so InsertKeyframe and OnSavePreset can turn back
    // when one of the contexts is absent.
    MC_ASSERT(m_pEffectContext && m_pFrameContext && m_pRenderContext);
    return m_pEffectContext && m_pFrameContext && m_pRenderContext;
}

void CMCParameterUpdate::ClearPresetList()
{
    if (!m_pEffectContext)
        return;
    ACFPtr<IAVXParameter> list;
    // The result code is ignored and the pointer decides: a list that cannot be found is skipped
    // quietly here, where LookUp would throw.
    m_pEffectContext->GetParameter(ID_PresetList, IID_IAVXParameter, list.ReceiveVoid());
    if (!list)
        return;
    // Presets take the values 0 to count - 1, so the count itself is the "(None)" entry: with 12
    // presets, 12 is written.
    acfUInt32 const none = CMCEffectInfo(m_idEffect).GetPresetCount();
    acfcheckM(list->SetValue(ACFTypeID_UInt32, &none, sizeof(none)));
}

void CMCParameterUpdate::OnInfo()
{
    IEffectLibrary* library = EffectsLink.GetLink();
    EngineRef<IEngineServices> const services(library ? library->GetEngineServices() : nullptr);
    if (!services)
        return;
    // The engine keeps this host until it is handed another: it must not
    // refer to this call's contexts.
    auto* videoHost = new (std::nothrow) CMCVideoHost(m_idEffect, s_szHostName);
    // If the allocation failed, the dialog below still opens, with whatever host the engine
    // already has.
    if (videoHost) {
        // The information window reports the GPU through the GL manager: the
        // host reaches it and keeps it loaded while the engine keeps the
        // host. Taken before SetHost lets the previous host (and its use) go,
        // so the manager is not unloaded and loaded again in between.
        videoHost->HoldResourceManagerGL();
        services->SetHost(videoHost, s_szHostName);
        // Drops the reference from creation; from here on the engine's own reference keeps the
        // host alive.
        videoHost->Release();
    }
    // The effect is created just for its name; without one the dialog opens in the form that takes
    // no name.
    EngineRef<IVideoEffect> const effect = CreateEngineEffect(CMCEffectInfo(m_idEffect).GetEffectIndex());
    if (effect)
        services->InfoDialog(effect->GetName(), nullptr, true);
    else
        services->InfoDialog(nullptr, true);
}

void CMCParameterUpdate::OnHelp()
{
    IEffectLibrary* library = EffectsLink.GetLink();
    EngineRef<IEngineServices> const services(library ? library->GetEngineServices() : nullptr);
    // Help topics start at 101 for effect index 0, so index 4 opens topic 105.
    if (services)
        services->OpenHelp(nullptr, static_cast<unsigned>(CMCEffectInfo(m_idEffect).GetEffectIndex() + 101), true);
}

void CMCParameterUpdate::OnSelectPreset()
{
    ACFPtr<IAVXParameter> const list = LookUp(m_pEffectContext.get(), ID_PresetList);
    if (!list)
        return;
    acfUInt32 value = 0;
    // The list holds a preset's number, the "(None)" entry or one of the two file commands; the
    // tests below tell them apart.
    acfcheckM(list->GetValue(ACFTypeID_UInt32, &value, sizeof(value)));
    CMCEffectInfo const info(m_idEffect);
    EngineRef<IVideoEffect> const effect = CreateEngineEffect(info.GetEffectIndex());
    if (!effect)
        return;
    // The engine is asked first: a value it knows as a preset is applied, and the file commands
    // are considered only for other values.
    if (effect->EnumPreset(value)) {
        // The returned flag is not looked at, so a parameter that is missing or has no preset data
        // does not stop the rest. A thrown host failure does end the loop, with the earlier
        // parameters already changed.
        for (unsigned i = 0; i < info.GetParamCount(); ++i)
            SetParameterFromPreset(info.GetParameterId(static_cast<int>(i)), effect.get(), value, i);
        // Leaves the list as it is, so it goes on showing the applied preset.
        return;
    }
    if (value == g_dwIdOpenPreset) {
        OnLoadPreset();
        // The list leaves the command entry even when OnLoadPreset turned back without loading;
        // only a thrown failure skips this.
        ClearPresetList();
    } else if (value == g_dwIdSavePreset) {
        OnSavePreset();
        ClearPresetList();
    }
}

bool CMCParameterUpdate::SetParameterFromPreset(acfUID const& paramIdentifier, IVideoEffect* effect, unsigned preset,
                                                unsigned paramIndex)
{
    // A null id means there is no host parameter to set.
    if (paramIdentifier == acfUID_NULL || !effect)
        return false;
    EffectParamSetup setup;
    std::memset(&setup, 0, sizeof(setup));
    if (!effect->EnumParam(paramIndex, &setup)) {
        MC_ASSERT(!"Param index out of range");
        return false;
    }
    // A group holds no value, so there is nothing to copy and this counts as success.
    if (setup.Param.Type == ParamTypeGroup)
        return true;
    EffectParam value{};
    value.Type = setup.Param.Type;
    if (!effect->EnumPresetData(preset, paramIndex, &value)) {
        MC_ASSERT(!"Param index out of range");
        return false;
    }
    // Set again after the call, so the type agrees with the effect's description whatever
    // EnumPresetData left there.
    value.Type = setup.Param.Type;
    ACFPtr<IAVXParameter> const parameter = LookUp(m_pEffectContext.get(), paramIdentifier);
    // A parameter the host does not have gives false here; a lookup that fails is thrown instead.
    return parameter && SetParameter(parameter.get(), setup, value);
}

void CMCParameterUpdate::SetAnimated(IAVXParameter* parameter, bool insertKeyframe, double value)
{
    // The current value is set in both cases; the flag only chooses between one key at the current
    // time and all existing keys.
    acfcheckM(parameter->SetValue(ACFTypeID_Double, &value, sizeof(value)));
    if (insertKeyframe)
        acfcheckM(InsertKeyframe(parameter, ACFTypeID_Double, &value, sizeof(value)));
    else
        acfcheckM(SetAllKeyframes(parameter, ACFTypeID_Double, &value, sizeof(value)));
}

void CMCParameterUpdate::SetComponents(IAVXParameter* parameter, bool insertKeyframe,
                                       std::initializer_list<double> channels)
{
    // Every component's value first, then their keys, component by component.
    std::vector<ACFPtr<IAVXParameter>> components;
    // The position in the list is the component index: red, green, blue are 0, 1, 2 and a point's
    // x, y are 0, 1.
    acfUInt32 c = 0;
    for (double v : channels) {
        components.push_back(Component(parameter, c++));
        acfcheckM(components.back()->SetValue(ACFTypeID_Double, &v, sizeof(v)));
    }
    c = 0;
    for (double v : channels)
        SetAnimated(components[c++].get(), insertKeyframe, v);
}

bool CMCParameterUpdate::SetParameter(IAVXParameter* parameter, EffectParamSetup const& setup,
                                      EffectParam const& value)
{
    if (!parameter)
        return false;
    // An unreadable check box counts as off.
    _acfBool insert = kACFFalse;
    // Without an effect context the box cannot be read and insert stays off, which means that all
    // existing keys are rewritten.
    if (m_pEffectContext) {
        ACFPtr<IAVXParameter> box;
        if (m_pEffectContext->GetParameter(ID_InsertKeyframes, IID_IAVXParameter, box.ReceiveVoid()) == ACF_OK &&
            box && box->GetValue(ACFTypeID_Boolean, &insert, sizeof(insert)) != ACF_OK)
            insert = kACFFalse;
    }
    // This overload is true for exactly 1, so any other stored value counts as off.
    bool const keyframe = MCParamHelper::GetFlag(insert);

    // The description's type decides which field of value is read, not value.Type, so callers must
    // pass a setup and a value of the same parameter.
    switch (setup.Param.Type) {
    case ParamTypeFloat:
        // The engine's 0..1 value becomes a display value: 0.25 in a range of 0 to 200 is written
        // as 50.
        SetAnimated(parameter, keyframe, MCParamHelper::Scale(value.fValue, setup.fMin, setup.fMax));
        break;
    case ParamTypeBool: {
        _acfBool const flag = MCParamHelper::GetFlag(value.bValue);
        // Check boxes and choices are written at time 0 and take no part in the keyframe choice.
        acfcheckM(parameter->SetValueAtTime(0.0, ACFTypeID_Boolean, &flag, sizeof(flag)));
        break;
    }
    case ParamTypeChoice: {
        // The item must be inside both the effect's own count and the fixed table before its text
        // is read. That text, too, may fill its slot without a terminator, hence the bounded
        // length.
        acfSInt32 item = value.nChoice;
        // A transition's "Transparent" background is not offered: its item 0 stands in.
        if (CMCEffectInfo(m_idEffect).IsTransition() && SetupName(setup) == "Background" && item >= 0 &&
            item < std::min<int>(setup.nItems, kMaxChoiceItems) &&
            std::string(setup.szItems[item], strnlen(setup.szItems[item], kChoiceItemLength)) == "Transparent")
            item = 0;
        acfcheckM(parameter->SetValueAtTime(0.0, ACFTypeID_SInt32, &item, sizeof(item)));
        break;
    }
    case ParamTypeColor: {
        // Channels go to the host as 0..1: a packed 0x80FF has red 255, green 128 and blue 0,
        // giving 1.0, about 0.502 and 0.0.
        _avx2RGB const rgb = MCParamHelper::GetRgb(value.dwColor);
        SetComponents(parameter, keyframe, {rgb.red, rgb.green, rgb.blue});
        break;
    }
    case ParamTypePoint: {
        // The host's origin is the middle of the picture: (0.75, 0.25) becomes (0.25, -0.25), and
        // (0.5, 0.5) becomes (0, 0).
        _avx2Point2D const p = MCParamHelper::GetPos(value.fPoint[0], value.fPoint[1]);
        SetComponents(parameter, keyframe, {p.x, p.y});
        break;
    }
    case ParamTypeGroup:
        break;
    default:
        MC_ASSERT(!"Unsupported parameter type");
        return false;
    }
    return true;
}

ACFRESULT CMCParameterUpdate::SetAllKeyframes(IAVXParameter* parameter, acfUID const& type, void const* value,
                                              unsigned size)
{
    if (!parameter || !value)
        return ACF_E_NULLARG;
    ACFPtr<IAVXAnimateableParameter> animatable;
    parameter->QueryInterface(IID_IAVXAnimateableParameter, animatable.ReceiveVoid());
    // A parameter that cannot be animated has no keys to change, which is a success: SetAnimated
    // has already written its value.
    if (!animatable)
        return ACF_OK;
    acfUInt32 count = 0;
    acfcheckM(animatable->GetKeyCount(&count));
    // The counter is signed so that a count of 0 starts at -1 and skips the loop; three keys are
    // visited as 2, 1, 0.
    for (acfSInt32 key = static_cast<acfSInt32>(count) - 1; key >= 0; --key) {
        acfcheckM(animatable->SetKeyValue(key, type, value, size));
        // Each key also becomes linear, replacing the interpolation it had; CreateOrSetKey leaves
        // interpolation alone.
        acfcheckM(animatable->SetKeyInterpolation(key, AVXInterpID_Linear));
    }
    return ACF_OK;
}

ACFRESULT CMCParameterUpdate::InsertKeyframe(IAVXParameter* parameter, acfUID const& type, void const* value,
                                             unsigned size)
{
    if (!parameter || !value)
        return ACF_E_NULLARG;
    ACFPtr<IAVXAnimateableParameter> animatable;
    parameter->QueryInterface(IID_IAVXAnimateableParameter, animatable.ReceiveVoid());
    if (!animatable || !ContextsHeld())
        return ACF_OK;
    double time = 0.0;
    // The key goes where the host is rendering now, which is why the render context must still be
    // held.
    acfcheckM(m_pRenderContext->GetCurrentTime(&time));
    return CreateOrSetKey(time, animatable.get(), type, value, size);
}

ACFRESULT CMCParameterUpdate::CreateOrSetKey(double const& time, IAVXAnimateableParameter* animatable,
                                             acfUID const& type, void const* value, unsigned size)
{
    if (!animatable || !value)
        return ACF_E_NULLARG;
    acfSInt32 index = -1;
    double distance = 0.0;
    // A failing search is not an error: it is treated like having no key, and one is added.
    bool const found = animatable->GetNearestKey(time, &index, &distance) == ACF_OK;
    // The distance may have either sign, so its size is compared. A key 0.05 frames away takes the
    // new value, one exactly 0.1 away does not and a key is added. NaN needs its own test because
    // every comparison with it is false.
    if (!found || index == -1 || std::isnan(distance) || std::fabs(distance) >= kKeyTolerance)
        acfcheckM(animatable->AddKey(time, type, value, size));
    else
        acfcheckM(animatable->SetKeyValue(index, type, value, size));
    return ACF_OK;
}

void CMCParameterUpdate::OnLoadPreset()
{
    IEffectLibrary* library = EffectsLink.GetLink();
    CMCEffectInfo const info(m_idEffect);
    EngineRef<IVideoEffect> const effect = CreateEngineEffect(info.GetEffectIndex());
    EngineRef<IPresetSaver> const saver(library ? library->GetPresetSaver() : nullptr);
    if (!effect || !saver)
        return;
    CEffectPreset preset;
    std::memset(&preset, 0, sizeof(preset));
    // Any result other than 0 ends the load before a parameter has been touched.
    if (saver->Load(nullptr, library, static_cast<unsigned>(info.GetEffectIndex()), &preset, nullptr) != 0)
        return;
    // The count comes from a file: never past the record's slots.
    int const count = std::clamp<int>(preset.nCount, 0, kMaxPresetParams);
    for (int i = 0; i < count; ++i) {
        EffectParamSetup setup;
        std::memset(&setup, 0, sizeof(setup));
        // An index the effect does not know, or a group, is passed over and the loop goes on with
        // the next one.
        if (!effect->EnumParam(static_cast<unsigned>(i), &setup) || setup.Param.Type == ParamTypeGroup)
            continue;
        ACFPtr<IAVXParameter> const parameter = LookUp(m_pEffectContext.get(), info.GetParameterId(i));
        if (parameter) {
            // Works on a copy whose type comes from the effect's description, so the type stored
            // in the file has no say.
            EffectParam value = preset.Params[i];
            value.Type = setup.Param.Type;
            SetParameter(parameter.get(), setup, value);
        }
    }
}

void CMCParameterUpdate::OnSavePreset()
{
    IEffectLibrary* library = EffectsLink.GetLink();
    CMCEffectInfo const info(m_idEffect);
    EngineRef<IVideoEffect> const effect = CreateEngineEffect(info.GetEffectIndex());
    EngineRef<IPresetSaver> const saver(library ? library->GetPresetSaver() : nullptr);
    // The contexts are checked before the host object below is built on them.
    if (!effect || !saver || !ContextsHeld())
        return;
    CEffectPreset preset;
    // Zeroing also sets nCount to 0, which the loop below relies on as its first free slot.
    std::memset(&preset, 0, sizeof(preset));
    preset.SetLibraryName(library->GetName());
    preset.SetEffectName(effect->GetName());
    // Reads the values at the current time, as a render would.
    CMCVideoHost host(m_idEffect, m_pEffectContext.get(), m_pFrameContext.get(), m_pRenderContext.get(),
                      kAVXField_Both, kAVXFieldMode_Progressive, s_szHostName);
    // Stops at whichever comes first, the effect's last parameter or a full record, so nCount
    // never passes kMaxPresetParams.
    for (unsigned i = 0; i < info.GetParamCount() && preset.nCount < kMaxPresetParams; ++i) {
        EffectParamSetup setup;
        std::memset(&setup, 0, sizeof(setup));
        if (!effect->EnumParam(i, &setup))
            continue;
        EffectParam value{};
        if (host.GetParamValue(i, &value, setup.Param.Type))
            preset.Params[preset.nCount++] = value;
    }
    saver->Save(nullptr, library, static_cast<unsigned>(info.GetEffectIndex()), &preset, nullptr);
}
