/*
 * Warps images through affine and perspective transforms by walking the destination and sampling
 * the source at the point a pixel comes from. Callers give source-to-destination coefficients;
 * these are inverted into a Mapping, which the shared Warp template takes by value. Warp checks
 * the arguments, clips the source ROI, copies it if the images overlap, then runs bands of
 * destination rows through Sample. Destination pixels whose source point misses the ROI, or the
 * quadrangle if there is one, keep their old contents. Separate helpers derive a quadrangle from
 * coefficients and perspective coefficients from a quadrangle, both based on the ROI's corner
 * pixel centres.
 */
#include "Platform/ipp/ippi_warp.h"

#include "Platform/ipp/ippi_internal.h"
#include "Platform/ipp/ippi_parallel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <vector>

using ipp_standin::RowAt;

namespace {

// Hand-written rather than on cv::warpAffine: with a transparent border
// OpenCV's linear warp leaves the last source row and column unsampled (an
// identity warp does not write the destination's last row and column).

// Destination point to source point, homogeneous; plus the source quadrangle
// that bounds the written pixels, when there is one.
struct Mapping {
    // Rows give sx * w, sy * w and w. The division by w is done only when perspective is set; an
    // affine mapping keeps 0, 0, 1 in the last row.
    double m[3][3];
    bool perspective = false;
    bool hasQuad = false;
    // Corners in source coordinates, in winding order. They must move together with m whenever the
    // source origin moves.
    double quad[4][2] = {};
    double orientation = 1.0;  // sign of the quadrangle's winding
};

// Slack for rounding: in pixels at the ROI's borders, and multiplied by the edge's size in
// InsideQuad.
constexpr double kEdge = 1e-6;

// Tests the point against the four edges by the sign of a cross product; multiplying by
// orientation makes the inside positive for either winding. The quadrangle must be convex, or the
// edge tests would not describe its inside.
bool InsideQuad(Mapping const& map, double x, double y)
{
    for (int i = 0; i < 4; ++i) {
        const double* a = map.quad[i];
        const double* b = map.quad[(i + 1) % 4];
        const double cross = (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]);
        // The cross product grows with the edge's length, so the tolerance does too. For the edge
        // (0,0) to (10,0) and y = -0.000001 the cross product is -0.00001, just at the limit, so
        // the slack is about a millionth of a pixel. A zero-length edge gives 0 on both sides and
        // excludes nothing.
        const double scale = std::fabs(b[0] - a[0]) + std::fabs(b[1] - a[1]);
        if (cross * map.orientation < -kEdge * scale)
            return false;
    }
    return true;
}

// Weights of the cubic polynomial through four neighbouring samples, the first of them at *base.
// For s = 3.5 the base is 2 and the weights are -0.0625, 0.5625, 0.5625, -0.0625, over samples 2
// to 5. They sum to 1, and a whole s puts all the weight on sample s itself.
void CubicWeights(double s, int* base, float w[4])
{
    const double f = std::floor(s);
    const double t = s - f;
    *base = static_cast<int>(f) - 1;
    w[0] = static_cast<float>(-t * (t - 1.0) * (t - 2.0) / 6.0);
    w[1] = static_cast<float>((t + 1.0) * (t - 1.0) * (t - 2.0) / 2.0);
    w[2] = static_cast<float>(-(t + 1.0) * t * (t - 2.0) / 2.0);
    w[3] = static_cast<float>((t + 1.0) * t * (t - 1.0) / 6.0);
}

// Bytes are rounded half up and saturated, which cubic sampling needs because its negative weights
// can overshoot 0..255. Float samples are returned as they are, overshoot included.
template <class T>
inline T Store(float v)
{
    if constexpr (std::is_same<T, Ipp8u>::value)
        return static_cast<T>(v <= 0.0f ? 0 : (v >= 255.0f ? 255 : static_cast<int>(v + 0.5f)));
    else
        return v;
}

