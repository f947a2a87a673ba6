// The filter, resize, warp, morphology and bilateral primitives against
// plain formulas on small frames with margins.
#include "Platform/ipp/ippcore.h"
#include "Platform/ipp/ippi_bilateral.h"
#include "Platform/ipp/ippi_filter.h"
#include "Platform/ipp/ippi_morph.h"
#include "Platform/ipp/ippi_parallel.h"
#include "Platform/ipp/ippi_resize.h"
#include "Platform/ipp/ippi_warp.h"
#include "Processors/tests/PlainKernels.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// An image with `margin` pixels of readable memory around it and a padded
// row; Px(x, y) may address the margins (negative coordinates included).
template <class T>
struct Image {
    // The stride counts elements, not bytes, and spans both side margins plus three spare
    // elements. A 9-pixel, 4-channel image with a margin of 8 has (9 + 16) * 4 + 3 = 103 elements
    // a row, so code that takes the row length for the stride drifts from the second row on.
    int width, height, channels, margin, stride;  // stride in elements
    std::vector<T> data;
    Image(int w, int h, int c, int m = 8) : width(w), height(h), channels(c), margin(m), stride((w + 2 * m) * c + 3)
    {
        // The margins above and below are whole rows of the same stride, and everything starts at
        // zero, so two fresh images of one shape are equal down to their padding.
        data.assign(static_cast<std::size_t>(stride) * (h + 2 * m), T(0));
    }
    // Returns channel 0 of the pixel; the caller adds the channel. The row offset is widened
    // before the multiplication and may be negative, but x and y must stay within `margin` pixels
    // of the image: with a margin of 0, Px(-1, 0) is outside the image's row.
    T* Px(int x, int y) { return data.data() + static_cast<std::ptrdiff_t>(y + margin) * stride + (x + margin) * channels; }
    T const* Px(int x, int y) const { return data.data() + static_cast<std::ptrdiff_t>(y + margin) * stride + (x + margin) * channels; }
    // The primitives take their row steps in bytes, so the element stride is scaled here: 103
    // floats give 412.
    int Step() const { return stride * static_cast<int>(sizeof(T)); }
    // Fills the margins and padding as well as the pixels, with the same values for the same seed.
    // `scale` must fit T: a byte image takes at most 255, because the cast to T does not clamp.
    void Random(unsigned seed, double scale)
    {
        std::uint32_t s = seed * 747796405u + 1u;
        for (T& v : data) {
            // A linear congruential step that wraps modulo 2^32. Its lowest bits repeat with short
            // periods, so the sample is taken from bits 8 to 23.
            s = s * 1664525u + 1013904223u;
            // The divisor is the largest 16-bit value, so r covers 0 to 1 with both ends included
            // and a byte image can hold a true 255.
            const double r = static_cast<double>((s >> 8) & 0xFFFF) / 65535.0;
            v = static_cast<T>(r * scale);
        }
    }
};

// Compares the picture area only, so margins and padding may differ. Both images must have the
// same size and channel count, since the loop bounds come from `a` alone. Comparing the whole
// `data` vectors is the stricter check and also shows writes outside the picture.
template <class T>
bool SamePixels(Image<T> const& a, Image<T> const& b)
{
    for (int y = 0; y < a.height; ++y)
        for (int i = 0; i < a.width * a.channels; ++i)
            if (!(a.Px(0, y)[i] == b.Px(0, y)[i]))
                return false;
    return true;
}

// Sets OpenCV's thread count for a scope. The count is global to the process, so it is put back in
// the destructor, which also runs when a failed ASSERT returns early; otherwise later tests would
// run on this test's count.
class ThreadCount {
public:
    explicit ThreadCount(int n) : m_saved(cv::getNumThreads()) { cv::setNumThreads(n); }
    ~ThreadCount() { cv::setNumThreads(m_saved); }

private:
    int m_saved;
};

// --- legacy one-dimensional filters -------------------------------------

TEST(FilterRowColumn, ConvolveWithTheKernelReversedAndTruncate)
{
    Image<Ipp8u> src(9, 6, 4), dst(9, 6, 4);
    src.Random(1, 255);
    // The destination starts with random bytes and a copy is kept, so a fourth channel that was
    // zeroed or copied from the source would be noticed.
    dst.Random(2, 255);
    const Image<Ipp8u> before = dst;
    const Ipp32s kernel[3] = {1, 2, 5};
    const IppiSize roi{9, 6};
    // The last three arguments are the kernel length, the anchor and the divisor.
    ASSERT_EQ(ippiFilterRow_8u_AC4R(src.Px(0, 0), src.Step(), dst.Px(0, 0), dst.Step(), roi, kernel, 3, 1, 3), ippStsNoErr);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 9; ++x) {
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                // Index k runs against x: with anchor 1, kernel[0] weighs the right neighbour x +
                // 1 and kernel[2] the left one x - 1. At x = 0 and x = 8 this reads the source's
                // margin.
                for (int k = 0; k < 3; ++k)
                    sum += kernel[k] * src.Px(x + 1 - k, y)[c];
                // The weights sum to 8 but the divisor is 3, so bright areas reach 8 * 255 / 3 =
                // 680 and exercise the clamp. The integer division drops the fraction: 200 / 3
                // gives 66, where rounding would give 67.
                ASSERT_EQ(dst.Px(x, y)[c], std::min(255, sum / 3)) << x << "," << y;
            }
            ASSERT_EQ(dst.Px(x, y)[3], before.Px(x, y)[3]) << "alpha is not written";
        }
    ASSERT_EQ(ippiFilterColumn_8u_C4R(src.Px(0, 0), src.Step(), dst.Px(0, 0), dst.Step(), roi, kernel, 3, 2, 8), ippStsNoErr);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 9; ++x)
            for (int c = 0; c < 4; ++c) {
                int sum = 0;
                // Anchor 2 on three taps makes the filter read rows y, y + 1 and y + 2, so the
                // last two rows depend on the lower margin. The divisor equals the kernel's sum
                // here, so no result can exceed 255.
                for (int k = 0; k < 3; ++k)
                    sum += kernel[k] * src.Px(x, y + 2 - k)[c];
                ASSERT_EQ(dst.Px(x, y)[c], std::min(255, sum / 8));
            }
    // Float forms neither divide nor clamp.
    Image<Ipp32f> fs(5, 4, 1), fd(5, 4, 1);
    fs.Random(3, 2.0);
    const Ipp32f fk[2] = {0.75f, -1.5f};
    // With anchor 0 the second tap reads the row above, so row 0 takes row -1 from the margin. The
    // negative weight lets results fall below zero, which a clamped result could not match.
    ASSERT_EQ(ippiFilterColumn_32f_C1R(fs.Px(0, 0), fs.Step(), fd.Px(0, 0), fd.Step(), IppiSize{5, 4}, fk, 2, 0), ippStsNoErr);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_FLOAT_EQ(fd.Px(x, y)[0], 0.75f * fs.Px(x, y)[0] + -1.5f * fs.Px(x, y - 1)[0]);
}

