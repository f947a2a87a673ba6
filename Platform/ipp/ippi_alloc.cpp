/*
 * Hands out image buffers whose typed entry points differ only in the bytes per pixel they pass to
 * one shared allocator. The step query uses the same row calculation, so it agrees with an
 * allocation as long as the extra row padding, a process-wide atomic, is not changed in between.
 */
#include "Platform/ipp/ippi_alloc.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace {

constexpr std::size_t kAlignment = 64;
std::atomic<int> g_extraRowPadding{0};

// Width 100 at 3 bytes is 300, rounded up to 320. The extra padding is added after rounding, so a
// padding that is no multiple of 64 leaves later rows unaligned. Callers reject widths below 1
// first, since a negative one would turn into a huge size_t.
std::size_t PaddedRow(int width, int bytesPerPixel)
{
    const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(bytesPerPixel);
    return (rowBytes + kAlignment - 1) / kAlignment * kAlignment + static_cast<std::size_t>(g_extraRowPadding.load());
}

void* AllocateImage(int width, int height, int bytesPerPixel, int* step)
{
    if (step)
        *step = 0;
    if (!step || width < 1 || height < 1)
        return nullptr;
    const std::size_t padded = PaddedRow(width, bytesPerPixel);
    if (padded > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return nullptr;
    // The divisor is at least 64 here, as width and pixel size are at least 1; dividing tests the
    // total without overflowing it.
    if (static_cast<std::size_t>(height) > std::numeric_limits<std::size_t>::max() / padded)
        return nullptr;
    void* p = nullptr;
    // Memory from posix_memalign is released with free, which is what ippiFree calls.
    if (posix_memalign(&p, kAlignment, padded * static_cast<std::size_t>(height)) != 0)
        return nullptr;
    *step = static_cast<int>(padded);
    return p;
}

}  // namespace

Ipp8u* ippiMalloc_8u_C1(int w, int h, int* step) { return static_cast<Ipp8u*>(AllocateImage(w, h, 1, step)); }
Ipp8u* ippiMalloc_8u_C2(int w, int h, int* step) { return static_cast<Ipp8u*>(AllocateImage(w, h, 2, step)); }
Ipp8u* ippiMalloc_8u_C3(int w, int h, int* step) { return static_cast<Ipp8u*>(AllocateImage(w, h, 3, step)); }
Ipp8u* ippiMalloc_8u_C4(int w, int h, int* step) { return static_cast<Ipp8u*>(AllocateImage(w, h, 4, step)); }
Ipp32f* ippiMalloc_32f_C1(int w, int h, int* step) { return static_cast<Ipp32f*>(AllocateImage(w, h, 4, step)); }
Ipp32f* ippiMalloc_32f_C4(int w, int h, int* step) { return static_cast<Ipp32f*>(AllocateImage(w, h, 16, step)); }
Ipp32f* ippiMalloc_32f_AC4(int w, int h, int* step) { return ippiMalloc_32f_C4(w, h, step); }

void ippiFree(void* ptr) { std::free(ptr); }

int ippStandInImageStep(int widthPixels, int bytesPerPixel)
{
    if (widthPixels < 1 || bytesPerPixel < 1)
        return 0;
    const std::size_t padded = PaddedRow(widthPixels, bytesPerPixel);
    return padded > static_cast<std::size_t>(std::numeric_limits<int>::max()) ? 0 : static_cast<int>(padded);
}

void ippStandInSetExtraRowPadding(int bytes) { g_extraRowPadding.store(bytes < 0 ? 0 : bytes); }
