// Reference counting for the stand-in editor's objects, with a ledger of the
// live ones by kind so that tests can check that the plug-in released every
// object it was given.
#pragma once

#include "Platform/avx2/ACF.h"

#include <atomic>
#include <map>
#include <string>
#include <tuple>

namespace avxhost {

class Ledger {
public:
    // Live objects of every kind, or of one kind ("Image", "Parameter"...).
    static int Live();
    static int Live(std::string const& kind);
    static std::map<std::string, int> Snapshot();
    static void Count(char const* kind, int delta);
};

// Base of every host object: QueryInterface answers IID_IACFUnknown and what
// Answer() gives; the count is atomic (renders may run on several threads).
template <class... Interfaces>
class HostObject : public Interfaces... {
public:
    explicit HostObject(char const* kind) : m_kind(kind) { Ledger::Count(m_kind, +1); }
    virtual ~HostObject() { Ledger::Count(m_kind, -1); }
    HostObject(HostObject const&) = delete;
    HostObject& operator=(HostObject const&) = delete;

    ACFRESULT QueryInterface(acfIID const& iid, void** out) override
    {
        if (!out)
            return ACF_E_INVALIDARG;
        *out = iid == IID_IACFUnknown ? static_cast<IACFUnknown*>(static_cast<First*>(this)) : Answer(iid);
        if (!*out)
            return ACF_E_NOINTERFACE;
        AddRef();
        return ACF_OK;
    }
    acfUInt32 AddRef() override { return ++m_refs; }
    acfUInt32 Release() override
    {
        acfUInt32 const n = --m_refs;
        if (n == 0)
            delete this;
        return n;
    }

protected:
    // The interface pointer for iid, or null.
    virtual void* Answer(acfIID const& iid) = 0;

private:
    using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;
    char const* m_kind;
    std::atomic<acfUInt32> m_refs{1};
};

// A counted reference held by the editor.
template <class T>
class Ref {
public:
    Ref() = default;
    // Takes over one reference.
    explicit Ref(T* p) : m_p(p) {}
    Ref(Ref const& other) : m_p(other.m_p)
    {
        if (m_p)
            m_p->AddRef();
    }
    Ref(Ref&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
    Ref& operator=(Ref other) noexcept
    {
        std::swap(m_p, other.m_p);
        return *this;
    }
    ~Ref() { reset(); }

    // A new reference to p.
    static Ref Share(T* p)
    {
        if (p)
            p->AddRef();
        return Ref(p);
    }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    void reset()
    {
        if (T* p = m_p) {
            m_p = nullptr;
            p->Release();
        }
    }
    // Where a call writes a new reference.
    T** out()
    {
        reset();
        return &m_p;
    }
    void** outVoid() { return reinterpret_cast<void**>(out()); }
    T* detach()
    {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }

private:
    T* m_p = nullptr;
};

}  // namespace avxhost
