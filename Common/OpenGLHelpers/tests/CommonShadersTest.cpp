// The stored shader records: every one compiles and links on Mesa, and each
// program computes what its processor's reference says, on padded textures
// of a few pixels.
#include "Common/OpenGLHelpers/CommonShaders.h"
#include "Common/OpenGLHelpers/GLShaderProgram.h"
#include "Common/OpenGLHelpers/tests/support/GPUTestSupport.h"

// Has to stand before glext.h, which declares the prototypes of the extension functions only when
// this is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

using gltest::Depot;
using gltest::GPUTest;
using gltest::ImagesNear;

namespace {

using Program = GLShaderProgram;
using Setter = std::function<void(Program&)>;

// A float image, four values per pixel in memory order.
struct Image {
    int width;
    int height;
    std::vector<float> v;

    // Coordinates outside the image read the nearest edge pixel, which gives the references their
    // repeated borders: in a row of width 5, x = -1 reads column 0 and x = 6 reads column 4. The
    // channel k is not clamped and has to be 0 to 3.
    float at(int x, int y, int k) const
    {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return v[(static_cast<std::size_t>(y) * width + x) * 4 + k];
    }
};

// Gives repeatable values from 0 to 1 in steps of 1/16, which a float holds exactly. For x = 1, y
// = 0, k = 2, seed = 1 the sum is 7 + 10 + 3 = 20, and 20 % 17 = 3 gives 0.1875. The steps 7, 13
// and 5 are no multiples of 17, so direct neighbours in a row, a column or a pixel differ and a
// shifted read shows.
Image Pattern(int w, int h, int seed)
{
    Image image{w, h, std::vector<float>(static_cast<std::size_t>(w) * h * 4)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 4; ++k)
                image.v[(static_cast<std::size_t>(y) * w + x) * 4 + k] =
                    static_cast<float>((x * 7 + y * 13 + k * 5 + seed * 3) % 17) / 16.0f;
    return image;
}

// Builds the expected image value by value.
Image Expect(int w, int h, std::function<float(int, int, int)> const& value)
{
    Image image{w, h, std::vector<float>(static_cast<std::size_t>(w) * h * 4)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 4; ++k)
                image.v[(static_cast<std::size_t>(y) * w + x) * 4 + k] = value(x, y, k);
    return image;
}

// The tests share one course: upload patterns, draw with Pass, read the target back and compare it
// with an Expect image computed on the CPU. Pass leaves behind any blending that its callback
// switched on, so a test that blends switches it off itself.
class CommonShadersTest : public GPUTest {
protected:
    void SetUp() override
    {
        // The padding is set before a test makes its first texture. A program that took the whole
        // texture for the image would then read texels outside the image region and miss its
        // reference.
        GPUTest::SetUp();
        // Every image sits inside a larger texture, away from its corner.
        Depot().SetTexturePadding(2, 3, 1, 2);
    }

    TextureParams& Upload(Image const& image, PixelFormat format = PixelFormatBGRA32F)
    {
        // The format only says how the four floats of a pixel are to be understood; the values are
        // not reordered. The same array uploaded as ARGB32F has its alpha at index 0, as BGRA32F
        // at index 3.
        return Texture(image.width, image.height, format, image.v.data());
    }

    // One pass of a program into dst, drawn as the processors draw it.
    void Pass(GPUHelper::ShaderStruct const& fragment, TextureParams& dst, TextureParams& src0,
              TextureParams* src1, Setter const& set,
              GPUHelper::ShaderStruct const& vertex = CommonShaders::ssVertexDefault)
    {
        // The program lives for this one pass. A failed ASSERT in here leaves only Pass, not the
        // test that called it, so a failed comparison may follow as a consequence.
        Program program(true);
        ASSERT_TRUE(m_helper.CreateShader(vertex, fragment, program)) << m_host.LastShaderLog();
        ASSERT_TRUE(m_helper.SetRenderTarget(&dst, false, false, false));
        // The callback runs between binding and drawing, so that the uniforms and any blend state
        // it sets are in place when the quad is drawn.
        ASSERT_TRUE(m_helper.BindShader(program));
        set(program);
        // The number of sources selects the quad, independently of the vertex record: the blend
        // passes give two sources and keep ssVertexDefault, while the combine pass also changes
        // the vertex record.
        if (src1)
            m_helper.BuildQuad(src0, *src1, false, nullptr);
        else
            m_helper.BuildQuad(src0, false, nullptr);
        // The program is unbound before its object goes out of scope at the end of this function,
        // and the target is released before the caller reads it back.
        m_helper.SetCurrentProgram(nullptr);
        m_helper.SetRenderTarget(nullptr, false, false, false);
    }
};

}  // namespace

