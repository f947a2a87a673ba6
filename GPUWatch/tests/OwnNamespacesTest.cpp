// The private /tmp that tests enter to plant things at fixed names keeps in
// sight what the test runs from, wherever the clone lies.
#include "GPUWatch/tests/support/OwnNamespaces.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

// The child's answers.
enum : int { kKept = 0, kNotKept = 1, kMachineTmpSeen = 2, kNoNamespace = 3 };

}  // namespace

TEST(OwnTmp, KeepsTheFolderBelowTmpThatHoldsTheCurrentFolder)
{
    // Folders right below the machine's /tmp: where a clone would lie, and a
    // neighbour that must be hidden.
    char clone[] = "/tmp/rb-clone-XXXXXX";
    char neighbour[] = "/tmp/rb-neighbour-XXXXXX";
    ASSERT_NE(mkdtemp(clone), nullptr);
    ASSERT_NE(mkdtemp(neighbour), nullptr);
    std::string const work = std::string(clone) + "/build";
    testsupport::MakeDirs(work);
    testsupport::WriteFile(work + "/marker", "x");

    pid_t const child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (chdir(work.c_str()) != 0)
            _exit(kNotKept);
        if (!watchtest::EnterOwnTmp({}).empty())
            _exit(kNoNamespace);
        if (access(neighbour, F_OK) == 0)
            _exit(kMachineTmpSeen);
        _exit(access((work + "/marker").c_str(), F_OK) == 0 ? kKept : kNotKept);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    testsupport::RemoveTree(clone);
    testsupport::RemoveTree(neighbour);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    if (WEXITSTATUS(status) == kNoNamespace)
        GTEST_SKIP() << "no mount namespace of the test's own can be had here";
    EXPECT_EQ(WEXITSTATUS(status), kKept) << "1: the current folder is hidden, 2: the machine's /tmp is seen";
}
