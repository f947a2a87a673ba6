// Shared pieces of the services tests: fresh user and machine folders, a
// services object of the test's own, version records and a counting host.
#pragma once

#include "Common/Mac/RegistryHelper.h"
#include "Platform/cf/Plist.h"
#include "Services/EngineServices.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

namespace servicestest {

using testsupport::ReadFile;
using testsupport::ScopedEnv;
using testsupport::TempDir;

inline const char kProduct[] = "Varnook Reel Basics for Mac 3.0";

// Fresh user and machine folders for one case.
class Sandbox {
public:
    Sandbox()
        : m_home("HOME", (m_dir.path() + "/home").c_str()),
          m_system("VARNOOK_SYSTEM_ROOT", (m_dir.path() + "/system").c_str())
    {
        testsupport::MakeDirs(m_dir.path() + "/home");
        testsupport::MakeDirs(m_dir.path() + "/system");
    }
    std::string UserPrefs() const { return m_dir.path() + "/home/Library/Preferences"; }
    std::string LocalPrefs() const { return m_dir.path() + "/system/Library/Preferences"; }
    std::string NetworkPrefs() const { return LocalPrefs() + "/Network"; }

    // Plants a value where the services read it.
    void Put(const char* where, const char* key, const char* name, const char* value) const
    {
        const std::string w = where;
        if (w == "user") {
            ASSERT_TRUE(RegistryHelper::SetRegistryKey(key, name, value, kUserDomain));
        } else if (w == "local") {
            ASSERT_TRUE(RegistryHelper::SetRegistryKey(key, name, value, kLocalDomain));
        } else {
            testsupport::MakeDirs(NetworkPrefs());
            ASSERT_TRUE(RegistryHelper::SetRegistryKeyAtPath(key, name, value, NetworkPrefs().c_str()));
        }
    }

    // The string entries of a file in the user's Preferences ("" when absent).
    std::string UserValue(const char* file, const char* name) const
    {
        const std::string text = ReadFile(UserPrefs() + "/" + file);
        cf::PlistDict dict;
        if (!cf::ParsePlist(text.data(), text.size(), dict)) return "";
        cf::PlistValue const* v = dict.Find(name);
        return v && v->IsString() ? v->String() : "";
    }
    bool UserFileExists(const char* file) const
    {
        struct stat st {};
        return stat((UserPrefs() + "/" + file).c_str(), &st) == 0;
    }
    ino_t UserFileInode(const char* file) const
    {
        struct stat st {};
        return stat((UserPrefs() + "/" + file).c_str(), &st) == 0 ? st.st_ino : 0;
    }

private:
    TempDir m_dir;
    ScopedEnv m_home;
    ScopedEnv m_system;
};

// One services object of the test's own, released at the end.
struct Services {
    CEngineServices* p = new CEngineServices;
    ~Services() { EXPECT_EQ(p->Release(), 0u); }
    CEngineServices* operator->() const { return p; }
};

inline VKProductVersion Version(int v, int r, int b, const char* copyRight)
{
    VKProductVersion pv;
    pv.nVersion = v;
    pv.nRevision = r;
    pv.nBuild = b;
    pv.pCopyRight = copyRight;
    return pv;
}

// A host that only counts its references.
class CountingHost : public IVideoHost {
public:
    HRESULT QueryInterface(_GUID const&, void** out) override
    {
        if (out) *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG Release() override { return static_cast<ULONG>(--refs); }
    void GetParam(unsigned, EffectParam*, ParamType) override {}
    void SetParam(unsigned, EffectParam*, bool) override {}
    void* GetFrame(RenderInfo*, FrameParams*) override { return nullptr; }
    void ReleaseFrame(void*, FrameParams*) override {}
    void OnCustomUIEvent(UICallbackParams*) override {}
    HostInfo GetHostInfo() override { return HostInfo{}; }
    int refs = 1;
};

}  // namespace servicestest
