// A counted reference to a framework interface, released at the end of its
// scope; the plug-in holds every host object it receives in one, so that a
// thrown status releases what the call had taken.
#pragma once

#include "Platform/avx2/ACF.h"

#include <utility>

template <class T>
class ACFPtr {
public:
    ACFPtr() = default;
    // Takes a new reference on p.
    explicit ACFPtr(T* p) : m_p(p)
    {
        if (m_p)
            m_p->AddRef();
    }
    ACFPtr(ACFPtr const& other) : ACFPtr(other.m_p) {}
    ACFPtr(ACFPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    ACFPtr& operator=(ACFPtr other) noexcept
    {
        std::swap(m_p, other.m_p);
        return *this;
    }
    ~ACFPtr() { Release(); }

    // Takes over the reference the caller holds on p.
    static ACFPtr Adopt(T* p)
    {
        ACFPtr ptr;
        ptr.m_p = p;
        return ptr;
    }

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

    // The place a call writes a new reference into; the held one is released.
    T** Receive()
    {
        Release();
        return &m_p;
    }
    void** ReceiveVoid() { return reinterpret_cast<void**>(Receive()); }

    // Hands the reference to the caller.
    T* Detach() { return std::exchange(m_p, nullptr); }
    void Release()
    {
        if (T* p = std::exchange(m_p, nullptr))
            p->Release();
    }

private:
    T* m_p = nullptr;
};
