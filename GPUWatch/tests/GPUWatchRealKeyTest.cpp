// The tool without a test key owns the user's queue at the user's key,
// private to the user, and removes it when it ends; another user's tool runs
// beside it on that user's key. The keys are the machine's: another run of
// these tests, or the user's own tool, may hold their queues. So the tests
// take an IPC namespace of their own, where the keys are free and no other
// tool meets theirs. Where none can be had the first says so and runs the
// same checks on a private key given to the tool.
#include "Common/OpenGLHelpers/GPUWatchHelper.h"
#include "GPUWatch/ToolLock.h"
#include "GPUWatch/tests/support/OwnNamespaces.h"
#include "GPUWatch/tests/support/ToolFixture.h"
#include "tests/support/OtherUser.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <optional>
#include <string>
#include <vector>

using namespace watchtest;

TEST(GPUWatchRealKey, TheToolOwnsTheUsersQueue)
{
    key_t key = GPUWatching::UserQueueKey(geteuid());
    // The key the sender and the tool compute without a test key.
    {
        testsupport::ScopedEnv const unset(GPUWatching::kGPUWatchKeyVariable, nullptr);
        EXPECT_EQ(GPUWatching::ConfiguredQueueKey(), key);
        EXPECT_EQ(GPUWatching::ToolSettings::FromEnvironment().key, key);
    }

    std::optional<std::string> keyText;  // the tool's key variable: unset
    std::string const why = EnterOwnIpcNamespace();
    if (!why.empty()) {
        key = gltest::UnusedQueueKey();
        keyText = std::to_string(key);
        std::cout << "[   NOTE   ] " << why << ": the tool runs on the private key " << *keyText << "\n";
        RecordProperty("PrivateKey", why);
    }
    ASSERT_LT(msgget(key, 0), 0) << "the key is taken";

    testsupport::TempDir dir;
    testsupport::ScopedEnv const home("HOME", dir.path().c_str());
    ToolProcess tool(RB_GPUWATCH_TEST_TOOL,
                     {{GPUWatching::kGPUWatchKeyVariable, keyText},
                      {GPUWatching::kGPUWatchIntervalsVariable, std::string("2000,60000")}},
                     dir / "output");
    int const queue = WaitForQueue(key, 10);
    ASSERT_GE(queue, 0);
    msqid_ds info{};
    ASSERT_EQ(msgctl(queue, IPC_STAT, &info), 0);
    EXPECT_EQ(info.msg_perm.mode & 0777, 0600);
    EXPECT_EQ(info.msg_perm.uid, geteuid());
    EXPECT_EQ(LockHolder(GPUWatching::ToolLock::Path(key)), tool.Pid());

    tool.Signal(SIGTERM);
    EXPECT_EQ(tool.WaitExit(10), 0);
    EXPECT_TRUE(WaitForQueueGone(key, 1));
}

TEST(GPUWatchRealKey, AnotherUsersToolRunsBeside)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "acting as another user takes root";
    // Whatever the other user's tool does in /tmp stays in a /tmp of this
    // test's own.
    std::string why = EnterOwnIpcNamespace();
    ASSERT_TRUE(why.empty()) << why;
    why = EnterOwnTmp({});
    ASSERT_TRUE(why.empty()) << why;
    testsupport::TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0711), 0);
    std::string const home = dir / "other";
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    ASSERT_EQ(chown(home.c_str(), gltest::kOtherUser, gltest::kOtherUser), 0);
    std::vector<EnvChange> const environment = {
        {GPUWatching::kGPUWatchKeyVariable, std::nullopt},
        {GPUWatching::kGPUWatchIntervalsVariable, std::string("2000,60000")},
    };
    std::vector<EnvChange> otherEnvironment = environment;
    otherEnvironment.push_back({"HOME", home});
    otherEnvironment.push_back({"XDG_RUNTIME_DIR", std::nullopt});

    // Whichever comes first, each has a queue of its own on its user's key.
    if (std::string const unreachable = testsupport::WhyOthersCannotReach(home); !unreachable.empty())
        GTEST_SKIP() << unreachable;
    ToolProcess other(testsupport::CopyForOtherUsers(RB_GPUWATCH_TEST_TOOL, dir.path()), otherEnvironment,
                      dir / "other-output", gltest::kOtherUser);
    key_t const otherKey = GPUWatching::UserQueueKey(gltest::kOtherUser);
    int const otherQueue = WaitForQueue(otherKey, 10);
    ASSERT_GE(otherQueue, 0) << testsupport::ReadFile(dir / "other-output");
    ToolProcess mine(RB_GPUWATCH_TEST_TOOL, environment, dir / "output");
    key_t const myKey = GPUWatching::UserQueueKey(geteuid());
    EXPECT_NE(myKey, otherKey);
    int const myQueue = WaitForQueue(myKey, 10);
    ASSERT_GE(myQueue, 0) << testsupport::ReadFile(dir / "output");
    for (auto const& [queue, user] : {std::make_pair(myQueue, geteuid()), std::make_pair(otherQueue, gltest::kOtherUser)}) {
        msqid_ds info{};
        ASSERT_EQ(msgctl(queue, IPC_STAT, &info), 0);
        EXPECT_EQ(info.msg_perm.cuid, user);
        EXPECT_EQ(info.msg_perm.uid, user);
        EXPECT_EQ(info.msg_perm.mode & 0777, 0600);
    }
    EXPECT_FALSE(mine.WaitExit(0).has_value());
    EXPECT_FALSE(other.WaitExit(0).has_value());
    mine.Signal(SIGTERM);
    other.Signal(SIGTERM);
    EXPECT_EQ(mine.WaitExit(10), 0);
    EXPECT_EQ(other.WaitExit(10), 0);
}
