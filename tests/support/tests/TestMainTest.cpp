// The test main's folders: what libraries keep for the user lies in the
// process's own folder or in a cache named for the tests, never in the home
// folder of the password entry; the child of a death test works in its
// parent's folder, which the parent removes.
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

bool Below(std::string const& path, std::string const& folder) { return path.rfind(folder + "/", 0) == 0; }

TEST(TestMain, TheUsersFoldersLieInTheProcessFolder)
{
    std::string const root = testsupport::ProcessRoot();
    for (char const* name : {"HOME", "VARNOOK_SYSTEM_ROOT", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "XDG_CONFIG_HOME",
                             "XDG_DATA_HOME", "XDG_STATE_HOME"}) {
        char const* value = std::getenv(name);
        ASSERT_NE(value, nullptr) << name;
        EXPECT_TRUE(Below(value, root)) << name << "=" << value;
    }
    // Mesa looks up the password entry when no cache folder is named.
    char const* mesa = std::getenv("MESA_SHADER_CACHE_DIR");
    ASSERT_NE(mesa, nullptr);
    passwd const* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_NE(std::string(mesa), std::string(entry->pw_dir) + "/.cache");
}

TEST(TestMain, ADeathTestsChildWorksInItsParentsFolder)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this test again from its start: the parent's value stays.
    setenv("RB_PARENT_ROOT", testsupport::ProcessRoot().c_str(), 0);
    EXPECT_EXIT(
        {
            char const* parent = std::getenv("RB_PARENT_ROOT");
            std::exit(parent && testsupport::ProcessRoot() == parent ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    unsetenv("RB_PARENT_ROOT");
}

}  // namespace
