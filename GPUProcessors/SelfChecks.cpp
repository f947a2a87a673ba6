// The processors' self-checks: each runs its processor on float textures of
// pseudo-random values and compares the result with the reference computed
// here. Every case runs, whatever the earlier ones answered.
#include "GPUProcessors/GPUProcessors.h"
#include "GPUProcessors/SelfCheck.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace GPUProcessors {

using SelfCheck::SampleTexture;
using SelfCheck::Correlate;
using SelfCheck::Image;
using SelfCheck::Matches;
using SelfCheck::Random01;
using SelfCheck::RandomIn;
using SelfCheck::RandomImage;

namespace {

struct Size {
    int width;
    int height;
};

double Clamp01(double v) { return std::min(1.0, std::max(0.0, v)); }

// A kernel of pseudo-random values in [-1, 1].
std::vector<float> RandomKernel(int count)
{
    std::vector<float> kernel(static_cast<std::size_t>(count));
    // The remainder 0 gives -1, 10000 gives 0 and 20000 gives 1, so both ends of the range can
    // occur.
    for (float& k : kernel)
        k = static_cast<float>(std::rand() % 20001) / 10000.0f - 1.0f;
    return kernel;
}

}  // namespace

bool CCopy::UnitTest()
{
    if (!m_pHelper)
        return false;
    // Each size copied into a target of the same order and of the other.
    const Size sizes[] = {{1, 1}, {2, 3}, {17, 5}, {1, 40}, {64, 1}};
    bool all = true;
    for (Size const& s : sizes)
        for (PixelFormat format : {PixelFormatBGRA32F, PixelFormatARGB32F}) {
            const Image image = RandomImage(s.width, s.height);
            SampleTexture src(*m_pHelper, s.width, s.height, &image), dst(*m_pHelper, s.width, s.height, nullptr, format);
            // The source is always BGRA, so an ARGB target holds the four values in reverse: its
            // channel 0 is compared with source channel 3, its channel 1 with source channel 2.
            const bool swap = format == PixelFormatARGB32F;
            // The running result stands last in the chain. Placed first, a false value would
            // short-circuit the expression and later cases would no longer reach Process. Within
            // one case the order matters too: nothing is processed without both textures, and
            // nothing is read back after a failed Process.
            all = src.Made() && dst.Made() && Process(*src, *dst)
                  && Matches(*m_pHelper, *dst,
                             [&](int x, int y, int c) { return image.At(x, y, swap ? 3 - c : c); })
                  && all;
        }
    return all;
}

bool CCombine::UnitTest()
{
    if (!m_pHelper)
        return false;
    struct Case {
        int width, height;
        float a, b;
    };
    // The fixed cases cover a single pixel, one-pixel-high and one-pixel-wide strips, a full
    // frame, and weights that are negative, zero or above 1. The random sizes after them keep both
    // weights at 0.5.
    std::vector<Case> cases = {{1, 1, 0.2f, 0.3f},   {2, 2, -0.1f, 1.1f}, {3, 3, 2.0f, -1.0f},     {10, 5, 0.0f, 0.0f},
                               {1920, 1, 0.0f, 1.0f}, {1, 1080, 1.0f, 0.0f}, {1920, 1080, 0.5f, -0.5f}};
    for (int i = 0; i < 30; ++i)
        cases.push_back({RandomIn(1, 100), RandomIn(1, 100), 0.5f, 0.5f});
    bool all = true;
    for (Case const& c : cases) {
        // low falls in [-1, 1] and high lies 0 to 2 above it, so low <= high holds and the clamp
        // range is valid, though it can shrink to a single value.
        const float low = Random01() * 2.0f - 1.0f;
        const float high = low + Random01() * 2.0f;
        const Image a = RandomImage(c.width, c.height), b = RandomImage(c.width, c.height);
        SampleTexture src0(*m_pHelper, c.width, c.height, &a), src1(*m_pHelper, c.width, c.height, &b);
        SampleTexture dst(*m_pHelper, c.width, c.height);
        all = src0.Made() && src1.Made() && dst.Made() && Process(*src0, *src1, *dst, c.a, c.b, low, high)
              && Matches(*m_pHelper, *dst,
                         [&](int x, int y, int k) {
                             // The weighted sum is clamped in all four channels alike. With
                             // weights 2 and -1, inputs 0.75 and 0.25 give 1.25, which a high of
                             // 0.9 cuts to 0.9. With both weights 0 the sum is 0, yet a low of 0.4
                             // still raises the result to 0.4.
                             const float v = c.a * a.At(x, y, k) + c.b * b.At(x, y, k);
                             return v < low ? low : (v > high ? high : v);
                         })
              && all;
    }
    return all;
}

