// Self-checks of the image scanners: histograms of random 8-bit pictures by
// both counting methods against counts made here, summed-area tables of
// random float pictures against sums made here, and median filters of
// pseudo-random 8-bit pictures against medians counted here.
#include "GPUProcessors/Histogram.h"
#include "GPUProcessors/Median.h"
#include "GPUProcessors/SegmentTree.h"
#include "GPUProcessors/SelfCheck.h"

#include "Common/OpenGLHelpers/IVideoHostGL.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace GPUProcessors {

using SelfCheck::Image;
using SelfCheck::Matches;
using SelfCheck::RandomImage;
using SelfCheck::RandomIn;
using SelfCheck::ReadBack;
using SelfCheck::SampleTexture;

namespace {

// GL component (0 red .. 3 alpha) -> byte of a BGRA pixel in memory; read-backs
// of float textures come in the same order.
constexpr int kMemoryIndex[4] = {2, 1, 0, 3};

// Counts in the method's answer and in the reference agree to 0.005 % of the
// pixel count.
bool CountsAgree(double gpu, double cpu, int pixels) { return std::fabs(gpu - cpu) / pixels <= 0.00005; }

}  // namespace

bool CHistogram::UnitTest()
{
    if (!m_pHelper)
        return false;
    struct Case {
        int width, height, buckets, planes;
    } const cases[] = {{37, 152, 256, 15}, {37, 152, 256, 7}, {37, 152, 256, 1}, {37, 72, 256, 2},
                       {47, 152, 256, 4},  {27, 152, 256, 8}, {127, 69, 128, 15}, {127, 69, 37, 15},
                       {127, 69, 13, 15},  {127, 69, 2, 15},  {127, 69, 1, 15},  {1920, 1080, 256, 15}};
    bool all = true;
    for (Case const& c : cases) {
        const int pixels = c.width * c.height;
        std::vector<unsigned char> bytes(static_cast<std::size_t>(pixels) * 4);
        for (unsigned char& b : bytes)
            b = static_cast<unsigned char>(std::rand() & 0xFF);
        std::vector<double> reference(static_cast<std::size_t>(c.buckets) * 4, 0.0);
        for (int i = 0; i < pixels; ++i)
            for (int p = 0; p < 4; ++p) {
                const int v = bytes[static_cast<std::size_t>(i) * 4 + kMemoryIndex[p]];
                reference[static_cast<std::size_t>(v * 2 + 1) * c.buckets / 512 * 4 + p] += 1.0;
            }
        SampleTexture src(*m_pHelper, c.width, c.height, bytes);
        SampleTexture counts(*m_pHelper, c.buckets, 1);
        std::vector<Bucket> buckets(static_cast<std::size_t>(c.buckets), Bucket{{0, 0, 0, 0}});
        bool ok = src.Made() && counts.Made() && ProcessGPU(*src, *counts, c.planes, c.buckets)
                  && ProcessCPU(*src, buckets.data(), c.planes, c.buckets);
        const std::vector<float> gpu = ok ? ReadBack(*m_pHelper, *counts) : std::vector<float>();
        ok = ok && gpu.size() == reference.size();
        for (int j = 0; ok && j < c.buckets; ++j)
            for (int p = 0; p < 4; ++p) {
                if (!(c.planes & (1 << p)))
                    continue;
                const double expected = reference[static_cast<std::size_t>(j) * 4 + p];
                const double drawn = std::round(gpu[static_cast<std::size_t>(j) * 4 + kMemoryIndex[p]]);
                ok = ok && CountsAgree(drawn, expected, pixels) && CountsAgree(buckets[j].count[p], expected, pixels);
            }
        all = ok && all;
    }
    return all;
}

bool CSegmentTree::UnitTest()
{
    if (!m_pHelper)
        return false;
    struct Size {
        int width, height;
    };
    std::vector<Size> sizes = {{5, 5}};
    for (int i = 1; i <= 49; ++i)
        sizes.push_back({i, i});
    for (int i = 0; i < 10; ++i)
        sizes.push_back({RandomIn(10, 209), RandomIn(10, 209)});
    sizes.push_back({1920, 1080});
    bool all = true;
    for (Size const& s : sizes) {
        const Image image = RandomImage(s.width, s.height);
        // Inclusive sums, row by row then down the columns.
        std::vector<double> sums(image.values.begin(), image.values.end());
        const std::size_t row = static_cast<std::size_t>(s.width) * 4;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
                for (int c = 0; c < 4; ++c) {
                    const std::size_t at = y * row + static_cast<std::size_t>(x) * 4 + c;
                    if (x > 0)
                        sums[at] += sums[at - 4];
                    if (y > 0)
                        sums[at] += sums[at - row];
                    if (x > 0 && y > 0)
                        sums[at] -= sums[at - row - 4];
                }
        SampleTexture src(*m_pHelper, s.width, s.height, &image), dst(*m_pHelper, s.width, s.height);
        all = src.Made() && dst.Made() && Process(*src, *dst) && Matches(*m_pHelper, *dst, sums, 0.0001) && all;
    }
    return all;
}

