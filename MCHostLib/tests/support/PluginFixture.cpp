#include "MCHostLib/tests/support/PluginFixture.h"

#include "tests/support/TempDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace mchosttest {

namespace {

std::string Folder() { return testsupport::ProcessRoot() + "/plugins"; }

void Link(std::string const& target, std::string const& link)
{
    if (symlink(target.c_str(), link.c_str()) != 0) {
        std::fprintf(stderr, "cannot link %s\n", link.c_str());
        std::abort();
    }
}

}  // namespace

std::string EngineInFolder() { return Folder() + "/ReelBasicsMac.bundle/Contents/MacOS/ReelBasicsMac"; }

std::string PluginFolder(FolderOptions const& options)
{
    std::string const folder = Folder();
    std::string const plugin = folder + "/ReelBasics.avx";
    struct stat st {};
    if (stat(plugin.c_str(), &st) == 0)
        return plugin;
    testsupport::MakeDirs(plugin + "/Contents/MacOS");
    Link(RB_PLUGIN_EXECUTABLE, plugin + "/Contents/MacOS/ReelBasics");
    if (options.engine == EngineKind::None)
        return plugin;
    std::string const macos = folder + "/ReelBasicsMac.bundle/Contents/MacOS";
    testsupport::MakeDirs(macos);
    switch (options.engine) {
    case EngineKind::Real:
        Link(RB_ENGINE_EXECUTABLE, macos + "/ReelBasicsMac");
        break;
    case EngineKind::Fake:
        Link(RB_FAKE_ENGINE_EXECUTABLE, macos + "/ReelBasicsMac");
        break;
    case EngineKind::NoExport:
        Link(RB_GLDEPOT_BUNDLE "/Contents/MacOS/GLDepot", macos + "/ReelBasicsMac");
        break;
    case EngineKind::None:
        break;
    }
    if (options.glManager)
        Link(RB_GLDEPOT_BUNDLE, macos + "/GLDepot.bundle");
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

}  // namespace mchosttest
