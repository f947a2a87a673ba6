// RB_KERNEL_WIDTH=256 (set for this test program) limits the kernels from
// the start, read once when the library loaded.
#include "Platform/ipp/ippcore.h"
#include "Platform/ipp/ippi_simd.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(KernelWidthEnvironment, LimitsTheKernelsFromTheStart)
{
    ASSERT_STREQ(std::getenv("RB_KERNEL_WIDTH"), "256");
    EXPECT_EQ(ippStandInKernelWidthLimit(), 256);
#if RB_HAVE_SSE2
    EXPECT_FALSE(ipp_standin::HasAvx512bw());
    EXPECT_FALSE(ipp_standin::HasAvx512f());
    EXPECT_EQ(ipp_standin::HasAvx2(), __builtin_cpu_supports("avx2") != 0);
#endif
    // Read at load, not again.
    ASSERT_EQ(setenv("RB_KERNEL_WIDTH", "128", 1), 0);
    EXPECT_EQ(ippStandInKernelWidthLimit(), 256);
}

}  // namespace
