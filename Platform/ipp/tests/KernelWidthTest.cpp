// The kernel width limit: values round down to a width, and every processor
// query of the kernels answers within it.
#include "Platform/ipp/ippcore.h"
#include "Platform/ipp/ippi_simd.h"
#include "Processors/tests/PlainKernels.h"

#include <gtest/gtest.h>

namespace {

// Sets the kernel width limit and checks what is read back, then that the processor queries report
// a feature only when the processor has it and the limit allows its width. Requests round down to
// 512, 256 or 128, with 128 as the floor: 511 gives 256, and -5 gives 128.
TEST(KernelWidth, ValuesRoundDownToAWidth)
{
    const rbtest::KernelWidth restore(512);
    const int cases[][2] = {{512, 512}, {4096, 512}, {511, 256}, {256, 256}, {300, 256}, {255, 128},
                            {128, 128}, {0, 128},    {-5, 128}};
    for (auto const& c : cases) {
        ippStandInLimitKernelWidth(c[0]);
        EXPECT_EQ(ippStandInKernelWidthLimit(), c[1]) << c[0];
    }
}

#if RB_HAVE_SSE2
TEST(KernelWidth, QueriesAnswerWithinTheLimit)
{
    const bool avx2 = __builtin_cpu_supports("avx2"), fma = __builtin_cpu_supports("fma");
    const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    // Builds on avx512, so this query also expects the f and bw features.
    const bool vbmi = avx512 && __builtin_cpu_supports("avx512vbmi");
    for (int bits : {512, 256, 128}) {
        const rbtest::KernelWidth limit(bits);
        EXPECT_EQ(ipp_standin::HasAvx2(), avx2 && bits >= 256) << bits;
        EXPECT_EQ(ipp_standin::HasAvx2Fma(), avx2 && fma && bits >= 256) << bits;
        EXPECT_EQ(ipp_standin::HasAvx512f(), __builtin_cpu_supports("avx512f") && bits >= 512) << bits;
        EXPECT_EQ(ipp_standin::HasAvx512bw(), avx512 && bits >= 512) << bits;
        EXPECT_EQ(ipp_standin::HasAvx512Vbmi(), vbmi && bits >= 512) << bits;
        // Holds even at 128: the limit narrows the kernels but does not turn them off.
        EXPECT_TRUE(ipp_standin::UseSimd()) << bits;
    }
}
#endif

}  // namespace
