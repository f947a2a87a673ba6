// The plug-in's link to the effects engine and to the GL resource manager.
// The engine bundle is found on disk and loaded while the host loads the
// plug-in; the GL manager bundle is loaded on first use and released when its
// last use is given back. Every other part of the plug-in reaches the engine
// through EffectsLink.GetLink().
#pragma once

#include "Effects/EffectInterfaces.h"
#include "Platform/cf/Bundle.h"

#include <atomic>
#include <mutex>
#include <string>

class IResourceManagerGL;

class CLibLink {
public:
    // No engine: every field empty (the plug-in's unit tests use this form).
    CLibLink();
    CLibLink(wchar_t const* folder, wchar_t const* file, HostInfo const& info);
    ~CLibLink();
    CLibLink(CLibLink const&) = delete;
    CLibLink& operator=(CLibLink const&) = delete;

    // Locates and loads the engine; does nothing once the library is set.
    void Init(wchar_t const* folder, wchar_t const* file, HostInfo const& info);
    IEffectLibrary* GetLink() const { return m_pEffectLibrary; }
    HostInfo GetHostInfo() const { return m_HostInfo; }
    // Releases the library and both bundles as far as they allow.
    void Free();

    // One use of the GL manager: loads it when there was no use; null when it
    // cannot be loaded (the use still counts). No reference for the caller.
    IResourceManagerGL* GetResourceManagerGL();
    void ReleaseResourceManagerGL();
    // (Re)loads the GL manager; true when a manager object was obtained.
    bool LoadGLManager();
    int GetGLUseCount() const { return m_nGLUseCount.load(); }

    // False for a null bundle; true without a "CanUnloadDLLNow" export;
    // otherwise the export's answer.
    static bool CanUnloadLibrary(CFBundleRef bundle);
    // The bundle at the path (a leading "~" names a home folder), or null.
    static CFBundleRef LoadBundle(char const* path);
    // The path with a leading "~/" or "~name/" replaced by that user's home
    // folder; "" for an unknown user. The current user's home is $HOME (the
    // password entry's when HOME is unset).
    static std::string CreateURLByExpandingTildePath(char const* path, bool isDirectory);
    // The folder that holds the plug-in bundle.
    static bool GetCurrentBundlePath(char* buffer, int size);

private:
    CFBundleRef m_hEngineBundle = nullptr;
    IEffectLibrary* m_pEffectLibrary = nullptr;
    CFBundleRef m_hGLManagerBundle = nullptr;
    IResourceManagerGL* m_pResourceManager = nullptr;
    std::atomic<int> m_nGLUseCount{0};
    std::mutex m_csGLManager;
    HostInfo m_HostInfo{};

    void ReleaseGLManager();
};

extern CLibLink EffectsLink;