TEST_F(CommonShadersTest, EveryRecordCompilesAndLinks)
{
    // Compared as a whole set after the loop, so a record added to the table or dropped from it
    // fails until this list follows. The order in the table does not matter.
    std::set<std::string> const expected = {
        "ssVertexDefault",      "ssVertexBiTexture",
        "ssBilateralFast",      "ssBilateralFast_Horizontal",
        "ssBilateralFast_Vertical", "ssCopy_FCopy",
        "ssCopy_FCopy_Channel", "ssBlend_Hue",
        "ssBlend_Pop",          "ssBlend_Screen",
        "ssBlend_Multiply",     "ssBlend_Lighten",
        "ssBlend_Darken",       "ssBlend_Dodge",
        "ssBlend_ColorBurn",    "ssBlend_Negation",
        "ssColorTwist_CTwist",  "ssCombine_FCombine",
        "ssCopyReplicateBorder_FCopy", "ssFilter_FShader",
        "ssFilter3x3_Filter",   "ssHistogram_V2",
        "ssHistogram_V1_Vert",  "ssHistogram_V1_Frag",
        "ssSegmentTree_Ver2H",  "ssSegmentTree_Ver2V",
        "ssMedian_3x3",         "ssMedian_5x5",
        "ssMedian_7x7",         "ssMedian_9x9",
        "ssMedian_11x11",       "ssMedian_13x13",
        "ssVertexTriTexture",   "ssMedian_InitDiagonal",
        "ssMedian_UpdateDiagonal", "ssMedian_FMedian",
        "ssMedian_Remap"};
    std::set<std::string> names;
    for (unsigned i = 0; i < CommonShaders::CommonShadersCount; ++i) {
        CommonShaders::CommonShadersEntry const& e = CommonShaders::CommonShadersTable[i];
        SCOPED_TRACE(e.name);
        names.insert(e.name);
        GPUHelper::ShaderStruct const& r = *e.record;
        // The stored size leaves out the terminating NUL, since strlen does not count it.
        EXPECT_EQ(r.nStoredSize, static_cast<int>(std::strlen(r.pData)));
        // The text size is that of the plain text and not 0, because 0 would tell the host to take
        // the record as unhashed GLSL.
        EXPECT_EQ(r.nTextSize, r.nStoredSize);
        // The hash covers exactly the stored bytes, so a shader edited without a new hash is
        // caught here by name.
        EXPECT_EQ(r.nHash, ShaderRecordHash(r.pData, std::strlen(r.pData)));
        // The literal is 13 characters long with its newline. GLSL wants the version directive
        // ahead of any other code, so it has to open the record.
        EXPECT_EQ(std::string(r.pData, 13), "#version 120\n");
        // GLSL 1.20 has no include directive, so shared code has to be written out in the record
        // itself.
        EXPECT_EQ(std::string(r.pData).find("#include"), std::string::npos);

        // Fragment stages with the vertex stage of their processor; vertex
        // stages with the plain copy, except the histogram's point pair.
        std::string const name = e.name;
        // A program links only if the vertex stage writes the varyings that the fragment stage
        // reads, so fragment records with special inputs name their partner here. A new record of
        // that kind needs its own entry, or it is paired with ssVertexDefault.
        GPUHelper::ShaderStruct const& vertex =
            e.vertex ? r
                     : (name == "ssCombine_FCombine"    ? CommonShaders::ssVertexBiTexture
                        : name == "ssMedian_UpdateDiagonal" ? CommonShaders::ssVertexTriTexture
                        : name == "ssHistogram_V1_Frag" ? CommonShaders::ssHistogram_V1_Vert
                                                        : CommonShaders::ssVertexDefault);
        // The two histogram V1 records choose each other, so that pair is linked twice, once from
        // each entry.
        GPUHelper::ShaderStruct const& fragment =
            !e.vertex ? r
                      : (name == "ssHistogram_V1_Vert" ? CommonShaders::ssHistogram_V1_Frag : CommonShaders::ssCopy_FCopy);
        // EXPECT rather than ASSERT lets the loop go on to the remaining records after a failure;
        // the trace above names the one that failed.
        Program program(true);
        EXPECT_TRUE(m_helper.CreateShader(vertex, fragment, program)) << m_host.LastShaderLog();
    }
    EXPECT_EQ(names, expected);
    // The copy program's size, hash and text are also offered as separate constants. The last of
    // these checks compares addresses, so both names have to refer to the same text and not to
    // equal copies.
    EXPECT_EQ(CommonShaders::nSizeCopy_FCopy, CommonShaders::ssCopy_FCopy.nStoredSize);
    EXPECT_EQ(CommonShaders::nHashCopy_FCopy, CommonShaders::ssCopy_FCopy.nHash);
    EXPECT_EQ(CommonShaders::pDataCopy_FCopy, CommonShaders::ssCopy_FCopy.pData);
}

