// Flash Calm's vectorised brightness sum (the AVX-512 kernel and the AVX2
// one) against the luma formula, over row widths on both sides of the vector
// widths, padded rows and both 8-bit layouts; the effect's mean is the same
// with and without the vector kernels.
#include "Effects/FlashRemover.h"
#include "Effects/FlashRemoverKernels.h"
#include "Platform/ipp/ippcore.h"
#include "Processors/tests/FrameFixtures.h"
#include "Processors/tests/PlainKernels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using rbtest::TestFrame;

namespace {

// The sum of (76 R + 149 G + 30 B) >> 8 over the frame, pixel by pixel.
std::uint64_t LumaSum(TestFrame const& frame)
{
    const bool alphaFirst = frame.format() == PixelFormatARGB8;
    const int r = alphaFirst ? 1 : 2, g = alphaFirst ? 2 : 1, b = alphaFirst ? 3 : 0;
    std::uint64_t sum = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const auto v = [&](int c) { return static_cast<unsigned>(frame.Get(x, y, c)); };
            sum += (76u * v(r) + 149u * v(g) + 30u * v(b)) >> 8;
        }
    return sum;
}

// Each kernel width: the sum of the luma, and the effect's mean as the
// plain loop gives it.
class FlashRemoverWidths : public ::testing::TestWithParam<int> {};

TEST_P(FlashRemoverWidths, SumTheLumaOfEveryPixel)
{
    const rbtest::KernelWidth kernels(GetParam());
    if (!kernels.Missing().empty())
        GTEST_SKIP() << kernels.Missing();
    for (PixelFormat format : {PixelFormatBGRA8, PixelFormatARGB8})
        for (int width : {1, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 64, 67})
            for (int fill : {-1, 0, 255}) {
                SCOPED_TRACE("format " + std::to_string(format) + ", width " + std::to_string(width) + ", fill "
                             + std::to_string(fill));
                TestFrame frame(width, 3, format);
                if (fill < 0)
                    frame.FillRandom(static_cast<unsigned>(width));
                else
                    frame.Fill([&](int, int, int) { return fill; });
                std::uint64_t sum = 0;
                // The kernels run from AVX2 up.
                ASSERT_EQ(FlashRemoverKernels::SumLuma8u(frame.data(), frame.stride(), width, 3,
                                                         format == PixelFormatARGB8, &sum),
                          GetParam() >= 256);
                if (GetParam() >= 256) {
                    EXPECT_EQ(sum, LumaSum(frame));
                }
                float plain = 0.0f;
                {
                    rbtest::PlainKernels force(true);
                    plain = CFlashRemover::GetAverageIntensity(frame.ref());
                }
                EXPECT_EQ(CFlashRemover::GetAverageIntensity(frame.ref()), plain);
                EXPECT_FLOAT_EQ(plain, static_cast<float>(LumaSum(frame)) / (3.0f * width) / 255.0f);
            }
}

INSTANTIATE_TEST_SUITE_P(Kernels, FlashRemoverWidths, ::testing::ValuesIn(rbtest::kKernelWidths),
                         rbtest::KernelWidthName);

}  // namespace
