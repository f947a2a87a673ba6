#include "MCHostLib/tests/support/PluginFixture.h"

#include "Platform/host/Faults.h"
#include "tests/support/TempDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace mchosttest {

namespace {

std::string Folder() { return testsupport::ProcessRoot() + "/plugins"; }

std::string g_engineBundle;

void Link(std::string const& target, std::string const& link)
{
    if (symlink(target.c_str(), link.c_str()) != 0) {
        std::fprintf(stderr, "cannot link %s\n", link.c_str());
        std::abort();
    }
}

}  // namespace

std::string EngineInFolder() { return g_engineBundle + "/Contents/MacOS/ReelBasicsMac"; }

namespace {

// The build lays out one folder per engine and GL manager beside the
// plug-in (links to the build outputs), so that the files stay for the
// whole test process.
std::string BuiltLayout(FolderOptions const& options)
{
    static char const* const engines[] = {"real", "fake", "none", "noexport"};
    static char const* const managers[] = {"nogl", "gl", "glnoexport"};
    return std::string(RB_PLUGIN_LAYOUTS) + "/" + engines[static_cast<int>(options.engine)] + "-" +
           managers[static_cast<int>(options.glManager)];
}

}  // namespace

std::string PluginFolder(FolderOptions const& options)
{
    if (options.location == EngineLocation::BesidePlugin) {
        g_engineBundle = BuiltLayout(options) + "/ReelBasicsMac.bundle";
        return BuiltLayout(options) + "/ReelBasics.avx";
    }
    // The engine in the machine's or the user's folder: below the process's
    // own temporary root.
    std::string const folder = Folder();
    std::string const plugin = folder + "/ReelBasics.avx";
    std::string const product = "/Library/Application Support/Varnook/Reel Basics for Mac";
    g_engineBundle = testsupport::ProcessRoot() + (options.location == EngineLocation::Machine ? "/system" : "/home") +
                     product + "/ReelBasicsMac.bundle";
    struct stat st {};
    if (stat(plugin.c_str(), &st) == 0)
        return plugin;
    testsupport::MakeDirs(plugin + "/Contents/MacOS");
    Link(RB_PLUGIN_EXECUTABLE, plugin + "/Contents/MacOS/ReelBasics");
    testsupport::MakeDirs(g_engineBundle + "/Contents/MacOS");
    Link(RB_ENGINE_EXECUTABLE, g_engineBundle + "/Contents/MacOS/ReelBasicsMac");
    return plugin;
}

LoadedPlugin& Plugin(FolderOptions const& options)
{
    static LoadedPlugin* loaded = [&] {
        auto* p = new LoadedPlugin;  // lives for the process, as the plug-in does
        std::string const path = PluginFolder(options);
        std::string error;
        p->loadOutput = Printed([&] { p->editor = avxhost::Editor::Load(path, &error); });
        if (!p->editor) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::abort();
        }
        p->editor->RegisterAll();
        return p;
    }();
    return *loaded;
}

void PluginTest::SetUp()
{
    Plugin(m_options);
    avxhost::Faults::Clear();
    m_live = avxhost::Ledger::Live();
}

void PluginTest::TearDown()
{
    avxhost::Faults::Clear();
    EXPECT_EQ(avxhost::Ledger::Live(), m_live) << "host objects left alive";
}

}  // namespace mchosttest
