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

// Whether a folder a library keeps for the user lies in the tests' own
// folders: the process's, this build's, or the project's tree, where
// tools/run-tests.sh shares one shader cache among its builds. Spelled
// without "." or ".." steps, which could lead out of them.
bool InTheTestsFolders(std::string const& path)
{
    for (char const* step : {"/./", "/../"})
        if ((path + "/").find(step) != std::string::npos)
            return false;
    return Below(path, testsupport::ProcessRoot()) || Below(path, RB_TEST_BUILD_FOLDER) ||
           Below(path, RB_TEST_SOURCE_FOLDER);
}

std::string PasswordHome()
{
    passwd const* entry = getpwuid(getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "";
}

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
    EXPECT_TRUE(InTheTestsFolders(mesa)) << "MESA_SHADER_CACHE_DIR=" << mesa;
}

TEST(TestMain, OnlyTheTestsFoldersCountAsTheirs)
{
    std::string const home = PasswordHome();
    ASSERT_FALSE(home.empty());
    struct Case {
        std::string path;
        bool theirs;
    } const cases[] = {
        {testsupport::ProcessRoot() + "/cache/mesa_shader_cache", true},
        {std::string(RB_TEST_BUILD_FOLDER) + "/test-shader-cache", true},
        {std::string(RB_TEST_SOURCE_FOLDER) + "/build/test-shader-cache", true},
        {home + "/.cache", false},
        {home + "/.cache/mesa_shader_cache", false},
        {std::string(RB_TEST_BUILD_FOLDER) + "/../../../.cache/mesa_shader_cache", false},
        {testsupport::ProcessRoot(), false},
        {"/tmp/mesa_shader_cache", false},
    };
    for (Case const& c : cases)
        EXPECT_EQ(InTheTestsFolders(c.path), c.theirs) << c.path;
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
