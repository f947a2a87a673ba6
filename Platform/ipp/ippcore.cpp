#include "Platform/ipp/ippcore.h"

#include <atomic>
#include <cstdlib>

IppStatus ippStaticInit() { return ippStsNoErr; }

Ipp8u* ippsMalloc_8u(int len)
{
    if (len < 1)
        return nullptr;
    void* p = nullptr;
    const std::size_t rounded = (static_cast<std::size_t>(len) + 63) / 64 * 64;
    if (posix_memalign(&p, 64, rounded) != 0)
        return nullptr;
    return static_cast<Ipp8u*>(p);
}

void ippsFree(void* ptr) { std::free(ptr); }

namespace {
std::atomic<int> g_plainKernels{0};

// -1 until the environment has been read.
std::atomic<int> g_widthLimit{-1};

int WidthOf(int bits) { return bits >= 512 ? 512 : bits >= 256 ? 256 : 128; }

// RB_KERNEL_WIDTH as a width; no limit when unset or not a number.
int WidthFromEnvironment()
{
    const char* text = std::getenv("RB_KERNEL_WIDTH");
    if (!text || !*text)
        return 512;
    char* end = nullptr;
    const long bits = std::strtol(text, &end, 10);
    if (*end != '\0')
        return 512;
    return WidthOf(bits > 4096 ? 4096 : bits < 0 ? 0 : static_cast<int>(bits));
}
}  // namespace

void ippStandInForcePlainKernels(int on) { g_plainKernels.store(on ? 1 : 0); }

int ippStandInPlainKernelsForced() { return g_plainKernels.load(std::memory_order_relaxed); }

void ippStandInLimitKernelWidth(int bits) { g_widthLimit.store(WidthOf(bits)); }

int ippStandInKernelWidthLimit()
{
    const int bits = g_widthLimit.load(std::memory_order_relaxed);
    if (bits >= 0)
        return bits;
    int unset = -1;
    g_widthLimit.compare_exchange_strong(unset, WidthFromEnvironment());
    return g_widthLimit.load(std::memory_order_relaxed);
}

namespace {
// The variable is read when the library loads, not at a first query that
// may come later from whatever thread.
[[maybe_unused]] const int s_widthAtLoad = ippStandInKernelWidthLimit();
}  // namespace
