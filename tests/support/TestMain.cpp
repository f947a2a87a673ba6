// Test main of every test executable: the process gets its own HOME and
// VARNOOK_SYSTEM_ROOT below a temporary folder, so that no test reads or
// writes the real user or machine folders.
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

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
    const int result = RUN_ALL_TESTS();
    root.reset();
    return result;
}
