/*
 * Makes the objects that belong to one class identifier. Create stores the identifier in a
 * factory, and CreateInstance reads it back to choose between two kinds of object: an identifier
 * that names an effect gives a CMCHost, and one that names an effect's parameter update gives a
 * CMCParameterUpdate. An identifier found in neither lookup ends in a thrown status inside
 * ACFGuard.
 */
#include "MCHostLib/MCHostFactory.h"

#include "MCHostLib/EffectInfo.h"
#include "MCHostLib/MCAssert.h"
#include "MCHostLib/MCHost.h"
#include "MCHostLib/ParameterUpdate.h"

#include <new>

ACFRESULT CMCHostFactory::Create(acfUID const& classId, acfIID const& iid, void** out)
{
    if (!out)
        return ACF_E_INVALIDARG;
    acfUID const& rclsid = classId;
    MC_ASSERT(rclsid != acfUID_NULL);
    return ACFCreateObject([&] { return new (std::nothrow) CMCHostFactory(classId); },
                           [](CMCHostFactory&) { return ACF_OK; }, iid, out);
}

ACFRESULT CMCHostFactory::InternalQueryInterface(acfIID const& iid, void** out)
{
    if (!out)
        return ACF_E_INVALIDARG;
    if (iid == IID_IACFClassFactory) {
        *out = static_cast<IACFClassFactory*>(this);
        // This reference belongs to the caller, who has to release it.
        AddRef();
        return ACF_OK;
    }
    return CACFUnknown::InternalQueryInterface(iid, out);
}

ACFRESULT CMCHostFactory::CreateInstance(IACFUnknown* host, IACFUnknown* outer, acfIID const& iid, void** out)
{
    if (!host || !out)
        return ACF_E_INVALIDARG;
    *out = nullptr;
    return ACFGuard([&] {
        if (CMCEffectInfo::DoesEffectExist(m_clsid)) {
            acfcheckM(CMCHost::Create(m_clsid, host, outer, iid, out));
            return;
        }
        CMCEffectInfo const effect = CMCEffectInfo::GetEffectByParamUpdate(m_clsid);
        // Index -1 marks a lookup that found no effect.
        if (effect.GetEffectIndex() == -1)
            throw static_cast<int>(ACF_E_UNEXPECTED);
        // The effect's own identifier is passed on, not m_clsid, which here names the parameter
        // update.
        acfcheckM(CMCParameterUpdate::Create(effect.GetInfo().clsidEffect, host, outer, iid, out));
    });
}
