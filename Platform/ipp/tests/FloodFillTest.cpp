// The flood-fill primitives against a plain breadth-first fill, on random
// masks with padded rows, and their answers to bad arguments.
#include "Platform/ipp/ippcore.h"
#include "Platform/ipp/ippi_floodfill.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <string>
#include <vector>

namespace {

// A w x h image with `pad` spare elements per row, all set to `fill`.
template <class T>
struct Image {
    Image(int w, int h, int pad, T fill) : width(w), height(h), stride(w + pad), data(static_cast<std::size_t>(stride) * h, fill) {}
    T& at(int x, int y) { return data[static_cast<std::size_t>(y) * stride + x]; }
    int step() const { return stride * static_cast<int>(sizeof(T)); }
    int width, height, stride;
    std::vector<T> data;
};

// The reference: every pixel 4-connected to the seed through pixels equal to
// the seed's value.
template <class T>
std::vector<bool> Region(Image<T>& img, IppiPoint seed)
{
    std::vector<bool> in(static_cast<std::size_t>(img.width) * img.height, false);
    const T old = img.at(seed.x, seed.y);
    if (!(old == old))
        return in;
    std::deque<IppiPoint> queue{seed};
    in[static_cast<std::size_t>(seed.y) * img.width + seed.x] = true;
    while (!queue.empty()) {
        const IppiPoint p = queue.front();
        queue.pop_front();
        const IppiPoint next[] = {{p.x - 1, p.y}, {p.x + 1, p.y}, {p.x, p.y - 1}, {p.x, p.y + 1}};
        for (IppiPoint q : next) {
            if (q.x < 0 || q.y < 0 || q.x >= img.width || q.y >= img.height)
                continue;
            const std::size_t i = static_cast<std::size_t>(q.y) * img.width + q.x;
            if (!in[i] && img.at(q.x, q.y) == old) {
                in[i] = true;
                queue.push_back(q);
            }
        }
    }
    return in;
}

template <class T>
std::vector<Ipp8u> Buffer(Image<T> const& img)
{
    int size = 0;
    EXPECT_EQ(ippiFloodFillGetSize({img.width, img.height}, &size), ippStsNoErr);
    return std::vector<Ipp8u>(static_cast<std::size_t>(size), 0xCD);
}

IppStatus Fill(Image<Ipp8u>& img, IppiPoint seed, Ipp8u value, IppiConnectedComp* region, Ipp8u* buffer)
{
    return ippiFloodFill_4Con_8u_C1IR(img.data.data(), img.step(), {img.width, img.height}, seed, value, region, buffer);
}

IppStatus Fill(Image<Ipp32f>& img, IppiPoint seed, Ipp32f value, IppiConnectedComp* region, Ipp8u* buffer)
{
    return ippiFloodFill_4Con_32f_C1IR(img.data.data(), img.step(), {img.width, img.height}, seed, value, region,
                                       buffer);
}

// Random three-valued masks, every seed of a few: the filled pixels are the
// reference region, the rest and the row padding are untouched, and the
// report gives the region's area, old value and bounding box. Narrow masks
// of short runs, and wide ones of long runs (value a mostly) that the byte
// fill scans sixteen at a time, with the vector scans and with the plain
// loops alone.
template <class T>
void RandomMasksOfWidth(int width, unsigned share, T a, T b, T c, T fill);

template <class T>
void RandomMasks(T a, T b, T c, T fill)
{
    for (int plain : {0, 1})
        for (int width : {17, 83}) {
            SCOPED_TRACE(std::string(plain ? "plain loops, " : "") + "width " + std::to_string(width));
            ippStandInForcePlainKernels(plain);
            RandomMasksOfWidth(width, width > 17 ? 40u : 6u, a, b, c, fill);
            ippStandInForcePlainKernels(0);
        }
}

template <class T>
void RandomMasksOfWidth(int width, unsigned share, T a, T b, T c, T fill)
{
    std::uint32_t state = 7;
    for (int trial = 0; trial < 40; ++trial) {
        Image<T> img(width, 13, 3, T(99));
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                state = state * 1664525u + 1013904223u;
                const unsigned r = (state >> 16) % (share + 4);
                img.at(x, y) = r < share ? a : (r < share + 3 ? b : c);
            }
        const IppiPoint seed{static_cast<int>((state >> 8) % static_cast<unsigned>(width)),
                             static_cast<int>((state >> 20) % 13)};
        Image<T> before = img;
        const std::vector<bool> expected = Region(img, seed);
        std::vector<Ipp8u> buffer = Buffer(img);
        IppiConnectedComp report{};
        ASSERT_EQ(Fill(img, seed, fill, &report, buffer.data()), ippStsNoErr);
        int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1, area = 0;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.stride; ++x) {
                const bool inside = x < img.width && expected[static_cast<std::size_t>(y) * img.width + x];
                EXPECT_EQ(img.at(x, y), inside ? fill : before.at(x, y)) << "trial " << trial << " at " << x << "," << y;
                if (inside) {
                    ++area;
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        EXPECT_EQ(report.area, area);
        EXPECT_EQ(report.value[0], static_cast<double>(before.at(seed.x, seed.y)));
        EXPECT_EQ(report.rect.x, left);
        EXPECT_EQ(report.rect.y, top);
        EXPECT_EQ(report.rect.width, right - left + 1);
        EXPECT_EQ(report.rect.height, bottom - top + 1);
    }
}

TEST(FloodFill, MatchesTheReferenceOnRandomMasks8u) { RandomMasks<Ipp8u>(0, 255, 7, 200); }

// Float pixels join only when exactly equal.
TEST(FloodFill, MatchesTheReferenceOnRandomMasks32f)
{
    RandomMasks<Ipp32f>(0.5f, std::nextafter(0.5f, 1.0f), 1.0f, 0.25f);
}

// Filling with the value the region already holds ends, changes nothing and
// still reports the region.
TEST(FloodFill, SameValueEnds)
{
    Image<Ipp8u> img(6, 5, 2, 0);
    for (int y = 0; y < 5; ++y)
        img.at(3, y) = 255;
    std::vector<Ipp8u> buffer = Buffer(img);
    const Image<Ipp8u> before = img;
    IppiConnectedComp report{};
    ASSERT_EQ(Fill(img, {0, 0}, 0, &report, buffer.data()), ippStsNoErr);
    EXPECT_EQ(img.data, before.data);
    EXPECT_EQ(report.area, 15);
}

// A region far larger than any call stack: a one-pixel-wide serpentine of
// 300 x 300 pixels fills completely.
TEST(FloodFill, DeepRegionsNeedNoRecursion)
{
    Image<Ipp8u> img(300, 300, 0, 0);
    for (int y = 1; y < 300; y += 2)
        for (int x = 0; x < 300; ++x)
            img.at(x, y) = (x == ((y / 2) % 2 ? 0 : 299)) ? 0 : 1;
    const std::vector<bool> expected = Region(img, {0, 0});
    std::vector<Ipp8u> buffer = Buffer(img);
    ASSERT_EQ(Fill(img, {0, 0}, 9, nullptr, buffer.data()), ippStsNoErr);
    int filled = 0, want = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x) {
            filled += img.at(x, y) == 9;
            want += expected[static_cast<std::size_t>(y) * 300 + x];
        }
    EXPECT_EQ(filled, want);
    EXPECT_GT(filled, 45000);
}

