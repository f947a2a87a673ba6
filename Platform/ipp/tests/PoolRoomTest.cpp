// The room OpenCV's pool needs for its threads, and its loops under an
// address-space limit that leaves none: each case runs in a process of its
// own (a death test's child, in which no loop has started the pool's workers
// yet), lowers its limit to a little above what it uses, and must finish its
// loops on the calling thread; a worker whose stack cannot be mapped would
// end the process.
#include "Platform/ipp/ippi_parallel.h"
#include "Platform/ipp/ippi_resize.h"
#include "Platform/ipp/ippi_room.h"
#include "tests/support/BandRuns.h"
#include "tests/support/ProcessMemory.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <vector>

namespace {

constexpr std::size_t kMB = std::size_t(1) << 20;

TEST(PoolRoom, EachThreadTakesItsStackAndAnArenaWhileTheyLast)
{
    struct Case {
        int threads;
        std::size_t stack;
        int arenas;
        std::size_t mb;
    } const cases[] = {
        {0, 4 * kMB, 64, 0},
        {7, 4 * kMB, 64, 7 * (4 + 3 + 64)},
        {7, 4 * kMB, 2, 7 * (4 + 3) + 2 * 64},
        {16, 8 * kMB, 64, 16 * (8 + 3 + 64)},
        {-1, 8 * kMB, 64, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.threads);
        EXPECT_EQ(ipp_standin::ThreadsRoom(c.threads, c.stack, c.arenas), c.mb * kMB);
    }
    // The pool's workers: one fewer than the threads OpenCV runs loops on.
    int const saved = cv::getNumThreads();
    for (int threads : {1, 2, 8}) {
        cv::setNumThreads(threads);
        EXPECT_EQ(ipp_standin::PoolWorkers(), threads - 1);
        EXPECT_EQ(ipp_standin::PoolThreadsRoom(),
                  ipp_standin::ThreadsRoom(threads - 1, 4 * kMB, ipp_standin::MallocArenaLimit()));
    }
    cv::setNumThreads(saved);
    testsupport::ScopedEnv arenas("MALLOC_ARENA_MAX", "3");
    EXPECT_EQ(ipp_standin::MallocArenaLimit(), 3);
}

// The address space this process may still take: what it uses and `more`.
bool LimitTo(std::size_t more)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0)
        return false;
    // What it uses, read against a limit far above it.
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? rlim_t(1) << 46 : limit.rlim_max;
    if (setrlimit(RLIMIT_AS, &limit) != 0)
        return false;
    std::size_t const used = limit.rlim_cur - ipp_standin::AddressSpaceLeft();
    limit.rlim_cur = used + more;
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

// The row bands, in many bands long enough for the pool to start every
// worker it has: 0 when they ran whole on the calling thread.
int RowBands()
{
    constexpr int kRows = 512;
    std::vector<std::atomic<int>> rows(kRows);
    if (!LimitTo(16 * kMB) || ipp_standin::AddressSpaceLeft() >= ipp_standin::PoolThreadsRoom())
        return 10;
    bool const ran = ipp_standin::ParallelBands(kRows, 1, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            volatile unsigned spin = 0;
            for (int i = 0; i < 200000; ++i)
                spin = spin + static_cast<unsigned>(i);
            ++rows[static_cast<std::size_t>(y)];
        }
    });
    if (!ran)
        return 11;
    for (std::atomic<int> const& row : rows)
        if (row.load() != 1)
            return 12;
    testsupport::BandRuns const runs = testsupport::TakeBandRuns();
    return runs.mostBands == kRows && runs.mostThreads == 1 ? 0 : 13;
}

// OpenCV's own loop, a linear resize of a large picture: through the
// primitive, or straight from OpenCV inside each of two bands. 0 when it
// resized.
int OpenCVsOwnLoop(bool inBands)
{
    constexpr int kSide = 4096;
    std::vector<Ipp8u> src(std::size_t(kSide) * kSide * 4, 7), dst(src.size() / 4, 0);
    cv::Mat const from(kSide, kSide, CV_8UC4, src.data());
    cv::Mat to(kSide / 2, kSide / 2, CV_8UC4, dst.data());
    Ipp8u buffer[64];
    if (!LimitTo(16 * kMB) || ipp_standin::AddressSpaceLeft() >= ipp_standin::PoolThreadsRoom())
        return 10;
    std::atomic<int> resized{0};
    if (inBands) {
        ipp_standin::ParallelBands(2, 1, [&](int, int) {
            try {
                cv::resize(from, to, to.size(), 0.0, 0.0, cv::INTER_LINEAR);
                ++resized;
            } catch (...) {
            }
        });
    } else {
        resized = ippiResizeSqrPixel_8u_C4R(src.data(), IppiSize{kSide, kSide}, kSide * 4,
                                            IppiRect{0, 0, kSide, kSide}, dst.data(), kSide * 2,
                                            IppiRect{0, 0, kSide / 2, kSide / 2}, 0.5, 0.5, 0.0, 0.0,
                                            IPPI_INTER_LINEAR, buffer) == ippStsNoErr;
    }
    return resized == (inBands ? 2 : 1) && dst.front() == 7 && dst.back() == 7 ? 0 : 11;
}

TEST(PoolRoom, WithoutRoomForThePoolsThreadsLoopsRunOnTheCallingThread)
{
    if (!memorytest::kAddressSpaceCanBeLimited)
        GTEST_SKIP() << "the sanitizers' shadow memory needs an unlimited address space";
    if (cv::getNumThreads() < 2)
        GTEST_SKIP() << "OpenCV runs its loops on one thread here: the pool starts no worker";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(RowBands()), testing::ExitedWithCode(0), "") << "the row bands";
    EXPECT_EXIT(std::_Exit(OpenCVsOwnLoop(false)), testing::ExitedWithCode(0), "") << "OpenCV's own loop";
    EXPECT_EXIT(std::_Exit(OpenCVsOwnLoop(true)), testing::ExitedWithCode(0), "") << "OpenCV's loop in a band";
}

}  // namespace
