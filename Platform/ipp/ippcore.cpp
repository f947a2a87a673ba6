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
}

void ippStandInForcePlainKernels(int on) { g_plainKernels.store(on ? 1 : 0); }

int ippStandInPlainKernelsForced() { return g_plainKernels.load(std::memory_order_relaxed); }
