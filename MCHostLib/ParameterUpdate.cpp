#include "MCHostLib/ParameterUpdate.h"

#include "MCHostLib/EffectInfo.h"
#include "MCHostLib/GlobalRenderLock.h"
#include "MCHostLib/LibLink.h"
#include "MCHostLib/MCAssert.h"
#include "Platform/avx2/ACFPtr.h"
#include "Services/IEngineServices.h"

#include <new>

namespace {
constexpr wchar_t kComponentName[] = L"ParameterUpdate";
}

ACFRESULT CMCParameterUpdate::Register(IACFUnknown* host, acfUID const& effectClassId, IACFComponentDefinition** out)
{
    if (!host || !out)
        return ACF_E_POINTER;
    CMCEffectInfo const info(effectClassId);
    EffectDescription const& row = info.GetInfo();
    ACFPtr<IACFComponentFactory> factory;
    acfcheckObj(host->QueryInterface(IID_IACFComponentFactory, factory.ReceiveVoid()), factory);
    ACFPtr<IACFComponentDefinition> definition;
    acfcheckObj(factory->CreateComponent(ACFCompID_ComponentDefinition, nullptr, IID_IACFComponentDefinition,
                                         definition.ReceiveVoid()), definition);
    acfcheckM(definition->InitializeComponent(row.uidUpdateParams, ACFCompType_UpdateParams,
                                              g_pdPluginInfo.dwMajorVersion, g_pdPluginInfo.dwMinorVersion,
                                              row.clsidUpdateParams, kComponentName));
    *out = definition.Detach();
    return ACF_OK;
}

ACFRESULT CMCParameterUpdate::Create(acfUID const& effectClassId, IACFUnknown* host, IACFUnknown* outer,
                                     acfIID const& iid, void** out)
{
    return ACFCreateObject([outer] { return new (std::nothrow) CMCParameterUpdate(outer); },
                           [&](CMCParameterUpdate& object) { return object.InitializeInstance(host, effectClassId); },
                           iid, out);
}

CMCParameterUpdate::~CMCParameterUpdate()
{
    if (m_pHost)
        m_pHost->Release();
}

ACFRESULT CMCParameterUpdate::InitializeInstance(IACFUnknown* host, acfUID const& effectClassId)
{
    if (!host)
        return ACF_E_INVALIDARG;
    host->AddRef();
    if (m_pHost)
        m_pHost->Release();
    m_pHost = host;
    m_idEffect = effectClassId;
    if (IEffectLibrary* library = EffectsLink.GetLink()) {
        static char s_hostName[] = "Avid Media Composer";
        HostInfo info{};
        info.pHostName = s_hostName;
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
    if (iid == IID_IAVXUpdateParams) {
        *out = static_cast<IAVXUpdateParams*>(this);
        AddRef();
        return ACF_OK;
    }
    return CACFUnknown::InternalQueryInterface(iid, out);
}

ACFRESULT CMCParameterUpdate::DoUpdate(IAVXEffectContext* context, IAVXFrameContext* frame,
                                       IAVXRenderContext* render, IAVXLayout* layout, acfUID const& id)
{
    if (!context || !frame || !render || !layout)
        return ACF_E_POINTER;
    if (!EffectsLink.GetLink())
        return ACF_E_UNEXPECTED;
    ACFRESULT result = ACF_OK;
    ACFRESULT const thrown = ACFGuard([&] {
        if (id == ID_StabEditButton) {
            result = OnStabEdit();
            GlobalRenderLock::m_RenderType.store(GlobalRenderLock::kUndecided);
        }
    });
    return thrown != ACF_OK ? thrown : result;
}
