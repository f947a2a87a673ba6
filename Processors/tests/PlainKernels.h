// Forces the plain twins of every vectorised kernel while in scope, so that a
// test can compare both paths; restores the vectorised kernels however the
// test ends. KernelWidth limits the kernels to a width instead, so that a
// test can run each width this processor has against the plain twins.
#pragma once

#include "Platform/ipp/ippcore.h"
#include "Platform/ipp/ippi_simd.h"

#include <gtest/gtest.h>

#include <string>

namespace rbtest {

struct PlainKernels {
    explicit PlainKernels(bool on) { ippStandInForcePlainKernels(on ? 1 : 0); }
    ~PlainKernels() { ippStandInForcePlainKernels(0); }
    PlainKernels(PlainKernels const&) = delete;
    PlainKernels& operator=(PlainKernels const&) = delete;
};

// Empty when this processor has the instructions of the kernels of `bits`
// width (at 512 AVX-512 F and BW, and VBMI as well when `vbmi`, for the
// byte permutes of the table look-ups; at 256 AVX2 and FMA); otherwise what
// it lacks.
inline std::string MissingKernels(int bits, bool vbmi = false)
{
#if RB_HAVE_SSE2
    // The processor's answers, whatever the limit.
    const int limit = ippStandInKernelWidthLimit();
    ippStandInLimitKernelWidth(512);
    std::string missing;
    if (bits >= 512 && !ipp_standin::HasAvx512bw())
        missing = "this processor has no AVX-512 F and BW: the 512-bit kernels cannot run here";
    else if (bits >= 512 && vbmi && !ipp_standin::HasAvx512Vbmi())
        missing = "this processor has no AVX-512 VBMI: the 512-bit byte permutes cannot run here";
    else if (bits >= 256 && !ipp_standin::HasAvx2Fma())
        missing = "this processor has no AVX2 with FMA: the 256-bit kernels cannot run here";
    ippStandInLimitKernelWidth(limit);
    return missing;
#else
    return "no vector kernels in this build";
#endif
}

// The widest kernels in bits (512, 256 or 128) while in scope; the limit
// found is restored however the test ends. Missing() says what this
// processor lacks for that width (MissingKernels): a test then skips with
// it, e.g.
//     const rbtest::KernelWidth width(GetParam());
//     if (!width.Missing().empty())
//         GTEST_SKIP() << width.Missing();
class KernelWidth {
public:
    explicit KernelWidth(int bits, bool vbmi = false)
        : m_previous(ippStandInKernelWidthLimit()), m_missing(MissingKernels(bits, vbmi))
    {
        ippStandInLimitKernelWidth(bits);
    }
    ~KernelWidth() { ippStandInLimitKernelWidth(m_previous); }
    KernelWidth(KernelWidth const&) = delete;
    KernelWidth& operator=(KernelWidth const&) = delete;

    std::string const& Missing() const { return m_missing; }

private:
    int m_previous;
    std::string m_missing;
};

// The widths a kernel test runs: AVX-512, AVX2 (with FMA), SSE2.
constexpr int kKernelWidths[] = {512, 256, 128};

// Test names for the widths: Avx512, Avx2, Sse2.
inline std::string KernelWidthName(::testing::TestParamInfo<int> const& info)
{
    return info.param >= 512 ? "Avx512" : info.param >= 256 ? "Avx2" : "Sse2";
}

}  // namespace rbtest
