// The tool without a test key owns the user's queue at the fixed key,
// private to the user, and removes it when it ends.
#include "Common/OpenGLHelpers/GPUWatchHelper.h"
#include "GPUWatch/ToolLock.h"
#include "GPUWatch/tests/support/ToolFixture.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <unistd.h>

using namespace watchtest;

TEST(GPUWatchRealKey, TheToolOwnsTheUsersQueue)
{
    if (msgget(GPUWatching::GPUWatchQueueKey, 0) >= 0)
        GTEST_SKIP() << "the GPU watch queue is in use on this machine";
    testsupport::TempDir dir;
    testsupport::ScopedEnv const home("HOME", dir.path().c_str());
    ToolProcess tool(RB_GPUWATCH_TEST_TOOL,
                     {{GPUWatching::kGPUWatchKeyVariable, std::nullopt},
                      {GPUWatching::kGPUWatchIntervalsVariable, std::string("2000,60000")}},
                     dir / "output");
    int const queue = WaitForQueue(GPUWatching::GPUWatchQueueKey, 10);
    ASSERT_GE(queue, 0);
    msqid_ds info{};
    ASSERT_EQ(msgctl(queue, IPC_STAT, &info), 0);
    EXPECT_EQ(info.msg_perm.mode & 0777, 0600);
    EXPECT_EQ(info.msg_perm.uid, geteuid());
    EXPECT_EQ(LockHolder(GPUWatching::ToolLock::Path(GPUWatching::GPUWatchQueueKey)), tool.Pid());

    tool.Signal(SIGTERM);
    EXPECT_EQ(tool.WaitExit(10), 0);
    EXPECT_TRUE(WaitForQueueGone(GPUWatching::GPUWatchQueueKey, 1));
}