// The calls here differ from a valid one in one respect each, so the expected status belongs to
// that argument and does not depend on the order in which arguments are checked.
TEST(FilterRowColumn, RefuseBadArguments)
{
    Image<Ipp8u> a(4, 4, 1), b(4, 4, 1);
    const Ipp32s k[3] = {1, 1, 1};
    EXPECT_EQ(ippiFilterRow_8u_C1R(a.Px(0, 0), a.Step(), b.Px(0, 0), b.Step(), IppiSize{4, 4}, k, 3, 1, 0), ippStsDivByZeroErr);
    // Anchors count from 0, so 3 is the first position past a three-tap kernel.
    EXPECT_EQ(ippiFilterRow_8u_C1R(a.Px(0, 0), a.Step(), b.Px(0, 0), b.Step(), IppiSize{4, 4}, k, 3, 3, 1), ippStsAnchorErr);
    EXPECT_EQ(ippiFilterRow_8u_C1R(a.Px(0, 0), a.Step(), b.Px(0, 0), b.Step(), IppiSize{0, 4}, k, 3, 1, 1), ippStsSizeErr);
    EXPECT_EQ(ippiFilterColumn_8u_C1R(nullptr, a.Step(), b.Px(0, 0), b.Step(), IppiSize{4, 4}, k, 3, 1, 1), ippStsNullPtrErr);
    // Two taps of 2^30 sum to 2^31, one more than a signed 32-bit integer holds, even before a
    // sample multiplies them. The kernel has to be refused instead of wrapping to a negative sum.
    const Ipp32s huge[2] = {1 << 30, 1 << 30};
    EXPECT_EQ(ippiFilterColumn_8u_C1R(a.Px(0, 0), a.Step(), b.Px(0, 0), b.Step(), IppiSize{4, 4}, huge, 2, 1, 1), ippStsBadArgErr);
}

// --- two-dimensional filter --------------------------------------------

TEST(Filter2D, ConvolvesAndReadsTheMargins)
{
    Image<Ipp8u> src(7, 5, 4), dst(7, 5, 4);
    src.Random(4, 255);
    // Asymmetric kernel and anchor: orientation and anchor both show.
    const Ipp32f kernel[6] = {0.1f, 0.2f, 0.05f, 0.3f, 0.15f, 0.2f};  // 3 wide, 2 high
    const IppiSize ks{3, 2};
    const IppiPoint anchor{0, 1};
    // Anchor (0, 1) with a kernel 3 wide and 2 high reads columns x - 2 to x and rows y and y + 1,
    // so the left and lower margins contribute to the result.
    ASSERT_EQ(ippiFilter32f_8u_C4R(src.Px(0, 0), src.Step(), dst.Px(0, 0), dst.Step(), IppiSize{7, 5}, kernel, ks, anchor),
              ippStsNoErr);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            for (int c = 0; c < 4; ++c) {
                double sum = 0;
                for (int j = 0; j < 2; ++j)
                    for (int i = 0; i < 3; ++i)
                        sum += kernel[j * 3 + i] * src.Px(x + anchor.x - i, y + anchor.y - j)[c];
                // The weights sum to 1 and none is negative, so the result stays within a byte
                // apart from float error. The tolerance is half a step for rounding to a whole
                // number plus a little for the single-precision kernel.
                ASSERT_NEAR(dst.Px(x, y)[c], std::min(255.0, sum), 0.5 + 1e-4) << x << "," << y << " c" << c;
            }
    Image<Ipp32f> fs(6, 6, 4), fd(6, 6, 4);
    fs.Random(5, 1.0);
    // The opposite anchor moves the window to columns x to x + 2 and rows y - 1 and y, which
    // brings in the right and upper margins.
    ASSERT_EQ(ippiFilter_32f_C4R(fs.Px(0, 0), fs.Step(), fd.Px(0, 0), fd.Step(), IppiSize{6, 6}, kernel, ks, IppiPoint{2, 0}),
              ippStsNoErr);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            double sum = 0;
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 3; ++i)
                    sum += kernel[j * 3 + i] * fs.Px(x + 2 - i, y - j)[1];
            // One channel is compared. It is channel 1, so a filter that mixed up its channels
            // would not pass on the strength of channel 0.
            ASSERT_NEAR(fd.Px(x, y)[1], sum, 1e-5);
        }
    EXPECT_EQ(ippiFilter_32f_C4R(fs.Px(0, 0), fs.Step(), fd.Px(0, 0), fd.Step(), IppiSize{6, 6}, kernel, ks, IppiPoint{3, 0}),
              ippStsAnchorErr);
}

// --- Wiener ------------------------------------------------------------