namespace {

// Bytes whose successive values are the low bytes of x0 = rand(),
// x(k + 1) = (1001 x(k) + 73) mod 100003.
std::vector<unsigned char> SequenceBytes(std::size_t count)
{
    std::vector<unsigned char> bytes(count);
    long long x = std::rand();
    for (unsigned char& b : bytes) {
        b = static_cast<unsigned char>(x & 0xFF);
        x = (1001 * x + 73) % 100003;
    }
    return bytes;
}

// Per byte of a four-byte pixel, the middle (index count / 2) of the sorted
// (2a + 1) x (2b + 1) window, edges repeated. A value histogram slides along
// each row, and the median moves from its last place by the values entering
// and leaving, so full-HD pictures are checked in a moment.
std::vector<unsigned char> SortedMedians(std::vector<unsigned char> const& bytes, int width, int height, int a, int b)
{
    std::vector<unsigned char> out(bytes.size());
    const int rank = (2 * a + 1) * (2 * b + 1) / 2;
    auto at = [&](int x, int y, int c) {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return bytes[(static_cast<std::size_t>(y) * width + x) * 4 + c];
    };
    for (int c = 0; c < 4; ++c)
        for (int y = 0; y < height; ++y) {
            int counts[256] = {};
            int median = 0, below = 0;  // below: values less than median
            auto column = [&](int x, int sign) {
                for (int dy = -b; dy <= b; ++dy) {
                    const int v = at(x, y + dy, c);
                    counts[v] += sign;
                    if (v < median)
                        below += sign;
                }
            };
            for (int dx = -a; dx <= a; ++dx)
                column(dx, 1);
            for (int x = 0; x < width; ++x) {
                if (x > 0) {
                    column(x - a - 1, -1);
                    column(x + a, 1);
                }
                while (below > rank)
                    below -= counts[--median];
                while (below + counts[median] <= rank)
                    below += counts[median++];
                out[(static_cast<std::size_t>(y) * width + x) * 4 + c] = static_cast<unsigned char>(median);
            }
        }
    return out;
}

std::vector<unsigned char> ReadBytes(GPUHelper& helper, TextureParams const& texture)
{
    std::vector<unsigned char> bytes(static_cast<std::size_t>(texture.nImageWidth) * texture.nImageHeight * 4);
    IVideoHostGL* host = helper.GetHost();
    if (!host
        || !host->DumpTexture(helper.GetContext(), texture, texture.nImageWidth, texture.nImageHeight,
                              texture.nImageWidth * 4, bytes.data()))
        return {};
    return bytes;
}

}  // namespace

bool CMedian::UnitTest()
{
    if (!m_pHelper)
        return false;
    struct Case {
        int width, height, a, b;
    };
    std::vector<Case> cases = {{1, 1, 0, 0},  {1, 1, 0, 1},  {1, 1, 1, 0},   {1, 1, 1, 1},    {2, 1, 1, 0},
                               {1, 2, 0, 1},  {2, 2, 1, 0},  {2, 2, 0, 1},   {2, 2, 1, 1},    {2, 2, 3, 3},
                               {7, 9, 3, 5},  {1, 7, 3, 50}, {50, 70, 3, 50}, {1920, 1080, 3, 2}};
    for (int i = 0; i < 10; ++i)
        cases.push_back({RandomIn(1, 30), RandomIn(1, 30), RandomIn(0, 6), RandomIn(0, 6)});
    bool all = true;
    for (Case const& c : cases) {
        const std::vector<unsigned char> bytes = SequenceBytes(static_cast<std::size_t>(c.width) * c.height * 4);
        SampleTexture src(*m_pHelper, c.width, c.height, bytes);
        SampleTexture dst(*m_pHelper, c.width, c.height, nullptr, PixelFormatBGRA8);
        all = src.Made() && dst.Made() && Process(*src, *dst, c.a, c.b)
              && ReadBytes(*m_pHelper, *dst) == SortedMedians(bytes, c.width, c.height, c.a, c.b) && all;
    }
    return all;
}

}  // namespace GPUProcessors