TEST_F(CommonShadersTest, CopyExchangesChannelOrderBothWays)
{
    int const w = 3, h = 2;
    // The 24 bytes are all different: they run 5, 16, 27 up to 247, and the last, 258, wraps to 2.
    // Any misplaced byte therefore shows.
    std::vector<unsigned char> bytes(w * h * 4);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 11 + 5);
    // ARGB is BGRA read backwards, so one and the same swap serves both directions, and equal
    // orders need none.
    struct Case {
        PixelFormat src, dst;
        int swap;
    } const cases[] = {{PixelFormatARGB8, PixelFormatBGRA8, 1},
                       {PixelFormatBGRA8, PixelFormatARGB8, 1},
                       {PixelFormatBGRA8, PixelFormatBGRA8, 0}};
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.src << " -> " << c.dst);
        TextureParams& src = Texture(w, h, c.src, bytes.data());
        TextureParams& dst = Texture(w, h, c.dst);
        Pass(CommonShaders::ssCopy_FCopy, dst, src, nullptr,
             [&](Program& p) { EXPECT_TRUE(p.SetInt1("SwapChannels", c.swap)); });
        // With the swap, the first pixel's bytes 5, 16, 27, 38 come out as 38, 27, 16, 5. The
        // comparison is exact because 8-bit values have to survive a plain copy unchanged.
        std::vector<unsigned char> const out = ReadBytes(dst);
        for (int i = 0; i < w * h; ++i)
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(out[i * 4 + k], bytes[i * 4 + (c.swap ? 3 - k : k)]) << "pixel " << i << " byte " << k;
    }
}

