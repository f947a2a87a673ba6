// Picture Adjust in process: the matrix operations, the one-pass twist
// against the effect's plain steps (the image primitives, channel reversals,
// clamp and alpha copy), and the plain steps without their scratch frames.
#include "Effects/ColorTwist.h"
#include "Effects/tests/TestHost.h"
#include "Platform/ipp/ippcore.h"
#include "Processors/tests/FrameFixtures.h"
#include "Processors/tests/PlainKernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using effecttest::TestAllocator;
using effecttest::TestHost;
using rbtest::PlainKernels;
using rbtest::TestFrame;

namespace {

using Matrix = CColorTwist::Matrix;

void Identity(Matrix& M)
{
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            M[i][j] = i == j ? 1.0f : 0.0f;
}

// RotateHue by 0 undoes its own turns: the identity stays.
TEST(PictureAdjustMatrix, HueZeroIsTheIdentity)
{
    Matrix M;
    Identity(M);
    CColorTwist::RotateHue(M, 0.0f);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            EXPECT_NEAR(M[i][j], i == j ? 1.0 : 0.0, 1e-6) << i << "," << j;
}

// Each operation multiplies on its side and leaves column 4 alone.
TEST(PictureAdjustMatrix, OperationsAndTheirSides)
{
    Matrix M;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            M[i][j] = static_cast<float>(i * 5 + j + 1);
    Matrix before;
    std::memcpy(before, M, sizeof(M));
    CColorTwist::ScaleColors(M, 2, 3, 4, 5);  // columns scaled
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(M[i][0], before[i][0] * 2);
        EXPECT_FLOAT_EQ(M[i][3], before[i][3] * 5);
        EXPECT_FLOAT_EQ(M[i][4], before[i][4]);
    }
    Identity(M);
    CColorTwist::Translate(M, 10, 20, 30, 40);  // reversed into the last row
    EXPECT_FLOAT_EQ(M[4][0], 30);
    EXPECT_FLOAT_EQ(M[4][1], 20);
    EXPECT_FLOAT_EQ(M[4][2], 10);
    EXPECT_FLOAT_EQ(M[4][3], 40);
    Identity(M);
    CColorTwist::SetSaturation(M, 0.25f);
    EXPECT_FLOAT_EQ(M[0][0], 0.25f + 0.75f * 0.3086f);
    EXPECT_FLOAT_EQ(M[0][2], 0.75f * 0.3086f);
    EXPECT_FLOAT_EQ(M[2][1], 0.75f * 0.082f);
    Identity(M);
    CColorTwist::RotateColor(M, 90.0f, 2, 1, 1);
    EXPECT_NEAR(M[1][2], 1.0, 1e-6);  // [b][a] = sin
    EXPECT_NEAR(M[2][1], -1.0, 1e-6);
    float v[4] = {1, 2, 3, 4};
    Identity(M);
    M[4][0] = 0.5f;
    M[2][1] = 2.0f;
    CColorTwist::TransformVector(M, v);
    EXPECT_FLOAT_EQ(v[0], 1.5f);
    EXPECT_FLOAT_EQ(v[1], 2.0f + 6.0f);
    EXPECT_EQ(CColorTwist::Clamp32f(-1.0f), 0.0f);
    EXPECT_TRUE(std::isnan(CColorTwist::Clamp32f(std::numeric_limits<float>::quiet_NaN())));
}

bool Render(CColorTwist* effect, TestHost& host, TestFrame& src, TestFrame& dst)
{
    FrameParams s = src.params(), d = dst.params();
    return effect->Render(&host, &s, nullptr, &d, nullptr);
}

void SetParams(TestHost& host, float const (&values)[4])
{
    for (unsigned i = 0; i < 4; ++i) {
        EffectParam p{};
        p.fValue = values[i];
        host.SetParamValue(i, p);
    }
}

// The one pass gives exactly what the plain steps give at each kernel
// width, for every layout, row lengths around the vector blocks, bytes over
// their whole range and floats with NaN, infinities and values beyond 0..1.
class PictureAdjustWidths : public ::testing::TestWithParam<int> {};

TEST_P(PictureAdjustWidths, OnePassEqualsThePlainSteps)
{
    const rbtest::KernelWidth kernels(GetParam());
    if (!kernels.Missing().empty())
        GTEST_SKIP() << kernels.Missing();
    const float settings[][4] = {{0.5001f, 0.5001f, 0.5001f, 0.5001f}, {0.64f, 0.4951f, 0.0f, 0.5751f},
                                 {0.87f, 0.265f, 0.2f, 0.5701f},       {0.64f, 0.48f, 1.0f, 0.0f},
                                 {1.0f, 1.0f, 1.0f, 1.0f},             {0.0f, 0.0f, 0.3f, 0.9f}};
    CColorTwist* effect = new CColorTwist();
    TestHost host;
    for (int format : {0, 1, 3, 4})
        for (auto const& setting : settings)
            for (int width : {1, 2, 3, 7, 8, 9, 15, 16, 17, 33}) {
                SCOPED_TRACE("format " + std::to_string(format) + " width " + std::to_string(width));
                SetParams(host, setting);
                TestFrame src(width, 3, format), fast(width, 3, format), plain(width, 3, format);
                src.FillRandom(width + 1);
                if (src.isFloat()) {
                    const double specials[] = {std::numeric_limits<double>::quiet_NaN(), INFINITY, -INFINITY, -0.5, 1.5};
                    for (int x = 0; x < width; ++x)
                        src.Set(x, 1, x % 4, specials[x % 5]);
                }
                ASSERT_TRUE(Render(effect, host, src, fast));
                {
                    PlainKernels force(true);
                    ASSERT_TRUE(Render(effect, host, src, plain));
                }
                EXPECT_TRUE(rbtest::FramesNear(fast, plain, rbtest::Whole(fast)));
                EXPECT_TRUE(fast.SentinelsIntact());
            }
    effect->Release();
}

INSTANTIATE_TEST_SUITE_P(Kernels, PictureAdjustWidths, ::testing::ValuesIn(rbtest::kKernelWidths),
                         rbtest::KernelWidthName);

// Without their scratch frames the alpha-first steps would draw nothing:
// the source is copied and the render fails; nothing stays allocated.
TEST(PictureAdjustKernels, FailedScratchFramesCopyTheSource)
{
    PlainKernels force(true);
    CColorTwist* effect = new CColorTwist();
    for (int format : {PixelFormatARGB8, PixelFormatARGB32F})
        for (int failFrom : {1, 2}) {
            TestHost host;
            TestAllocator allocator;
            allocator.FailFrom(failFrom);
            host.SetAllocator(&allocator);
            SetParams(host, {0.64f, 0.4951f, 0.0f, 0.5751f});
            TestFrame src(6, 4, format), dst(6, 4, format);
            src.FillRandom(3);
            EXPECT_FALSE(Render(effect, host, src, dst));
            EXPECT_TRUE(rbtest::FramesNear(dst, src, rbtest::Whole(src)));
            EXPECT_EQ(allocator.Live(), 0);
            EXPECT_GE(allocator.Allocations(), failFrom);
        }
    effect->Release();
}

}  // namespace
