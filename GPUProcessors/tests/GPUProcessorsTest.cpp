// The texture processors on Mesa: the self-checks (plain and padded
// textures), small fixtures computed by hand, channel-order conversion, the
// fallbacks to a copy, and the refusals (failed render target, a texture used
// as source and target, bad arguments).
#include "GPUProcessors/GPUProcessors.h"
#include "GPUProcessors/Median.h"

#include "Common/OpenGLHelpers/CommonShaders.h"
#include "GPUProcessors/DiagonalScannerMedian.h"
#include "GPUProcessors/ImageScanner.h"

#include "Common/OpenGLHelpers/tests/support/GPUTestSupport.h"

// Mesa's gl.h pulls in glext.h, which declares the prototypes of later entry points only where
// this macro is already defined, so it has to come before the include.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using gltest::Depot;
using gltest::GPUTest;
using gltest::ImagesNear;
using gltest::ToFloats;
using namespace GPUProcessors;

namespace {

int Occurrences(std::string const& text, std::string const& word)
{
    // The search resumes one character after the last hit, not after the whole word, so
    // overlapping matches would count too. The word searched for below cannot overlap itself, so
    // its count is the number of log entries.
    int n = 0;
    for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
        ++n;
    return n;
}

// Four equal channels per pixel from one value per pixel.
std::vector<float> Grey(std::vector<float> const& values)
{
    // The value goes into alpha as well, so {1, 2} becomes 1 1 1 1 2 2 2 2. With equal channels
    // the expected picture reads the same in B, G, R, A and in A, R, G, B order.
    std::vector<float> out;
    for (float v : values)
        out.insert(out.end(), 4, v);
    return out;
}

// Gives every test the helper m_helper from GPUTest and a texture depot that pads what it makes. A
// processor that mixed up the image region and the whole texture would then read or write the
// wrong pixels and fail the comparison.
class ProcessorsTest : public GPUTest {
protected:
    // Every image sits inside a larger texture, away from its corner, unless
    // a test asks for exact-size textures.
    void SetUp() override
    {
        // The base set-up runs first, and the padding is set before the test body makes its first
        // texture. A test that wants other padding calls SetTexturePadding again at its start.
        GPUTest::SetUp();
        Depot().SetTexturePadding(2, 3, 1, 2);
    }

    // Makes a w x h texture filled from values, which must hold w * h * 4 floats in the memory
    // order of format f. Just the bare pointer is passed on, so a vector that is too short is not
    // noticed here.
    TextureParams& Floats(int w, int h, std::vector<float> const& values, PixelFormat f = PixelFormatBGRA32F)
    {
        return Texture(w, h, f, values.data());
    }
};

// The runner's whole output, compared character by character: the names, their order and the
// closing line are all part of the expectation. A self-check added to the runner, renamed or moved
// needs the same change here.
std::string const kRunnerReport = "Starting GPUProcessors UnitTest!\n"
                                  "CCombine...OK\n"
                                  "CCopyReplicateBorder...OK\n"
                                  "CBlend...OK\n"
                                  "CColorTwist...OK\n"
                                  "CFilter3x3...OK\n"
                                  "CFilter...OK\n"
                                  "CBilateralFast...OK\n"
                                  "CHistogram...OK\n"
                                  "CSegmentTree...OK\n"
                                  "CMedian...OK\n"
                                  "DONE!\n";

}  // namespace

// ---------------------------------------------------------------------------
// Self-checks

TEST_F(ProcessorsTest, SelfChecksPassOnExactSizeTextures)
{
    // Undoes the padding from SetUp, so that the image fills its texture completely.
    Depot().SetTexturePadding(0, 0, 0, 0);
    std::ostringstream out;
    EXPECT_TRUE(GPUProcessors::UnitTest(&m_helper, &out));
    EXPECT_EQ(out.str(), kRunnerReport);
}

// Uses the padding from SetUp and expects the very same report as on exact-size textures: where
// the image lies inside its texture must not change a result.
TEST_F(ProcessorsTest, SelfChecksPassOnPaddedTextures)
{
    std::ostringstream out;
    EXPECT_TRUE(GPUProcessors::UnitTest(&m_helper, &out));
    EXPECT_EQ(out.str(), kRunnerReport);
}

TEST_F(ProcessorsTest, CopyAndBilateralSelfChecksPass)
{
    // These two do not appear in the runner's report, so their self-checks are called directly.
    EXPECT_TRUE(CCopy(&m_helper).UnitTest());
    EXPECT_TRUE(CBilateralFast2(&m_helper).UnitTest());
}

TEST_F(ProcessorsTest, SelfCheckRunnerReportsFailuresAndRunsOn)
{
    // No texture can be made: every check fails, and every one still runs.
    Depot().FailNextCreateTexture(100000);
    // The count of 100000 set above is simply far more than the checks will ask for, so the supply
    // of failures does not run out midway.
    std::ostringstream out;
    EXPECT_FALSE(GPUProcessors::UnitTest(&m_helper, &out));
    std::string expected = kRunnerReport;
    // Turns each "...OK" into "...FAILED". The search may resume at the same place because the new
    // text holds no "...OK", so the loop moves on to the next line of the report.
    for (std::size_t at = expected.find("...OK"); at != std::string::npos; at = expected.find("...OK", at))
        expected.replace(at, 5, "...FAILED");
    // The separable filter has no self-check: it answers true.
    expected.replace(expected.find("CBilateralFast...FAILED"), 23, "CBilateralFast...OK");
    // Ten lines read FAILED, CBilateralFast reads OK, and DONE! still closes the report: a failed
    // check must not cut the run short.
    EXPECT_EQ(out.str(), expected);
    // Without a helper the runner answers false, and it must cope with a null output stream in the
    // same call.
    EXPECT_FALSE(GPUProcessors::UnitTest(nullptr, nullptr));
}

TEST_F(ProcessorsTest, EveryProgramCompiles)
{
    EXPECT_TRUE(CCopy(&m_helper).IsSupported());
    EXPECT_TRUE(CBilateralFast2(&m_helper).IsSupported());
    EXPECT_TRUE(CBilateralFast(&m_helper).IsSupported());
    // Casts each integer from Hue to Negation, so the loop relies on those enumerators following
    // one another without a gap. A type placed outside that span would not be compiled here.
    for (int type = CBlend::Hue; type <= CBlend::Negation; ++type)
        EXPECT_TRUE(CBlend(&m_helper).IsSupported(static_cast<CBlend::BlendTypeEnum>(type)));
    EXPECT_TRUE(CColorTwist(&m_helper).IsSupported());
    EXPECT_TRUE(CCombine(&m_helper).IsSupported());
    EXPECT_TRUE(CCopyReplicateBorder(&m_helper).IsSupported());
    EXPECT_TRUE(CFilter(&m_helper).IsSupported());
    EXPECT_TRUE(CFilter3x3(&m_helper).IsSupported());
    // Without a helper the question is answered with false, so a caller may ask before it has one.
    EXPECT_FALSE(CCopy(nullptr).IsSupported());
    EXPECT_FALSE(CColorTwist(nullptr).IsSupported());
}

// ---------------------------------------------------------------------------
// Fixtures computed by hand

