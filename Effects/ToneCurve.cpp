/*
 * Fills a 256-entry byte table with a blend of the identity and a half sine wave.
 */
#include "Effects/ToneCurve.h"

#include <algorithm>
#include <cmath>

void BuildToneCurve(float x, unsigned char* table)
{
    constexpr double kPi = 3.14159265358979323846;
    for (int i = 0; i < kToneCurveSize; ++i) {
        const float t = static_cast<float>(i) / 255.0f;
        const float angle = static_cast<float>(t * kPi - kPi / 2.0);
        const float s = static_cast<float>((std::sin(static_cast<double>(angle)) + 1.0) * 0.5);
        // An x above 1 can overshoot both ends, hence the clamp below.
        const int v = static_cast<int>((s * x + t * (1.0f - x)) * 255.0f);
        table[i] = static_cast<unsigned char>(std::min(std::max(v, 0), 255));
    }
}
