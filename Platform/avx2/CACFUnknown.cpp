/*
 * Implements the shared reference count and default identity lookup. Inner forwards to its owner's
 * own count, bypassing the outer object, so an aggregating object can control this one without
 * calling itself.
 */
#include "Platform/avx2/CACFUnknown.h"

std::atomic<int32_t> CACFUnknown::m_ActiveObjects{0};

// The reference count starts at zero; the creator must add the first reference, as ACFCreateObject
// does.
CACFUnknown::CACFUnknown(IACFUnknown* outer) : m_Inner(this), m_pUnkOuter(outer ? outer : &m_Inner)
{
    ++m_ActiveObjects;
}

CACFUnknown::~CACFUnknown() { --m_ActiveObjects; }

ACFRESULT CACFUnknown::InternalQueryInterface(acfIID const& iid, void** out)
{
    if (!out)
        return ACF_E_INVALIDARG;
    if (iid == IID_IACFUnknown) {
        *out = &m_Inner;
        InternalAddRef();
        return ACF_OK;
    }
    *out = nullptr;
    return ACF_E_NOINTERFACE;
}

acfUInt32 CACFUnknown::InternalAddRef() { return ++m_cRef; }

acfUInt32 CACFUnknown::InternalRelease()
{
    // The local copy keeps the result readable after delete this.
    acfUInt32 const n = --m_cRef;
    if (n == 0)
        delete this;
    return n;
}

ACFRESULT CACFUnknown::Inner::QueryInterface(acfIID const& iid, void** out)
{
    return m_owner->InternalQueryInterface(iid, out);
}

acfUInt32 CACFUnknown::Inner::AddRef() { return m_owner->InternalAddRef(); }
acfUInt32 CACFUnknown::Inner::Release() { return m_owner->InternalRelease(); }
