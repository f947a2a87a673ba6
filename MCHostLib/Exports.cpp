// The plug-in's four exports and its load-time globals. Loading the bundle
// constructs EffectsLink, which finds and loads the engine; the render lock
// is ready before the host can call anything.
#include "MCHostLib/EffectTables.h"
#include "MCHostLib/LibLink.h"
#include "MCHostLib/MCAssert.h"
#include "MCHostLib/MCHost.h"

#define ACF_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

char s_szHostName[] = "Avid Media Composer";

HostInfo PluginHostInfo()
{
    HostInfo info{};
    info.pHostName = s_szHostName;
    info.pHelpFile = const_cast<char*>(g_pdPluginMacInfo.pszHelpUrl);
    return info;
}

}  // namespace

CLibLink EffectsLink(g_pdPluginMacInfo.szBundleFolder, g_pdPluginMacInfo.szBundleFileName, PluginHostInfo());

ACF_EXPORT ACFRESULT ACFGetClassFactory(IACFUnknown* host, acfUID const& classId, acfIID const& iid, void** out)
{
    if (!host || !out)
        return ACF_E_POINTER;
    *out = nullptr;
    return ACFGuard([&] { acfcheckM(CMCHost::GetClassFactory(host, classId, iid, out)); });
}

ACF_EXPORT ACFRESULT ACFCanUnloadNow(IACFUnknown* host)
{
    if (!host)
        return ACF_E_POINTER;
    return CACFUnknown::m_ActiveObjects.load() != 0 ? ACF_E_FAIL : ACF_OK;
}

ACF_EXPORT ACFRESULT ACFRegisterPlugin(IACFUnknown* host, IACFPluginDefinition** out)
{
    if (!host || !out)
        return ACF_E_POINTER;
    *out = nullptr;
    return ACFGuard([&] { acfcheckM(CMCHost::RegisterPlugin(host, out)); });
}

ACF_EXPORT ACFRESULT ACFRegisterComponent(IACFUnknown* host, acfUInt32 index, IACFComponentDefinition** out)
{
    if (!host || !out)
        return ACF_E_POINTER;
    *out = nullptr;
    return ACFGuard([&] { acfcheckM(CMCHost::RegisterComponent(host, index, out)); });
}
