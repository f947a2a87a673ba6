/*
 * Splits a row range into bands and runs them on OpenCV's thread pool. Callers size a band with
 * BandGrain, from the current band target, and pass it to ParallelBands. The target comes from
 * SetBandTarget, else the environment, else a built-in default. When the process exports an
 * observer, each run of two or more bands also counts its threads and reports them after the last
 * band.
 */
#include "Platform/ipp/ippi_parallel.h"

#include "Platform/ipp/ippi_room.h"

#include <dlfcn.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <thread>

namespace ipp_standin {

namespace {

constexpr long long kDefaultBandTarget = 1 << 16;

long long TargetFromEnvironment()
{
    char const* text = std::getenv(kBandTargetVariable);
    // strtoll would accept leading spaces, signs and zeros; the first-character test rules them
    // out. Text such as 4096k leaves *end non-zero and gives the default, as does a value above
    // 2^40.
    if (!text || *text < '1' || *text > '9')
        return kDefaultBandTarget;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    return errno == 0 && *end == '\0' && value <= (1LL << 40) ? value : kDefaultBandTarget;
}

long long DefaultBandTarget()
{
    static const long long target = TargetFromEnvironment();
    return target;
}

// 0: the default.
std::atomic<long long> g_bandTarget{0};

ippStandInBandsObserver Observer()
{
    // Looked up once; a missing symbol is remembered as null too.
    static const auto observer = reinterpret_cast<ippStandInBandsObserver>(dlsym(RTLD_DEFAULT, kBandsObserverSymbol));
    return observer;
}

// The threads that ran a band of one run; noted only for an observer. The
// atomics are relaxed, so noting orders nothing between the bands: the
// ThreadSanitizer build must still see every race between them.
class ThreadsSeen {
public:
    ThreadsSeen()
    {
        for (auto& slot : m_ids)
            slot.store(std::thread::id(), std::memory_order_relaxed);
    }

    // Takes the first empty slot, or stops at the thread's own. If another thread wins the slot,
    // the exchange fails and the search goes on. With all 64 slots taken, further threads go
    // uncounted.
    void Note()
    {
        const std::thread::id self = std::this_thread::get_id();
        for (auto& slot : m_ids) {
            std::thread::id seen = slot.load(std::memory_order_relaxed);
            if (seen == std::thread::id() && slot.compare_exchange_strong(seen, self, std::memory_order_relaxed))
                return;
            if (seen == self)
                return;
        }
    }

    int Count() const
    {
        int n = 0;
        for (auto const& slot : m_ids)
            n += slot.load(std::memory_order_relaxed) != std::thread::id();
        return n;
    }

private:
    std::array<std::atomic<std::thread::id>, 64> m_ids;
};

}  // namespace

bool ParallelBands(int count, int grain, std::function<void(int begin, int end)> const& body)
{
    if (count < 1)
        return true;
    grain = std::max(1, grain);
    // Rounded up: 10 rows with grain 4 make 3 bands, 0-4, 4-8 and 8-10.
    const int bands = (count + grain - 1) / grain;
    try {
        if (bands < 2) {
            body(0, count);
            return true;
        }
        const ippStandInBandsObserver observer = Observer();
        std::optional<ThreadsSeen> threads;
        if (observer)
            threads.emplace();
        auto run = [&](cv::Range const& r) {
            if (threads)
                threads->Note();
            for (int b = r.start; b < r.end; ++b)
                body(b * grain, std::min(count, (b + 1) * grain));
        };
        // Under an address-space limit without room for the pool's threads
        // the bands run here, one after the other.
        WithinPoolRoom([&] { cv::parallel_for_(cv::Range(0, bands), run, bands); });
        if (observer)
            observer(bands, threads->Count());
    } catch (...) {
        return false;
    }
    return true;
}

int ParallelThreads() { return std::max(1, cv::getNumThreads()); }

int BandGrain(long long rowElements)
{
    const long long target = BandTarget();
    if (rowElements < 1)
        return 1;
    // A row longer than the target still gets 1; the upper bound keeps the value within int.
    return static_cast<int>(std::max(1LL, std::min(1LL << 20, target / rowElements)));
}

long long BandTarget()
{
    const long long target = g_bandTarget.load(std::memory_order_relaxed);
    return target > 0 ? target : DefaultBandTarget();
}

// Negative values become 0, which BandTarget reads as the default.
void SetBandTarget(long long samples) { g_bandTarget.store(std::max(0LL, samples), std::memory_order_relaxed); }

}  // namespace ipp_standin