TEST_F(CommonShadersTest, ChannelCopyReplacesOneChannelOnly)
{
    Image const a = Pattern(3, 2, 1), b = Pattern(3, 2, 2);
    TextureParams& src = Upload(a);
    // The target starts with its own pattern rather than empty, so that a channel overwritten by
    // mistake can be told from one that was kept.
    TextureParams& dst = Upload(b);
    GPUHelper::GLBlender& blender = m_helper.GetBlender();
    Pass(CommonShaders::ssCopy_FCopy_Channel, dst, src, nullptr, [&](Program& p) {
        // As the channel copy sets up: dst keeps every component but alpha.
        ASSERT_TRUE(blender.Enable(GPUHelper::GLBlender::Add, GPUHelper::GLBlender::Add));
        // The constant colour works as a write mask. For red, green and blue the source factor is
        // 1 - 1 = 0 and the target factor 1, so the target stays; for alpha they are 1 - 0 = 1 and
        // 0, so the source replaces it.
        m_host.Context()->BlendColor(1, 1, 1, 0);
        ASSERT_TRUE(blender.BlendFuncSeparate(
            GPUHelper::GLBlender::OneMinusConstantColor, GPUHelper::GLBlender::ConstantColor,
            GPUHelper::GLBlender::OneMinusConstantColor, GPUHelper::GLBlender::ConstantColor));
        EXPECT_TRUE(p.SetInt1("SwapChannels", 0));
        EXPECT_TRUE(p.SetInt1("srcChannel", 1));  // green
        EXPECT_TRUE(p.SetInt1("dstChannel", 3));  // alpha
    });
    // Pass does not undo the blending that the callback enabled, and left on it would mix later
    // draws into their targets.
    m_host.Context()->Disable(GL_BLEND);
    // Memory order B, G, R, A: alpha (3) takes the source's green (1).
    Image const expected = Expect(3, 2, [&](int x, int y, int k) { return k == 3 ? a.at(x, y, 1) : b.at(x, y, k); });
    EXPECT_TRUE(ImagesNear(ReadFloats(dst), expected.v, 3, 1e-6));
}

TEST_F(CommonShadersTest, CombineWeighsAndLimitsEachChannel)
{
    Image const a = Pattern(4, 3, 1), b = Pattern(4, 3, 5);
    TextureParams& src0 = Upload(a);
    TextureParams& src1 = Upload(b, PixelFormatARGB32F);  // read in the other order
    TextureParams& dst = Texture(4, 3, PixelFormatBGRA32F);
    // The limits differ from 0 and 1, so a clamp to the usual range would be noticed. With a = 1
    // and b = 0 the sum 0.75 is cut to 0.5; with a = 0 and b = 1 the sum -1.5 is raised to -0.25.
    float const ka = 0.75f, kb = -1.5f, low = -0.25f, high = 0.5f;
    Pass(
        CommonShaders::ssCombine_FCombine, dst, src0, &src1,
        [&](Program& p) {
            EXPECT_TRUE(p.SetInt1("SwapChannelsSrc0", 0));
            EXPECT_TRUE(p.SetInt1("SwapChannelsSrc1", 1));
            EXPECT_TRUE(p.SetInt1("SwapChannelsDst", 0));
            EXPECT_TRUE(p.SetFloat2("vCoefficients", ka, kb));
            EXPECT_TRUE(p.SetFloat2("vClamp", low, high));
        },
        CommonShaders::ssVertexBiTexture);
    Image const expected = Expect(4, 3, [&](int x, int y, int k) {
        float const v = ka * a.at(x, y, k) + kb * b.at(x, y, 3 - k);  // ARGB memory holds B at 3
        return v < low ? low : (v > high ? high : v);
    });
    EXPECT_TRUE(ImagesNear(ReadFloats(dst), expected.v, 4, 1e-6));
}

TEST_F(CommonShadersTest, ColorTwistAppliesTheMatrixColumns)
{
    Image const a = Pattern(3, 3, 4);
    TextureParams& src = Upload(a, PixelFormatARGB32F);
    TextureParams& dst = Texture(3, 3, PixelFormatBGRA32F);
    // Rows are the red, green and blue results; columns are the factors for red, green and blue,
    // then a constant offset. For a white pixel the first row gives 0.5 + 0.25 - 0.5 + 0.1 = 0.35,
    // and the second gives 1.55, which is limited to 1.
    float const m[3][4] = {{0.5f, 0.25f, -0.5f, 0.1f}, {1.5f, 0, 0.25f, -0.2f}, {-0.25f, 0.75f, 1, 0}};
    Pass(CommonShaders::ssColorTwist_CTwist, dst, src, nullptr, [&](Program& p) {
        EXPECT_TRUE(p.SetInt1("SwapChannelsSrc", 1));
        EXPECT_TRUE(p.SetInt1("SwapChannelsDst", 0));
        for (int c = 0; c < 4; ++c) {
            std::string const name = "colorMatrix" + std::to_string(c + 1);
            // The uniforms take the matrix by columns: colorMatrix1 gets (0.5, 1.5, -0.25), the
            // factors of red, and colorMatrix4 gets the offsets (0.1, -0.2, 0).
            EXPECT_TRUE(p.SetFloat3(name.c_str(), m[0][c], m[1][c], m[2][c]));
        }
    });
    auto clamp01 = [](float v) { return std::clamp(v, 0.0f, 1.0f); };
    Image const expected = Expect(3, 3, [&](int x, int y, int k) {
        // The source's memory order is A, R, G, B.
        float const R = a.at(x, y, 1), G = a.at(x, y, 2), B = a.at(x, y, 3), A = a.at(x, y, 0);
        // The target lies in memory as B, G, R, A, so k = 2 is red and takes row 0, while k = 0 is
        // blue and takes row 2. Alpha leaves in the next step without using a row.
        int const row = k == 2 ? 0 : (k == 1 ? 1 : 2);  // B, G, R, A out
        if (k == 3)
            return clamp01(A);
        return clamp01(m[row][0] * R + m[row][1] * G + m[row][2] * B + m[row][3]);
    });
    EXPECT_TRUE(ImagesNear(ReadFloats(dst), expected.v, 3, 1e-6));
}