// A seed that is not a number equals nothing: nothing is filled.
TEST(FloodFill, NaNSeedFillsNothing)
{
    Image<Ipp32f> img(4, 3, 0, std::numeric_limits<float>::quiet_NaN());
    std::vector<Ipp8u> buffer = Buffer(img);
    IppiConnectedComp report{};
    ASSERT_EQ(Fill(img, {1, 1}, 1.0f, &report, buffer.data()), ippStsNoErr);
    EXPECT_EQ(report.area, 0);
    EXPECT_TRUE(std::isnan(img.at(1, 1)));
}

TEST(FloodFill, BadArguments)
{
    int size = 0;
    EXPECT_EQ(ippiFloodFillGetSize({0, 4}, &size), ippStsSizeErr);
    EXPECT_EQ(ippiFloodFillGetSize({4, 4}, nullptr), ippStsNullPtrErr);
    EXPECT_EQ(ippiFloodFillGetSize({70000, 70000}, &size), ippStsSizeErr);

    Image<Ipp8u> img(4, 3, 0, 0);
    std::vector<Ipp8u> buffer = Buffer(img);
    const Image<Ipp8u> before = img;
    EXPECT_EQ(ippiFloodFill_4Con_8u_C1IR(nullptr, 4, {4, 3}, {0, 0}, 1, nullptr, buffer.data()), ippStsNullPtrErr);
    EXPECT_EQ(Fill(img, {0, 0}, 1, nullptr, nullptr), ippStsNullPtrErr);
    EXPECT_EQ(ippiFloodFill_4Con_8u_C1IR(img.data.data(), 4, {0, 3}, {0, 0}, 1, nullptr, buffer.data()), ippStsSizeErr);
    EXPECT_EQ(ippiFloodFill_4Con_8u_C1IR(img.data.data(), 2, {4, 3}, {0, 0}, 1, nullptr, buffer.data()), ippStsStepErr);
    for (IppiPoint seed : {IppiPoint{-1, 0}, IppiPoint{4, 0}, IppiPoint{0, 3}, IppiPoint{0, -1}})
        EXPECT_EQ(Fill(img, seed, 1, nullptr, buffer.data()), ippStsOutOfRangeErr);
    EXPECT_EQ(img.data, before.data);
}

}  // namespace