bool CCopyReplicateBorder::UnitTest()
{
    if (!m_pHelper)
        return false;
    struct Case {
        int width, height, borderX, borderY;
    };
    // Borders of 0 reduce the operation to a plain copy, and 100 by 200 around a 3 x 3 image makes
    // nearly the whole target border.
    std::vector<Case> cases = {{1, 1, 0, 0},   {1, 1, 0, 1},     {1, 1, 1, 1},          {2, 2, 1, 1},
                               {3, 3, 100, 200}, {10, 5, 2, 1},   {1920, 1, 2, 4},       {1, 1080, 0, 1},
                               {1920, 1080, 10, 30}};
    for (int i = 0; i < 30; ++i)
        cases.push_back({RandomIn(1, 100), RandomIn(1, 100), RandomIn(0, 9), RandomIn(0, 9)});
    bool all = true;
    for (Case const& c : cases) {
        const Image image = RandomImage(c.width, c.height);
        SampleTexture src(*m_pHelper, c.width, c.height, &image);
        // Process is given no border argument here; the border is expressed only by the target
        // being larger than the source by twice its width on each axis. At width 10 and borderX 2
        // the target is 14 wide: its column 0 maps to source column -2, which At() clamps to 0,
        // and its column 13 maps to 11, clamped to 9.
        SampleTexture dst(*m_pHelper, c.width + 2 * c.borderX, c.height + 2 * c.borderY);
        all = src.Made() && dst.Made() && Process(*src, *dst)
              && Matches(*m_pHelper, *dst,
                         [&](int x, int y, int k) { return image.At(x - c.borderX, y - c.borderY, k); })
              && all;
    }
    return all;
}

bool CBlend::UnitTest()
{
    if (!m_pHelper)
        return false;
    struct Case {
        int width, height;
        bool monochrome;
    };
    std::vector<Case> cases = {{1920, 1080, true}, {10, 10, false}, {10, 10, true}, {19, 1080, false}};
    for (int i = 0; i < 20; ++i)
        cases.push_back({RandomIn(1, 50), RandomIn(1, 50), std::rand() % 2 == 1});
    // The test for b == 1 avoids a division by zero and settles 0 / 0 as 1. It is reachable,
    // because Random01() can return exactly 1. Otherwise a = 0.3 with b = 0.5 gives 0.6, and a =
    // 0.6 with b = 0.5 gives 1.2, limited to 1.
    auto dodge = [](double a, double b) { return b == 1.0 ? 1.0 : std::min(a / (1.0 - b), 1.0); };
    bool all = true;
    for (Case const& c : cases) {
        const Image a = RandomImage(c.width, c.height), b = RandomImage(c.width, c.height);
        // The textures live inside the loop body so that their destructors return them before the
        // next case. A 1920 x 1080 float texture holds about 33 MB, and this check has three of
        // them at a time.
        SampleTexture src0(*m_pHelper, c.width, c.height, &a), src1(*m_pHelper, c.width, c.height, &b);
        SampleTexture dst(*m_pHelper, c.width, c.height);
        // Alpha is no exception in either mode: the reference blends it like a colour, and in
        // monochrome it also receives the result of channel 0.
        all = src0.Made() && src1.Made() && dst.Made() && Process(*src0, *src1, *dst, Dodge, c.monochrome)
              && Matches(*m_pHelper, *dst,
                         [&](int x, int y, int k) {
                             // Monochrome: the first channel in memory order only.
                             const int from = c.monochrome ? 0 : k;
                             return dodge(a.At(x, y, from), b.At(x, y, from));
                         })
              && all;
    }
    return all;
}

bool CColorTwist::UnitTest()
{
    if (!m_pHelper)
        return false;
    std::vector<Size> sizes = {{1, 1}, {2, 2}, {3, 3}, {10, 5}, {1920, 1}, {1, 1080}, {1920, 1080}};
    for (int i = 0; i < 30; ++i)
        sizes.push_back({RandomIn(1, 100), RandomIn(1, 100)});
    bool all = true;
    for (Size const& s : sizes) {
        float m[3][4];
        // Coefficients run from -0.5 to 1.4999. A row can therefore sum to well below 0 or above
        // 1, which exercises the clamping at both ends.
        for (auto& row : m)
            for (float& v : row)
                v = static_cast<float>(std::rand() % 20000) / 10000.0f - 0.5f;
        const Image image = RandomImage(s.width, s.height);
        SampleTexture src(*m_pHelper, s.width, s.height, &image), dst(*m_pHelper, s.width, s.height);
        all = src.Made() && dst.Made() && Process(*src, *dst, m)
              && Matches(*m_pHelper, *dst,
                         [&](int x, int y, int k) {
                             // Memory order B, G, R, A: B' is row 2, G' row 1, R' row 0.
                             if (k == 3)
                                 return Clamp01(image.At(x, y, 3));
                             const int row = 2 - k;
                             // The matrix columns are in R, G, B order with the offset last, while
                             // memory is B, G, R, so the inputs are picked by swapped index. A row
                             // of 0.5, 0.25, 1, -0.2 applied to r = 0.4, g = 0.8, b = 0.3 gives
                             // 0.2 + 0.2 + 0.3 - 0.2 = 0.5.
                             const double r = image.At(x, y, 2), g = image.At(x, y, 1), b = image.At(x, y, 0);
                             return Clamp01(m[row][0] * r + m[row][1] * g + m[row][2] * b + m[row][3]);
                         })
              && all;
    }
    return all;
}

