/*
 * Corrects radial lens distortion backwards: for a destination pixel it computes the source point
 * and blends the four pixels around it. Arguments are checked before the bands start, so a refused
 * call writes nothing. A band writes just its own destination rows but may read source rows
 * anywhere in the image, which is why the two images must not overlap.
 */
#include "Platform/ipp/ippi_undistort.h"

#include "Platform/ipp/ippi_internal.h"
#include "Platform/ipp/ippi_parallel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

using ipp_standin::CheckTwo;
using ipp_standin::RowAt;

namespace {

// Points this close outside the outer pixel centres still sample the edge:
// the identity map lands there only through rounding.
constexpr double kEdgeSlack = 1e-6;

}  // namespace

IppStatus ippiUndistortRadial_8u_C3R(const Ipp8u* pSrc, int srcStep, Ipp8u* pDst, int dstStep, IppiSize roi, Ipp32f fx,
                                     Ipp32f fy, Ipp32f cx, Ipp32f cy, Ipp32f k1, Ipp32f k2, Ipp8u* /*pBuffer*/)
{
    IppStatus s = CheckTwo(pSrc, srcStep, 3, pDst, dstStep, 3, roi);
    if (s != ippStsNoErr)
        return s;
    const float all[] = {fx, fy, cx, cy, k1, k2};
    for (float v : all)
        if (!std::isfinite(v))
            return ippStsBadArgErr;
    if (fx == 0.0f || fy == 0.0f)
        return ippStsDivByZeroErr;
    const int w = roi.width, h = roi.height;
    const bool done = ipp_standin::ParallelBands(h, ipp_standin::BandGrain(3LL * w), [&](int begin, int end) {
        for (int v = begin; v < end; ++v) {
            Ipp8u* out = RowAt(pDst, dstStep, v);
            // Constant along the row. Widening cy first makes the subtraction run in double.
            const double y = (v - static_cast<double>(cy)) / fy;
            for (int u = 0; u < w; ++u, out += 3) {
                const double x = (u - static_cast<double>(cx)) / fx;
                const double r2 = x * x + y * y;
                const double scale = 1.0 + k1 * r2 + static_cast<double>(k2) * r2 * r2;
                double sx = x * scale * fx + cx;
                double sy = y * scale * fy + cy;
                // A negated test, so that NaN, which fails every comparison here, also gives black
                // and never reaches the integer casts.
                if (!(sx >= -kEdgeSlack && sx <= w - 1 + kEdgeSlack && sy >= -kEdgeSlack && sy <= h - 1 + kEdgeSlack)) {
                    out[0] = out[1] = out[2] = 0;
                    continue;
                }
                // Pulls points within the slack back onto the edge: with w = 5, sx = 4.0000005
                // becomes 4, so x0 and x1 are both 4 and ax is 0.
                sx = std::min(std::max(sx, 0.0), static_cast<double>(w - 1));
                sy = std::min(std::max(sy, 0.0), static_cast<double>(h - 1));
                const int x0 = static_cast<int>(sx), y0 = static_cast<int>(sy);
                const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
                const double ax = sx - x0, ay = sy - y0;
                const Ipp8u* r0 = RowAt(pSrc, srcStep, y0);
                const Ipp8u* r1 = RowAt(pSrc, srcStep, y1);
                for (int c = 0; c < 3; ++c) {
                    const double top = r0[3 * x0 + c] + ax * (r0[3 * x1 + c] - r0[3 * x0 + c]);
                    const double bottom = r1[3 * x0 + c] + ax * (r1[3 * x1 + c] - r1[3 * x0 + c]);
                    // A blend of bytes stays within 0..255, so adding 0.5 and truncating rounds to
                    // nearest: 11.5 becomes 12.
                    out[c] = static_cast<Ipp8u>(static_cast<int>(top + ay * (bottom - top) + 0.5));
                }
            }
        }
    });
    return done ? ippStsNoErr : ippStsErr;
}
