#include "Platform/ipp/ippi_parallel.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <atomic>

namespace ipp_standin {

bool ParallelBands(int count, int grain, std::function<void(int begin, int end)> const& body)
{
    if (count < 1)
        return true;
    grain = std::max(1, grain);
    const int bands = (count + grain - 1) / grain;
    try {
        if (bands < 2) {
            body(0, count);
            return true;
        }
        cv::parallel_for_(cv::Range(0, bands), [&](cv::Range const& r) {
            for (int b = r.start; b < r.end; ++b)
                body(b * grain, std::min(count, (b + 1) * grain));
        }, bands);
    } catch (...) {
        return false;
    }
    return true;
}

int ParallelThreads() { return std::max(1, cv::getNumThreads()); }

namespace {

#if defined(RB_TSAN)
constexpr long long kDefaultBandTarget = 16;
#else
constexpr long long kDefaultBandTarget = 1 << 16;
#endif

std::atomic<long long> g_bandTarget{kDefaultBandTarget};

}  // namespace

int BandGrain(long long rowElements)
{
    const long long target = BandTarget();
    if (rowElements < 1)
        return 1;
    return static_cast<int>(std::max(1LL, std::min(1LL << 20, target / rowElements)));
}

long long BandTarget() { return g_bandTarget.load(std::memory_order_relaxed); }

void SetBandTarget(long long samples)
{
    g_bandTarget.store(samples > 0 ? samples : kDefaultBandTarget, std::memory_order_relaxed);
}

}  // namespace ipp_standin