TEST_F(ProcessorsTest, Filter3x3ShiftsByItsOnlyTap)
{
    // 1..9 row by row; a single tap of 1 moves the picture, edges repeated.
    TextureParams& src = Floats(3, 3, Grey({1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // tap is the index into the nine kernel values, stored row by row: 5 is row 1, column 2. It
    // reads the right neighbour, so the first row 1 2 3 becomes 2 3 3, the last column repeating
    // itself. Transposed, the same index means column 1, row 2 and reads the pixel below, which is
    // why that case expects the same picture as tap 7.
    struct Case {
        int tap;
        bool transposed;
        std::vector<float> expected;
    } const cases[] = {
        {5, false, {2, 3, 3, 5, 6, 6, 8, 9, 9}},  // row 1, column 2: src(x + 1, y)
        {7, false, {4, 5, 6, 7, 8, 9, 7, 8, 9}},  // row 2, column 1: src(x, y + 1)
        {5, true, {4, 5, 6, 7, 8, 9, 7, 8, 9}},   // column 1, row 2 when transposed
        {0, false, {1, 1, 2, 1, 1, 2, 4, 4, 5}},  // src(x - 1, y - 1)
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::Message() << "tap " << c.tap << (c.transposed ? " transposed" : ""));
        float kernel[9] = {};
        // With one tap of 1 and eight of 0 each result is a source value unchanged, so the
        // comparison below can ask for exact equality.
        kernel[c.tap] = 1.0f;
        TextureParams& dst = Texture(3, 3, PixelFormatBGRA32F);
        ASSERT_TRUE(CFilter3x3(&m_helper).Process(src, dst, kernel, c.transposed));
        EXPECT_TRUE(ImagesNear(ReadFloats(dst), Grey(c.expected), 3, 0.0));
    }
}

TEST_F(ProcessorsTest, FilterAddsItsTilesWithTheAnchorInPlace)
{
    // v(x, y) = 1 + x + 10 y on 4 x 2.
    TextureParams& src = Floats(4, 2, Grey({1, 2, 3, 4, 11, 12, 13, 14}));
    // The two weights differ by a factor of ten, so swapped taps or a misplaced anchor show up in
    // the digits. With the anchor at 0, pixel 0 is 1 * 1 + 10 * 2 = 21; with the anchor at 1 it is
    // 1 * 1 + 10 * 1 = 11, the left edge being repeated.
    float const pair[2] = {1.0f, 10.0f};
    // The one weight lies two right of and two below the anchor (2, 2), so pixel (0, 0) reads (2,
    // 2), held to the last row: 13. Columns 1 to 3 are held to the last column and give 14. A tile
    // put at the wrong offset would move this value or lose it.
    std::vector<float> five(25, 0.0f);
    five[24] = 1.0f;  // bottom right of 5 x 5
    struct Case {
        char const* name;
        int kw, kh;
        float const* kernel;
        int ax, ay;
        // The number of passes expected, one for each tile of the kernel: the two-tap kernels fit
        // into one, 5 x 5 takes four.
        int passes;
        std::vector<float> expected;
    } const cases[] = {
        {"anchor left", 2, 1, pair, 0, 0, 1, {21, 32, 43, 44, 131, 142, 153, 154}},
        {"anchor right", 2, 1, pair, 1, 0, 1, {11, 21, 32, 43, 121, 131, 142, 153}},
        {"vertical pair", 1, 2, pair, 0, 1, 1, {11, 22, 33, 44, 111, 122, 133, 144}},
        {"5 x 5, four tiles", 5, 5, five.data(), 2, 2, 4, {13, 14, 14, 14, 13, 14, 14, 14}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TextureParams& dst = Texture(4, 2, PixelFormatBGRA32F);
        Depot().EnableCallLog(1);
        // Cleared right before the call, so the count below covers this one Process and not the
        // passes of the cases before it.
        Depot().ClearCallLog();
        ASSERT_TRUE(CFilter(&m_helper).Process(src, dst, c.kw, c.kh, c.kernel, c.ax, c.ay));
        // The filter sets its fMatrix uniform once for each pass, so these log entries count the
        // passes drawn.
        EXPECT_EQ(Occurrences(Depot().CallLog(), "SetMatf4 fMatrix"), c.passes);
        Depot().EnableCallLog(0);
        EXPECT_TRUE(ImagesNear(ReadFloats(dst), Grey(c.expected), 4, 1e-5));
    }
}

TEST_F(ProcessorsTest, DodgeOfKnownPairs)
{
    // Memory order B, G, R, A: b = 1 gives 1, a / (1 - b) is held to 1.
    TextureParams& a = Floats(1, 1, {0.25f, 0.6f, 0.0f, 0.3f});
    TextureParams& b = Floats(1, 1, {0.5f, 0.5f, 0.0f, 1.0f});
    TextureParams& dst = Texture(1, 1, PixelFormatBGRA32F);
    ASSERT_TRUE(CBlend(&m_helper).Process(a, b, dst, CBlend::Dodge, false));
    // Channel by channel: 0.25 / 0.5 = 0.5; 0.6 / 0.5 = 1.2, held to 1; 0 / 1 = 0; and alpha,
    // where b is 1, gives 1 without a division by zero.
    EXPECT_TRUE(ImagesNear(ReadFloats(dst), {0.5f, 1.0f, 0.0f, 1.0f}, 1, 1e-6));
    // Monochrome: 0.25 / (1 - 0.5) from the first channel, everywhere.
    ASSERT_TRUE(CBlend(&m_helper).Process(a, b, dst, CBlend::Dodge, true));
    // Alpha takes the first channel's result too: it becomes 0.5 here, where the call before gave
    // 1.
    EXPECT_TRUE(ImagesNear(ReadFloats(dst), {0.5f, 0.5f, 0.5f, 0.5f}, 1, 1e-6));
}

TEST_F(ProcessorsTest, CombineOfKnownPairs)
{
    TextureParams& a = Floats(1, 1, {0.25f, 0.75f, 0.5f, 0.1f});
    TextureParams& b = Floats(1, 1, {0.25f, 0.25f, 1.0f, 0.1f});
    TextureParams& dst = Texture(1, 1, PixelFormatBGRA32F);
    // 2a - b = 0.25, 1.25, 0, 0.1 held to [0, 1].
    ASSERT_TRUE(CCombine(&m_helper).Process(a, b, dst, 2.0f, -1.0f, 0.0f, 1.0f));
    // Red comes to 2 * 0.5 - 1 = 0 and so sits exactly on the low limit; green, at 1.25, is the
    // one value that is cut.
    EXPECT_TRUE(ImagesNear(ReadFloats(dst), {0.25f, 1.0f, 0.0f, 0.1f}, 1, 1e-6));
    // Crossed limits: below the low one gives low, else above the high one high.
    ASSERT_TRUE(CCombine(&m_helper).Process(a, b, dst, 2.0f, -1.0f, 0.2f, 0.1f));
    // The low limit is tested first. With low 0.2 and high 0.1, the values 0.25 and 1.25 are not
    // below 0.2 but above 0.1, so they become 0.1; 0 and 0.1 are below 0.2 and become 0.2. Testing
    // the high limit last on every value would turn all four into 0.1.
    EXPECT_TRUE(ImagesNear(ReadFloats(dst), {0.1f, 0.1f, 0.2f, 0.2f}, 1, 1e-6));
}

TEST_F(ProcessorsTest, ColorTwistOfAKnownMatrix)
{
    // R' = B, G' = G + 0.1, B' = R; alpha only clamped. Pixels R, G, B, A =
    // (0.2, 0.3, 0.4, 0.5) and (0.9, 0.95, 0.1, 1.5), in B, G, R, A memory.
    TextureParams& src = Floats(2, 1, {0.4f, 0.3f, 0.2f, 0.5f, 0.1f, 0.95f, 0.9f, 1.5f});
    TextureParams& dst = Texture(2, 1, PixelFormatBGRA32F);
    // Rows are the results R', G', B'; columns are the inputs R, G, B and a constant. The order is
    // that of the colours, not of the texture's memory, so the processor has to map between the
    // two.
    float const m[3][4] = {{0, 0, 1, 0}, {0, 1, 0, 0.1f}, {1, 0, 0, 0}};
    ASSERT_TRUE(CColorTwist(&m_helper).Process(src, dst, m));
    // The first pixel gives R' = 0.4, G' = 0.3 + 0.1 = 0.4, B' = 0.2, stored as 0.2, 0.4, 0.4. In
    // the second, G' = 0.95 + 0.1 and alpha 1.5 are both held to 1.
    EXPECT_TRUE(ImagesNear(ReadFloats(dst), {0.2f, 0.4f, 0.4f, 0.5f, 0.9f, 1.0f, 0.1f, 1.0f}, 2, 1e-6));
}

TEST_F(ProcessorsTest, ReplicateBorderCentresTheSource)
{
    TextureParams& src = Floats(2, 1, Grey({0.25f, 0.75f}));
    TextureParams& dst = Texture(4, 3, PixelFormatBGRA32F);
    ASSERT_TRUE(CCopyReplicateBorder(&m_helper).Process(src, dst));
    // The border is (4 - 2) / 2 = 1 column on either side and (3 - 1) / 2 = 1 row above and below.
    // Columns 0 and 1 therefore show the left pixel, 2 and 3 the right one, in all three rows.
    EXPECT_TRUE(ImagesNear(ReadFloats(dst), Grey({0.25f, 0.25f, 0.75f, 0.75f, 0.25f, 0.25f, 0.75f, 0.75f, 0.25f,
                                                  0.25f, 0.75f, 0.75f}),
                           4, 0.0));
}

TEST_F(ProcessorsTest, ReplicateBorderCopiesIntoATargetThatIsNotLarger)
{
    std::vector<float> values(3 * 3 * 4);
    // Multiples of 1/64 are exact in float, and the 36 values all differ, so a shifted or
    // resampled copy cannot pass the exact comparison below.
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>(i) / 64.0f;
    TextureParams& src = Floats(3, 3, values);
    // Equal in size, and smaller in one direction: a plain copy.
    TextureParams& same = Texture(3, 3, PixelFormatBGRA32F);
    ASSERT_TRUE(CCopyReplicateBorder(&m_helper).Process(src, same));
    EXPECT_TRUE(ImagesNear(ReadFloats(same), values, 3, 0.0));
    // Narrower than the source but taller, so there is no border to fill on both axes. What a copy
    // between unequal sizes looks like is not worked out by hand: CCopy's own result on a second
    // target serves as the expectation.
    TextureParams& narrow = Texture(1, 5, PixelFormatBGRA32F);
    TextureParams& copied = Texture(1, 5, PixelFormatBGRA32F);
    ASSERT_TRUE(CCopyReplicateBorder(&m_helper).Process(src, narrow));
    ASSERT_TRUE(CCopy(&m_helper).Process(src, copied));
    EXPECT_TRUE(ImagesNear(ReadFloats(narrow), ReadFloats(copied), 1, 0.0));
}

// ---------------------------------------------------------------------------
// Channel order

TEST_F(ProcessorsTest, CopyConvertsRealBytesBetweenOrders)
{
    std::vector<unsigned char> bytes(3 * 2 * 4);
    // The step 11 is odd, so the 24 bytes stay distinct even where the last one wraps (23 * 11 + 5
    // = 258 is stored as 2). Any mix-up of channels or pixels therefore shows.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 11 + 5);
    struct Case {
        PixelFormat src, dst;
        // True where the two formats store their channels in opposite order: B, G, R, A and A, R,
        // G, B are each other's bytes read backwards, so byte k comes from byte 3 - k of the same
        // pixel.
        bool reversed;
    } const cases[] = {{PixelFormatBGRA8, PixelFormatARGB8, true},
                       {PixelFormatARGB8, PixelFormatBGRA8, true},
                       {PixelFormatARGB8, PixelFormatARGB8, false},
                       {PixelFormatBGRA8, PixelFormatARGB32F, true}};
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.src << " -> " << c.dst);
        TextureParams& src = Texture(3, 2, c.src, bytes.data());
        TextureParams& dst = Texture(3, 2, c.dst);
        ASSERT_TRUE(CCopy(&m_helper).Process(src, dst));
        std::vector<float> expected;
        for (std::size_t p = 0; p < 6; ++p)
            for (int k = 0; k < 4; ++k)
                expected.push_back(bytes[p * 4 + (c.reversed ? 3 - k : k)]);
        // A float target holds the normalised value, byte / 255, which is compared with a small
        // tolerance; byte targets must match exactly.
        if (c.dst == PixelFormatARGB32F) {
            for (float& v : expected)
                v /= 255.0f;
            EXPECT_TRUE(ImagesNear(ReadFloats(dst), expected, 3, 1e-6));
        } else {
            EXPECT_TRUE(ImagesNear(gltest::ToFloats(ReadBytes(dst)), expected, 3, 0.0));
        }
    }
}

TEST_F(ProcessorsTest, ChannelCopyLeavesTheOtherChannelsIntact)
{
    std::vector<unsigned char> a(4 * 2 * 4), b(4 * 2 * 4);
    // Source and target start with different patterns, a rising by 7 and b falling by 3, both
    // without wrapping (at most 218, at least 107). A channel that was overwritten by mistake can
    // then be told from one that was kept.
    for (std::size_t i = 0; i < a.size(); ++i) {
        a[i] = static_cast<unsigned char>(i * 7 + 1);
        b[i] = static_cast<unsigned char>(200 - i * 3);
    }
    TextureParams& src = Texture(4, 2, PixelFormatBGRA8, a.data());
    // GL components red, green, blue, alpha sit at memory bytes 2, 1, 0, 3 of
    // a BGRA texture.
    int const memory[4] = {2, 1, 0, 3};
    // Goes through all 16 pairs of source and target channel. The channel numbers are GL
    // components, so they have to pass through memory[] before they index the bytes.
    for (int srcChannel = 0; srcChannel < 4; ++srcChannel)
        for (int dstChannel = 0; dstChannel < 4; ++dstChannel) {
            SCOPED_TRACE(::testing::Message() << srcChannel << " -> " << dstChannel);
            // A fresh target for each pair: the three channels that are not written must still
            // hold b's bytes, not what an earlier pair left.
            TextureParams& dst = Texture(4, 2, PixelFormatBGRA8, b.data());
            ASSERT_TRUE(CCopy(&m_helper).ProcessChannel(src, dst, srcChannel, dstChannel));
            // The expectation is the target's old content with one byte of each pixel replaced.
            // For 0 -> 1, byte 1 (green) receives the source's byte 2 (red).
            std::vector<float> expected = gltest::ToFloats(b);
            for (std::size_t p = 0; p < 8; ++p)
                expected[p * 4 + memory[dstChannel]] = a[p * 4 + memory[srcChannel]];
            EXPECT_TRUE(ImagesNear(gltest::ToFloats(ReadBytes(dst)), expected, 4, 0.0));
            // Blending is global GL state, so a pass that left it on would change what later
            // passes write.
            EXPECT_FALSE(glIsEnabled(GL_BLEND));
        }
    // Out-of-range channels are refused before anything is drawn.
    TextureParams& dst = Texture(4, 2, PixelFormatBGRA8, b.data());
    // One channel of each pair is outside 0 to 3, on the source side and on the target side, below
    // and above the range.
    for (auto channels : {std::make_pair(-1, 0), std::make_pair(0, 4), std::make_pair(4, 1), std::make_pair(2, -3)})
        EXPECT_FALSE(CCopy(&m_helper).ProcessChannel(src, dst, channels.first, channels.second));
    // Checked once after all four refusals: the target still holds b, so none of them drew.
    EXPECT_TRUE(ImagesNear(gltest::ToFloats(ReadBytes(dst)), gltest::ToFloats(b), 4, 0.0));
}

TEST_F(ProcessorsTest, FilterDeliversTheTargetsChannelOrder)
{
    // A 1 x 1 identity kernel: the filter is a copy, so the target must hold
    // the source in its own order whatever the depths.
    std::vector<unsigned char> bytes(3 * 2 * 4);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 9 + 3);
    // The same picture as floats, byte / 255, so that every case of the table can share one
    // expectation whatever the source's depth.
    std::vector<float> floats(bytes.begin(), bytes.end());
    for (float& v : floats)
        v /= 255.0f;
    float const one = 1.0f;
    struct Case {
        PixelFormat src, dst;
    } const cases[] = {{PixelFormatBGRA8, PixelFormatARGB8},     {PixelFormatARGB8, PixelFormatBGRA8},
                       {PixelFormatBGRA8, PixelFormatBGRA8},     {PixelFormatBGRA32F, PixelFormatARGB32F},
                       {PixelFormatARGB32F, PixelFormatBGRA32F}, {PixelFormatARGB32F, PixelFormatARGB32F},
                       {PixelFormatBGRA8, PixelFormatARGB32F}};
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.src << " -> " << c.dst);
        bool const srcFloat = c.src == PixelFormatBGRA32F || c.src == PixelFormatARGB32F;
        bool const dstFloat = c.dst == PixelFormatBGRA32F || c.dst == PixelFormatARGB32F;
        // Both branches give a reference to a texture, so src names the texture itself and not a
        // copy of its description.
        TextureParams& src = srcFloat ? Floats(3, 2, floats, c.src) : Texture(3, 2, c.src, bytes.data());
        TextureParams& dst = Texture(3, 2, c.dst);
        ASSERT_TRUE(CFilter(&m_helper).Process(src, dst, 1, 1, &one, 0, 0));
        // The bytes of a pixel turn round just when one of the two formats is in A, R, G, B order.
        // If both are, source and target agree again and nothing is reversed.
        bool const reversed = IsARGBOrder(c.src) != IsARGBOrder(c.dst);
        std::vector<float> expected;
        // Expected values are built in the target's own scale: 0 to 1 for a float target, 0 to 255
        // for bytes.
        for (std::size_t p = 0; p < 6; ++p)
            for (int k = 0; k < 4; ++k)
                expected.push_back(bytes[p * 4 + (reversed ? 3 - k : k)] / (dstFloat ? 255.0f : 1.0f));
        if (dstFloat)
            EXPECT_TRUE(ImagesNear(ReadFloats(dst), expected, 3, 1e-6));
        else
            EXPECT_TRUE(ImagesNear(gltest::ToFloats(ReadBytes(dst)), expected, 3, 0.0));
    }
}

