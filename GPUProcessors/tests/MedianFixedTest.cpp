// The fixed-size median on Mesa: every window size against the sorted middle
// computed here, on bytes and on floats (values no byte holds, ties, a
// single row or column), in textures that sit inside larger ones; and the
// sizes and textures it refuses, leaving the target as it was.
#include "GPUProcessors/Median.h"

#include "Common/OpenGLHelpers/tests/support/GPUTestSupport.h"

#include <algorithm>
#include <cstdint>
#include <vector>

using gltest::Depot;
using gltest::GPUTest;
using gltest::ImagesNear;
using GPUProcessors::CMedian;

namespace {

class FixedMedianTest : public GPUTest {
protected:
    // The image region sits away from the texture's corner, so reads that
    // leave the region would show.
    void SetUp() override
    {
        GPUTest::SetUp();
        Depot().SetTexturePadding(2, 3, 1, 2);
    }
};

// For each channel, the size x size values around each pixel with the edges
// repeated, sorted; the middle one. Four values per pixel.
std::vector<float> SortedMiddle(std::vector<float> const& values, int width, int height, int size)
{
    int const r = size / 2;
    std::vector<float> out(values.size());
    std::vector<float> window;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c) {
                window.clear();
                for (int dy = -r; dy <= r; ++dy)
                    for (int dx = -r; dx <= r; ++dx) {
                        int const xx = std::clamp(x + dx, 0, width - 1), yy = std::clamp(y + dy, 0, height - 1);
                        window.push_back(values[(static_cast<std::size_t>(yy) * width + xx) * 4 + c]);
                    }
                std::sort(window.begin(), window.end());
                out[(static_cast<std::size_t>(y) * width + x) * 4 + c] = window[window.size() / 2];
            }
    return out;
}

// Successive values of x(k+1) = (1001 x(k) + 73) mod 100003 from a seed.
std::vector<uint32_t> Sequence(std::size_t count, uint32_t seed)
{
    std::vector<uint32_t> out(count);
    uint32_t x = seed;
    for (uint32_t& v : out) {
        x = (1001u * x + 73u) % 100003u;
        v = x;
    }
    return out;
}

enum class Values { Bytes, FewLevels, Floats };

struct Picture {
    int width, height;
    Values values;
    PixelFormat format;
    char const* name;
};

bool IsFloat(PixelFormat f) { return f != PixelFormatBGRA8 && f != PixelFormatARGB8; }

// Four values per pixel: byte values (0..255) for the 8-bit formats, any
// floats for the float ones.
std::vector<float> Make(Picture const& p)
{
    std::size_t const n = static_cast<std::size_t>(p.width) * p.height * 4;
    std::vector<uint32_t> const seq = Sequence(n, 12345u + static_cast<uint32_t>(p.width * 31 + p.height));
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        switch (p.values) {
        case Values::Bytes:
            out[i] = static_cast<float>(seq[i] & 0xFF);
            break;
        case Values::FewLevels:
            // Three levels: most windows hold long runs of equal values.
            out[i] = static_cast<float>((seq[i] % 3) * 127);
            break;
        case Values::Floats:
            // Negative, above one and between the byte steps.
            out[i] = static_cast<float>(seq[i] % 20011) / 7919.0f - 0.75f;
            break;
        }
    }
    return out;
}

}  // namespace

TEST_F(FixedMedianTest, EverySizeGivesTheSortedMiddleOfItsWindow)
{
    // Each size on bytes and on floats; the shapes go round the sizes, so
    // that windows reach past every edge, in one or both directions. Each
    // call builds its program anew: the table stays short.
    struct Case {
        int size;
        Picture picture;
    } const cases[] = {
        {3, {5, 4, Values::Bytes, PixelFormatBGRA8, "5 x 4 bytes"}},
        {3, {4, 3, Values::Floats, PixelFormatBGRA32F, "4 x 3 floats"}},
        {5, {1, 7, Values::Bytes, PixelFormatBGRA8, "a column of bytes"}},
        {5, {1, 1, Values::Floats, PixelFormatBGRA32F, "one pixel"}},
        {7, {9, 1, Values::Bytes, PixelFormatARGB8, "a row of bytes, ARGB"}},
        {9, {3, 5, Values::Floats, PixelFormatGPUAlphaLast, "3 x 5 floats, alpha last"}},
        {11, {5, 6, Values::FewLevels, PixelFormatBGRA32F, "ties in floats"}},
        {13, {15, 14, Values::Bytes, PixelFormatBGRA8, "15 x 14 bytes"}},
        {13, {6, 5, Values::FewLevels, PixelFormatBGRA8, "ties in bytes"}},
    };
    for (Case const& c : cases) {
        Picture const& p = c.picture;
        SCOPED_TRACE(::testing::Message() << p.name << ", size " << c.size);
        std::vector<float> const values = Make(p);
        std::vector<float> const expected = SortedMiddle(values, p.width, p.height, c.size);
        if (IsFloat(p.format)) {
            TextureParams& src = Texture(p.width, p.height, p.format, values.data());
            TextureParams& dst = Texture(p.width, p.height, p.format);
            ASSERT_TRUE(CMedian(&m_helper).Process2(src, dst, c.size));
            EXPECT_TRUE(ImagesNear(ReadFloats(dst), expected, p.width, 0.0));
        } else {
            std::vector<unsigned char> const bytes(values.begin(), values.end());
            TextureParams& src = Texture(p.width, p.height, p.format, bytes.data());
            TextureParams& dst = Texture(p.width, p.height, p.format);
            ASSERT_TRUE(CMedian(&m_helper).Process2(src, dst, c.size));
            EXPECT_TRUE(ImagesNear(gltest::ToFloats(ReadBytes(dst)), expected, p.width, 0.0));
        }
    }
}

