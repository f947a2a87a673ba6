// Row bands in parallel on OpenCV's thread pool (no pool of our own). The
// band boundaries depend only on the row count and the grain, never on the
// number of threads, and every caller computes each output row from its
// inputs alone, so results are the same for any thread count.
#pragma once

#include <functional>

namespace ipp_standin {

// Runs body(begin, end) over [0, count) in bands of `grain` items. A single
// band runs on the calling thread, and so do all of them where the pool's
// threads have no room under an address-space limit (ippi_room.h). A body
// must not throw. False when the pool could not run the bands (the output is
// then incomplete).
bool ParallelBands(int count, int grain, std::function<void(int begin, int end)> const& body);

// Threads the bands may run on (OpenCV's current setting, at least 1). For
// sizing work only: band boundaries that shape results must not depend on it.
int ParallelThreads();

// Items per band for a frame of `rowElements` samples per row, aiming at
// bands of roughly BandTarget() samples.
int BandGrain(long long rowElements);

// The samples a band aims at: 64 K, or the positive number in the
// environment variable below, read once by each module that carries this
// code (the engine bundle has its own copy), so that tests make the small
// frames they render run in several bands.
inline constexpr char kBandTargetVariable[] = "RB_BAND_TARGET";
long long BandTarget();

// Test control of this module's copy only: bands of about `samples` samples
// from here on (0: the default above). Results must be the same whatever it
// is.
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

// A program that wants to know how the row bands of its process run,
// whichever module runs them, exports a C function of this name and type
// from its executable: after every run of two bands or more it hears the
// number of bands and of the threads that ran them. Each module carries its
// own copy of the bands, so the observer is found by its name in the process
// rather than registered.
inline constexpr char kBandsObserverSymbol[] = "ippStandInBandsRan";

}  // namespace ipp_standin

extern "C" typedef void (*ippStandInBandsObserver)(int bands, int threads);