// Size and depth agree, and the kernel is a plain identity, so the channel order is the one thing
// left to refuse. CFilter accepts this same pair and converts, as the test before shows.
TEST_F(ProcessorsTest, Filter3x3RefusesDifferentChannelOrders)
{
    float const kernel[9] = {0, 0, 0, 0, 1, 0, 0, 0, 0};
    TextureParams& src = Texture(2, 2, PixelFormatBGRA8);
    TextureParams& dst = Texture(2, 2, PixelFormatARGB8);
    EXPECT_FALSE(CFilter3x3(&m_helper).Process(src, dst, kernel, false));
}

// ---------------------------------------------------------------------------
// The bilateral filters

TEST_F(ProcessorsTest, BilateralWindowGrowsWithTheHeight)
{
    // The window follows the picture's height, but less than in proportion: a kernel of 7 gives 3
    // at 240 lines, 7 at 480, 13 at 1080 and 23 at 2160. The expected windows are odd, so they
    // have a centre pixel, and do not go below 1, not even for a kernel of 0.
    struct Case {
        int kernel, height, window;
    } const cases[] = {
        {7, 240, 3},  {5, 240, 3},  {3, 240, 1},  {7, 480, 7},  {7, 1080, 13}, {5, 1080, 9},
        {7, 120, 3},  {7, 10, 1},   {21, 10, 5},  {0, 1080, 1}, {7, 2160, 23},
    };
    for (auto const& c : cases)
        EXPECT_EQ(CBilateralFast2::ScaledKernel(c.kernel, c.height), c.window) << c.kernel << " at " << c.height;
}

TEST_F(ProcessorsTest, BilateralCopiesWhenItCannotSmooth)
{
    std::vector<float> values(7 * 240 * 4);
    // A repeating pattern of 101 steps between 0 and 1 that jumps strongly from one value to the
    // next, so that real smoothing would change it visibly.
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>((i * 37) % 101) / 100.0f;
    TextureParams& src = Floats(7, 240, values);
    // Each case has one reason not to smooth: a sigma too small to divide by, or a window one
    // pixel wide or high. A kernel height of 3 scales to a window of 1 at 240 lines, and so does a
    // width of 0. The call must still succeed and deliver the source.
    struct Case {
        char const* name;
        float valueSigma, positionSigma;
        int kw, kh;
    } const cases[] = {
        {"value sigma 0.0005", 0.0005f, 0.3f, 7, 7},
        {"position sigma 0.0005", 0.3f, 0.0005f, 7, 7},
        {"240 lines, kernel height 3", 0.3f, 0.3f, 7, 3},
        {"kernel width 0", 0.3f, 0.3f, 0, 7},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TextureParams& dst = Texture(7, 240, PixelFormatBGRA32F);
        ASSERT_TRUE(CBilateralFast2(&m_helper).Process(src, dst, c.valueSigma, c.positionSigma, c.kw, c.kh, 2));
        // Tolerance 0: the fallback has to hand over the source values themselves, not a filtered
        // picture that comes close.
        EXPECT_TRUE(ImagesNear(ReadFloats(dst), values, 7, 0.0));
    }
    // A window of 3 x 3 does smooth.
    TextureParams& dst = Texture(7, 240, PixelFormatBGRA32F);
    // Kernels of 7 and 5 both scale to a window of 3 at 240 lines. This is the counterpart to the
    // cases above: it shows that the filter does change this picture when nothing prevents it.
    ASSERT_TRUE(CBilateralFast2(&m_helper).Process(src, dst, 1.0f, 1.0f, 7, 5, 2));
    EXPECT_FALSE(ImagesNear(ReadFloats(dst), values, 7, 1e-3));
}