// Writes the C samples of one destination pixel. Neighbours outside the ROI are replaced by the
// nearest pixel inside it, so nothing beyond the ROI is read even if the image goes on there. The
// caller must have checked that the point lies within the ROI, give or take kEdge; that also keeps
// the casts to int in range.
template <class T, int C>
void Sample(const T* src, int srcStep, IppiRect roi, int interpolation, double sx, double sy, T* out)
{
    const int xl = roi.x, xh = roi.x + roi.width - 1;
    const int yl = roi.y, yh = roi.y + roi.height - 1;
    if (interpolation == IPPI_INTER_NN) {
        // Nearest centre, with halves going up: 2.5 selects column 3.
        const int ix = std::clamp(static_cast<int>(std::floor(sx + 0.5)), xl, xh);
        const int iy = std::clamp(static_cast<int>(std::floor(sy + 0.5)), yl, yh);
        const T* p = RowAt(src, srcStep, iy) + static_cast<std::ptrdiff_t>(ix) * C;
        for (int c = 0; c < C; ++c)
            out[c] = p[c];
        return;
    }
    if (interpolation == IPPI_INTER_LINEAR) {
        const double fx = std::floor(sx), fy = std::floor(sy);
        const float tx = static_cast<float>(sx - fx), ty = static_cast<float>(sy - fy);
        // Both neighbours are clamped on their own. With xl = 0 and sx = -0.0000005 the floor is
        // -1 and tx is almost 1, but x0 and x1 both become 0, so the edge pixel comes out
        // unchanged.
        const int x0 = std::clamp(static_cast<int>(fx), xl, xh), x1 = std::clamp(static_cast<int>(fx) + 1, xl, xh);
        const int y0 = std::clamp(static_cast<int>(fy), yl, yh), y1 = std::clamp(static_cast<int>(fy) + 1, yl, yh);
        const T* r0 = RowAt(src, srcStep, y0);
        const T* r1 = RowAt(src, srcStep, y1);
        for (int c = 0; c < C; ++c) {
            const float top = (1.0f - tx) * static_cast<float>(r0[x0 * C + c]) + tx * static_cast<float>(r0[x1 * C + c]);
            const float bottom = (1.0f - tx) * static_cast<float>(r1[x0 * C + c]) + tx * static_cast<float>(r1[x1 * C + c]);
            out[c] = Store<T>((1.0f - ty) * top + ty * bottom);
        }
        return;
    }
    int bx = 0, by = 0;
    float wx[4], wy[4];
    CubicWeights(sx, &bx, wx);
    CubicWeights(sy, &by, wy);
    int ix[4];
    // Offsets are in samples, not pixels, and shared by the four rows. In a ROI starting at column
    // 0, sx = 0.5 has base -1 and reads columns 0, 0, 1, 2.
    for (int i = 0; i < 4; ++i)
        ix[i] = std::clamp(bx + i, xl, xh) * C;
    float acc[C];
    for (int c = 0; c < C; ++c)
        acc[c] = 0.0f;
    // Separable: a row is blended horizontally into h, then weighted by its vertical weight into
    // acc.
    for (int j = 0; j < 4; ++j) {
        const T* r = RowAt(src, srcStep, std::clamp(by + j, yl, yh));
        for (int c = 0; c < C; ++c) {
            float h = 0.0f;
            for (int i = 0; i < 4; ++i)
                h += wx[i] * static_cast<float>(r[ix[i] + c]);
            acc[c] += wy[j] * h;
        }
    }
    for (int c = 0; c < C; ++c)
        out[c] = Store<T>(acc[c]);
}