TEST(Wiener, FollowsTheAdaptiveFormulaWithTheEstimatedNoise)
{
    Image<Ipp8u> src(8, 6, 1), dst(8, 6, 1);
    src.Random(6, 255);
    const IppiSize roi{8, 6}, mask{3, 3};
    const IppiPoint anchor{1, 1};
    int bytes = 0;
    ASSERT_EQ(ippiFilterWienerGetBufferSize(roi, mask, 1, &bytes), ippStsNoErr);
    std::vector<Ipp8u> buffer(static_cast<std::size_t>(bytes));
    // A noise level of 0 makes the filter estimate the level itself; the expected values below use
    // the mean of the local variances for it.
    Ipp32f noise[1] = {0.0f};
    ASSERT_EQ(ippiFilterWiener_8u_C1R(src.Px(0, 0), src.Step(), dst.Px(0, 0), dst.Step(), roi, mask, anchor, noise, buffer.data()),
              ippStsNoErr);
    // Mean and variance of the 3 x 3 window around a pixel, with the margin's real pixels at the
    // edges. The variance is the mean square less the squared mean, which rounding can push just
    // below zero on a flat window, hence the floor at 0.
    auto stats = [&](int x, int y, double* m, double* v) {
        double s = 0, q = 0;
        for (int j = -1; j <= 1; ++j)
            for (int i = -1; i <= 1; ++i) {
                const double p = src.Px(x + i, y + j)[0];
                s += p;
                q += p * p;
            }
        *m = s / 9;
        *v = std::max(0.0, q / 9 - *m * *m);
    };
    // The noise estimate needs the whole region first, so it takes a pass of its own before any
    // expected pixel can be formed. 48 is the pixel count, 8 * 6.
    double n = 0;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            double m, v;
            stats(x, y, &m, &v);
            n += v / 48;
        }
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            double m, v;
            stats(x, y, &m, &v);
            // The gain is max(v - n, 0) / max(v, n). Where the local variance is at most the noise
            // it is 0 and the pixel becomes the window's mean; at v = 2n it is 0.5 and the pixel
            // lies half-way between the mean and its own value.
            const double want = m + std::max(v - n, 0.0) / std::max(v, n) * (src.Px(x, y)[0] - m);
            ASSERT_NEAR(dst.Px(x, y)[0], want, 0.5 + 1e-9) << x << "," << y;
        }
}

// --- resize ------------------------------------------------------------

struct ResizeCase {
    // The interpolation mode, the two image sizes and the shift in destination pixels. The scale
    // factors are not stored: CompareWithReference derives them from the sizes.
    int interpolation;
    int srcW, srcH, dstW, dstH;
    double xShift, yShift;
};

// Runs the resize and the plain reference on the same input and requires equal output. T selects
// the byte or float form and `channels` the one- or four-channel one; any count other than 4 takes
// the one-channel call.
template <class T>
void CompareWithReference(ResizeCase const& rc, int channels)
{
    // There is no margin here, so the resize has to handle the picture's edges by itself.
    Image<T> src(rc.srcW, rc.srcH, channels, 0), fast(rc.dstW, rc.dstH, channels, 0), ref(rc.dstW, rc.dstH, channels, 0);
    src.Random(static_cast<unsigned>(rc.srcW * 7 + rc.dstH), std::is_same<T, Ipp8u>::value ? 255.0 : 1.0);
    fast.Random(9, 100);
    // Both outputs start from the same random content. Pixels that the mapping leaves unwritten
    // then compare equal, while a pixel written by only one of the two shows up.
    ref.data = fast.data;
    // The factors are deliberately off the plain size ratio: 13 to 31 columns gives 31 / 13 * 0.9,
    // about 2.146, and the rows get 10 percent more than theirs. The picture therefore does not
    // fill the destination's width, and its height runs past the end.
    const double fx = static_cast<double>(rc.dstW) / rc.srcW * 0.9, fy = static_cast<double>(rc.dstH) / rc.srcH * 1.1;
    // The source region starts at column 1, so an offset taken from the image's origin instead of
    // the region's would show.
    const IppiRect sroi{1, 0, rc.srcW - 1, rc.srcH};
    const IppiRect droi{0, 0, rc.dstW, rc.dstH};
    Ipp8u buffer[64];
    IppStatus st;
    if constexpr (std::is_same<T, Ipp8u>::value)
        st = channels == 4 ? ippiResizeSqrPixel_8u_C4R(src.Px(0, 0), IppiSize{rc.srcW, rc.srcH}, src.Step(), sroi, fast.Px(0, 0),
                                                       fast.Step(), droi, fx, fy, rc.xShift, rc.yShift, rc.interpolation, buffer)
                           : ippiResizeSqrPixel_8u_C1R(src.Px(0, 0), IppiSize{rc.srcW, rc.srcH}, src.Step(), sroi, fast.Px(0, 0),
                                                       fast.Step(), droi, fx, fy, rc.xShift, rc.yShift, rc.interpolation, buffer);
    else
        st = channels == 4 ? ippiResizeSqrPixel_32f_C4R(src.Px(0, 0), IppiSize{rc.srcW, rc.srcH}, src.Step(), sroi, fast.Px(0, 0),
                                                        fast.Step(), droi, fx, fy, rc.xShift, rc.yShift, rc.interpolation, buffer)
                           : ippiResizeSqrPixel_32f_C1R(src.Px(0, 0), IppiSize{rc.srcW, rc.srcH}, src.Step(), sroi, fast.Px(0, 0),
                                                        fast.Step(), droi, fx, fy, rc.xShift, rc.yShift, rc.interpolation, buffer);
    ASSERT_EQ(st, ippStsNoErr);
    ASSERT_EQ(ippStandInResizeReference(src.Px(0, 0), IppiSize{rc.srcW, rc.srcH}, src.Step(), sroi, ref.Px(0, 0), ref.Step(), droi,
                                        fx, fy, rc.xShift, rc.yShift, rc.interpolation, channels,
                                        std::is_same<T, Ipp8u>::value ? 0 : 1),
              ippStsNoErr);
    // The whole buffers are compared, row padding included, and without a tolerance even for
    // floats. A faster kernel must therefore round exactly as the reference does, not merely come
    // close.
    ASSERT_TRUE(fast.data == ref.data) << "interpolation " << rc.interpolation << " " << rc.srcW << "x" << rc.srcH << " -> "
                                       << rc.dstW << "x" << rc.dstH << " channels " << channels;
}