// The separable filter's pass, computed from its uniforms' definitions.
std::vector<float> SeparablePass(std::vector<float> const& in, int w, int h, int size, float vs, float ps,
                                 bool horizontal)
{
    // The window has half taps on either side of the centre, so a size of 5 gives 2. The size must
    // be at least 2 and both sigmas nonzero, since the lines below divide by half and by their
    // squares.
    int const half = size / 2;
    double const q = -1.0 / (2.0 * ps * ps);
    // Adds up the position weights of one side of the window. With ps = 0.3 and half = 2 the
    // distances are 0.2 and 0.4, the weights 0.80 and 0.41, so s is about 1.21.
    double s = 0;
    for (int i = 1; i <= half; ++i) {
        double const d = (1.1 - ps) * 0.5 * i / half;
        s += std::exp(d * d * q);
    }
    // The distance from one tap to the next. posScale * i * i below is then the same exponent as d
    // * d * q above, now written for tap number i: -0.22 for i = 1 in the example.
    double const scale = std::fabs(1.1 - ps) * 0.5 / half;
    double const posScale = -0.5 / (ps * ps) * scale * scale, valScale = -0.5 / (vs * vs);
    // As a summand in the exponent this divides by 2s + 1, the sum of the position weights of the
    // whole window. Every tap gets the same factor, so it cancels in the final division by the
    // weights; it is kept so that the terms match the filter's uniforms.
    double const adjust = -std::log(2 * s + 1);
    // Reads one channel with the coordinates held to the picture, which repeats the edge pixels
    // outwards.
    auto at = [&](int x, int y, int k) {
        x = std::clamp(x, 0, w - 1);
        y = std::clamp(y, 0, h - 1);
        return static_cast<double>(in[(static_cast<std::size_t>(y) * w + x) * 4 + k]);
    };
    std::vector<float> out(in.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double sum[4] = {}, weights = 0;
            for (int i = -half; i <= half; ++i) {
                int const tx = horizontal ? x + i : x, ty = horizontal ? y : y + i;
                double c2 = 0;
                // The colour distance is taken over the first three channels in memory. In a B, G,
                // R, A picture alpha has no say in the weight, but it is averaged with that weight
                // below like the others.
                for (int k = 0; k < 3; ++k)
                    c2 += (at(tx, ty, k) - at(x, y, k)) * (at(tx, ty, k) - at(x, y, k));
                double const wgt = std::exp(posScale * i * i + valScale * c2 + adjust);
                for (int k = 0; k < 4; ++k)
                    sum[k] += wgt * at(tx, ty, k);
                weights += wgt;
            }
            // Divides by the weights actually used. Taps of a different colour weigh less, so
            // their sum is not 1, and without the division such pixels would come out too dark.
            // The centre tap has colour distance 0, so the sum cannot be zero.
            for (int k = 0; k < 4; ++k)
                out[(static_cast<std::size_t>(y) * w + x) * 4 + k] = static_cast<float>(sum[k] / weights);
        }
    return out;
}

TEST_F(ProcessorsTest, SeparableBilateralFollowsItsFormula)
{
    int const w = 9, h = 7;
    std::vector<float> values(w * h * 4);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>((i * 53) % 97) / 96.0f;
    TextureParams& src = Floats(w, h, values);
    TextureParams& dst = Texture(w, h, PixelFormatBGRA32F);
    float const vs = 0.4f, ps = 0.3f;
    ASSERT_TRUE(CBilateralFast(&m_helper).Process(src, dst, 5, 3, vs, ps));
    // The horizontal pass with size 5 runs first and the vertical one with size 3 works on its
    // result. The order matters, because the second pass takes its colour weights from the already
    // smoothed picture.
    std::vector<float> const expected =
        SeparablePass(SeparablePass(values, w, h, 5, vs, ps, true), w, h, 3, vs, ps, false);
    // The expectation is computed in double and the shader works in float, so a small difference
    // is allowed for.
    EXPECT_TRUE(ImagesNear(ReadFloats(dst), expected, w, 2e-5));

    // One direction alone, vertical.
    ASSERT_TRUE(CBilateralFast(&m_helper).ProcessDirection(src, dst, 7, vs, ps, CBilateralFast::Vertical));
    // The target still held the two-pass result, so this also shows that the single pass starts
    // from src and replaces what was there.
    EXPECT_TRUE(ImagesNear(ReadFloats(dst), SeparablePass(values, w, h, 7, vs, ps, false), w, 2e-5));
}

TEST_F(ProcessorsTest, SeparableBilateralCopiesWhereItsFactorsWouldBeInfinite)
{
    std::vector<float> values(5 * 4 * 4);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<float>(i) / 80.0f;
    TextureParams& src = Floats(5, 4, values);
    // Sizes 0 and 1 have no tap beside the centre, so the step between taps would be divided by 0;
    // a sigma of 0 would be divided by as well. A negative sigma is treated in the same way. In
    // all these cases the call succeeds as a plain copy.
    struct Case {
        char const* name;
        int size;
        float vs, ps;
    } const cases[] = {{"size 0", 0, 0.3f, 0.3f}, {"size 1", 1, 0.3f, 0.3f}, {"position sigma 0", 5, 0.3f, 0.0f},
                       {"value sigma 0", 5, 0.0f, 0.3f}, {"negative sigma", 5, -1.0f, 0.3f}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TextureParams& dst = Texture(5, 4, PixelFormatBGRA32F);
        ASSERT_TRUE(CBilateralFast(&m_helper).ProcessDirection(src, dst, c.size, c.vs, c.ps, CBilateralFast::Horizontal));
        EXPECT_TRUE(ImagesNear(ReadFloats(dst), values, 5, 0.0));
    }
    TextureParams& dst = Texture(5, 4, PixelFormatBGRA32F);
    // A size of 0 means no smoothing, but a negative size is an error: the call answers false
    // instead of copying. Process holds each of its two sizes to the same rule.
    EXPECT_FALSE(CBilateralFast(&m_helper).ProcessDirection(src, dst, -1, 0.3f, 0.3f, CBilateralFast::Horizontal));
    EXPECT_FALSE(CBilateralFast(&m_helper).Process(src, dst, 3, -2, 0.3f, 0.3f));
}

// ---------------------------------------------------------------------------
// Refusals

