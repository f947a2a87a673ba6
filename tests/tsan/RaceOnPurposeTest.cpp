// The ThreadSanitizer build must report a race in our own code, not only stay
// quiet: two threads bump one counter, once without its lock (in a child
// process, which the report ends) and once with it (no report). The same
// race inside the row bands shows that they run on threads the sanitizer
// follows, our own.
#include "Platform/ipp/ippi_parallel.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

struct Counter {
    std::mutex lock;
    long value = 0;
};

void BumpUnlocked(Counter& counter)
{
    for (int i = 0; i < 1000; ++i)
        ++counter.value;
}

void BumpLocked(Counter& counter)
{
    for (int i = 0; i < 1000; ++i) {
        std::lock_guard<std::mutex> hold(counter.lock);
        ++counter.value;
    }
}

template <void (*Bump)(Counter&)>
long BumpOnTwoThreads()
{
    Counter counter;
    std::thread first(Bump, std::ref(counter));
    std::thread second(Bump, std::ref(counter));
    first.join();
    second.join();
    return counter.value;
}

// Exits 0 unless the sanitizer ends the process, or sets its exit code.
bool Reported(int status) { return !(WIFEXITED(status) && WEXITSTATUS(status) == 0); }

TEST(ThreadSanitizer, ReportsTwoThreadsWritingOneCounterWithoutItsLock)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            BumpOnTwoThreads<BumpUnlocked>();
            std::exit(0);
        },
        Reported, "ThreadSanitizer: data race(.|\n)*BumpUnlocked");
}

TEST(ThreadSanitizer, ReportsRowBandsWritingOneCounter)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            cv::setNumThreads(4);
            Counter counter;
            ipp_standin::ParallelBands(64, 1, [&](int, int) { BumpUnlocked(counter); });
            std::exit(0);
        },
        // The band ran on a std::thread that the parallel loop started.
        Reported, "ThreadSanitizer: data race(.|\n)*BumpUnlocked(.|\n)*std::thread(.|\n)*cv::parallel_for_");
}

TEST(ThreadSanitizer, StaysQuietWhenTheLockIsHeld)
{
    EXPECT_EQ(BumpOnTwoThreads<BumpLocked>(), 2000);
}

}  // namespace