bool CFilter3x3::UnitTest()
{
    if (!m_pHelper)
        return false;
    const Size sizes[] = {{1, 1},    {2, 2},    {3, 3},      {5, 5},    {10, 1},
                          {1, 10},   {512, 512}, {1920, 1}, {1, 1080}, {1920, 1080}};
    bool all = true;
    for (Size const& s : sizes) {
        const std::vector<float> kernel = RandomKernel(9);
        const Image image = RandomImage(s.width, s.height);
        SampleTexture src(*m_pHelper, s.width, s.height, &image), dst(*m_pHelper, s.width, s.height);
        // Anchor (1, 1) is the centre tap of the 3 x 3 kernel. The reference neither normalises
        // nor clamps, so results may be negative or exceed 1, and alpha is filtered like the
        // colours.
        all = src.Made() && dst.Made() && Process(*src, *dst, kernel.data(), false)
              && Matches(*m_pHelper, *dst, Correlate(image, kernel.data(), 3, 3, 1, 1)) && all;
    }
    return all;
}

bool CFilter::UnitTest()
{
    if (!m_pHelper)
        return false;
    struct Case {
        int width, height, kernelWidth, kernelHeight, anchorX, anchorY;
    };
    // Anchors sit at the first tap, the last tap and in between, and some kernels are larger than
    // the image, such as 7 x 10 on 9 x 7. With a 2 x 5 kernel anchored at (1, 4), pixel (0, 0)
    // reads columns -1 to 0 and rows -4 to 0, all of which repeat the corner pixel.
    std::vector<Case> cases = {{1920, 1080, 1, 1, 0, 0}, {10, 10, 1, 1, 0, 0},    {10, 10, 2, 2, 0, 0},
                               {10, 10, 2, 1, 1, 0},     {10, 10, 2, 5, 1, 4},    {20, 1, 10, 2, 5, 0},
                               {9, 7, 7, 10, 0, 8},      {431, 380, 11, 17, 7, 14}, {1920, 12, 21, 4, 9, 1},
                               {19, 1080, 2, 14, 0, 7}};
    for (int i = 0; i < 20; ++i) {
        Case c;
        c.width = RandomIn(1, 50);
        c.height = RandomIn(1, 50);
        c.kernelWidth = RandomIn(1, 30);
        c.kernelHeight = RandomIn(1, 30);
        // The anchor is drawn after the kernel size because its range depends on it: it must name
        // a tap inside the kernel.
        c.anchorX = RandomIn(0, c.kernelWidth - 1);
        c.anchorY = RandomIn(0, c.kernelHeight - 1);
        cases.push_back(c);
    }
    bool all = true;
    for (Case const& c : cases) {
        const std::vector<float> kernel = RandomKernel(c.kernelWidth * c.kernelHeight);
        const Image image = RandomImage(c.width, c.height);
        SampleTexture src(*m_pHelper, c.width, c.height, &image), dst(*m_pHelper, c.width, c.height);
        all = src.Made() && dst.Made()
              && Process(*src, *dst, c.kernelWidth, c.kernelHeight, kernel.data(), c.anchorX, c.anchorY)
              && Matches(*m_pHelper, *dst,
                         Correlate(image, kernel.data(), c.kernelWidth, c.kernelHeight, c.anchorX, c.anchorY))
              && all;
    }
    return all;
}

