#include "Platform/ipp/ippi_floodfill.h"

#include "Platform/ipp/ippi_internal.h"
#include "Platform/ipp/ippi_simd.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

namespace {

// The first x in [x, end) whose sample is (Equal) or is not (!Equal) v, or
// end. Float samples compare exactly, so a NaN equals nothing.
template <bool Equal, class T>
int Find(T const* row, int x, int end, T v)
{
    while (x < end && (row[x] == v) != Equal)
        ++x;
    return x;
}

// Bytes sixteen at a time; the plain loop finishes the row.
template <bool Equal>
int Find(Ipp8u const* row, int x, int end, Ipp8u v)
{
#if RB_HAVE_SSE2
    if (ipp_standin::UseSimd()) {
        const __m128i value = _mm_set1_epi8(static_cast<char>(v));
        for (; x + 16 <= end; x += 16) {
            unsigned hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(ipp_standin::Load(row + x), value)));
            if (!Equal)
                hits ^= 0xFFFFu;
            if (hits)
                return x + __builtin_ctz(hits);
        }
    }
#endif
    while (x < end && (row[x] == v) != Equal)
        ++x;
    return x;
}

// Scanline fill with an explicit stack of seeds: each seed is widened to its
// whole run on its row, the run is filled and marked, and the first pixel of
// every matching run above and below becomes a seed. No recursion, so the
// depth of a region costs heap, not stack.
template <class T>
IppStatus Fill(T* image, int step, IppiSize roi, IppiPoint seed, T newVal, IppiConnectedComp* region, Ipp8u* visited)
{
    IppStatus s = ipp_standin::CheckImage(image, step, roi, static_cast<int>(sizeof(T)));
    if (s != ippStsNoErr)
        return s;
    if (!visited)
        return ippStsNullPtrErr;
    if (step % static_cast<int>(sizeof(T)) != 0)
        return ippStsStepErr;
    if (seed.x < 0 || seed.y < 0 || seed.x >= roi.width || seed.y >= roi.height)
        return ippStsOutOfRangeErr;
    const T old = ipp_standin::RowAt(image, step, seed.y)[seed.x];
    const std::size_t width = static_cast<std::size_t>(roi.width);
    // Filled pixels no longer match unless the new value is the old one;
    // only then does the fill need its marks.
    const bool marks = newVal == old;
    if (marks)
        std::memset(visited, 0, width * static_cast<std::size_t>(roi.height));
    auto marked = [&](int x, int y) {
        return marks && visited[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)] != 0;
    };
    auto matches = [&](T const* row, int x, int y) { return row[x] == old && !marked(x, y); };

    double area = 0;
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    try {
        std::vector<IppiPoint> stack;
        stack.push_back(seed);
        while (!stack.empty()) {
            const IppiPoint p = stack.back();
            stack.pop_back();
            T* row = ipp_standin::RowAt(image, step, p.y);
            if (!matches(row, p.x, p.y))
                continue;
            int x0 = p.x, x1 = p.x;
            while (x0 > 0 && matches(row, x0 - 1, p.y))
                --x0;
            if (marks) {
                while (x1 + 1 < roi.width && matches(row, x1 + 1, p.y))
                    ++x1;
            } else {
                x1 = Find<false>(row, p.x + 1, roi.width, old) - 1;
            }
            std::fill(row + x0, row + x1 + 1, newVal);
            if (marks)
                std::memset(visited + static_cast<std::size_t>(p.y) * width + static_cast<std::size_t>(x0), 1,
                            static_cast<std::size_t>(x1 - x0 + 1));
            area += x1 - x0 + 1;
            left = std::min(left, x0);
            right = std::max(right, x1);
            top = std::min(top, p.y);
            bottom = std::max(bottom, p.y);
            for (int y : {p.y - 1, p.y + 1}) {
                if (y < 0 || y >= roi.height)
                    continue;
                T const* next = ipp_standin::RowAt(image, step, y);
                if (marks) {
                    for (int x = x0; x <= x1; ++x)
                        if (matches(next, x, y) && (x == x0 || !matches(next, x - 1, y)))
                            stack.push_back(IppiPoint{x, y});
                    continue;
                }
                // One seed per run of matching samples under [x0, x1].
                for (int x = Find<true>(next, x0, x1 + 1, old); x <= x1;
                     x = Find<true>(next, Find<false>(next, x, x1 + 1, old), x1 + 1, old))
                    stack.push_back(IppiPoint{x, y});
            }
        }
    } catch (std::bad_alloc const&) {
        return ippStsNoMemErr;
    }
    if (region) {
        region->area = area;
        region->value[0] = static_cast<Ipp64f>(old);
        region->value[1] = region->value[2] = 0;
        region->rect = area > 0 ? IppiRect{left, top, right - left + 1, bottom - top + 1} : IppiRect{0, 0, 0, 0};
    }
    return ippStsNoErr;
}

}  // namespace

IppStatus ippiFloodFillGetSize(IppiSize roiSize, int* pBufSize)
{
    if (!pBufSize)
        return ippStsNullPtrErr;
    if (roiSize.width < 1 || roiSize.height < 1)
        return ippStsSizeErr;
    const long long bytes = static_cast<long long>(roiSize.width) * roiSize.height;
    if (bytes > INT_MAX)
        return ippStsSizeErr;
    *pBufSize = static_cast<int>(bytes);
    return ippStsNoErr;
}

IppStatus ippiFloodFill_4Con_8u_C1IR(Ipp8u* pImage, int imageStep, IppiSize roiSize, IppiPoint seed, Ipp8u newVal,
                                     IppiConnectedComp* pRegion, Ipp8u* pBuffer)
{
    return Fill(pImage, imageStep, roiSize, seed, newVal, pRegion, pBuffer);
}

IppStatus ippiFloodFill_4Con_32f_C1IR(Ipp32f* pImage, int imageStep, IppiSize roiSize, IppiPoint seed, Ipp32f newVal,
                                      IppiConnectedComp* pRegion, Ipp8u* pBuffer)
{
    return Fill(pImage, imageStep, roiSize, seed, newVal, pRegion, pBuffer);
}