namespace {

// One call of each processor on the textures given.
struct Call {
    // Shown by SCOPED_TRACE, so that a failure inside a loop over the table tells which processor
    // it belongs to.
    char const* name;
    // Builds the processor on the helper given, which may be null, runs it from the first texture
    // into the second and hands back its answer.
    std::function<bool(GPUHelper*, TextureParams&, TextureParams&)> run;
};

float const kIdentity3x3[9] = {0, 0, 0, 0, 1, 0, 0, 0, 0};
float const kTwist[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
float const kPair[2] = {0.5f, 0.5f};

// The table that the refusal tests loop over. CHistogram is not in it and has refusal tests of its
// own further down. A new processor with one source and one target gets those tests by adding a
// line here.
std::vector<Call> const& Calls()
{
    // Built on first use and then shared. The arguments have to be valid for a 4 x 3 picture in
    // both formats used below; otherwise a refusal would be due to them and not to the fault under
    // test.
    static std::vector<Call> const calls = {
        {"CCopy", [](GPUHelper* h, TextureParams& s, TextureParams& d) { return CCopy(h).Process(s, d); }},
        {"CCopy channel",
         [](GPUHelper* h, TextureParams& s, TextureParams& d) { return CCopy(h).ProcessChannel(s, d, 0, 1); }},
        {"CBilateralFast2",
         [](GPUHelper* h, TextureParams& s, TextureParams& d) {
             // The kernel is this large because the window shrinks with the height: 7 is already
             // down to a window of 1 at 10 lines, and the call would then fall back to a copy
             // instead of taking the filter's own path.
             return CBilateralFast2(h).Process(s, d, 0.3f, 0.3f, 21, 21, 2);
         }},
        {"CBilateralFast",
         [](GPUHelper* h, TextureParams& s, TextureParams& d) { return CBilateralFast(h).Process(s, d, 3, 3, 0.3f, 0.3f); }},
        {"CBlend",
         [](GPUHelper* h, TextureParams& s, TextureParams& d) {
             // Blend and combine take two sources, but a table entry gets just one, so it serves
             // as both. Neither is the target, which keeps the call valid.
             return CBlend(h).Process(s, s, d, CBlend::Multiply, false);
         }},
        {"CColorTwist", [](GPUHelper* h, TextureParams& s, TextureParams& d) { return CColorTwist(h).Process(s, d, kTwist); }},
        {"CCombine",
         [](GPUHelper* h, TextureParams& s, TextureParams& d) { return CCombine(h).Process(s, s, d, 1, 0, 0, 1); }},
        {"CCopyReplicateBorder",
         [](GPUHelper* h, TextureParams& s, TextureParams& d) { return CCopyReplicateBorder(h).Process(s, d); }},
        {"CFilter", [](GPUHelper* h, TextureParams& s, TextureParams& d) { return CFilter(h).Process(s, d, 2, 1, kPair, 0, 0); }},
        {"CFilter3x3",
         [](GPUHelper* h, TextureParams& s, TextureParams& d) { return CFilter3x3(h).Process(s, d, kIdentity3x3, false); }},
        {"CSegmentTree", [](GPUHelper* h, TextureParams& s, TextureParams& d) { return CSegmentTree(h).Process(s, d); }},
        {"CMedian fixed",
         [](GPUHelper* h, TextureParams& s, TextureParams& d) { return CMedian(h).Process2(s, d, 3); }},
        {"CMedian", [](GPUHelper* h, TextureParams& s, TextureParams& d) { return CMedian(h).Process(s, d, 1, 1); }},
    };
    return calls;
}

}  // namespace

// The counterpart to the tests that follow: it shows that a false from one of these calls there
// comes from the fault put in and not from the call itself.
TEST_F(ProcessorsTest, EveryProcessorWorksOnTheRefusalFixtures)
{
    // The calls of the refusal tests succeed when nothing is wrong.
    for (Call const& call : Calls()) {
        SCOPED_TRACE(call.name);
        for (PixelFormat format : {PixelFormatBGRA32F, PixelFormatBGRA8}) {
            TextureParams& src = Texture(4, 3, format);
            TextureParams& dst = Texture(4, 3, format);
            EXPECT_TRUE(call.run(&m_helper, src, dst));
        }
    }
}

TEST_F(ProcessorsTest, AFailedRenderTargetFailsTheCallAndDrawsNothing)
{
    std::vector<float> const bystanderValues(4 * 3 * 4, 0.125f);
    for (Call const& call : Calls()) {
        SCOPED_TRACE(call.name);
        for (PixelFormat format : {PixelFormatBGRA32F, PixelFormatBGRA8}) {
            TextureParams& src = Texture(4, 3, format);
            TextureParams& dst = Texture(4, 3, format);
            // Whatever target was current before must not receive the pass.
            TextureParams& bystander = Floats(4, 3, bystanderValues);
            // Makes the bystander the current target, so that a pass drawn in spite of the failure
            // would land in it and not go unseen.
            ASSERT_TRUE(m_helper.SetRenderTarget(&bystander, false, false, false));
            // Set after the bystander has been bound; the other way round that call would use up
            // the failure and the processor would run normally.
            Depot().FailNextSetRenderTarget(1);
            EXPECT_FALSE(call.run(&m_helper, src, dst));
            // The false alone is not enough: the uniform 0.125 must still be there, exactly, to
            // show that no pass was drawn.
            EXPECT_TRUE(ImagesNear(ReadFloats(bystander), bystanderValues, 4, 0.0));
        }
    }
}

TEST_F(ProcessorsTest, NoTextureIsSourceAndTargetOfOnePass)
{
    for (Call const& call : Calls()) {
        SCOPED_TRACE(call.name);
        TextureParams& texture = Texture(4, 3, PixelFormatBGRA32F);
        // Sampling a texture while rendering into it has undefined results in OpenGL, so the call
        // has to refuse before it draws.
        EXPECT_FALSE(call.run(&m_helper, texture, texture));
    }
    TextureParams& a = Texture(4, 3, PixelFormatBGRA32F);
    TextureParams& b = Texture(4, 3, PixelFormatBGRA32F);
    // With two sources the rule covers both: here the target is the second source, in the next
    // call the first.
    EXPECT_FALSE(CBlend(&m_helper).Process(a, b, b, CBlend::Dodge, false));
    EXPECT_FALSE(CCombine(&m_helper).Process(b, a, b, 1, 1, 0, 1));
}

TEST_F(ProcessorsTest, UnusableArgumentsAreRefused)
{
    for (Call const& call : Calls()) {
        SCOPED_TRACE(call.name);
        TextureParams& src = Texture(4, 3, PixelFormatBGRA32F);
        TextureParams& dst = Texture(4, 3, PixelFormatBGRA32F);
        // Default-constructed, so it describes no texture. It is used once as the source and once
        // as the target.
        TextureParams none;
        EXPECT_FALSE(call.run(nullptr, src, dst)) << "no helper";
        EXPECT_FALSE(call.run(&m_helper, none, dst)) << "no source texture";
        EXPECT_FALSE(call.run(&m_helper, src, none)) << "no target texture";
        // A copy of src's description in which just the image width changes, so the refusal has to
        // come from the empty region and not from a texture that is absent.
        TextureParams empty = src;
        empty.nImageWidth = 0;
        EXPECT_FALSE(call.run(&m_helper, empty, dst)) << "an empty image region";
    }
    TextureParams& src = Texture(4, 3, PixelFormatBGRA32F);
    // A partner for each mismatch below: other is one column wider in the same format, bytes has
    // the same size in another format, and dst matches src in both.
    TextureParams& other = Texture(5, 3, PixelFormatBGRA32F);
    TextureParams& bytes = Texture(4, 3, PixelFormatBGRA8);
    TextureParams& dst = Texture(4, 3, PixelFormatBGRA32F);
    float const kernel[4] = {1, 1, 1, 1};
    EXPECT_FALSE(CBilateralFast2(&m_helper).Process(src, other, 0.3f, 0.3f, 7, 7, 2)) << "sizes differ";
    EXPECT_FALSE(CBilateralFast2(&m_helper).Process(src, bytes, 0.3f, 0.3f, 7, 7, 2)) << "formats differ";
    EXPECT_FALSE(CBilateralFast2(&m_helper).Process(src, dst, 0.3f, 0.3f, -1, 7, 2)) << "negative kernel";
    EXPECT_FALSE(CColorTwist(&m_helper).Process(src, other, kTwist)) << "sizes differ";
    EXPECT_FALSE(CFilter3x3(&m_helper).Process(src, bytes, kIdentity3x3, false)) << "formats differ";
    EXPECT_FALSE(CFilter3x3(&m_helper).Process(src, dst, nullptr, false)) << "no kernel";
    EXPECT_FALSE(CFilter(&m_helper).Process(src, other, 2, 2, kernel, 0, 0)) << "sizes differ";
    EXPECT_FALSE(CFilter(&m_helper).Process(src, dst, 2, 2, nullptr, 0, 0)) << "no kernel";
    // The anchor is a tap of the kernel, so it runs from 0 to size - 1: for a width of 2, the
    // value 2 is already outside.
    EXPECT_FALSE(CFilter(&m_helper).Process(src, dst, 2, 2, kernel, 2, 0)) << "anchor outside";
    EXPECT_FALSE(CFilter(&m_helper).Process(src, dst, 2, 2, kernel, 0, -1)) << "anchor outside";
    EXPECT_FALSE(CBlend(&m_helper).Process(src, other, other, CBlend::Dodge, false)) << "src0 like neither";
}

TEST_F(ProcessorsTest, ABlendTypeOutsideTheTableDrawsNothingAndFails)
{
    // The target starts with a known value, so that a pass drawn with a wrong program would be
    // seen, not merely the false answer.
    std::vector<float> const before(2 * 2 * 4, 0.375f);
    TextureParams& a = Texture(2, 2, PixelFormatBGRA32F);
    TextureParams& b = Texture(2, 2, PixelFormatBGRA32F);
    TextureParams& dst = Floats(2, 2, before);
    // Values below the table and above it, since a signed index needs a check at both ends.
    for (int type : {9, -1, 100}) {
        EXPECT_FALSE(CBlend(&m_helper).Process(a, b, dst, static_cast<CBlend::BlendTypeEnum>(type), false)) << type;
        EXPECT_TRUE(ImagesNear(ReadFloats(dst), before, 2, 0.0));
    }
    // Every type but Dodge has its own record; Dodge's is drawn by Process.
    EXPECT_EQ(CBlend::GetFragmentShader(CBlend::Dodge).pData, CBlend::GetFragmentShader(CBlend::Pop).pData);
    EXPECT_NE(CBlend::GetFragmentShader(CBlend::Negation).pData, CBlend::GetFragmentShader(CBlend::Pop).pData);
}

TEST_F(ProcessorsTest, ProcessorsLeaveTheHelperWithoutAFreedProgram)
{
    TextureParams& src = Texture(3, 3, PixelFormatBGRA32F);
    TextureParams& dst = Texture(3, 3, PixelFormatBGRA32F);
    ASSERT_TRUE(CCopy(&m_helper).Process(src, dst));
    // The CCopy above was a temporary and is gone at the end of its statement, along with the
    // program it owned. A helper that still named that program as current would hold a dangling
    // pointer.
    EXPECT_EQ(m_helper.GetCurrentProgram(), nullptr);
}

// ---------------------------------------------------------------------------
// Image scanners

namespace {

// B, G, R, A bytes of 2 x 2 pixels: red 0, 64, 128, 255; green 10 everywhere;
// blue 255, 255, 0, 0; alpha 1, 2, 3, 4.
std::vector<unsigned char> const kQuadBytes = {255, 10, 0, 1, 255, 10, 64, 2, 0, 10, 128, 3, 0, 10, 255, 4};

}  // namespace

TEST_F(ProcessorsTest, HistogramCountsAKnownPictureByBothMethods)
{
    // Buckets of 4: floor((v + 0.5) * 4 / 256). Counts per bucket in the
    // order red, green, blue, alpha.
    struct Case {
        char const* name;
        int buckets;
        // A mask with one bit for each plane: 1 red, 2 green, 4 blue, 8 alpha. So 7 selects the
        // three colours and 15 all four planes.
        int planes;
        std::vector<std::array<int, 4>> expected;  // -1: left as it was
    } const cases[] = {
        {"four buckets, all planes", 4, 15, {{1, 4, 2, 4}, {1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 2, 0}}},
        {"one bucket", 1, 15, {{4, 4, 4, 4}}},
        {"two buckets, red only", 2, 1, {{2, -1, -1, -1}, {2, -1, -1, -1}}},
        {"colours", 2, 7, {{2, 4, 2, -1}, {2, 0, 2, -1}}},
        {"alpha only", 3, 8, {{-1, -1, -1, 4}, {-1, -1, -1, 0}, {-1, -1, -1, 0}}},
    };
    // With four buckets red 0, 64, 128 and 255 fall one into each, as 64.5 * 4 / 256 is just above
    // 1. Green 10 stays in bucket 0 for all four pixels, and blue splits into two at either end.
    TextureParams& src = Texture(2, 2, PixelFormatBGRA8, kQuadBytes.data());
    // A value no count can take, so a plane that was left alone can be told from one counted as 0.
    int const kSentinel = -77;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CHistogram::Bucket> buckets(c.buckets, CHistogram::Bucket{{kSentinel, kSentinel, kSentinel, kSentinel}});
        ASSERT_TRUE(CHistogram(&m_helper).ProcessCPU(src, buckets.data(), c.planes, c.buckets));
        TextureParams& counts = Texture(c.buckets, 1, PixelFormatBGRA32F);
        // The same counts drawn into a texture of one row, one pixel for each bucket.
        ASSERT_TRUE(CHistogram(&m_helper).ProcessGPU(src, counts, c.planes, c.buckets));
        std::vector<float> const drawn = ReadFloats(counts);
        int const memory[4] = {2, 1, 0, 3};  // read-backs come as B, G, R, A
        for (int j = 0; j < c.buckets; ++j)
            for (int p = 0; p < 4; ++p) {
                int const want = c.expected[j][p];
                // The methods differ for a plane that was not selected: ProcessCPU leaves the
                // caller's number as it was, while the row drawn by ProcessGPU holds 0 there.
                EXPECT_EQ(buckets[j].count[p], want < 0 ? kSentinel : want) << "bucket " << j << " plane " << p;
                EXPECT_EQ(drawn[j * 4 + memory[p]], want < 0 ? 0.0f : static_cast<float>(want))
                    << "bucket " << j << " plane " << p;
            }
    }
}