bool CBilateralFast2::UnitTest()
{
    if (!m_pHelper)
        return false;
    struct Case {
        int width, height, kernelWidth, kernelHeight;
        float valueSigma, positionSigma;
        BilataralMode mode;
    };
    // Windows from 3 x 3 up; the last case copies (value sigma below 0.001).
    // The filter samples with linear filtering, whose weights at texel
    // centres are exact only up to the float precision of the coordinates:
    // a software rasteriser mixes in up to about 1e-5 of a neighbour.
    constexpr double kLinearTolerance = 1e-4;
    const Case cases[] = {{16, 12, 21, 15, 0.3f, 0.2f, 2}, {9, 30, 13, 9, 0.1f, 0.5f, 0},
                          {5, 64, 7, 7, 0.5f, 0.5f, 1},     {20, 240, 7, 5, 0.14f, 0.14f, 2},
                          {7, 7, 7, 7, 0.0005f, 0.3f, 2}};
    bool all = true;
    for (Case const& c : cases) {
        const Image image = RandomImage(c.width, c.height);
        SampleTexture src(*m_pHelper, c.width, c.height, &image), dst(*m_pHelper, c.width, c.height);
        const bool copies = c.valueSigma < 0.001f;
        // Both window sides are scaled by the image height, the horizontal one included. The
        // integer halving makes a window of 2 * rx + 1 by 2 * ry + 1 taps, always odd and centred
        // on the pixel.
        const int rx = ScaledKernel(c.kernelWidth, c.height) / 2, ry = ScaledKernel(c.kernelHeight, c.height) / 2;
        // The added 0.05 keeps both divisors above zero even for a sigma of 0. A value sigma of
        // 0.3 gives v = 12.05 and a valueFactor of about -223.9, so a difference of 0.1 in one
        // channel scales a tap by exp(-2.239), about 0.11.
        const double v = 40.0f * c.valueSigma + 0.05f, p = 40.0f * c.positionSigma + 0.05f;
        const double valueFactor = -0.5 * 255.0 * 255.0 / (v * v), positionFactor = -0.5 / (p * p);
        all = src.Made() && dst.Made()
              && Process(*src, *dst, c.valueSigma, c.positionSigma, c.kernelWidth, c.kernelHeight, c.mode)
              && Matches(*m_pHelper, *dst,
                         [&](int x, int y, int k) {
                             // Mode 2 leaves alpha unfiltered, while modes 0 and 1 filter all four
                             // channels.
                             if (copies || (c.mode == 2 && k == 3))
                                 return static_cast<double>(image.At(x, y, k));
                             double sum = 0.0, weights = 0.0;
                             for (int dy = -ry; dy <= ry; ++dy)
                                 for (int dx = -rx; dx <= rx; ++dx) {
                                     double c2 = 0.0;
                                     // Only mode 1 lets alpha count towards the distance between
                                     // two pixels. The distance does not depend on k, so every
                                     // filtered channel of a pixel uses the same weights.
                                     for (int j = 0; j < (c.mode == 1 ? 4 : 3); ++j) {
                                         const double d = image.At(x + dx, y + dy, j) - image.At(x, y, j);
                                         c2 += d * d;
                                     }
                                     const double w = std::exp(positionFactor * (dx * dx + dy * dy))
                                                      * std::exp(valueFactor * c2);
                                     sum += w * image.At(x + dx, y + dy, k);
                                     weights += w;
                                 }
                             // The centre tap has distance 0 and thus weight 1, so the divisor is
                             // at least 1. Taps beyond the edge count with the repeated edge
                             // pixel's value.
                             return sum / weights;
                         },
                         kLinearTolerance)
              && all;
    }
    return all;
}

bool UnitTest(GPUHelper* helper, std::ostream* out)
{
    if (!helper)
        return false;
    helper->TuneViewNew(10, 10);
    if (out)
        *out << "Starting GPUProcessors UnitTest!\n";
    struct Check {
        char const* name;
        bool (*run)(GPUHelper*);
    };
    // Lambdas without captures convert to plain function pointers, which lets processors of
    // unrelated types share one table. Each entry builds its own processor on the common helper
    // and drops it after the check. A new check needs only a row here.
    static const Check kChecks[] = {
        {"CCombine", [](GPUHelper* h) { return CCombine(h).UnitTest(); }},
        {"CCopyReplicateBorder", [](GPUHelper* h) { return CCopyReplicateBorder(h).UnitTest(); }},
        {"CBlend", [](GPUHelper* h) { return CBlend(h).UnitTest(); }},
        {"CColorTwist", [](GPUHelper* h) { return CColorTwist(h).UnitTest(); }},
        {"CFilter3x3", [](GPUHelper* h) { return CFilter3x3(h).UnitTest(); }},
        {"CFilter", [](GPUHelper* h) { return CFilter(h).UnitTest(); }},
        {"CBilateralFast", [](GPUHelper* h) { return CBilateralFast(h).UnitTest(); }},
        {"CHistogram", [](GPUHelper* h) { return CHistogram(h).UnitTest(); }},
        {"CSegmentTree", [](GPUHelper* h) { return CSegmentTree(h).UnitTest(); }},
        {"CMedian", [](GPUHelper* h) { return CMedian(h).UnitTest(); }},
    };
    bool all = true;
    for (Check const& check : kChecks) {
        if (out)
            *out << check.name << "...";
        // The check runs in a statement of its own, before all is consulted, so an earlier failure
        // does not skip it. Its name has already been written by then, so output produced during
        // the run follows the name.
        const bool ok = check.run(helper);
        if (out)
            *out << (ok ? "OK" : "FAILED") << '\n';
        all = all && ok;
    }
    if (out)
        *out << "DONE!\n";
    return all;
}

}  // namespace GPUProcessors
