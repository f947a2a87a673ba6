#include "Platform/ipp/ippi_median.h"

#include "Platform/ipp/ippi_internal.h"
#include "Platform/ipp/ippi_parallel.h"

#include <algorithm>
#include <cstddef>
#include <vector>

using ipp_standin::CheckTwo;
using ipp_standin::RowAt;

// OpenCV's median only knows square apertures and filters every channel, so
// the masks here (rows, columns, squares) are gathered by hand: a byte
// histogram per channel would cost more than selecting among at most a few
// dozen values.
IppStatus ippiFilterMedian_8u_AC4R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi,
                                   IppiSize mask, IppiPoint anchor)
{
    IppStatus s = CheckTwo(pSrc, srcStep, 4, pDst, dstStep, 4, roi);
    if (s != ippStsNoErr)
        return s;
    if (mask.width < 1 || mask.height < 1 || static_cast<long long>(mask.width) * mask.height > (1 << 16))
        return ippStsMaskSizeErr;
    if (anchor.x < 0 || anchor.y < 0 || anchor.x >= mask.width || anchor.y >= mask.height)
        return ippStsAnchorErr;
    const std::size_t count = static_cast<std::size_t>(mask.width) * static_cast<std::size_t>(mask.height);
    const std::size_t middle = count / 2;
    const Ipp8u* origin = RowAt(pSrc, srcStep, -anchor.y) - static_cast<std::ptrdiff_t>(anchor.x) * 4;
    const bool done = ipp_standin::ParallelBands(
        roi.height, ipp_standin::BandGrain(static_cast<long long>(roi.width) * static_cast<long long>(count)),
        [&](int begin, int end) {
            std::vector<Ipp8u> values(count);
            for (int y = begin; y < end; ++y) {
                Ipp8u* out = RowAt(pDst, dstStep, y);
                for (int x = 0; x < roi.width; ++x) {
                    const Ipp8u* corner = RowAt(origin, srcStep, y) + static_cast<std::ptrdiff_t>(x) * 4;
                    for (int c = 0; c < 3; ++c) {
                        std::size_t n = 0;
                        for (int j = 0; j < mask.height; ++j) {
                            const Ipp8u* row = RowAt(corner, srcStep, j) + c;
                            for (int i = 0; i < mask.width; ++i)
                                values[n++] = row[4 * i];
                        }
                        std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle),
                                         values.end());
                        out[4 * x + c] = values[middle];
                    }
                }
            }
        });
    return done ? ippStsNoErr : ippStsErr;
}