TEST(Resize, FastPathEqualsThePlainReference)
{
    const ResizeCase cases[] = {
        {IPPI_INTER_NN, 13, 9, 31, 20, 0.0, 0.0},      {IPPI_INTER_CUBIC, 13, 9, 31, 20, 0.0, 0.0},
        {IPPI_INTER_LANCZOS, 13, 9, 31, 20, 0.0, 0.0}, {IPPI_INTER_CUBIC, 40, 33, 17, 11, 1.5, -2.0},
        {IPPI_INTER_LANCZOS, 40, 33, 17, 11, 0.0, 3.0}, {IPPI_INTER_LINEAR, 21, 12, 30, 30, 2.25, 0.5},
        {IPPI_INTER_CUBIC, 300, 150, 577, 301, 0.0, 0.0},
    };
    // The work is repeated on one thread and on eight, since the result must not depend on how the
    // rows are shared out.
    for (ResizeCase const& rc : cases)
        for (int threads : {1, 8}) {
            ThreadCount t(threads);
            CompareWithReference<Ipp8u>(rc, 4);
            CompareWithReference<Ipp8u>(rc, 1);
            CompareWithReference<Ipp32f>(rc, 4);
            CompareWithReference<Ipp32f>(rc, 1);
        }
}

// The row kernels of the separable resize at each kernel width the
// processor has: the widest the limit allows runs (AVX2 at 512 and 256, the
// baseline's at 128), with the plain reference's results.
class ResizeWidths : public ::testing::TestWithParam<int> {};