TEST_F(FixedMedianTest, ThreeByThreeOfARowByHand)
{
    // One row: each window holds its three columns (edges repeated) three
    // times over, so its middle is the middle of those three. Per channel:
    // 0.1, 2, 0.3, 0.3 gives {0.1, 0.1, 2}, {0.1, 2, 0.3}, {2, 0.3, 0.3}, ...
    std::vector<float> const values = {
        0.1f, -0.1f, 5.0f, 1.0f,  //
        2.0f, -2.0f, 5.0f, 0.0f,  //
        0.3f, -0.3f, 5.0f, 1.0f,  //
        0.3f, -0.3f, 6.0f, 0.0f,
    };
    std::vector<float> const expected = {
        0.1f, -0.1f, 5.0f, 1.0f,  //
        0.3f, -0.3f, 5.0f, 1.0f,  //
        0.3f, -0.3f, 5.0f, 0.0f,  //
        0.3f, -0.3f, 6.0f, 0.0f,
    };
    TextureParams& src = Texture(4, 1, PixelFormatBGRA32F, values.data());
    TextureParams& dst = Texture(4, 1, PixelFormatBGRA32F);
    ASSERT_TRUE(CMedian(&m_helper).Process2(src, dst, 3));
    EXPECT_TRUE(ImagesNear(ReadFloats(dst), expected, 4, 0.0));
}

TEST_F(FixedMedianTest, RefusalsLeaveTheTargetAsItWas)
{
    std::vector<float> const before(4 * 3 * 4, 0.625f);
    TextureParams& src = Texture(4, 3, PixelFormatBGRA32F, std::vector<float>(4 * 3 * 4, 0.25f).data());
    TextureParams& dst = Texture(4, 3, PixelFormatBGRA32F, before.data());
    TextureParams& bytes = Texture(4, 3, PixelFormatBGRA8);
    TextureParams& argb = Texture(4, 3, PixelFormatARGB32F);
    TextureParams& wider = Texture(5, 3, PixelFormatBGRA32F);
    TextureParams none;
    struct Case {
        char const* name;
        GPUHelper* helper;
        TextureParams* from;
        TextureParams* to;
        int size;
    } const cases[] = {
        {"size 4", &m_helper, &src, &dst, 4},
        {"size 1", &m_helper, &src, &dst, 1},
        {"size 15", &m_helper, &src, &dst, 15},
        {"size 0", &m_helper, &src, &dst, 0},
        {"size -3", &m_helper, &src, &dst, -3},
        {"8-bit source", &m_helper, &bytes, &dst, 3},
        {"float source into bytes", &m_helper, &src, &bytes, 3},
        {"other channel order", &m_helper, &argb, &dst, 3},
        {"other size", &m_helper, &wider, &dst, 3},
        {"no source", &m_helper, &none, &dst, 3},
        {"source is the target", &m_helper, &dst, &dst, 3},
        {"no helper", nullptr, &src, &dst, 3},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(CMedian(c.helper).Process2(*c.from, *c.to, c.size));
        EXPECT_TRUE(ImagesNear(ReadFloats(dst), before, 4, 0.0));
    }
    // A program that cannot be built draws nothing.
    Depot().FailNextCreateShader(1);
    EXPECT_FALSE(CMedian(&m_helper).Process2(src, dst, 5));
    EXPECT_TRUE(ImagesNear(ReadFloats(dst), before, 4, 0.0));
}
