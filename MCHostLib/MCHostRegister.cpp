// The class-level operations of the effect object behind the plug-in's
// exports: the plug-in definition, the twenty components and the factory.
#include "MCHostLib/EffectInfo.h"
#include "MCHostLib/EffectRegistration.h"
#include "MCHostLib/LibLink.h"
#include "MCHostLib/MCAssert.h"
#include "MCHostLib/MCHost.h"
#include "MCHostLib/MCHostFactory.h"
#include "MCHostLib/ParamHelper.h"
#include "MCHostLib/ParameterUpdate.h"
#include "Platform/avx2/ACFPtr.h"

ACFRESULT CMCHost::RegisterPlugin(IACFUnknown* host, IACFPluginDefinition** out)
{
    if (!host || !out)
        return ACF_E_POINTER;
    *out = nullptr;
    Logger::PrintLogStart();
    // Without the effect library, registration stops before the host is asked for anything, and
    // *out stays null.
    if (!EffectsLink.GetLink()) {
        MC_ASSERT(EffectsLink.GetLink() && "Effect Library was not found");
        return ACF_E_UNEXPECTED;
    }
    return ACFGuard([&] {
        ACFPtr<IACFComponentFactory> factory;
        acfcheckObj(host->QueryInterface(IID_IACFComponentFactory, factory.ReceiveVoid()), factory);
        ACFPtr<IACFPluginDefinition> definition;
        // The definition is created by the host's own component factory. Both smart pointers
        // release what they hold if a later step throws.
        acfcheckObj(factory->CreateComponent(ACFCompID_PluginDefinition, nullptr, IID_IACFPluginDefinition,
                                             definition.ReceiveVoid()), definition);
        PluginDescription const& d = g_pdPluginInfo;
        // The component count is twice the effect count because RegisterComponent serves two
        // components for each effect. With ten effects the host is told twenty, giving indices 0
        // to 19; the two functions must change together.
        acfcheckM(definition->InitializePlugin(d.uidPlugin, d.dwMajorVersion, d.dwMinorVersion, d.szFileName,
                                               d.uidSecondary, d.szCompanyName, 2 * d.dwEffectCount, 0));
        acfcheckM(definition->SetAttribute(ACFATTR_Definition_Description, ACFTypeID_UnicodeString,
                                           kACFSizeTerminated, d.szDescription));
        *out = definition.Detach();
    });
}

ACFRESULT CMCHost::RegisterComponent(IACFUnknown* host, acfUInt32 index, IACFComponentDefinition** out)
{
    if (!host || !out)
        return ACF_E_POINTER;
    acfUInt32 const count = g_pdPluginInfo.dwEffectCount;
    // With ten effects, index 3 registers effect 3 itself, while index 13 takes the other branch,
    // where 13 % 10 = 3 selects the parameter update of that same effect. Reordering the effects
    // therefore moves both components.
    if (index < count) {
        CMCEffectInfo const eiEffect(static_cast<int>(index));
        MC_ASSERT(eiEffect.IsValid());
        MC_ASSERT(eiEffect.GetEffectId() != acfUID_NULL);
        acfcheckM(CMCEffectRegistration(eiEffect.GetEffectId()).Register(host, out));
    } else {
        CMCEffectInfo const eiEffect(static_cast<int>(index % count));
        MC_ASSERT(eiEffect.IsValid());
        acfcheckM(CMCParameterUpdate::Register(host, eiEffect.GetEffectId(), out));
    }
    return ACF_OK;
}

// The host is only checked for null, not handed on; CreateInstance receives its own host later.
// Whether classId is known is not decided here either: an unknown identifier still yields a
// factory, whose CreateInstance then fails.
ACFRESULT CMCHost::GetClassFactory(IACFUnknown* host, acfUID const& classId, acfIID const& iid, void** out)
{
    if (!host || !out)
        return ACF_E_INVALIDARG;
    return CMCHostFactory::Create(classId, iid, out);
}