TEST_P(ResizeWidths, RunTheWidestRowKernelsTheLimitAllows)
{
    // The limit holds while this object lives, so it has to be constructed before the first resize
    // and stay in scope through the last check.
    const rbtest::KernelWidth width(GetParam());
    if (!width.Missing().empty())
        GTEST_SKIP() << width.Missing();
    const ResizeCase shifted{IPPI_INTER_CUBIC, 40, 33, 17, 11, 1.5, -2.0};
    for (int channels : {1, 4}) {
        SCOPED_TRACE(channels);
        CompareWithReference<Ipp8u>(shifted, channels);
        // Equal pixels alone would not show which kernels ran, because a narrower one gives the
        // same result. The reported width is checked after each resize; for a limit of 512 it is
        // still 256, the widest row kernel there is.
        EXPECT_EQ(ippStandInResizeRowKernelWidth(), std::min(GetParam(), 256));
        CompareWithReference<Ipp32f>(shifted, channels);
        EXPECT_EQ(ippStandInResizeRowKernelWidth(), std::min(GetParam(), 256));
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, ResizeWidths, ::testing::ValuesIn(rbtest::kKernelWidths), rbtest::KernelWidthName);

TEST(Resize, KernelsFollowTheSquarePixelModel)
{
    // A two-pixel ramp doubled: samples at -0.25, 0.25, 0.75 and 1.25.
    Image<Ipp32f> ramp(2, 1, 1, 0), out(4, 1, 1, 0);
    ramp.Px(0, 0)[0] = 0.0f;
    ramp.Px(1, 0)[0] = 100.0f;
    Ipp8u buffer[64];
    for (double shift : {0.0, 1e-12}) {  // OpenCV's mapping and the own one
        ASSERT_EQ(ippiResizeSqrPixel_32f_C1R(ramp.Px(0, 0), IppiSize{2, 1}, ramp.Step(), IppiRect{0, 0, 2, 1}, out.Px(0, 0), out.Step(),
                                             IppiRect{0, 0, 4, 1}, 2.0, 1.0, shift, 0.0, IPPI_INTER_LINEAR, buffer),
                  ippStsNoErr);
        // The outer samples at -0.25 and 1.25 lie beyond the pixel centres and take the edge
        // values 0 and 100. The inner two are interpolated: 0.25 * 100 = 25 and 0.75 * 100 = 75.
        const float want[4] = {0.0f, 25.0f, 75.0f, 100.0f};
        for (int x = 0; x < 4; ++x)
            EXPECT_NEAR(out.Px(x, 0)[0], want[x], 1e-3) << "shift " << shift;
    }
    // The cubic kernel is the 4-point Lagrange interpolator: it reproduces
    // cubic polynomials away from the edges.
    Image<Ipp32f> poly(20, 1, 1, 0), up(60, 1, 1, 0);
    auto f = [](double x) { return 0.5 + 0.1 * x - 0.02 * x * x + 0.001 * x * x * x; };
    for (int x = 0; x < 20; ++x)
        poly.Px(x, 0)[0] = static_cast<float>(f(x));
    ASSERT_EQ(ippiResizeSqrPixel_32f_C1R(poly.Px(0, 0), IppiSize{20, 1}, poly.Step(), IppiRect{0, 0, 20, 1}, up.Px(0, 0), up.Step(),
                                         IppiRect{0, 0, 60, 1}, 3.0, 1.0, 0.0, 0.0, IPPI_INTER_CUBIC, buffer),
              ippStsNoErr);
    // The range keeps all four taps inside the picture. Output 6 maps to 6.5 / 3 - 0.5 = 1.67 and
    // uses pixels 0 to 3; output 53 maps to 17.33 and uses 16 to 19. With replicated edge pixels
    // the samples would no longer follow the polynomial.
    for (int x = 6; x < 54; ++x)
        EXPECT_NEAR(up.Px(x, 0)[0], f((x + 0.5) / 3.0 - 0.5), 2e-5) << x;
    // Lanczos: three lobes, so a sample half-way between pixels sees six of
    // them with the weights sinc(x) sinc(x / 3), normalised.
    Image<Ipp32f> spike(12, 1, 1, 0), half(24, 1, 1, 0);
    spike.Px(6, 0)[0] = 1.0f;
    ASSERT_EQ(ippiResizeSqrPixel_32f_C1R(spike.Px(0, 0), IppiSize{12, 1}, spike.Step(), IppiRect{0, 0, 12, 1}, half.Px(0, 0),
                                         half.Step(), IppiRect{0, 0, 24, 1}, 2.0, 1.0, 0.0, 0.0, IPPI_INTER_LANCZOS, buffer),
              ippStsNoErr);
    // The value at 0 is given separately because the formula would divide 0 by 0 there. From a
    // distance of 3 on the weight is 0.
    auto lanczos = [](double x) {
        if (x == 0)
            return 1.0;
        const double pi = 3.14159265358979323846;
        return std::fabs(x) < 3 ? std::sin(pi * x) / (pi * x) * std::sin(pi * x / 3) / (pi * x / 3) : 0.0;
    };
    for (int X = 6; X < 18; ++X) {
        const double s = (X + 0.5) / 2 - 0.5;
        // The first of the six taps. Output 12 maps to s = 5.75, so base is 3 and the taps are
        // pixels 3 to 8, with the spike at k = 3. Over the tested range the taps stay within
        // pixels 0 to 11, so no edge rule enters.
        const int base = static_cast<int>(std::floor(s)) - 2;
        double sum = 0, w6 = 0;
        for (int k = 0; k < 6; ++k) {
            sum += lanczos(s - (base + k));
            if (base + k == 6)
                w6 = lanczos(s - 6);
        }
        // Only pixel 6 is non-zero, so the output is that pixel's own weight. Dividing by the sum
        // is needed because the six raw weights do not add up to exactly 1; outputs whose taps
        // miss the spike expect 0.
        EXPECT_NEAR(half.Px(X, 0)[0], w6 / sum, 1e-5) << X;
    }
}

TEST(Resize, WritesOnlyWhatMapsInsideTheSourceAndRefusesBadArguments)
{
    Image<Ipp8u> src(6, 6, 1, 0), dst(10, 10, 1, 0);
    src.Random(3, 255);
    dst.Random(4, 255);
    const Image<Ipp8u> before = dst;
    Ipp8u buffer[64];
    // Shifted by 3.5 pixels the source covers [3.5, 9.5): pixel centres 3.5
    // to 8.5 are written, columns and rows 0..2 and 9 keep their values.
    ASSERT_EQ(ippiResizeSqrPixel_8u_C1R(src.Px(0, 0), IppiSize{6, 6}, src.Step(), IppiRect{0, 0, 6, 6}, dst.Px(0, 0), dst.Step(),
                                        IppiRect{0, 0, 10, 10}, 1.0, 1.0, 3.5, 3.5, IPPI_INTER_NN, buffer),
              ippStsNoErr);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            // The centre of column 3 falls exactly on the source's left edge and takes source
            // column 0, column 8 takes column 5, and the centre of column 9 at 9.5 falls on the
            // open end and is left alone.
            if (x < 3 || y < 3 || x > 8 || y > 8)
                EXPECT_EQ(dst.Px(x, y)[0], before.Px(x, y)[0]) << x << "," << y;
            else
                EXPECT_EQ(dst.Px(x, y)[0], src.Px(x - 3, y - 3)[0]) << x << "," << y;
        }
    EXPECT_EQ(ippiResizeSqrPixel_8u_C1R(src.Px(0, 0), IppiSize{6, 6}, src.Step(), IppiRect{0, 0, 6, 6}, dst.Px(0, 0), dst.Step(),
                                        IppiRect{0, 0, 10, 10}, 1.0, 1.0, 0, 0, 7, buffer),
              ippStsNotSupportedModeErr);
    EXPECT_EQ(ippiResizeSqrPixel_8u_C1R(src.Px(0, 0), IppiSize{6, 6}, src.Step(), IppiRect{0, 0, 6, 6}, dst.Px(0, 0), dst.Step(),
                                        IppiRect{0, 0, 10, 10}, 0.0, 1.0, 0, 0, IPPI_INTER_LINEAR, buffer),
              ippStsBadArgErr);
    EXPECT_EQ(ippiResizeSqrPixel_8u_C1R(src.Px(0, 0), IppiSize{6, 6}, src.Step(), IppiRect{0, 0, 6, 6}, dst.Px(0, 0), dst.Step(),
                                        IppiRect{0, 0, 10, 10}, 1.0, 1.0, 0, 0, IPPI_INTER_LINEAR, nullptr),
              ippStsNullPtrErr);
}

// Bands whose line buffers cannot be allocated fail the whole resize, also
// when several of them fail at once on different threads.
TEST(Resize, BandsWithoutLineBuffersFailTheResize)
{
    // Four threads let several bands fail at the same moment, so the failure has to be recorded
    // correctly from more than one thread.
    ThreadCount threads(4);
    // 512 rows of 256 samples with four taps: eight bands of 64 rows at 64 K
    // samples a band.
    ipp_standin::ScopedBandTarget const bands(1 << 16);
    Image<Ipp8u> src(64, 64, 1, 0), dst(256, 512, 1, 0);
    src.Random(5, 255);
    Ipp8u buffer[64];
    // The same call serves the failing and the succeeding runs, so the injected allocation failure
    // is the only difference between them.
    auto resize = [&] {
        return ippiResizeSqrPixel_8u_C1R(src.Px(0, 0), IppiSize{64, 64}, src.Step(), IppiRect{0, 0, 64, 64},
                                         dst.Px(0, 0), dst.Step(), IppiRect{0, 0, 256, 512}, 4.0, 8.0, 0, 0,
                                         IPPI_INTER_CUBIC, buffer);
    };
    // One, some and all of the eight bands fail; a single failure among seven good bands must
    // still decide the result.
    for (int failing : {1, 3, 8}) {
        SCOPED_TRACE(::testing::Message() << failing << " bands failing");
        ippStandInFailResizeLineBuffers(failing);
        EXPECT_EQ(resize(), ippStsNoMemErr);
        // The injected failure count is global state, so it is cleared before the next round and
        // before the final resize, which must succeed after the failures.
        ippStandInFailResizeLineBuffers(0);
    }
    EXPECT_EQ(resize(), ippStsNoErr);
}