TEST_F(CommonShadersTest, ReplicateBorderRepeatsTheEdges)
{
    Image const a = Pattern(2, 3, 3);
    TextureParams& src = Upload(a);
    // The 2 by 3 source lands at columns 2 to 3 and rows 1 to 3, which leaves borders of unequal
    // width: two columns left, three right, and one row at top and bottom.
    TextureParams& dst = Texture(7, 5, PixelFormatBGRA32F);
    Pass(CommonShaders::ssCopyReplicateBorder_FCopy, dst, src, nullptr, [&](Program& p) {
        EXPECT_TRUE(p.SetInt1("SwapChannels", 0));
        EXPECT_TRUE(p.SetFloat2("vShift", 2, 1));
    });
    // The clamping in at() makes the border: x = 0 asks for column -2 and gets 0, x = 6 asks for
    // column 4 and gets 1. The tolerance below is zero, so any blending between texels would fail.
    Image const expected = Expect(7, 5, [&](int x, int y, int k) { return a.at(x - 2, y - 1, k); });
    EXPECT_TRUE(ImagesNear(ReadFloats(dst), expected.v, 7, 0.0));
}

TEST_F(CommonShadersTest, Filter3x3CorrelatesWithRepeatedEdges)
{
    Image const a = Pattern(5, 3, 2);
    TextureParams& src = Upload(a);
    TextureParams& dst = Texture(5, 3, PixelFormatBGRA32F);
    // The kernel has no symmetry, so a program that mirrored or transposed it would give other
    // sums. The weights add up to 2.7, so results can exceed 1, which the float target keeps.
    float const kernel[9] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, -0.9f};
    Pass(CommonShaders::ssFilter3x3_Filter, dst, src, nullptr,
         [&](Program& p) { EXPECT_TRUE(p.SetMatf3("fMatrix", true, kernel)); });
    Image const expected = Expect(5, 3, [&](int x, int y, int k) {
        float sum = 0;
        // The kernel is applied unmirrored: the neighbour at dx = 1, dy = -1 takes index 0 * 3 +
        // 2, the weight 0.3.
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                sum += kernel[(dy + 1) * 3 + dx + 1] * a.at(x + dx, y + dy, k);
        return sum;
    });
    EXPECT_TRUE(ImagesNear(ReadFloats(dst), expected.v, 5, 1e-5));
}

