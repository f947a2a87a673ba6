// The tool without a test key owns the user's queue at the fixed key,
// private to the user, and removes it when it ends. The fixed key is the
// machine's: another run of these tests, or the user's own tool, may hold its
// queue. So the test takes an IPC namespace of its own, where the key is free
// and no other tool meets this one. Where none can be had it says so and runs
// the same checks on a private key given to the tool.
#include "Common/OpenGLHelpers/GPUWatchHelper.h"
#include "GPUWatch/ToolLock.h"
#include "GPUWatch/tests/support/OwnNamespaces.h"
#include "GPUWatch/tests/support/ToolFixture.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <unistd.h>

#include <iostream>
#include <optional>
#include <string>

using namespace watchtest;

TEST(GPUWatchRealKey, TheToolOwnsTheUsersQueue)
{
    // The key the sender and the tool compute without a test key.
    {
        testsupport::ScopedEnv const unset(GPUWatching::kGPUWatchKeyVariable, nullptr);
        EXPECT_EQ(GPUWatching::ConfiguredQueueKey(), GPUWatching::GPUWatchQueueKey);
        EXPECT_EQ(GPUWatching::ToolSettings::FromEnvironment().key, GPUWatching::GPUWatchQueueKey);
    }

    key_t key = GPUWatching::GPUWatchQueueKey;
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
