// The engine's sender on two render threads at once, through a real queue:
// every message arrives whole, each thread's in its order, whether or not the
// tool's lock is held (here by the tool's own lock class in this process).
#include "Common/OpenGLHelpers/GPUWatchHelper.h"
#include "Common/OpenGLHelpers/tests/support/WatchQueue.h"
#include "GPUWatch/ToolLock.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using GPUWatching::GPUWatchHelper;
namespace Testing = GPUWatching::GPUWatchTesting;

namespace {

// A render identifier of 36 characters naming the thread and the message.
std::string Id(int thread, int message)
{
    char text[40];
    std::snprintf(text, sizeof text, "%08d-0000-4000-8000-%012d", thread, message);
    return text;
}

TEST(GPUWatchSenderThreads, TwoRenderThreadsSendAtOnce)
{
    constexpr int kMessages = 40;  // per thread; both threads' fit the queue
    testsupport::TempDir dir;
    for (bool held : {false, true}) {
        SCOPED_TRACE(held ? "a tool's lock held" : "no tool");
        gltest::WatchQueue queue;
        ASSERT_GE(queue.Id(), 0);
        Testing::Reset();
        Testing::SetQueueKey(queue.Key());
        // Nothing beside this engine to start.
        Testing::SetEngineImagePath((dir / "ReelBasicsMac.bundle/Contents/MacOS/ReelBasicsMac").c_str());
        auto lock = std::make_unique<GPUWatching::ToolLock>();
        if (held) {
            ASSERT_EQ(lock->Acquire(queue.Key()), GPUWatching::ToolLock::Result::Acquired);
        }
        EXPECT_EQ(GPUWatchHelper::IsToolRunning(), held);

        std::vector<int> failures(2, 0);
        std::vector<std::thread> renders;
        for (int t = 0; t < 2; ++t)
            renders.emplace_back([t, &failures] {
                for (int m = 0; m < kMessages; ++m) {
                    auto const type = m % 2 == 0 ? GPUWatching::GPUWatchRenderStarted
                                                 : GPUWatching::GPUWatchRenderFinished;
                    if (!GPUWatchHelper::SendMessageToGPUWatch("Host", "Product", "Effect", Id(t, m / 2).c_str(), type))
                        ++failures[static_cast<std::size_t>(t)];
                }
            });
        for (std::thread& r : renders)
            r.join();
        EXPECT_EQ(failures, std::vector<int>(2, 0));

        std::vector<std::vector<std::string>> got(2);
        for (gltest::WatchMessage const& message : queue.Drain()) {
            int const thread = message.text.compare(0, 22, "Host;Product;Effect;00") == 0
                                   ? std::atoi(message.text.substr(20, 8).c_str())
                                   : -1;
            ASSERT_TRUE(thread == 0 || thread == 1) << message.text;
            got[static_cast<std::size_t>(thread)].push_back(message.text);
        }
        for (int t = 0; t < 2; ++t) {
            std::vector<std::string> expected;
            for (int m = 0; m < kMessages; ++m)
                expected.push_back("Host;Product;Effect;" + Id(t, m / 2) + (m % 2 == 0 ? ";1" : ";2"));
            EXPECT_EQ(got[static_cast<std::size_t>(t)], expected) << t;
        }
        lock.reset();
        Testing::Reset();
    }
}

}  // namespace