TEST_F(CommonShadersTest, FilterTilesAddUpInAFloatTarget)
{
    Image const a = Pattern(6, 5, 1);
    TextureParams& src = Upload(a);
    TextureParams& dst = Texture(6, 5, PixelFormatBGRA32F);
    float tile[16];
    // Gives an uneven tile with both signs: index 0 is 0.05 - 0.5 = -0.45, index 1 is 0.1 and
    // index 3 is 0.2 - 0.5 = -0.3. A transposed or shifted tile would change the result.
    for (int i = 0; i < 16; ++i)
        tile[i] = static_cast<float>(i + 1) / 20 - (i % 3 == 0 ? 0.5f : 0.0f);
    // The passes add to what the target holds, and Pass does not clear it, so it has to start from
    // zero. The clear acts on the current target, hence the binding first.
    ASSERT_TRUE(m_helper.SetRenderTarget(&dst, false, false, false));
    m_helper.ClearCurrentRT(0, 0, 0, 0);
    GPUHelper::GLBlender& blender = m_helper.GetBlender();
    for (int pass = 0; pass < 2; ++pass) {
        Pass(CommonShaders::ssFilter_FShader, dst, src, nullptr, [&](Program& p) {
            // Factors of one on both sides make each pass add its output to the target, which is
            // how several 4 by 4 tiles can build up one larger kernel.
            ASSERT_TRUE(blender.Enable(GPUHelper::GLBlender::Add, GPUHelper::GLBlender::Add));
            ASSERT_TRUE(blender.BlendFuncSeparate(GPUHelper::GLBlender::One, GPUHelper::GLBlender::One,
                                                  GPUHelper::GLBlender::One, GPUHelper::GLBlender::One));
            EXPECT_TRUE(p.SetMatf4("fMatrix", true, tile));  // row-major tile
            EXPECT_TRUE(p.SetInt2("vShift", -1, -2));
        });
    }
    m_host.Context()->Disable(GL_BLEND);
    Image const expected = Expect(6, 5, [&](int x, int y, int k) {
        // The shift (-1, -2) places the tile over columns x - 1 to x + 2 and rows y - 2 to y + 1,
        // so the tile does not sit centred on the pixel.
        float sum = 0;
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 4; ++col)
                sum += tile[row * 4 + col] * a.at(x - 1 + col, y - 2 + row, k);
        return 2 * sum;  // two passes added
    });
    EXPECT_TRUE(ImagesNear(ReadFloats(dst), expected.v, 6, 1e-5));
}

namespace {

// The reference gets the base value first and the layer value second, for one channel at a time,
// and is applied to alpha like the colours.
struct BlendCase {
    char const* name;
    GPUHelper::ShaderStruct const* record;
    std::function<float(float, float)> reference;
};

}  // namespace

TEST_F(CommonShadersTest, BlendModesFollowTheirFormulas)
{
    // Base a and layer b, with the values that take the special branches.
    Image a = Pattern(4, 3, 1), b = Pattern(4, 3, 6);
    // These values sit in the first pixel, one channel for each special branch. Dodge and burn
    // would divide by zero there and have to give 1 and 0 instead; negation has 1.25 as its sum
    // and folds it back to 2 - 1.25 = 0.75.
    b.v[0] = 1.0f;   // dodge: b = 1
    b.v[1] = 0.0f;   // burn: b = 0
    a.v[2] = 0.75f;  // negation: a + b above 1
    b.v[2] = 0.5f;
    BlendCase const cases[] = {
        {"screen", &CommonShaders::ssBlend_Screen, [](float x, float y) { return 1 - (1 - x) * (1 - y); }},
        {"multiply", &CommonShaders::ssBlend_Multiply, [](float x, float y) { return x * y; }},
        {"lighten", &CommonShaders::ssBlend_Lighten, [](float x, float y) { return std::max(x, y); }},
        {"darken", &CommonShaders::ssBlend_Darken, [](float x, float y) { return std::min(x, y); }},
        {"pop", &CommonShaders::ssBlend_Pop, [](float x, float y) { return std::clamp(2 * x + y - 1, 0.0f, 1.0f); }},
        {"negation", &CommonShaders::ssBlend_Negation,
         [](float x, float y) { return 1 - x - y >= 0 ? x + y : 2 - x - y; }},
        {"colour burn", &CommonShaders::ssBlend_ColorBurn,
         [](float x, float y) { return y <= 0 ? 0.0f : std::max(0.0f, 1 - (1 - x) / y); }},
        {"dodge", &CommonShaders::ssBlend_Dodge,
         [](float x, float y) { return y == 1 ? 1.0f : std::min(x / (1 - y), 1.0f); }},
    };
    TextureParams& src0 = Upload(a);
    TextureParams& src1 = Upload(b);
    for (BlendCase const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each mode draws into a target of its own, so that no mode can pass on pixels left by the
        // one before.
        TextureParams& dst = Texture(4, 3, PixelFormatBGRA32F);
        Pass(*c.record, dst, src0, &src1, [&](Program& p) {
            EXPECT_TRUE(p.SetInt1("SwapChannelsSrc0", 0));
            EXPECT_TRUE(p.SetInt1("SwapChannelsSrc1", 0));
            EXPECT_TRUE(p.SetInt1("SwapChannelsDst", 0));
            // A setter answers false for a uniform that the program does not have, so the dodge's
            // extra switch is set for that record alone.
            if (c.record == &CommonShaders::ssBlend_Dodge) {
                EXPECT_TRUE(p.SetInt1("Monochrome", 0));
            }
        });
        Image const expected = Expect(4, 3, [&](int x, int y, int k) { return c.reference(a.at(x, y, k), b.at(x, y, k)); });
        EXPECT_TRUE(ImagesNear(ReadFloats(dst), expected.v, 4, 1e-5));
    }
}