// --- warps -------------------------------------------------------------

TEST(Warp, IdentityWritesEveryPixelAndShiftsLeaveUnmappedOnes)
{
    // At whole-pixel positions each of the three interpolations gives its full weight to one
    // pixel, which is why exact equality can be asked of linear and cubic too.
    for (int interpolation : {IPPI_INTER_NN, IPPI_INTER_LINEAR, IPPI_INTER_CUBIC}) {
        Image<Ipp8u> src(7, 5, 4, 0), dst(7, 5, 4, 0);
        src.Random(8, 255);
        const double identity[2][3] = {{1, 0, 0}, {0, 1, 0}};
        ASSERT_EQ(ippiWarpAffine_8u_C4R(src.Px(0, 0), IppiSize{7, 5}, src.Step(), IppiRect{0, 0, 7, 5}, dst.Px(0, 0), dst.Step(),
                                        IppiRect{0, 0, 7, 5}, identity, interpolation),
                  ippStsNoErr);
        EXPECT_TRUE(SamePixels(src, dst)) << interpolation;
        // One pixel right: column 0 has no source and keeps its value.
        Image<Ipp8u> moved(7, 5, 4, 0);
        moved.Random(9, 255);
        const Image<Ipp8u> before = moved;
        // The matrix maps source to destination, x' = x + 1, so a destination pixel is fetched
        // from x - 1. Column 0 would need source column -1, and the warp leaves it unwritten
        // instead of replicating the edge.
        const double shift[2][3] = {{1, 0, 1}, {0, 1, 0}};
        ASSERT_EQ(ippiWarpAffine_8u_C4R(src.Px(0, 0), IppiSize{7, 5}, src.Step(), IppiRect{0, 0, 7, 5}, moved.Px(0, 0), moved.Step(),
                                        IppiRect{0, 0, 7, 5}, shift, interpolation),
                  ippStsNoErr);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                for (int c = 0; c < 4; ++c)
                    ASSERT_EQ(moved.Px(x, y)[c], x == 0 ? before.Px(x, y)[c] : src.Px(x - 1, y)[c]);
    }
    Image<Ipp32f> a(4, 4, 1, 0), b(4, 4, 1, 0);
    // The second row is twice the first, so the determinant is 1 * 4 - 2 * 2 = 0. The warp needs
    // the inverse mapping to find source points, and this matrix has none.
    const double singular[2][3] = {{1, 2, 0}, {2, 4, 0}};
    EXPECT_EQ(ippiWarpAffine_32f_C1R(a.Px(0, 0), IppiSize{4, 4}, a.Step(), IppiRect{0, 0, 4, 4}, b.Px(0, 0), b.Step(),
                                     IppiRect{0, 0, 4, 4}, singular, IPPI_INTER_LINEAR),
              ippStsBadArgErr);
    const double identity[2][3] = {{1, 0, 0}, {0, 1, 0}};
    EXPECT_EQ(ippiWarpAffine_32f_C1R(a.Px(0, 0), IppiSize{4, 4}, a.Step(), IppiRect{0, 0, 4, 4}, b.Px(0, 0), b.Step(),
                                     IppiRect{0, 0, 4, 4}, identity, 3),
              ippStsNotSupportedModeErr);
}

TEST(Warp, QuarterTurnAndPerspectiveCorners)
{
    Image<Ipp32f> src(5, 3, 1, 0), dst(3, 5, 1, 0);
    src.Random(10, 1.0);
    // x' = 2 - y, y' = x: a quarter turn into a 3 x 5 frame.
    const double turn[2][3] = {{0, -1, 2}, {1, 0, 0}};
    ASSERT_EQ(ippiWarpAffine_32f_C1R(src.Px(0, 0), IppiSize{5, 3}, src.Step(), IppiRect{0, 0, 5, 3}, dst.Px(0, 0), dst.Step(),
                                     IppiRect{0, 0, 3, 5}, turn, IPPI_INTER_LINEAR),
              ippStsNoErr);
    // Inverting the turn gives x = y' and y = 2 - x', so destination (0, 4) comes from source (4,
    // 2). The frame's sides swap, and every destination pixel has a source.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_FLOAT_EQ(dst.Px(x, y)[0], src.Px(y, 2 - x)[0]);

    const double quad[4][2] = {{1, 2}, {30, 0}, {28, 20}, {3, 18}};
    double c[3][3];
    ASSERT_EQ(ippiGetPerspectiveTransform(IppiRect{0, 0, 11, 7}, quad, c), ippStsNoErr);
    // The corners are the centres of the outermost pixels, not the rectangle's outer edges: an 11
    // x 7 rectangle ends at (10, 6). They are listed in the order of the quad's points, clockwise
    // from the top left.
    const double corners[4][2] = {{0, 0}, {10, 0}, {10, 6}, {0, 6}};
    for (int i = 0; i < 4; ++i) {
        const double x = corners[i][0], y = corners[i][1];
        // The third row gives the homogeneous divisor; without dividing by it the points would
        // match only for an affine transform.
        const double w = c[2][0] * x + c[2][1] * y + c[2][2];
        EXPECT_NEAR((c[0][0] * x + c[0][1] * y + c[0][2]) / w, quad[i][0], 1e-9);
        EXPECT_NEAR((c[1][0] * x + c[1][1] * y + c[1][2]) / w, quad[i][1], 1e-9);
    }
    double affineQuad[4][2];
    const double scale[2][3] = {{2, 0, 1}, {0, 3, 0}};
    ASSERT_EQ(ippiGetAffineQuad(IppiRect{0, 0, 4, 2}, affineQuad, scale), ippStsNoErr);
    // Index 2 is the bottom right corner, the one where both width - 1 and height - 1 enter, so a
    // mapping that used the full size would give 9 and 6 here.
    EXPECT_DOUBLE_EQ(affineQuad[2][0], 7.0);  // (3, 1) -> (7, 3)
    EXPECT_DOUBLE_EQ(affineQuad[2][1], 3.0);
}

