// The engine bundle as a host sees it: loaded with dlopen from the build tree
// and reached only through its exports and interfaces.
#pragma once

#include "Effects/EffectInterfaces.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>
#include <string>
#include <utility>

namespace enginetest {

inline std::string EnginePath() { return RB_ENGINE_EXECUTABLE; }

struct Engine {
    void* module = nullptr;
    GetEffectsLibraryProc GetEffectsLibrary = nullptr;
    CanUnloadDLLNowProc CanUnloadDLLNow = nullptr;
};

// Loaded once per process and never unloaded: the services inside live for
// the process.
inline Engine const& LoadEngine()
{
    static Engine const engine = [] {
        Engine e;
        e.module = dlopen(EnginePath().c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!e.module) {
            ADD_FAILURE() << "cannot load the engine: " << dlerror();
            std::abort();
        }
        e.GetEffectsLibrary = reinterpret_cast<GetEffectsLibraryProc>(dlsym(e.module, "GetEffectsLibrary"));
        e.CanUnloadDLLNow = reinterpret_cast<CanUnloadDLLNowProc>(dlsym(e.module, "CanUnloadDLLNow"));
        if (!e.GetEffectsLibrary || !e.CanUnloadDLLNow) {
            ADD_FAILURE() << "the engine lacks its exports";
            std::abort();
        }
        return e;
    }();
    return engine;
}

// One reference on an interface, released at the end of the scope.
template <class T>
class Ref {
public:
    Ref() = default;
    explicit Ref(T* p) : m_p(p) {}
    ~Ref() { reset(); }
    Ref(Ref&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    Ref& operator=(Ref&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_p = std::exchange(other.m_p, nullptr);
        }
        return *this;
    }
    Ref(Ref const&) = delete;
    Ref& operator=(Ref const&) = delete;

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    void reset()
    {
        if (m_p)
            m_p->Release();
        m_p = nullptr;
    }
    T* release() { return std::exchange(m_p, nullptr); }

private:
    T* m_p = nullptr;
};

template <class T>
Ref<T> Query(IUnknown* object, _GUID const& id)
{
    void* out = nullptr;
    if (!object || object->QueryInterface(id, &out) != 0)
        return Ref<T>();
    return Ref<T>(static_cast<T*>(out));
}

// One library object for the process, a new reference per call. The
// services keep a reference to every library object set up with them but
// remember only the last, so the earlier ones would be lost.
inline Ref<IEffectLibrary> Library()
{
    static IEffectLibrary* const library = LoadEngine().GetEffectsLibrary();
    if (library)
        library->AddRef();
    return Ref<IEffectLibrary>(library);
}

// The display names of the library's effects by index.
inline char const* const kEffectNames[] = {"Color Mender", "Edge Trim", "Line Booster", "Flash Calm",
                                           "Face Blocks", "Crispen", "Gentle Haze", "Tone Wash",
                                           "Skin Smooth", "Picture Adjust"};
constexpr unsigned kEffectSlots = 10;

}  // namespace enginetest