TEST_F(CommonShadersTest, MonochromeDodgeUsesTheFirstChannelInMemory)
{
    Image const a = Pattern(3, 2, 2), b = Pattern(3, 2, 3);
    TextureParams& src0 = Upload(a);
    TextureParams& src1 = Upload(b);
    TextureParams& dst = Texture(3, 2, PixelFormatARGB32F);
    Pass(CommonShaders::ssBlend_Dodge, dst, src0, &src1, [&](Program& p) {
        EXPECT_TRUE(p.SetInt1("SwapChannelsSrc0", 0));
        EXPECT_TRUE(p.SetInt1("SwapChannelsSrc1", 0));
        EXPECT_TRUE(p.SetInt1("SwapChannelsDst", 1));
        EXPECT_TRUE(p.SetInt1("Monochrome", 1));
    });
    // The channel index is ignored: all four outputs, alpha included, carry the same value. For
    // the first pixel that is 0.375 / (1 - 0.5625), about 0.857.
    Image const expected = Expect(3, 2, [&](int x, int y, int) {
        float const bb = b.at(x, y, 0);
        return bb == 1 ? 1.0f : std::min(a.at(x, y, 0) / (1 - bb), 1.0f);
    });
    EXPECT_TRUE(ImagesNear(ReadFloats(dst), expected.v, 3, 1e-5));
}

TEST_F(CommonShadersTest, HueTakesTheLayersHueOnly)
{
    // Memory order B, G, R, A. Base: R 0.8, G 0.4, B 0.2 (saturation 0.75,
    // value 0.8); layer pure green, then grey.
    float const base[8] = {0.2f, 0.4f, 0.8f, 0.6f, 0.2f, 0.4f, 0.8f, 0.6f};
    // Pure green gives a definite hue, while grey has none, which is the case where the base
    // colour has to come through untouched.
    float const layer[8] = {0.0f, 1.0f, 0.0f, 1.0f, 0.5f, 0.5f, 0.5f, 1.0f};
    TextureParams& src0 = Texture(2, 1, PixelFormatBGRA32F, base);
    TextureParams& src1 = Texture(2, 1, PixelFormatBGRA32F, layer);
    TextureParams& dst = Texture(2, 1, PixelFormatBGRA32F);
    Pass(CommonShaders::ssBlend_Hue, dst, src0, &src1, [&](Program& p) {
        EXPECT_TRUE(p.SetInt1("SwapChannelsSrc0", 0));
        EXPECT_TRUE(p.SetInt1("SwapChannelsSrc1", 0));
        EXPECT_TRUE(p.SetInt1("SwapChannelsDst", 0));
    });
    // The first pixel keeps the base's value 0.8 and saturation 0.75 under the green hue: the
    // largest channel is 0.8 and the others are 0.8 * (1 - 0.75) = 0.2. Alpha stays at the base's
    // 0.6 although the layer has 1.
    std::vector<float> const expected = {0.2f, 0.8f, 0.2f, 0.6f, 0.2f, 0.4f, 0.8f, 0.6f};
    EXPECT_TRUE(ImagesNear(ReadFloats(dst), expected, 2, 1e-5));
}