// Returns the status of the first test that fails, and replaces *srcROI by its part inside the
// source image. Later code relies on that clipped rectangle for its reads. The destination comes
// without a size, so the caller must ensure that dstROI fits its buffer.
IppStatus CheckWarp(const void* pSrc, IppiSize srcSize, int srcStep, IppiRect* srcROI, const void* pDst, int dstStep,
                    IppiRect dstROI, int interpolation, int bytesPerPixel, int sampleBytes)
{
    if (!pSrc || !pDst)
        return ippStsNullPtrErr;
    if (srcSize.width < 1 || srcSize.height < 1 || srcROI->width < 1 || srcROI->height < 1 || dstROI.width < 1
        || dstROI.height < 1 || dstROI.x < 0 || dstROI.y < 0)
        return ippStsSizeErr;
    const int x0 = std::max(0, srcROI->x), y0 = std::max(0, srcROI->y);
    // Summed in 64 bits because x + width may exceed int. A ROI with x = -10 and width 50 in an
    // image 100 wide is clipped to x = 0 and width 40; one that misses the image altogether is
    // refused below.
    const long long x1 = std::min<long long>(srcSize.width, static_cast<long long>(srcROI->x) + srcROI->width);
    const long long y1 = std::min<long long>(srcSize.height, static_cast<long long>(srcROI->y) + srcROI->height);
    if (x1 <= x0 || y1 <= y0)
        return ippStsSizeErr;
    *srcROI = IppiRect{x0, y0, static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
    // Steps are in bytes and must be positive; a whole number of samples keeps every row as well
    // aligned as the first.
    if (srcStep < 1 || dstStep < 1 || srcStep % sampleBytes != 0 || dstStep % sampleBytes != 0)
        return ippStsStepErr;
    // With a single row the step never leads to another one, so its size does not matter.
    if (srcSize.height > 1 && static_cast<long long>(srcStep) < static_cast<long long>(srcSize.width) * bytesPerPixel)
        return ippStsStepErr;
    // pDst is the image's origin, not the ROI's, so a row must reach the ROI's right end: x = 10
    // and width 20 at 4 bytes a pixel need a step of at least 120.
    const long long right = static_cast<long long>(dstROI.x) + dstROI.width;
    if (dstROI.y + dstROI.height > 1 && static_cast<long long>(dstStep) < right * bytesPerPixel)
        return ippStsStepErr;
    if (interpolation != IPPI_INTER_NN && interpolation != IPPI_INTER_LINEAR && interpolation != IPPI_INTER_CUBIC)
        return ippStsNotSupportedModeErr;
    return ippStsNoErr;
}

// Common path of all the warps. The map must already lead from destination to source. It is a
// by-value copy, as are the source pointer, step and ROI, so redirecting them to a temporary copy
// below does not affect the caller.
template <class T, int C>
IppStatus Warp(const T* pSrc, IppiSize srcSize, int srcStep, IppiRect srcROI, T* pDst, int dstStep, IppiRect dstROI,
               int interpolation, Mapping map)
{
    IppStatus st = CheckWarp(pSrc, srcSize, srcStep, &srcROI, pDst, dstStep, dstROI, interpolation,
                             C * static_cast<int>(sizeof(T)), static_cast<int>(sizeof(T)));
    if (st != ippStsNoErr)
        return st;
    // A destination that overlaps the source reads from a copy of the ROI.
    const std::size_t pixelBytes = C * sizeof(T);
    const unsigned char* sBegin = reinterpret_cast<const unsigned char*>(RowAt(pSrc, srcStep, srcROI.y)) + srcROI.x * pixelBytes;
    // The end is that of the last row's pixels, without the padding after them.
    const unsigned char* sEnd = sBegin + static_cast<std::size_t>(srcStep) * (srcROI.height - 1) + srcROI.width * pixelBytes;
    const unsigned char* dBegin = reinterpret_cast<const unsigned char*>(RowAt(pDst, dstStep, dstROI.y)) + dstROI.x * pixelBytes;
    const unsigned char* dEnd = dBegin + static_cast<std::size_t>(dstStep) * (dstROI.height - 1) + dstROI.width * pixelBytes;
    std::vector<unsigned char> copy;
    // Compares whole byte spans, so two ROIs side by side in one image also count as overlapping
    // once they have several rows. That costs a copy but does not change the result.
    if (dBegin < sEnd && sBegin < dEnd) {
        const std::size_t rowBytes = srcROI.width * pixelBytes;
        try {
            copy.resize(rowBytes * srcROI.height);
        } catch (...) {
            return ippStsNoMemErr;
        }
        for (int y = 0; y < srcROI.height; ++y)
            std::memcpy(copy.data() + rowBytes * y, sBegin + static_cast<std::size_t>(srcStep) * y, rowBytes);
        // The copy is the ROI alone: move the mapping to its origin.
        for (int k = 0; k < 3; ++k) {
            // Subtracting x * w before the division is the same as subtracting x after it, so one
            // formula serves both kinds of mapping. With an affine map the last row is 0, 0, 1 and
            // just the constant changes: for a ROI at x = 10, an m[0][2] of 3 becomes -7.
            map.m[0][k] -= srcROI.x * map.m[2][k];
            map.m[1][k] -= srcROI.y * map.m[2][k];
        }
        for (int i = 0; i < 4; ++i) {
            map.quad[i][0] -= srcROI.x;
            map.quad[i][1] -= srcROI.y;
        }
        pSrc = reinterpret_cast<const T*>(copy.data());
        // The copy's rows are packed, without padding.
        srcStep = static_cast<int>(rowBytes);
        srcROI.x = 0;
        srcROI.y = 0;
    }
    // Accepts points up to kEdge beyond the outer pixel centres, so that rounding does not drop
    // the border: a ROI at 0 with width 10 takes sx from -0.000001 to 9.000001.
    const double xl = srcROI.x - kEdge, xh = srcROI.x + srcROI.width - 1 + kEdge;
    const double yl = srcROI.y - kEdge, yh = srcROI.y + srcROI.height - 1 + kEdge;
    const bool ran = ipp_standin::ParallelBands(dstROI.height, ipp_standin::BandGrain(static_cast<long long>(dstROI.width) * C * 4),
                                                [&](int b0, int b1) {
        // Bands count from 0, whereas the mapping expects positions in the whole destination
        // image, hence the ROI's offset here and in x.
        for (int y = dstROI.y + b0; y < dstROI.y + b1; ++y) {
            T* row = RowAt(pDst, dstStep, y);
            for (int x = dstROI.x; x < dstROI.x + dstROI.width; ++x) {
                double sx = map.m[0][0] * x + map.m[0][1] * y + map.m[0][2];
                double sy = map.m[1][0] * x + map.m[1][1] * y + map.m[1][2];
                if (map.perspective) {
                    const double w = map.m[2][0] * x + map.m[2][1] * y + map.m[2][2];
                    // No finite source point exists where w is 0. The negated test skips NaN as
                    // well.
                    if (!(std::fabs(w) > 1e-12))
                        continue;
                    sx /= w;
                    sy /= w;
                }
                // Skipping leaves the destination pixel untouched. NaN fails the comparisons and
                // is skipped too.
                if (!(sx >= xl && sx <= xh && sy >= yl && sy <= yh))
                    continue;
                if (map.hasQuad && !InsideQuad(map, sx, sy))
                    continue;
                Sample<T, C>(pSrc, srcStep, srcROI, interpolation, sx, sy, row + static_cast<std::ptrdiff_t>(x) * C);
            }
        }
    });
    return ran ? ippStsNoErr : ippStsErr;
}

// Inverts the 2 by 2 part and carries the shift through it. Doubling with a shift of 6 becomes a =
// 0.5 and m[0][2] = -3: destination 8 comes from source 1, and 2 * 1 + 6 is 8 again. Returns
// false, with the map unchanged, if the matrix is close to singular or its determinant is not
// finite. The quadrangle fields are left alone.
bool InvertAffine(const double c[2][3], Mapping* map)
{
    const double det = c[0][0] * c[1][1] - c[0][1] * c[1][0];
    if (!std::isfinite(det) || std::fabs(det) < 1e-12)
        return false;
    const double a = c[1][1] / det, b = -c[0][1] / det;
    const double d = -c[1][0] / det, e = c[0][0] / det;
    map->m[0][0] = a;
    map->m[0][1] = b;
    map->m[0][2] = -(a * c[0][2] + b * c[1][2]);
    map->m[1][0] = d;
    map->m[1][1] = e;
    map->m[1][2] = -(d * c[0][2] + e * c[1][2]);
    map->m[2][0] = 0.0;
    map->m[2][1] = 0.0;
    map->m[2][2] = 1.0;
    map->perspective = false;
    return true;
}

// Inverse as the adjugate over the determinant; the first three cofactors also serve to expand the
// determinant along the first column. c is still read after out has been partly written, so the
// two must be different arrays.
bool Invert3(const double c[3][3], double out[3][3])
{
    const double a00 = c[1][1] * c[2][2] - c[1][2] * c[2][1];
    const double a01 = c[0][2] * c[2][1] - c[0][1] * c[2][2];
    const double a02 = c[0][1] * c[1][2] - c[0][2] * c[1][1];
    const double det = c[0][0] * a00 + c[1][0] * a01 + c[2][0] * a02;
    if (!std::isfinite(det) || std::fabs(det) < 1e-15)
        return false;
    out[0][0] = a00 / det;
    out[0][1] = a01 / det;
    out[0][2] = a02 / det;
    out[1][0] = (c[1][2] * c[2][0] - c[1][0] * c[2][2]) / det;
    out[1][1] = (c[0][0] * c[2][2] - c[0][2] * c[2][0]) / det;
    out[1][2] = (c[0][2] * c[1][0] - c[0][0] * c[1][2]) / det;
    out[2][0] = (c[1][0] * c[2][1] - c[1][1] * c[2][0]) / det;
    out[2][1] = (c[0][1] * c[2][0] - c[0][0] * c[2][1]) / det;
    out[2][2] = (c[0][0] * c[1][1] - c[0][1] * c[1][0]) / det;
    return true;
}

// The matrix is tested before the images, so a singular one is reported even if an image pointer
// is null.
template <class T, int C>
IppStatus WarpAffine(const T* pSrc, IppiSize srcSize, int srcStep, IppiRect srcROI, T* pDst, int dstStep,
                     IppiRect dstROI, const double coeffs[2][3], int interpolation)
{
    if (!coeffs)
        return ippStsNullPtrErr;
    Mapping map;
    if (!InvertAffine(coeffs, &map))
        return ippStsBadArgErr;
    return Warp<T, C>(pSrc, srcSize, srcStep, srcROI, pDst, dstStep, dstROI, interpolation, map);
}

template <class T, int C>
IppStatus WarpPerspective(const T* pSrc, IppiSize srcSize, int srcStep, IppiRect srcROI, T* pDst, int dstStep,
                          IppiRect dstROI, const double coeffs[3][3], int interpolation)
{
    if (!coeffs)
        return ippStsNullPtrErr;
    Mapping map;
    if (!Invert3(coeffs, map.m))
        return ippStsBadArgErr;
    // Without this flag Warp would leave out the division by w.
    map.perspective = true;
    return Warp<T, C>(pSrc, srcSize, srcStep, srcROI, pDst, dstStep, dstROI, interpolation, map);
}

// Twice the signed area of a quadrangle, and whether it is convex with a
// consistent winding.
bool ConvexQuad(const double q[4][2], double* orientation)
{
    // Stays 0 until the first corner that really turns; later turns must then have the same sign.
    // A crossed quadrangle turns both ways and is refused.
    double sign = 0.0;
    for (int i = 0; i < 4; ++i) {
        const double* a = q[i];
        const double* b = q[(i + 1) % 4];
        const double* c = q[(i + 2) % 4];
        // Testing a alone is enough: each corner takes its turn as a before the function can
        // return true.
        if (!std::isfinite(a[0]) || !std::isfinite(a[1]))
            return false;
        const double cross = (b[0] - a[0]) * (c[1] - b[1]) - (b[1] - a[1]) * (c[0] - b[0]);
        // Three corners in line do not turn, so a quadrangle flattened to a triangle still passes.
        if (cross == 0.0)
            continue;
        if (sign == 0.0)
            sign = cross > 0 ? 1.0 : -1.0;
        else if ((cross > 0) != (sign > 0))
            return false;
    }
    // No turn at all: the corners lie on one line or coincide.
    if (sign == 0.0)
        return false;
    *orientation = sign;
    return true;
}

// The affine transform taking p0, p1, p2 to q0, q1, q2 (rows x' and y').
bool AffineFromTriangles(const double p[4][2], const double q[4][2], double c[2][3])
{
    // Twice the signed area of the triangle p0, p1, p2; near 0 its corners are in line and fix no
    // transform. The fourth corners are not used here.
    const double det = (p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[2][0] - p[0][0]) * (p[1][1] - p[0][1]);
    if (!std::isfinite(det) || std::fabs(det) < 1e-12)
        return false;
    for (int r = 0; r < 2; ++r) {
        const double d1 = q[1][r] - q[0][r];
        const double d2 = q[2][r] - q[0][r];
        // Solve a (p1 - p0) = d1, a (p2 - p0) = d2 for a = (c[r][0], c[r][1]).
        c[r][0] = (d1 * (p[2][1] - p[0][1]) - d2 * (p[1][1] - p[0][1])) / det;
        c[r][1] = (d2 * (p[1][0] - p[0][0]) - d1 * (p[2][0] - p[0][0])) / det;
        // The shift that puts p0 on q0. Taking (0,0), (2,0), (2,2) to (5,5), (9,5), (9,9) gives
        // the row 2, 0, 5 for x'.
        c[r][2] = q[0][r] - c[r][0] * p[0][0] - c[r][1] * p[0][1];
    }
    return true;
}

// Corners are pixel centres, so the far ones lie at width - 1 and height - 1: x = 10 with width 5
// spans 10 to 14. The order is top left, top right, bottom right, bottom left, and quadrangles
// matched with these corners must follow it.
void RoiCorners(IppiRect roi, double corners[4][2])
{
    const double x0 = roi.x, y0 = roi.y;
    const double x1 = static_cast<double>(roi.x) + roi.width - 1, y1 = static_cast<double>(roi.y) + roi.height - 1;
    corners[0][0] = x0; corners[0][1] = y0;
    corners[1][0] = x1; corners[1][1] = y0;
    corners[2][0] = x1; corners[2][1] = y1;
    corners[3][0] = x0; corners[3][1] = y1;
}

}  // namespace