// --- morphology ---------------------------------------------------------

TEST(Morphology, DilatesWithTheMaskAndReplicatesTheBorder)
{
    Image<Ipp8u> src(9, 7, 1, 0), dst(9, 7, 1, 0);
    // A single bright pixel next to the left edge makes the output a picture of the mask itself,
    // and its left arm lands in column 0.
    src.Px(1, 3)[0] = 200;
    const Ipp8u mask[3 * 3] = {0, 1, 0, 1, 1, 1, 0, 1, 0};
    IppiMorphState* state = nullptr;
    // The state is built for rows up to 9 pixels wide and for this mask. It serves the dilations
    // below and has to be freed by the caller.
    ASSERT_EQ(ippiMorphologyInitAlloc_8u_C1R(9, mask, IppiSize{3, 3}, IppiPoint{1, 1}, &state), ippStsNoErr);
    ASSERT_EQ(ippiDilateBorderReplicate_8u_C1R(src.Px(0, 0), src.Step(), dst.Px(0, 0), dst.Step(), IppiSize{9, 7}, ippBorderRepl, state),
              ippStsNoErr);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) {
            // The mask is a plus sign, so a pixel is lit when its column and row distances to (1,
            // 3) add up to at most 1. The diagonal neighbours, at distance 2, stay dark.
            const bool on = (std::abs(x - 1) + std::abs(y - 3)) <= 1;
            EXPECT_EQ(dst.Px(x, y)[0], on ? 200 : 0) << x << "," << y;
        }
    // In place gives the same as out of place.
    ASSERT_EQ(ippiDilateBorderReplicate_8u_C1R(src.Px(0, 0), src.Step(), src.Px(0, 0), src.Step(), IppiSize{9, 7}, ippBorderRepl, state),
              ippStsNoErr);
    // The in-place call has overwritten `src`, which now holds the dilated picture. This fails if
    // the filter reads rows it has already replaced, since the plus sign would then grow further.
    EXPECT_TRUE(SamePixels(src, dst));
    EXPECT_EQ(ippiErodeBorderReplicate_8u_C1R(src.Px(0, 0), src.Step(), dst.Px(0, 0), dst.Step(), IppiSize{10, 7}, ippBorderRepl, state),
              ippStsSizeErr);
    // After this the pointer still holds the old address. The failed init below has to reset it to
    // null, which is what the last check relies on.
    ippiMorphologyFree(state);
    // A mask that selects no pixel has no maximum to take, so the init refuses it.
    const Ipp8u empty[4] = {0, 0, 0, 0};
    EXPECT_EQ(ippiMorphologyInitAlloc_32f_C4R(9, empty, IppiSize{2, 2}, IppiPoint{1, 1}, &state), ippStsBadArgErr);
    EXPECT_EQ(state, nullptr);
}

// --- bilateral ---------------------------------------------------------

struct Bilateral {
    // Owns the filter's tables. They are laid out from Data(), whose offset depends on the
    // vector's address, so a copy of this object could look for its tables at the wrong place.
    std::vector<Ipp8u> buffer;
    Bilateral(IppiSize roi, IppiSize kernel, float valSq, float posSq)
    {
        int bytes = 0;
        EXPECT_EQ(ippiFilterBilateralGetBufSize_8u_C1R(ippiFilterBilateralGauss, roi, kernel, &bytes), ippStsNoErr);
        // The extra 64 bytes make room for the alignment step, which skips at most 63.
        buffer.assign(static_cast<std::size_t>(bytes) + 64, 0);
        // Init has to run after the buffer has its final size, because growing the vector later
        // would move the tables. Both sigma arguments are already squared.
        EXPECT_EQ(ippiFilterBilateralInit_8u_C1R(ippiFilterBilateralGauss, kernel, valSq, posSq, 1, Data()), ippStsNoErr);
    }
    // The tables want the alignment of the primitives' own buffers.
    Ipp8u* Data()
    {
        const auto p = reinterpret_cast<std::uintptr_t>(buffer.data());
        // Advances to the next multiple of 64. An address 16 past one moves by 48; an aligned
        // address moves by (64 - 0) % 64 = 0, which is the reason for the outer remainder.
        return buffer.data() + ((64 - p % 64) % 64);
    }
};

TEST(BilateralFilter, MatchesTheWeightFormula)
{
    const IppiSize roi{21, 13}, kernel{5, 3};
    Image<Ipp8u> src(21, 13, 1), dst(21, 13, 1);
    src.Random(12, 255);
    const float valSq = 900.0f, posSq = 4.0f;
    Bilateral b(roi, kernel, valSq, posSq);
    ASSERT_EQ(ippiFilterBilateral_8u_C1R(src.Px(0, 0), src.Step(), dst.Px(0, 0), dst.Step(), roi, kernel, b.Data()), ippStsNoErr);
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 21; ++x) {
            const double c = src.Px(x, y)[0];
            double num = 0, den = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    const double v = src.Px(x + dx, y + dy)[0];
                    // The weight falls with distance and with difference in value. A neighbour at
                    // (2, 1) that differs by 30 gets exp(-5 / 8 - 900 / 1800) = exp(-1.125), about
                    // 0.32. The centre's weight is 1, so the divisor below cannot be zero.
                    const double w = std::exp(-(dx * dx + dy * dy) / (2.0 * posSq) - (v - c) * (v - c) / (2.0 * valSq));
                    num += w * v;
                    den += w;
                }
            ASSERT_NEAR(dst.Px(x, y)[0], num / den, 0.5 + 1e-3) << x << "," << y;
        }
}

