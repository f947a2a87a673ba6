// The class factory the host asks for by class identifier: it makes effect
// objects and parameter-update objects.
#pragma once

#include "Platform/avx2/ACF.h"
#include "Platform/avx2/CACFUnknown.h"

class CMCHostFactory : public IACFClassFactory, public CACFUnknown {
public:
    // A factory for classId answering iid, or the status why not.
    static ACFRESULT Create(acfUID const& classId, acfIID const& iid, void** out);

    ACF_DELEGATE_UNKNOWN

    // An unknown class identifier fails (the object would be null).
    ACFRESULT CreateInstance(IACFUnknown* host, IACFUnknown* outer, acfIID const& iid, void** out) override;
    ACFRESULT InternalQueryInterface(acfIID const& iid, void** out) override;

private:
    explicit CMCHostFactory(acfUID const& classId) : CACFUnknown(nullptr), m_clsid(classId) {}
    ~CMCHostFactory() override { m_clsid = acfUID_NULL; }

    acfUID m_clsid;
};