// Defines one public function per sample type and channel count by pasting the name together: 8u
// and C4R give ippiWarpAffine_8u_C4R. C has to agree with the suffix, since it sets the pixel size
// used for all addressing.
#define RB_AFFINE(type, T, suffix, C)                                                                                  \
    IppStatus ippiWarpAffine_##type##_##suffix(const T* pSrc, IppiSize srcSize, int srcStep, IppiRect srcROI, T* pDst, \
                                               int dstStep, IppiRect dstROI, const double coeffs[2][3],               \
                                               int interpolation)                                                     \
    {                                                                                                                  \
        return WarpAffine<T, C>(pSrc, srcSize, srcStep, srcROI, pDst, dstStep, dstROI, coeffs, interpolation);        \
    }

RB_AFFINE(8u, Ipp8u, C1R, 1)
RB_AFFINE(8u, Ipp8u, C4R, 4)
RB_AFFINE(32f, Ipp32f, C1R, 1)
RB_AFFINE(32f, Ipp32f, C4R, 4)

#undef RB_AFFINE

IppStatus ippiWarpAffineQuad_8u_C4R(const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcROI,
                                    const double srcQuad[4][2], Ipp8u* pDst, int dstStep, IppiRect dstROI,
                                    const double dstQuad[4][2], int interpolation)
{
    if (!srcQuad || !dstQuad)
        return ippStsNullPtrErr;
    Mapping map;
    double dstOrientation = 0.0;
    if (!ConvexQuad(srcQuad, &map.orientation) || !ConvexQuad(dstQuad, &dstOrientation))
        return ippStsBadArgErr;
    double forward[2][3];
    // Fills in just the matrix and the perspective flag, so the orientation found by ConvexQuad
    // stays in the map.
    if (!AffineFromTriangles(srcQuad, dstQuad, forward) || !InvertAffine(forward, &map))
        return ippStsBadArgErr;
    map.hasQuad = true;
    // The size is taken from the member because srcQuad, as a parameter, is only a pointer.
    std::memcpy(map.quad, srcQuad, sizeof(map.quad));
    const IppStatus st = Warp<Ipp8u, 4>(pSrc, srcSize, srcStep, srcROI, pDst, dstStep, dstROI, interpolation, map);
    if (st != ippStsNoErr)
        return st;
    // Three corner pairs already fix an affine transform, so the fourth may miss its target. If
    // the unit square goes to (0,0), (2,0), (2,2), (0,3), its last corner lands on (0,2). The
    // status then reports the difference, after the image has been written with the transform of
    // the first three.
    const double x = forward[0][0] * srcQuad[3][0] + forward[0][1] * srcQuad[3][1] + forward[0][2];
    const double y = forward[1][0] * srcQuad[3][0] + forward[1][1] * srcQuad[3][1] + forward[1][2];
    if (std::fabs(x - dstQuad[3][0]) > 1e-3 || std::fabs(y - dstQuad[3][1]) > 1e-3)
        return ippStsAffineQuadChanged;
    return ippStsNoErr;
}