TEST_F(ProcessorsTest, HistogramBucketRangesSplitTheByteValues)
{
    // Value v in bucket floor((v + 0.5) n / 256): v / 255 lies in exactly
    // that bucket's range.
    for (int n : {1, 2, 13, 37, 128, 256}) {
        for (int v = 0; v < 256; ++v) {
            // The same formula in integers, with numerator and denominator doubled to get rid of
            // the half. For n = 13 and v = 100 it is 201 * 13 / 512 = 5. For n = 256 every value
            // gets its own bucket.
            int const bucket = (2 * v + 1) * n / 512;
            for (int j = 0; j < n; ++j) {
                float lower = 0, upper = 0;
                CHistogram::BucketRange(j, n, lower, upper);
                float const x = v / 255.0f;
                // The range includes its lower end and excludes its upper one. Testing v against
                // all n ranges, not just its own, also shows that neighbours neither overlap nor
                // leave a gap, which would count a pixel twice or lose it.
                EXPECT_EQ(x >= lower && x < upper, j == bucket) << "n " << n << " v " << v << " bucket " << j;
            }
        }
    }
}

TEST_F(ProcessorsTest, HistogramRefusesBadArgumentsAndKeepsTheCounts)
{
    TextureParams& src = Texture(2, 2, PixelFormatBGRA8, kQuadBytes.data());
    TextureParams& row = Texture(4, 1, PixelFormatBGRA32F);
    TextureParams& tall = Texture(4, 2, PixelFormatBGRA32F);
    // More room than the largest count asked for, 257, so that the refusal is about the number of
    // buckets and not about the buffer.
    std::vector<CHistogram::Bucket> buckets(300, CHistogram::Bucket{{-5, -5, -5, -5}});
    EXPECT_FALSE(CHistogram(&m_helper).ProcessCPU(src, buckets.data(), 15, 257));
    EXPECT_FALSE(CHistogram(&m_helper).ProcessCPU(src, buckets.data(), 15, 0));
    EXPECT_FALSE(CHistogram(&m_helper).ProcessCPU(src, nullptr, 15, 4));
    EXPECT_FALSE(CHistogram(nullptr).ProcessCPU(src, buckets.data(), 15, 4));
    // ProcessGPU needs a target of one row whose width is the number of buckets; this call and the
    // next each break one of the two conditions.
    EXPECT_FALSE(CHistogram(&m_helper).ProcessGPU(src, tall, 15, 4));  // height 2
    EXPECT_FALSE(CHistogram(&m_helper).ProcessGPU(src, row, 15, 3));   // n differs from the width
    EXPECT_FALSE(CHistogram(&m_helper).ProcessGPU(src, src, 15, 2));
    // A program that cannot be built: nothing is drawn, the counts stay.
    Depot().FailNextCreateShader(1);
    // The failure is set for one program at a time, so it has to be set again before the second
    // method is tried.
    EXPECT_FALSE(CHistogram(&m_helper).ProcessCPU(src, buckets.data(), 15, 4));
    Depot().FailNextCreateShader(1);
    EXPECT_FALSE(CHistogram(&m_helper).ProcessGPU(src, row, 15, 4));
    // Every count was set to -5, so four of them add up to -20. The whole array is checked after
    // all the refusals, the part beyond any count asked for included.
    for (auto const& b : buckets)
        EXPECT_EQ(b.count[0] + b.count[1] + b.count[2] + b.count[3], -20);
}

TEST_F(ProcessorsTest, HistogramFailsOnAFailedTargetWithoutDrawing)
{
    TextureParams& src = Texture(2, 2, PixelFormatBGRA8, kQuadBytes.data());
    std::vector<float> const before = {1, 2, 3, 4, 5, 6, 7, 8};
    TextureParams& row = Floats(2, 1, before);
    std::vector<CHistogram::Bucket> buckets(2, CHistogram::Bucket{{-5, -5, -5, -5}});
    Depot().FailNextSetRenderTarget(1);
    EXPECT_FALSE(CHistogram(&m_helper).ProcessCPU(src, buckets.data(), 15, 2));
    // Looks at the last count of the last bucket, which must still be the starting value when the
    // pass could not be drawn.
    EXPECT_EQ(buckets[1].count[3], -5);
    Depot().FailNextSetRenderTarget(1);
    // The row starts with eight different numbers, so either a clear or a draw before the refusal
    // would show in the comparison that follows.
    EXPECT_FALSE(CHistogram(&m_helper).ProcessGPU(src, row, 15, 2));
    EXPECT_TRUE(ImagesNear(ReadFloats(row), before, 2, 0.0));
}

TEST_F(ProcessorsTest, HistogramQueriesAndSupport)
{
    EXPECT_TRUE(CHistogram(&m_helper).IsSupportedCPU());
    EXPECT_TRUE(CHistogram(&m_helper).IsSupportedGPU());
    EXPECT_TRUE(CHistogram(&m_helper).IsSupported());
    // Without a helper the answer is false, for the histogram and for the segment tree alike.
    EXPECT_FALSE(CHistogram(nullptr).IsSupported());
    EXPECT_TRUE(CSegmentTree(&m_helper).IsSupported());
    EXPECT_FALSE(CSegmentTree(nullptr).IsSupported());
}

TEST_F(ProcessorsTest, SegmentTreeSumsEveryShapeInTheTargetsOrder)
{
    // v(x, y) = 1 + x + 10 y; the table holds the sums up and to the left.
    struct Case {
        int width, height;
        PixelFormat dstFormat;
    } const cases[] = {
        {1, 1, PixelFormatBGRA32F}, {2, 1, PixelFormatBGRA32F}, {1, 2, PixelFormatBGRA32F},
        {3, 2, PixelFormatBGRA32F}, {5, 4, PixelFormatBGRA32F}, {3, 2, PixelFormatARGB32F},
        {8, 1, PixelFormatARGB32F}, {1, 9, PixelFormatGPUAlphaLast},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << " format " << c.dstFormat);
        std::vector<float> values, expected;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                float const v = 1.0f + x + 10.0f * y;
                // Each channel gets a sum of its own: v, twice v, nothing, and a constant 0.5
                // whose table is half the number of pixels covered. Swapped channels cannot cancel
                // out.
                values.insert(values.end(), {v, 2 * v, 0.0f, 0.5f});  // B, G, R, A
                float sum = 0.0f;
                // The sum is formed directly from the definition, without any of the sharing a
                // fast method would use. At (2, 1) it is 1 + 2 + 3 + 11 + 12 + 13 = 42.
                for (int yy = 0; yy <= y; ++yy)
                    for (int xx = 0; xx <= x; ++xx)
                        sum += 1.0f + xx + 10.0f * yy;
                float const area = 0.5f * (x + 1) * (y + 1);
                // The source is B, G, R, A in every case, so an A, R, G, B target also checks that
                // the channels are turned round on the way.
                if (IsARGBOrder(c.dstFormat))
                    expected.insert(expected.end(), {area, 0.0f, 2 * sum, sum});  // A, R, G, B
                else
                    expected.insert(expected.end(), {sum, 2 * sum, 0.0f, area});
            }
        TextureParams& src = Floats(c.width, c.height, values);
        TextureParams& dst = Texture(c.width, c.height, c.dstFormat);
        ASSERT_TRUE(CSegmentTree(&m_helper).Process(src, dst));
        // All sums are small whole numbers or halves, which float holds exactly, so no tolerance
        // is needed.
        EXPECT_TRUE(ImagesNear(ReadFloats(dst), expected, c.width, 0.0));
    }
}


// ---------------------------------------------------------------------------
// Median

namespace {

// A diagonal sweep that records what it is asked to do; the step of
// diagonal `failAt` fails.
class RecordingScanner : public GPUImageDiagonalScanner {
public:
    // The base gets no helper, which suffices here because the step below draws nothing. Diagonals
    // are numbered from 0, so the default failAt of -1 matches none of them.
    RecordingScanner(int width, int height, int failAt = -1)
        : GPUImageDiagonalScanner(nullptr, width, height), m_failAt(failAt)
    {
    }
    bool ProcessDiagonal(int diagonal, int start, int length) override
    {
        // Recorded before the answer is formed, so a step that fails appears in the list too.
        visits.push_back({diagonal, start, length});
        return diagonal != m_failAt;
    }
    std::vector<std::array<int, 3>> visits;  // (diagonal, start, length)

private:
    int m_failAt;
};

// Four different channels from one grey value per pixel, in memory order
// v, 255 - v, v / 2, 200: each is a monotone function of v, so its median
// is that function of v's median.
std::vector<unsigned char> Channels(std::vector<int> const& grey)
{
    // A grey value of 77 becomes 77, 178, 38, 200. The second channel runs the other way, but a
    // window has an odd number of values, so the middle one stays in the middle when the order is
    // reversed.
    std::vector<unsigned char> out;
    for (int v : grey)
        out.insert(out.end(), {static_cast<unsigned char>(v), static_cast<unsigned char>(255 - v),
                               static_cast<unsigned char>(v / 2), 200});
    return out;
}

// The median of every (2a + 1) x (2b + 1) window, edges repeated, by sorting.
std::vector<unsigned char> SortedMedian(std::vector<unsigned char> const& bytes, int w, int h, int a, int b)
{
    std::vector<unsigned char> out(bytes.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                // A slow but plain reference: collects the whole window for one channel, with
                // coordinates held to the picture, so that an edge pixel counts as often as the
                // window reaches beyond it.
                std::vector<unsigned char> window;
                for (int dy = -b; dy <= b; ++dy)
                    for (int dx = -a; dx <= a; ++dx)
                        window.push_back(
                            bytes[(std::clamp(y + dy, 0, h - 1) * w + std::clamp(x + dx, 0, w - 1)) * 4 + c]);
                std::sort(window.begin(), window.end());
                // The number of values is a product of two odd numbers, so there is one middle
                // element: index 4 of 9, index 7 of 15.
                out[(y * w + x) * 4 + c] = window[window.size() / 2];
            }
    return out;
}

}  // namespace