TEST(BilateralFilter, FastPathsEqualThePlainLoopOnAnyThreadCount)
{
    const IppiSize roi{203, 57}, kernel{27, 13};
    // The kernel reaches 13 pixels sideways and 6 up and down, so the source needs more than the
    // default margin of 8.
    Image<Ipp8u> src(203, 57, 1, 14), ref(203, 57, 1), fast(203, 57, 1);
    src.Random(13, 255);
    Bilateral b(roi, kernel, 31.9f, 787.0f);
    ASSERT_EQ(ippStandInFilterBilateralReference_8u_C1R(src.Px(0, 0), src.Step(), ref.Px(0, 0), ref.Step(), roi, kernel, b.Data()),
              ippStsNoErr);
    // Bands of 10 rows: six of them, on as many threads as there are.
    ipp_standin::ScopedBandTarget const bands(10 * 4 * 203);
    // Pins the band height the comparison relies on. If the splitting rule changed, the test would
    // fail here instead of quietly running with a different number of bands.
    ASSERT_EQ(ipp_standin::BandGrain(4 * 203), 10);
    for (int threads : {1, 8}) {
        ThreadCount t(threads);
        ASSERT_EQ(ippiFilterBilateral_8u_C1R(src.Px(0, 0), src.Step(), fast.Px(0, 0), fast.Step(), roi, kernel, b.Data()), ippStsNoErr);
        // Both outputs start as zeros in their margins and padding, so comparing the full buffers
        // also catches writes outside the region.
        EXPECT_TRUE(fast.data == ref.data) << threads << " threads";
    }
}

// Each kernel width (AVX-512 with byte permutes, AVX2 with gathers, and the
// plain loop below them), on widths below, at and between their block sizes
// (the last partial block is done again from the row's end) and with both
// halves of the value table in use.
class BilateralWidths : public ::testing::TestWithParam<int> {};

TEST_P(BilateralWidths, EqualThePlainLoop)
{
    const rbtest::KernelWidth width(GetParam(), true);
    if (!width.Missing().empty())
        GTEST_SKIP() << width.Missing();
    const IppiSize kernel{7, 5};
    // The widths sit just below, at and just above 16 and 64, and 130 leaves two pixels after two
    // blocks of 64. A single column is narrower than any block, so no step back from the row's end
    // can fill one.
    for (int columns : {1, 15, 16, 17, 63, 64, 65, 130}) {
        const IppiSize roi{columns, 6};
        Image<Ipp8u> src(columns, 6, 1, 4), ref(columns, 6, 1), out(columns, 6, 1);
        src.Random(20 + columns, 255);
        // The wide value sigma keeps large differences relevant: a difference of 255 still weighs
        // exp(-65025 / 18000), about 0.027. With a narrow sigma the upper half of the value table
        // would be almost zero and errors in it would not show.
        Bilateral b(roi, kernel, 9000.0f, 20.0f);
        ASSERT_EQ(ippStandInFilterBilateralReference_8u_C1R(src.Px(0, 0), src.Step(), ref.Px(0, 0), ref.Step(), roi, kernel,
                                                            b.Data()),
                  ippStsNoErr);
        ASSERT_EQ(ippiFilterBilateral_8u_C1R(src.Px(0, 0), src.Step(), out.Px(0, 0), out.Step(), roi, kernel, b.Data()),
                  ippStsNoErr);
        EXPECT_TRUE(out.data == ref.data) << "width " << columns;
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, BilateralWidths, ::testing::ValuesIn(rbtest::kKernelWidths), rbtest::KernelWidthName);

TEST(BilateralFilter, TinyValueSigmaKeepsTheFrameAndArgumentsAreChecked)
{
    const IppiSize roi{9, 9}, kernel{7, 7};
    Image<Ipp8u> src(9, 9, 1), dst(9, 9, 1);
    src.Random(14, 255);
    // At this sigma a direct neighbour of equal value weighs exp(-1 / 0.005) = exp(-200), far too
    // little to move a byte, so the centre pixel alone decides the result.
    Bilateral b(roi, kernel, 0.0025f, 0.0025f);
    ASSERT_EQ(ippiFilterBilateral_8u_C1R(src.Px(0, 0), src.Step(), dst.Px(0, 0), dst.Step(), roi, kernel, b.Data()), ippStsNoErr);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(dst.Px(x, y)[0], src.Px(x, y)[0]);
    // The tables were built for a 7 x 7 kernel, so a filter call with another size is refused
    // instead of reading them with the wrong layout.
    EXPECT_EQ(ippiFilterBilateral_8u_C1R(src.Px(0, 0), src.Step(), dst.Px(0, 0), dst.Step(), roi, IppiSize{5, 5}, b.Data()),
              ippStsMaskSizeErr);
    // A squared sigma of 0 would be a divisor in the weight's exponent. This call is given the
    // buffer of `b`, so it comes after the last use of those tables.
    EXPECT_EQ(ippiFilterBilateralInit_8u_C1R(ippiFilterBilateralGauss, kernel, 0.0f, 1.0f, 1, b.Data()), ippStsBadArgErr);
    int bytes = 0;
    EXPECT_EQ(ippiFilterBilateralGetBufSize_8u_C1R(ippiFilterBilateralGaussFast, roi, kernel, &bytes), ippStsNotSupportedModeErr);
}

}  // namespace
