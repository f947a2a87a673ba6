// The fitted curve of the float workers: within a few units of 1e-7 of the
// curves it stands for over the gamma exponents and film weights the
// effects reach, the same from the sixteen- and eight-lane evaluations as
// from the scalar one, and values outside its segments left to the caller.
#include "Effects/UnitCurve.h"
#include "Processors/tests/PlainKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Color Mender's curve (S-curve, then the power) and Tone Wash's (the power,
// then the S-curve).
double MenderCurve(double t, double k, double gamma)
{
    const double s = ((std::sin((t - 0.5) * M_PI) + 1.0) * 0.5) * k + t * (1.0 - k);
    return std::pow(std::clamp(s, 0.0, 1.0), gamma);
}

double WashCurve(double v, double k, double gamma)
{
    const double e = std::pow(v, gamma);
    return (std::sin(e * M_PI - M_PI / 2.0) + 1.0) * 0.5 * k + e * (1.0 - k);
}

// Points over every segment: a dense ramp and each octave near 2^-16.
std::vector<float> Points()
{
    std::vector<float> points;
    for (int i = 1; i < 200000; ++i)
        points.push_back(static_cast<float>(i) / 200000.0f);
    for (int e = -16; e < 0; ++e)
        for (int j = 0; j < 512; ++j)
            points.push_back(std::ldexp(1.0f + j / 512.0f, e));
    return points;
}

TEST(UnitCurve, FitsTheEffectsCurves)
{
    const std::vector<float> points = Points();
    for (int curve = 0; curve < 2; ++curve)
        for (double k : {0.0, 0.4851, 0.9999, 1.0})
            for (double gamma : {0.125, 0.5, 0.616, 0.9999, 1.0, 1.62, 2.0}) {
                SCOPED_TRACE("curve " + std::to_string(curve) + " k " + std::to_string(k) + " gamma "
                             + std::to_string(gamma));
                auto f = [&](double x) { return curve == 0 ? MenderCurve(x, k, gamma) : WashCurve(x, k, gamma); };
                UnitCurve fitted;
                fitted.Fit(f);
                double worst = 0.0;
                int covered = 0;
                for (float x : points) {
                    float y;
                    if (!fitted.Evaluate(x, &y))
                        continue;
                    ++covered;
                    worst = std::max(worst, std::fabs(y - f(x)));
                }
                EXPECT_GT(covered, static_cast<int>(points.size()) - 4);
                EXPECT_LE(worst, 2.5e-7);
            }
}

TEST(UnitCurve, EndsAndOutsideValues)
{
    UnitCurve fitted;
    fitted.Fit([](double x) { return std::sqrt(x); });
    float y = -1.0f;
    EXPECT_TRUE(fitted.Evaluate(0.0f, &y));
    EXPECT_EQ(y, 0.0f);
    EXPECT_TRUE(fitted.Evaluate(1.0f, &y));
    EXPECT_EQ(y, 1.0f);
    fitted.SetEnds(0.25f, 0.75f);
    EXPECT_TRUE(fitted.Evaluate(0.0f, &y));
    EXPECT_EQ(y, 0.25f);
    EXPECT_TRUE(fitted.Evaluate(-0.0f, &y));  // a zero, whatever its sign
    EXPECT_EQ(y, 0.25f);
    for (float x : {1e-6f, -0.5f, 1.0000001f, 2.0f, std::numeric_limits<float>::quiet_NaN(),
                    std::numeric_limits<float>::infinity()})
        EXPECT_FALSE(fitted.Evaluate(x, &y)) << x;
    EXPECT_TRUE(fitted.Evaluate(std::ldexp(1.0f, -16), &y));
}

#if RB_HAVE_SSE2
// GCC 12's own AVX-512 headers trip its uninitialised-value warning
// (_mm512_undefined_* placeholders).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

// The vector evaluations (sixteen lanes with AVX-512, eight with AVX2 and
// FMA) give the scalar evaluation's bits lane for lane and leave the same
// values to the caller: segments of every octave, both ends, values below
// the first octave, above 1, negative, NaN and infinite.
class UnitCurveLanes : public ::testing::TestWithParam<int> {};

TEST_P(UnitCurveLanes, AsTheScalarEvaluation)
{
    const rbtest::KernelWidth width(GetParam());
    if (!width.Missing().empty())
        GTEST_SKIP() << width.Missing();
    UnitCurve fitted;
    fitted.Fit([](double x) { return MenderCurve(x, 0.7, 0.8); });
    fitted.SetEnds(0.0f, 1.0f);
    std::vector<float> in = {0.0f, 1.0f, 0.5f, 1e-6f, -0.25f, 0.999f, 0.123f, std::numeric_limits<float>::quiet_NaN(),
                             3e-5f, 0.75f, 1.5f, 0.25f, 0.0625f, 0.3f, 0.9f, 2e-5f, -0.0f,
                             std::numeric_limits<float>::infinity(), std::ldexp(1.0f, -16), 0.99999994f};
    for (int e = -16; e < 0; ++e)
        for (int q = 0; q < 4; ++q)
            in.push_back(std::ldexp(1.0f + (q + 0.37f) / 4.0f, e));
    in.resize((in.size() + 15) / 16 * 16, 0.625f);
    std::vector<float> out(in.size());
    std::vector<int> outside(in.size());
    if (GetParam() >= 512) {
        for (std::size_t i = 0; i < in.size(); i += 16)
            [&]() __attribute__((target("avx512f"))) {
                __mmask16 mask = 0;
                _mm512_storeu_ps(&out[i], fitted.Evaluate16(_mm512_loadu_ps(&in[i]), &mask));
                for (int j = 0; j < 16; ++j)
                    outside[i + j] = (mask >> j) & 1;
            }();
    } else {
        for (std::size_t i = 0; i < in.size(); i += 8)
            [&]() __attribute__((target("avx2,fma"))) {
                int mask = 0;
                _mm256_storeu_ps(&out[i], fitted.Evaluate8(_mm256_loadu_ps(&in[i]), &mask));
                for (int j = 0; j < 8; ++j)
                    outside[i + j] = (mask >> j) & 1;
            }();
    }
    for (std::size_t i = 0; i < in.size(); ++i) {
        float y;
        const bool covered = fitted.Evaluate(in[i], &y);
        EXPECT_EQ(covered, !outside[i]) << in[i];
        if (covered) {
            EXPECT_EQ(std::memcmp(&out[i], &y, sizeof(y)), 0) << in[i] << ": " << out[i] << " against " << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, UnitCurveLanes, ::testing::Values(512, 256), rbtest::KernelWidthName);

#pragma GCC diagnostic pop
#endif

}  // namespace
