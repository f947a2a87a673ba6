// Row bands in parallel on OpenCV's thread pool (no pool of our own). The
// band boundaries depend only on the row count and the grain, never on the
// number of threads, and every caller computes each output row from its
// inputs alone, so results are the same for any thread count.
#pragma once

#include <functional>

namespace ipp_standin {

// Runs body(begin, end) over [0, count) in bands of `grain` items. A single
// band runs on the calling thread. A body must not throw. False when the
// pool could not run the bands (the output is then incomplete).
bool ParallelBands(int count, int grain, std::function<void(int begin, int end)> const& body);

// Threads the bands may run on (OpenCV's current setting, at least 1). For
// sizing work only: band boundaries that shape results must not depend on it.
int ParallelThreads();

// Items per band for a frame of `rowElements` samples per row, aiming at
// bands of roughly BandTarget() samples.
int BandGrain(long long rowElements);

// The samples a band aims at: 64 K; in the ThreadSanitizer build 16, so
// that the small frames of its tests run in several bands on several threads.
long long BandTarget();

// Test control: bands of about `samples` samples from here on (0: the
// build's default). Results must be the same whatever it is.
void SetBandTarget(long long samples);

// The band target for one scope of a test.
class ScopedBandTarget {
public:
    explicit ScopedBandTarget(long long samples) : m_saved(BandTarget()) { SetBandTarget(samples); }
    ~ScopedBandTarget() { SetBandTarget(m_saved); }
    ScopedBandTarget(ScopedBandTarget const&) = delete;
    ScopedBandTarget& operator=(ScopedBandTarget const&) = delete;

private:
    long long m_saved;
};

}  // namespace ipp_standin
