/*
 * Tallies the runs reported through the exported observer and keeps the greatest band and thread
 * counts, which may stem from different runs. The tallies are atomic and shared by the whole
 * process. Taking them sets them back to zero, so the next take covers only later runs.
 */
#include "tests/support/BandRuns.h"

#include "Platform/ipp/ippi_parallel.h"

#include <atomic>
#include <type_traits>

namespace testsupport {

namespace {

std::atomic<int> g_runs{0};
std::atomic<int> g_mostBands{0};
std::atomic<int> g_mostThreads{0};

void RaiseTo(std::atomic<int>& most, int value)
{
    int seen = most.load();
    // A failed exchange reloads seen: if 4 is to replace 2 but another thread stores 8 first, the
    // loop ends and 8 stays.
    while (value > seen && !most.compare_exchange_weak(seen, value)) {
    }
}

}  // namespace

BandRuns TakeBandRuns()
{
    BandRuns runs;
    runs.runs = g_runs.exchange(0);
    runs.mostBands = g_mostBands.exchange(0);
    runs.mostThreads = g_mostThreads.exchange(0);
    return runs;
}

::testing::AssertionResult RanInSeveralBands(BandRuns const& runs)
{
    // Threads count only where several are sure; elsewhere 4 bands on 1 thread pass.
    if (runs.mostBands < 2 || (kSeveralThreadsAreSure && runs.mostThreads < 2))
        return ::testing::AssertionFailure() << runs.runs << " runs of several bands, at most " << runs.mostBands
                                             << " bands and " << runs.mostThreads << " threads in one";
    return ::testing::AssertionSuccess();
}

}  // namespace testsupport

// Exported from every test program (cmake/Testing.cmake).
extern "C" __attribute__((visibility("default"))) void ippStandInBandsRan(int bands, int threads)
{
    static_assert(std::is_same_v<decltype(&ippStandInBandsRan), ippStandInBandsObserver>,
                  "the observer has the type the bands look for");
    testsupport::g_runs.fetch_add(1);
    testsupport::RaiseTo(testsupport::g_mostBands, bands);
    testsupport::RaiseTo(testsupport::g_mostThreads, threads);
}
