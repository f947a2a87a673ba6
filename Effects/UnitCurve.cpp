#include "Effects/UnitCurve.h"

#include <cmath>
#include <cstring>

double UnitCurve::Node(int k) { return std::cos((2.0 * k + 1.0) * M_PI / (2.0 * (kDegree + 1))); }

// Segment 0 starts at 2^-16; segment 63, octave 15 and quarter 3, spans 0.875 to 1.
double UnitCurve::SegmentPoint(int segment, double u)
{
    const int octave = segment / 4, quarter = segment % 4;
    const double start = std::ldexp(1.0, octave - 16);
    return start * (1.0 + (quarter + (u + 1.0) / 2.0) / 4.0);
}

// Chebyshev interpolation at the nodes, then the power basis of u.
void UnitCurve::SetSegment(int segment, double const (&values)[kDegree + 1])
{
    constexpr int n = kDegree + 1;
    double chebyshev[n];
    for (int j = 0; j < n; ++j) {
        double sum = 0.0;
        for (int k = 0; k < n; ++k)
            sum += values[k] * std::cos(j * (2.0 * k + 1.0) * M_PI / (2.0 * n));
        chebyshev[j] = sum * (j == 0 ? 1.0 : 2.0) / n;
    }
    // T_j in the power basis by T_{j+1} = 2 u T_j - T_{j-1}.
    double t[n][n] = {};
    t[0][0] = 1.0;
    t[1][1] = 1.0;
    for (int j = 1; j + 1 < n; ++j)
        for (int d = 0; d < n; ++d)
            t[j + 1][d] = (d > 0 ? 2.0 * t[j][d - 1] : 0.0) - t[j - 1][d];
    for (int d = 0; d < n; ++d) {
        double sum = 0.0;
        for (int j = 0; j < n; ++j)
            sum += chebyshev[j] * t[j][d];
        m_Coefficients[d][segment] = static_cast<float>(sum);
        // The AVX2 path reads this copy, so both must hold the same floats.
        m_BySegment[segment][d] = m_Coefficients[d][segment];
    }
}

bool UnitCurve::Evaluate(float x, float* out) const
{
    if (x == 0.0f || x == 1.0f) {
        *out = x == 0.0f ? m_fAtZero : m_fAtOne;
        return true;
    }
    std::uint32_t bits;
    std::memcpy(&bits, &x, sizeof(bits));
    // For x = 0.5 this is 504 - 444 = 60. Values below the range wrap round to large numbers, so
    // one unsigned test rejects both sides.
    const std::uint32_t index = (bits >> 21) - static_cast<std::uint32_t>(kFirstOctave << 2);
    if (index >= static_cast<std::uint32_t>(kSegments))
        return false;
    // The low 21 bits, scaled to [-1, 1).
    const float u = static_cast<float>(bits & 0x1FFFFF) * (1.0f / 1048576.0f) - 1.0f;
    float sum = m_Coefficients[kDegree][index];
    for (int k = kDegree - 1; k >= 0; --k)
        sum = std::fma(sum, u, m_Coefficients[k][index]);
    *out = sum;
    return true;
}