// Sends the ROI's corner pixel centres through the forward coefficients, giving the quadrangle in
// the order of RoiCorners.
IppStatus ippiGetAffineQuad(IppiRect srcROI, double quad[4][2], const double coeffs[2][3])
{
    if (!quad || !coeffs)
        return ippStsNullPtrErr;
    if (srcROI.width < 1 || srcROI.height < 1)
        return ippStsSizeErr;
    double corners[4][2];
    RoiCorners(srcROI, corners);
    for (int i = 0; i < 4; ++i) {
        quad[i][0] = coeffs[0][0] * corners[i][0] + coeffs[0][1] * corners[i][1] + coeffs[0][2];
        quad[i][1] = coeffs[1][0] * corners[i][0] + coeffs[1][1] * corners[i][1] + coeffs[1][2];
    }
    return ippStsNoErr;
}

// Finds the coefficients that take the ROI's corners to quad, the direction the perspective warps
// expect. After an error coeffs must not be used, as some entries may already have been written.
IppStatus ippiGetPerspectiveTransform(IppiRect srcROI, const double quad[4][2], double coeffs[3][3])
{
    if (!quad || !coeffs)
        return ippStsNullPtrErr;
    if (srcROI.width < 1 || srcROI.height < 1)
        return ippStsSizeErr;
    double p[4][2];
    RoiCorners(srcROI, p);
    // Eight equations in c00 .. c21 (c22 = 1), solved with partial pivoting.
    double a[8][9];
    // Each corner gives two equations. u = (c00 x + c01 y + c02) / (c20 x + c21 y + 1), multiplied
    // out, is linear in the unknowns, with u on the right-hand side; v gives the second row.
    for (int i = 0; i < 4; ++i) {
        const double x = p[i][0], y = p[i][1], u = quad[i][0], v = quad[i][1];
        const double r0[9] = {x, y, 1, 0, 0, 0, -u * x, -u * y, u};
        const double r1[9] = {0, 0, 0, x, y, 1, -v * x, -v * y, v};
        std::memcpy(a[2 * i], r0, sizeof(r0));
        std::memcpy(a[2 * i + 1], r1, sizeof(r1));
    }
    for (int col = 0; col < 8; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 8; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
                pivot = r;
        // Refuses a singular system, and NaN too. A ROI one pixel wide ends here: x is the same at
        // all corners, so the first column is a multiple of the third.
        if (!(std::fabs(a[pivot][col]) > 1e-12))
            return ippStsBadArgErr;
        if (pivot != col)
            for (int k = 0; k < 9; ++k)
                std::swap(a[pivot][k], a[col][k]);
        // Clears the column above the pivot as well as below it, so only the diagonal remains and
        // no back substitution is needed.
        for (int r = 0; r < 8; ++r) {
            if (r == col)
                continue;
            const double f = a[r][col] / a[col][col];
            // Starts at col because the pivot row is already 0 to the left of it.
            for (int k = col; k < 9; ++k)
                a[r][k] -= f * a[col][k];
        }
    }
    double h[9];
    for (int i = 0; i < 8; ++i)
        h[i] = a[i][8] / a[i][i];
    h[8] = 1.0;
    for (int i = 0; i < 9; ++i) {
        if (!std::isfinite(h[i]))
            return ippStsBadArgErr;
        // Row by row: h[5] goes to coeffs[1][2].
        coeffs[i / 3][i % 3] = h[i];
    }
    return ippStsNoErr;
}

IppStatus ippiWarpPerspective_8u_C4R(const Ipp8u* pSrc, IppiSize srcSize, int srcStep, IppiRect srcROI, Ipp8u* pDst,
                                     int dstStep, IppiRect dstROI, const double coeffs[3][3], int interpolation)
{
    return WarpPerspective<Ipp8u, 4>(pSrc, srcSize, srcStep, srcROI, pDst, dstStep, dstROI, coeffs, interpolation);
}

// Steps are in bytes here as well and must be multiples of 4. Results are not clamped, so cubic
// sampling may write values outside the source's range.
IppStatus ippiWarpPerspective_32f_C4R(const Ipp32f* pSrc, IppiSize srcSize, int srcStep, IppiRect srcROI,
                                      Ipp32f* pDst, int dstStep, IppiRect dstROI, const double coeffs[3][3],
                                      int interpolation)
{
    return WarpPerspective<Ipp32f, 4>(pSrc, srcSize, srcStep, srcROI, pDst, dstStep, dstROI, coeffs, interpolation);
}
