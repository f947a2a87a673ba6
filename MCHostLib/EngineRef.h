// References to the engine's interface objects held by the plug-in for the
// length of a call, released whatever ends it.
#pragma once

#include "Effects/EffectInterfaces.h"

#include <utility>

template <class T>
class EngineRef {
public:
    // Takes over one reference.
    explicit EngineRef(T* p = nullptr) : m_p(p) {}
    EngineRef(EngineRef&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    EngineRef& operator=(EngineRef&& other) noexcept
    {
        std::swap(m_p, other.m_p);
        return *this;
    }
    ~EngineRef()
    {
        if (m_p)
            m_p->Release();
    }
    EngineRef(EngineRef const&) = delete;
    EngineRef& operator=(EngineRef const&) = delete;

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    T* Detach() { return std::exchange(m_p, nullptr); }

private:
    T* m_p;
};

// The object's interface `id`, or an empty reference.
template <class T>
EngineRef<T> QueryEngine(IUnknown* object, _GUID const& id)
{
    void* out = nullptr;
    if (!object || object->QueryInterface(id, &out) != S_OK)
        return EngineRef<T>();
    return EngineRef<T>(static_cast<T*>(out));
}

// A fresh engine effect of the index; empty without the engine or the
// effect.
EngineRef<IVideoEffect> CreateEngineEffect(int index);