TEST_F(CommonShadersTest, BilateralWithFlatWeightsIsABoxMean)
{
    Image const a = Pattern(5, 4, 3);
    TextureParams& src = Upload(a);
    struct Case {
        char const* name;
        int mode;
        float valSigma;
    } const cases[] = {{"box mean", 0, 0.0f}, {"box mean, alpha kept", 2, 0.0f}, {"edges stop everything", 0, -1e6f}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        TextureParams& dst = Texture(5, 4, PixelFormatBGRA32F);
        Pass(CommonShaders::ssBilateralFast, dst, src, nullptr, [&](Program& p) {
            EXPECT_TRUE(p.SetInt1("SwapChannelsSrc", 0));
            // The size is width, then height: 3 by 5 means one column to each side and two rows up
            // and down, as in the reference loops below.
            EXPECT_TRUE(p.SetInt2("iKernelSize", 3, 5));
            EXPECT_TRUE(p.SetFloat1("inValSigma", c.valSigma));
            EXPECT_TRUE(p.SetFloat1("inPosSigma", 0.0f));
            EXPECT_TRUE(p.SetInt1("AlpaProcMode", c.mode));
        });
        Image const expected = Expect(5, 4, [&](int x, int y, int k) {
            // In this pattern no other pixel inside the 3 by 5 window equals the centre in the
            // same channel; they differ by at least 1/16. A strongly negative value factor
            // therefore has to leave the centre alone.
            if (c.valSigma != 0 || (c.mode == 2 && k == 3))
                return a.at(x, y, k);  // every neighbour differs from the centre
            float sum = 0;
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    sum += a.at(x + dx, y + dy, k);
            // The divisor stays 15 at the borders because repeated edge pixels count as samples:
            // at the corner (0, 0) the corner pixel itself is counted six times.
            return sum / 15;
        });
        EXPECT_TRUE(ImagesNear(ReadFloats(dst), expected.v, 5, 1e-5));
    }
}

TEST_F(CommonShadersTest, SeparableBilateralPassesRunAlongTheirAxis)
{
    Image const a = Pattern(5, 4, 2);
    TextureParams& src = Upload(a);
    for (bool horizontal : {true, false}) {
        SCOPED_TRACE(horizontal ? "horizontal" : "vertical");
        TextureParams& dst = Texture(5, 4, PixelFormatBGRA32F);
        // The axis comes from the record alone, as both passes get the same uniforms.
        Pass(horizontal ? CommonShaders::ssBilateralFast_Horizontal : CommonShaders::ssBilateralFast_Vertical, dst,
             src, nullptr, [&](Program& p) {
                 EXPECT_TRUE(p.SetInt1("SwapChannels", 0));
                 EXPECT_TRUE(p.SetInt1("nKernelHalfSize", 2));
                 EXPECT_TRUE(p.SetFloat1("fPosScale", 0.0f));
                 EXPECT_TRUE(p.SetFloat1("fValScale", 0.0f));
                 // With both scales at zero, an adjustment other than zero still has to leave the
                 // plain mean, so it may not change the weights' proportions.
                 EXPECT_TRUE(p.SetFloat1("fPosAdjustment", -0.7f));
             });
        Image const expected = Expect(5, 4, [&](int x, int y, int k) {
            float sum = 0;
            // A half size of 2 means five samples. At the start of a row or column the edge pixel
            // counts three times, followed by the next two, and the sum is still divided by 5.
            for (int i = -2; i <= 2; ++i)
                sum += horizontal ? a.at(x + i, y, k) : a.at(x, y + i, k);
            return sum / 5;
        });
        EXPECT_TRUE(ImagesNear(ReadFloats(dst), expected.v, 5, 1e-5));
    }
}