TEST_F(ProcessorsTest, DiagonalScannerVisitsEachDiagonalOnceInOrder)
{
    struct Case {
        int width, height;
        // The start is the first position that lies inside the picture. For 3 x 2, diagonal 0 runs
        // from (-1, 1) to (0, 0), so position 0 is outside and the entry is start 1, length 1.
        std::vector<std::array<int, 2>> expected;  // (start, length) per diagonal
    } const cases[] = {
        {3, 2, {{1, 1}, {0, 2}, {0, 2}, {0, 1}}},
        {1, 1, {{0, 1}}},
        {2, 3, {{2, 1}, {1, 2}, {0, 2}, {0, 1}}},
        {4, 1, {{0, 1}, {0, 1}, {0, 1}, {0, 1}}},
        {1, 4, {{3, 1}, {2, 1}, {1, 1}, {0, 1}}},
        {3, 3, {{2, 1}, {1, 2}, {0, 3}, {0, 2}, {0, 1}}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        RecordingScanner scanner(c.width, c.height);
        EXPECT_EQ(scanner.DiagonalsNumber(), c.width + c.height - 1);
        // The number of positions on a diagonal, which is the height whatever the width: 4 for a 1
        // x 4 picture, although each of its diagonals covers a single pixel.
        EXPECT_EQ(scanner.MaxDiagonalLength(), c.height);
        scanner.Reset();
        while (scanner.Iterate()) {
        }
        ASSERT_EQ(scanner.visits.size(), c.expected.size());
        // The diagonal numbers must run 0, 1, 2 and so on. The array in the comparison stands in
        // parentheses because the commas in its braces would otherwise split the macro's
        // arguments.
        for (std::size_t k = 0; k < c.expected.size(); ++k)
            EXPECT_EQ(scanner.visits[k], (std::array<int, 3>{static_cast<int>(k), c.expected[k][0], c.expected[k][1]}));
        // Done until reset; then the same sweep again.
        EXPECT_FALSE(scanner.Iterate());
        scanner.Reset();
        EXPECT_TRUE(scanner.Iterate());
        // The first visit after Reset must equal the first one of all, so the sweep begins at
        // diagonal 0 again and not where it ended.
        EXPECT_EQ(scanner.visits.back(), scanner.visits.front());
    }
}

TEST_F(ProcessorsTest, DiagonalPositionsCoverEveryPixelOnce)
{
    // Position i of diagonal k is the pixel (k - (height - 1) + i, (height - 1) - i).
    for (int width = 1; width <= 7; ++width)
        for (int height = 1; height <= 7; ++height) {
            RecordingScanner scanner(width, height);
            // No Reset here: a newly made scanner already stands before its first diagonal.
            while (scanner.Iterate()) {
            }
            std::vector<int> hits(static_cast<std::size_t>(width * height), 0);
            for (auto const& v : scanner.visits)
                for (int i = v[1]; i < v[1] + v[2]; ++i) {
                    // Maps a recorded position back to its pixel. Along a diagonal x rises and y
                    // falls by one with each step, from the bottom row upwards.
                    int const x = v[0] - (height - 1) + i, y = (height - 1) - i;
                    ASSERT_TRUE(x >= 0 && x < width && y >= 0 && y < height)
                        << width << " x " << height << " diagonal " << v[0] << " position " << i;
                    ++hits[static_cast<std::size_t>(y * width + x)];
                }
            // Counting the pixels hit exactly once catches both errors together: a pixel left out
            // has 0 hits, one visited twice has 2, and either makes the count fall short of the
            // area.
            EXPECT_EQ(std::count(hits.begin(), hits.end(), 1), width * height) << width << " x " << height;
        }
}

TEST_F(ProcessorsTest, DiagonalScannerAnswersAFailedStepAndMovesOn)
{
    RecordingScanner scanner(3, 2, 1);
    EXPECT_TRUE(scanner.Iterate());
    // The sweep has moved past the failed diagonal, so the next call handles diagonal 2. False
    // thus stands for a failed step as well as for the end of the sweep, and a plain while loop
    // stops at either.
    EXPECT_FALSE(scanner.Iterate());
    EXPECT_TRUE(scanner.Iterate());
    EXPECT_EQ(scanner.visits.back()[0], 2);
}

TEST_F(ProcessorsTest, MedianOfKnownPictures)
{
    struct Case {
        char const* name;
        // a and b are half sizes: the window is 2a + 1 wide and 2b + 1 high, so 0 and 0 mean the
        // pixel alone.
        int width, height, a, b;
        std::vector<int> grey, expected;
    } const cases[] = {
        {"no window is a copy", 3, 2, 0, 0, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6}},
        {"vertical 3-tap", 2, 4, 0, 1, {10, 5, 200, 5, 30, 250, 40, 5}, {10, 5, 30, 5, 40, 5, 40, 5}},
        {"horizontal 3-tap", 4, 1, 1, 0, {10, 200, 30, 40}, {10, 30, 40, 40}},
        {"horizontal 3-tap removes a vertical line", 3, 2, 1, 0, {0, 90, 0, 0, 90, 0}, {0, 0, 0, 0, 0, 0}},
        {"vertical 3-tap keeps a vertical line", 3, 2, 0, 1, {0, 90, 0, 0, 90, 0}, {0, 90, 0, 0, 90, 0}},
        {"3 x 3 removes a lone spike", 3, 3, 1, 1, {0, 0, 0, 0, 255, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"3 x 3 keeps an edge", 3, 3, 1, 1, {0, 0, 255, 0, 0, 255, 0, 0, 255}, {0, 0, 255, 0, 0, 255, 0, 0, 255}},
        {"5 x 3 on one pixel", 1, 1, 2, 1, {77}, {77}},
        {"tall window on one row", 2, 1, 0, 5, {9, 250}, {9, 250}},
    };
    // One trace, for the horizontal case 10, 200, 30, 40: the windows are {10, 10, 200}, {10, 200,
    // 30}, {200, 30, 40} and {30, 40, 40}, with medians 10, 30, 40, 40.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> const bytes = Channels(c.grey);
        TextureParams& src = Texture(c.width, c.height, PixelFormatBGRA8, bytes.data());
        TextureParams& dst = Texture(c.width, c.height, PixelFormatBGRA8);
        ASSERT_TRUE(CMedian(&m_helper).Process(src, dst, c.a, c.b));
        EXPECT_TRUE(ImagesNear(ToFloats(ReadBytes(dst)), ToFloats(Channels(c.expected)), c.width, 0.0));
        // The filter's programs end with the call, so the helper must not be left with one of them
        // as current.
        EXPECT_EQ(m_helper.GetCurrentProgram(), nullptr);
    }
}

TEST_F(ProcessorsTest, MedianMatchesSortedWindowsInEveryFormat)
{
    // The same memory bytes in each format: the median of each memory
    // channel, whichever channel order the format has. Float sources are
    // sorted as bytes (0.5 rounds to 128).
    int const w = 5, h = 4, a = 1, b = 2;
    std::vector<unsigned char> bytes(static_cast<std::size_t>(w * h * 4));
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>((i * 97 + i / 4 * 31) % 256);
    // The byte that a float 0.5 has to become: 0.5 * 255 = 127.5, rounded up. The float sources
    // get exactly 0.5 at this index further down, so rounding downwards would feed a different
    // value into the windows around it.
    bytes[6] = 128;
    std::vector<unsigned char> const expected = SortedMedian(bytes, w, h, a, b);
    struct Case {
        PixelFormat src, dst;
    } const cases[] = {
        {PixelFormatBGRA8, PixelFormatBGRA8},          {PixelFormatARGB8, PixelFormatARGB8},
        {PixelFormatBGRA32F, PixelFormatBGRA32F},      {PixelFormatARGB32F, PixelFormatARGB32F},
        {PixelFormatGPUAlphaLast, PixelFormatGPUAlphaLast}, {PixelFormatGPUAlphaFirst, PixelFormatGPUAlphaFirst},
        // Same storage, other channel order: dst gets its own order.
        {PixelFormatBGRA8, PixelFormatARGB8},          {PixelFormatARGB8, PixelFormatBGRA8},
        {PixelFormatBGRA32F, PixelFormatARGB32F},      {PixelFormatARGB32F, PixelFormatBGRA32F},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::Message() << "format " << c.src << " into " << c.dst);
        // Every format in the table except the two 8-bit ones is read and written as floats.
        bool const isFloat = c.src != PixelFormatBGRA8 && c.src != PixelFormatARGB8;
        std::vector<float> values(bytes.begin(), bytes.end());
        for (float& v : values)
            v /= 255.0f;
        values[6] = 0.5f;
        TextureParams& src = isFloat ? Floats(w, h, values, c.src) : Texture(w, h, c.src, bytes.data());
        TextureParams& dst = Texture(w, h, c.dst);
        ASSERT_TRUE(CMedian(&m_helper).Process(src, dst, a, b));
        // B, G, R, A <-> A, R, G, B reverses the bytes of a pixel.
        std::vector<float> want(expected.begin(), expected.end());
        // The median is taken channel by channel, so it makes no difference whether the channels
        // are turned round before or after it; the expectation is reversed afterwards.
        if (IsARGBOrder(c.src) != IsARGBOrder(c.dst))
            for (std::size_t p = 0; p < want.size(); p += 4)
                std::reverse(want.begin() + static_cast<std::ptrdiff_t>(p), want.begin() + static_cast<std::ptrdiff_t>(p + 4));
        // The float result is the median byte over 255, not the original float: where the 0.5 is
        // the median, 128 / 255 is expected.
        if (isFloat) {
            for (float& v : want)
                v /= 255.0f;
            EXPECT_TRUE(ImagesNear(ReadFloats(dst), want, w, 1e-6));
        } else {
            EXPECT_TRUE(ImagesNear(ToFloats(ReadBytes(dst)), want, w, 0.0));
        }
    }
}

