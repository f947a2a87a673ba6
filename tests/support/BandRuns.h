// How the row bands of this test process ran, whichever module ran them: the
// test programs export the bands' observer (Platform/ipp/ippi_parallel.h), so
// the engine bundle's own copy of the bands reports here too.
#pragma once

#include <gtest/gtest.h>

namespace testsupport {

// The runs of two bands or more since the last TakeBandRuns.
struct BandRuns {
    int runs = 0;
    int mostBands = 0;    // of one run
    int mostThreads = 0;  // that ran the bands of one run
};

// The runs so far, and counting starts again.
BandRuns TakeBandRuns();

// Whether a run of two bands or more, with several threads allowed, surely
// runs on several: so in the ThreadSanitizer build, whose loop runner gives
// every allowed thread a stripe of the loop; TBB may run them all on one.
#if defined(RB_TSAN)
inline constexpr bool kSeveralThreadsAreSure = true;
#else
inline constexpr bool kSeveralThreadsAreSure = false;
#endif

// Success when the runs include one of at least two bands and, where that
// is sure, one on at least two threads.
::testing::AssertionResult RanInSeveralBands(BandRuns const& runs);

}  // namespace testsupport
