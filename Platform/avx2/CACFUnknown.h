// The framework's controlling-unknown base, compiled into the plug-in: the
// reference count, aggregation under an outer object and the count of every
// live object of the plug-in (which ACFCanUnloadNow reads).
//
// A class derives from its interfaces and from CACFUnknown, forwards its
// QueryInterface, AddRef and Release to GetOuterUnknown() (ACF_DELEGATE_UNKNOWN)
// and answers its own identifiers in InternalQueryInterface.
#pragma once

#include "Platform/avx2/ACF.h"

#include <atomic>

class CACFUnknown {
public:
    explicit CACFUnknown(IACFUnknown* outer);
    virtual ~CACFUnknown();
    CACFUnknown(CACFUnknown const&) = delete;
    CACFUnknown& operator=(CACFUnknown const&) = delete;

    // The outer object when aggregated, else this object's own unknown.
    IACFUnknown* GetOuterUnknown() const { return m_pUnkOuter; }
    IACFUnknown* GetNondelegatingUnknown() { return &m_Inner; }

    // IID_IACFUnknown gives the own unknown; anything else is refused with
    // the out-pointer set to null. Each success adds a reference.
    virtual ACFRESULT InternalQueryInterface(acfIID const& iid, void** out);
    acfUInt32 InternalAddRef();
    acfUInt32 InternalRelease();

    static std::atomic<int32_t> m_ActiveObjects;

private:
    class Inner final : public IACFUnknown {
    public:
        explicit Inner(CACFUnknown* owner) : m_owner(owner) {}
        ACFRESULT QueryInterface(acfIID const& iid, void** out) override;
        acfUInt32 AddRef() override;
        acfUInt32 Release() override;

    private:
        CACFUnknown* m_owner;
    };

    Inner m_Inner;
    std::atomic<acfUInt32> m_cRef{0};
    IACFUnknown* m_pUnkOuter;
};

// Makes an object (make() answers it or null), lets init(object) set it up
// and answers iid from it; an object that fails either step dies here.
template <class Make, class Init>
ACFRESULT ACFCreateObject(Make&& make, Init&& init, acfIID const& iid, void** out)
{
    if (!out)
        return ACF_E_INVALIDARG;
    *out = nullptr;
    auto* object = make();
    if (!object)
        return ACF_E_OUTOFMEMORY;
    object->InternalAddRef();
    ACFRESULT result = init(*object);
    if (result == ACF_OK)
        result = object->InternalQueryInterface(iid, out);
    object->InternalRelease();
    return result;
}

#define ACF_DELEGATE_UNKNOWN                                                                  \
    ACFRESULT QueryInterface(acfIID const& iid, void** out) override                         \
    {                                                                                         \
        return GetOuterUnknown()->QueryInterface(iid, out);                                   \
    }                                                                                         \
    acfUInt32 AddRef() override { return GetOuterUnknown()->AddRef(); }                       \
    acfUInt32 Release() override { return GetOuterUnknown()->Release(); }
