// Table sine and cosine and a fixed-step square root for per-pixel loops, and
// the 0..1 clamp. The fast forms trade accuracy for speed: no library call on
// the usual path, one table read per sine or cosine.
#pragma once

#include <cmath>

class VKMath {
public:
    // Entry i is sin (cos) of 2*pi*i/628 rounded to six decimals, i = 0..628.
    static float const afSin[629];
    static float const afCos[629];

    static float FastSin(float x) { return afSin[TableIndex(x)]; }
    static float FastCos(float x) { return afCos[TableIndex(x)]; }

    // Newton's method with five steps from (x + 1) / 2: close near 1 and for
    // the small values its callers pass; FastSqrt(0) is 0.015625 and large
    // arguments come out far too big (these are the values callers expect).
    static float FastSqrt(float x) {
        float a = (x + 1) / 2;
        for (int i = 0; i < 5; ++i) a = (x / a + a) / 2;
        return a;
    }

private:
    // The wrap constants are the ones the tables were made for, not 2*pi.
    static int TableIndex(float x) {
        if (x > 6.2831855 || x < 0)
            x = static_cast<float>(x - std::floor(x * 0.15915494) * 6.2831855);
        double const i = x * 100 + 0.5;
        // Clamped before the conversion: NaN and huge arguments (whose wrap
        // loses all precision) have no defined int value.
        if (!(i >= 1.0)) return 0;  // NaN included
        if (i >= 628.0) return 628;
        return static_cast<int>(i);
    }
};

// v above 1 becomes 1, below 0 becomes 0; anything else, NaN included, stays.
inline void Threshold(float& v) {
    if (v > 1) v = 1;
    else if (v < 0) v = 0;
}
