// Test main of every test executable: the process gets its own HOME,
// VARNOOK_SYSTEM_ROOT and XDG_RUNTIME_DIR below a temporary folder, so that
// no test reads or writes the real user or machine folders.
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

namespace testsupport {

namespace {
std::string g_root;
}

std::string const& ProcessRoot() { return g_root; }

}  // namespace testsupport

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    auto root = std::make_unique<testsupport::TempDir>();
    testsupport::g_root = root->path();
    testsupport::MakeDirs(root->path() + "/home");
    testsupport::MakeDirs(root->path() + "/system");
    setenv("HOME", (root->path() + "/home").c_str(), 1);
    setenv("VARNOOK_SYSTEM_ROOT", (root->path() + "/system").c_str(), 1);
    // The GPU watch tool keeps its lock file in the user's private runtime
    // folder.
    std::string const run = root->path() + "/run";
    mkdir(run.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    // GPU renders go unwatched unless a test gives a queue key of its own:
    // no test starts a watch tool by accident or touches the user's queue.
    setenv("VARNOOK_GPUWATCH_KEY", "off", 1);
    // Windows and alerts stay headless even where a display is set; the one
    // toolkit test asks for the toolkit itself.
    setenv("VK_UI", "headless", 1);
    const int result = RUN_ALL_TESTS();
    root.reset();
    return result;
}
