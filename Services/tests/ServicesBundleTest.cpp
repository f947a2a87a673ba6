// The services inside a loaded module that lies in a bundle: they find the
// bundle from their own code's address and take their resources from it.
#include "Services/IEngineServices.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace {

// Drives a probe module through plain function pointers, both where the build put it and as copies
// in temporary folders. Load fills a Probe by looking names up in the module; each test then asks
// for the bundle paths, calls Init, opens the information dialog and reads back the options that
// were recorded. Init has to come before the resource bundle path is of use, as that path is null
// until then. A field stays null when the module or its symbol was not found.
struct Probe {
    IEngineServices* (*getServices)() = nullptr;
    bool (*resourcesBundlePath)(char*, int) = nullptr;
    bool (*currentBundlePath)(char*, int) = nullptr;
    unsigned (*infoDialogOptions)() = nullptr;
    char const* (*resourceBundlePath)() = nullptr;
};

// Loads the module at path (never unloaded: its services live for the
// process) and finds its probe entry points.
Probe Load(std::string const& path)
{
    // A function that returns a value cannot use gtest's ASSERT macros, so a failed load is
    // reported and null pointers are handed back; the tests assert getServices before they go on.
    Probe p;
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(module, nullptr) << dlerror();
    if (!module) return p;
    p.getServices = reinterpret_cast<IEngineServices* (*)()>(dlsym(module, "ProbeGetLibEngineServices"));
    p.resourcesBundlePath = reinterpret_cast<bool (*)(char*, int)>(dlsym(module, "ProbeResourcesBundlePath"));
    p.currentBundlePath = reinterpret_cast<bool (*)(char*, int)>(dlsym(module, "ProbeCurrentBundlePath"));
    p.infoDialogOptions = reinterpret_cast<unsigned (*)()>(dlsym(module, "ProbeInfoDialogOptions"));
    p.resourceBundlePath = reinterpret_cast<char const* (*)()>(dlsym(module, "ProbeResourceBundlePath"));
    EXPECT_TRUE(p.getServices && p.resourcesBundlePath && p.currentBundlePath && p.infoDialogOptions &&
                p.resourceBundlePath);
    return p;
}

// Resolves links and the "/../.." so that the result can be compared as text; a path that cannot
// be resolved gives an empty string.
std::string RealPath(std::string const& path)
{
    char resolved[PATH_MAX] = {};
    return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

std::string Copy(std::string const& from, std::string const& to)
{
    testsupport::WriteFile(to, testsupport::ReadFile(from));
    return to;
}

TEST(ServicesBundleTest, FindsItsBundleAndResources)
{
    const std::string module = RB_PROBE_ENGINE;
    const std::string bundle = RealPath(module.substr(0, module.rfind('/')) + "/../..");
    Probe p = Load(RB_PROBE_ENGINE);
    ASSERT_TRUE(p.getServices);

    char path[PATH_MAX] = {};
    ASSERT_TRUE(p.resourcesBundlePath(path, sizeof(path)));
    EXPECT_EQ(path, bundle);
    EXPECT_FALSE(p.resourcesBundlePath(path, static_cast<int>(bundle.size())));  // no room for the NUL
    ASSERT_TRUE(p.currentBundlePath(path, sizeof(path)));
    // This path is the folder that holds the bundle: for /x/Probe.bundle it is /x.
    EXPECT_EQ(path, bundle.substr(0, bundle.rfind('/')));

    IEngineServices* services = p.getServices();
    ASSERT_NE(services, nullptr);
    EXPECT_EQ(p.resourceBundlePath(), nullptr);  // opened by Init
    services->Init(nullptr, nullptr, 21);
    ASSERT_NE(p.resourceBundlePath(), nullptr);
    EXPECT_EQ(std::string(p.resourceBundlePath()), bundle);

    // The window's options: the host's, with the knobs row as the caller says.
    services->SetInfoDialogOptions(0x10, true);
    services->InfoDialog(static_cast<OpaqueWindowPtr*>(nullptr), true);
    EXPECT_EQ(p.infoDialogOptions(), 0xFFFFFFFFu & ~0x10u & ~0x01u);
    services->SetInfoDialogOptions(0x01, true);
    services->InfoDialog("Color Mender", nullptr, false);
    // Bit 0x10 is still cleared from the earlier call, so the host's masks add up: 0xFFFFFFEE
    // before, 0xFFFFFFEF now. Bit 0x01 follows InfoDialog's last argument, false here, although
    // SetInfoDialogOptions was just given 0x01.
    EXPECT_EQ(p.infoDialogOptions(), 0xFFFFFFFFu & ~0x10u);
    services->Release();
}

TEST(ServicesBundleTest, WithoutALogoOrABundleThereAreNoResources)
{
    testsupport::TempDir dir;
    struct Case {
        const char* name;
        std::string module;
        bool inBundle;
    };
    testsupport::MakeDirs(dir / "Bare.bundle/Contents/MacOS");
    testsupport::MakeDirs(dir / "loose");
    // Each copy is a file of its own, so dlopen maps it as a separate module with its own globals,
    // and options set in the other test cannot reach the check for 0xFFFFFFFF.
    const Case cases[] = {
        {"bundle without a logo", Copy(RB_PROBE_ENGINE, dir / "Bare.bundle/Contents/MacOS/ProbeEngine"), true},
        {"module outside a bundle", Copy(RB_PROBE_ENGINE, dir / "loose/ProbeEngine"), false},
    };
    for (const Case& c : cases) {
        Probe p = Load(c.module);
        ASSERT_TRUE(p.getServices) << c.name;
        char path[PATH_MAX] = {};
        // Lying in a bundle is enough to get a path; the bare bundle has one and still opens no
        // resources in Init.
        EXPECT_EQ(p.resourcesBundlePath(path, sizeof(path)), c.inBundle) << c.name;
        IEngineServices* services = p.getServices();
        services->Init(nullptr, nullptr, 21);
        EXPECT_EQ(p.resourceBundlePath(), nullptr) << c.name;
        services->InfoDialog(static_cast<OpaqueWindowPtr*>(nullptr), true);
        EXPECT_EQ(p.infoDialogOptions(), 0xFFFFFFFFu) << c.name;  // nothing opened
        services->Release();
    }
}

}  // namespace