TEST_F(ProcessorsTest, MedianMatchesSortedWindowsOnOddShapes)
{
    // Windows larger than the picture in either direction, one-pixel sides.
    struct Case {
        // For 2 x 7 with a = 3 and b = 6 the window is 7 x 13, larger than the picture both ways,
        // so its values come largely from repeated edge pixels.
        int width, height, a, b;
    } const cases[] = {{1, 9, 2, 0}, {9, 1, 0, 3}, {6, 5, 4, 1}, {2, 7, 3, 6}, {11, 3, 2, 2}, {4, 4, 0, 2}};
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height << " a " << c.a << " b " << c.b);
        std::vector<unsigned char> bytes(static_cast<std::size_t>(c.width * c.height * 4));
        // A linear congruential generator with a fixed seed, so every run sees the same bytes.
        // Unsigned overflow wraps by definition, and the value is taken from bit 16 upwards
        // because the lowest bits of such a generator repeat quickly.
        unsigned x = 12345;
        for (unsigned char& v : bytes) {
            x = x * 1103515245u + 12345u;
            v = static_cast<unsigned char>(x >> 16);
        }
        TextureParams& src = Texture(c.width, c.height, PixelFormatBGRA8, bytes.data());
        TextureParams& dst = Texture(c.width, c.height, PixelFormatBGRA8);
        ASSERT_TRUE(CMedian(&m_helper).Process(src, dst, c.a, c.b));
        EXPECT_TRUE(ImagesNear(ToFloats(ReadBytes(dst)), ToFloats(SortedMedian(bytes, c.width, c.height, c.a, c.b)),
                               c.width, 0.0));
    }
}

// Each call breaks one condition and must answer false. On the size limit: 2048 on both sides
// makes a window of 4097 x 4097 = 16785409 values, just over 2^24 = 16777216, beyond which a float
// no longer holds every whole number.
TEST_F(ProcessorsTest, MedianRefusesWhatItCannotFilter)
{
    std::vector<unsigned char> const bytes = Channels({1, 2, 3, 4, 5, 6});
    TextureParams& src = Texture(3, 2, PixelFormatBGRA8, bytes.data());
    TextureParams& dst = Texture(3, 2, PixelFormatBGRA8);
    TextureParams& wider = Texture(4, 2, PixelFormatBGRA8);
    TextureParams& floats = Texture(3, 2, PixelFormatBGRA32F);
    EXPECT_FALSE(CMedian(&m_helper).Process(src, wider, 1, 1)) << "sizes differ";
    EXPECT_FALSE(CMedian(&m_helper).Process(src, floats, 1, 1)) << "formats differ";
    EXPECT_FALSE(CMedian(&m_helper).Process(src, dst, -1, 1)) << "negative width";
    EXPECT_FALSE(CMedian(&m_helper).Process(src, dst, 1, -1)) << "negative height";
    // A window of one pixel would be a plain copy, yet source and target must still be two
    // textures.
    EXPECT_FALSE(CMedian(&m_helper).Process(src, src, 0, 0)) << "one texture";
    // Counts in float stay exact up to 2^24 values per window.
    EXPECT_FALSE(CMedian(&m_helper).Process(src, dst, 2048, 2048)) << "window too large";
    EXPECT_FALSE(CMedian(nullptr).Process(src, dst, 1, 1));
    EXPECT_TRUE(CMedian(&m_helper).IsSupported());
    EXPECT_FALSE(CMedian(nullptr).IsSupported());
}

TEST_F(ProcessorsTest, MedianFreesEverythingWhereverItStops)
{
    std::vector<unsigned char> const bytes = Channels({1, 2, 3, 4, 5, 6});
    std::vector<float> const floatValues(3 * 2 * 4, 0.25f);
    // A pattern for the target that a pass would overwrite, so that drawing before the failure is
    // noticed.
    std::vector<unsigned char> const before(3 * 2 * 4, 0x5A);
    for (PixelFormat format : {PixelFormatBGRA8, PixelFormatBGRA32F}) {
        bool const isFloat = format == PixelFormatBGRA32F;
        TextureParams& src = isFloat ? Floats(3, 2, floatValues) : Texture(3, 2, format, bytes.data());
        // Each failure in turn: the n-th texture or program not made, the
        // first render target refused.
        struct Failure {
            char const* name;
            // A plain function pointer, so one table can hold the different failure switches of
            // the depot along with their counts.
            void (*inject)(int);
            int count;
        };
        std::vector<Failure> failures;
        for (int n = 1; n <= 5; ++n)
            failures.push_back({"texture", Depot().FailNextCreateTexture, n});
        for (int n = 1; n <= 5; ++n)
            failures.push_back({"program", Depot().FailNextCreateShader, n});
        failures.push_back({"render target", Depot().FailNextSetRenderTarget, 1});
        for (Failure const& f : failures) {
            SCOPED_TRACE(::testing::Message() << "format " << format << ", " << f.name << " " << f.count);
            TextureParams& dst = Texture(3, 2, PixelFormatBGRA8, before.data());
            // The 8-bit case filters into dst itself; the float case needs a target in its own
            // format.
            TextureParams& target = isFloat ? Texture(3, 2, format) : dst;
            // Counted after the test has made its own textures and before the failure is set, so a
            // difference at the end can come only from the call to Process.
            GLDepotCounts const start = Depot().Counts();
            f.inject(f.count);
            EXPECT_FALSE(CMedian(&m_helper).Process(src, target, 1, 1));
            // Process may stop before the failures are used up. What is left has to be cleared, or
            // it would hit the textures made for the next round.
            Depot().ResetControls();
            GLDepotCounts const end = Depot().Counts();
            // Textures and programs must be back at their starting numbers whichever step failed,
            // including those made before the failing one.
            EXPECT_EQ(end.nTextures, start.nTextures);
            EXPECT_EQ(end.nShaders, start.nShaders);
            EXPECT_EQ(m_helper.GetCurrentProgram(), nullptr);
            // In the float case dst was not the target, so its bytes would tell nothing.
            if (!isFloat) {
                EXPECT_TRUE(ImagesNear(ToFloats(ReadBytes(dst)), ToFloats(before), 3, 0.0)) << "dst untouched";
            }
        }
    }
}

TEST_F(ProcessorsTest, MedianSweepStopsAtARefusedTarget)
{
    // The sweep's own targets: a histogram texture or the result that cannot
    // be bound stops the step with false, and the pass count tells how far
    // the sweep got.
    std::vector<unsigned char> const bytes = Channels({1, 2, 3, 4, 5, 6});
    TextureParams& src = Texture(3, 2, PixelFormatBGRA8, bytes.data());
    // The values 0 and 1 index the histogram textures; 3 lies past the last of the three and
    // stands for the result.
    for (int broken : {0, 1, 3}) {  // histogram 0, histogram 1, the result
        SCOPED_TRACE(broken);
        DiagonalScannerMedian scanner(&m_helper, 5, 4, 3, 3);
        scanner.m_pSource = &src;
        // Here the test itself supplies what the sweep works with: the source, three histogram
        // textures, the result and, below, two programs. All of it has to be in place before the
        // first Iterate.
        for (int i = 0; i < 3; ++i)
            scanner.m_Histogram[i] = Texture(4, 272, PixelFormatGPUAlphaLast);
        scanner.m_Result = Texture(4, 8, PixelFormatBGRA8);
        TextureParams none;
        (broken == 3 ? scanner.m_Result : scanner.m_Histogram[broken]) = none;
        ASSERT_TRUE(m_helper.CreateShader(CommonShaders::ssVertexTriTexture, CommonShaders::ssMedian_UpdateDiagonal,
                                          scanner.m_UpdateProgram));
        ASSERT_TRUE(m_helper.CreateShader(CommonShaders::ssVertexDefault, CommonShaders::ssMedian_FMedian,
                                          scanner.m_MedianProgram));
        int steps = 0;
        // Ends at the first false. Nothing but completed steps is counted, so the number tells how
        // far the sweep came.
        while (scanner.Iterate())
            ++steps;
        // With histogram 1 missing, the first diagonal still completes. With histogram 0 or the
        // result missing, the count is 0, because the very first step already needs both.
        int const expected = broken == 1 ? 1 : 0;  // histogram 1 is the second diagonal's target
        EXPECT_EQ(steps, expected);
        // The scanner's own pass count must agree: a step that was refused is not counted.
        EXPECT_EQ(scanner.m_nPass, expected);
    }
    // The scanners and their program members have gone out of scope with the loop, so the helper
    // must not still refer to one of those programs.
    EXPECT_EQ(m_helper.GetCurrentProgram(), nullptr);
}
