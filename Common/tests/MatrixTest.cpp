// The affine matrix (row vectors, Add forms applied after the held
// transform), the table sine and cosine, the fixed-step square root and the
// 0..1 clamp.
#include "Common/Matrix.h"
#include "Common/VKMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

namespace {

// Matrix cases build a CMatrix with Set calls, which start afresh, and Add calls, which build on
// what is held, then push a point or rectangle through it and compare with values worked out by
// hand. The VKMath cases compare the fast functions with the tables they read or with the standard
// library, using tolerances derived from the table step. Exact comparison is used where a result
// must be a particular table entry or a whole number, and a near comparison where float rounding
// enters.
constexpr float kPi = 3.14159265358979f;

struct Point {
    float x, y;
};

// Multiplies the row (x, y, 1) by the matrix, so row 2 holds the translation. The third column is
// left out, which is valid only while it stays (0, 0, 1); the test below checks that separately.
Point Apply(CMatrix const& m, Point p) {
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + m.m[2][0], p.x * m.m[0][1] + p.y * m.m[1][1] + m.m[2][1]};
}

TEST(MatrixTest, BuildsAndComposesTransforms) {
    // Order decides the result. Translating (1, 1) by (5, 7) and then scaling by 2 gives (6 * 2, 8
    // * 2) = (12, 16), while scaling first gives (2 + 5, 2 + 7) = (7, 9).
    struct Case {
        char const* name;
        std::function<void(CMatrix&)> build;
        Point in, out;
    } const cases[] = {
        {"identity", [](CMatrix&) {}, {3, -4}, {3, -4}},
        {"rotate quarter", [](CMatrix& m) { m.SetRotate(kPi / 2); }, {1, 0}, {0, 1}},
        {"translate then scale", [](CMatrix& m) { m.SetTranspose(5, 7); m.AddScale(2); }, {1, 1}, {12, 16}},
        {"scale then translate", [](CMatrix& m) { m.SetScale(2); m.AddTranspose(5, 7); }, {1, 1}, {7, 9}},
        {"shear", [](CMatrix& m) { m.SetShear(2, 3); }, {1, 1}, {3, 4}},
        {"add shear", [](CMatrix& m) { m.SetTranspose(1, 0); m.AddShear(0, 1); }, {0, 0}, {1, 1}},
        {"scale xy", [](CMatrix& m) { m.SetScale(2, 3); }, {1, 1}, {2, 3}},
        {"add scale xy", [](CMatrix& m) { m.SetTranspose(1, 1); m.AddScale(2, 3); }, {0, 0}, {2, 3}},
        {"translate then rotate", [](CMatrix& m) { m.SetTranspose(1, 0); m.AddRotate(kPi / 2); }, {0, 0}, {0, 1}},
        {"rotate then translate", [](CMatrix& m) { m.SetRotate(kPi / 2); m.AddTranspose(1, 0); }, {0, 0}, {1, 0}},
        {"set resets", [](CMatrix& m) { m.SetShear(5, 5); m.SetScale(2); }, {1, 1}, {2, 2}},
    };
    for (Case const& c : cases) {
        CMatrix m;
        c.build(m);
        Point const p = Apply(m, c.in);
        // The float nearest to a quarter turn has a cosine that is not quite 0, so the rotated
        // points need a small tolerance.
        EXPECT_NEAR(p.x, c.out.x, 1e-6) << c.name;
        EXPECT_NEAR(p.y, c.out.y, 1e-6) << c.name;
        // The third column stays (0, 0, 1).
        EXPECT_EQ(m.m[0][2], 0.0f) << c.name;
        EXPECT_EQ(m.m[1][2], 0.0f) << c.name;
        EXPECT_EQ(m.m[2][2], 1.0f) << c.name;
    }
}

TEST(MatrixTest, RotationAndShearEntries) {
    CMatrix m;
    m.SetRotate(0.5f);
    EXPECT_FLOAT_EQ(m.m[0][0], std::cos(0.5f));
    // The minus sign sits in row 1 because points are rows; this turns (1, 0) towards (0, 1) for a
    // positive angle.
    EXPECT_FLOAT_EQ(m.m[1][0], -std::sin(0.5f));
    EXPECT_FLOAT_EQ(m.m[0][1], std::sin(0.5f));
    EXPECT_FLOAT_EQ(m.m[1][1], std::cos(0.5f));
    // The first shear value is how much y adds to x, the second how much x adds to y. Swapping
    // them would transpose the shear.
    m.SetShear(0.25f, -2.0f);
    EXPECT_EQ(m.m[1][0], 0.25f);
    EXPECT_EQ(m.m[0][1], -2.0f);
}

TEST(MatrixTest, MultiplyIsTheOrdinaryProductAndSafeOnItself) {
    float const a9[9] = {1, 2, 0, 3, 4, 0, 5, 6, 1};
    float const b9[9] = {2, 0, 0, 1, 3, 0, -1, 2, 1};
    CMatrix a(a9), b(b9);
    // The held matrix is the left factor: the first entry is 1 * 2 + 2 * 1 = 4. The reverse order
    // would give 2 * 1 + 0 * 3 = 2, so this also fixes the order of the factors.
    a.Multiply(&b);
    float const expected[9] = {4, 6, 0, 10, 12, 0, 15, 20, 1};  // worked by hand
    for (int i = 0; i < 9; ++i) EXPECT_EQ(a.m[i / 3][i % 3], expected[i]) << i;

    CMatrix r;
    r.SetRotate(0.3f);
    // Both factors are the destination here, so the product must be finished before any entry is
    // overwritten. Two turns of 0.3 must equal one of 0.6.
    r.Multiply(&r);
    CMatrix twice;
    twice.SetRotate(0.6f);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(r.m[i / 3][i % 3], twice.m[i / 3][i % 3], 1e-6) << i;

    CMatrix copy(&a);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(copy.m[i / 3][i % 3], expected[i]) << i;
    // Init turns a filled matrix back into the identity, translation included.
    copy.Init();
    EXPECT_EQ(copy.m[2][0], 0.0f);
    EXPECT_EQ(copy.m[1][1], 1.0f);
}

// Only the top-left and bottom-right corners are mapped. After a quarter turn (10, 4) lands on
// (-4, 10), and adding 0.5 and truncating gives (-3, 10), so right ends up less than left.
// Truncation also moves -0.5 to 0 and -1.5 to -1, where rounding down would give -1 and -2.
TEST(MatrixTest, TransformRectMapsTwoCornersAndTruncatesTowardZero) {
    float const nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        char const* name;
        std::function<void(CMatrix&)> build;
        tagRECT in, out;
    } const cases[] = {
        {"scale 1.5", [](CMatrix& m) { m.SetScale(1.5f); }, {0, 0, 10, 10}, {0, 0, 15, 15}},
        {"translate -0.5", [](CMatrix& m) { m.SetTranspose(-0.5f, -0.5f); }, {0, 0, 10, 10}, {0, 0, 9, 9}},
        {"translate -1.5", [](CMatrix& m) { m.SetTranspose(-1.5f, 2.75f); }, {0, 0, 10, 10}, {-1, 2, 8, 12}},
        // Only two corners: a quarter turn does not give the bounding box.
        {"rotate", [](CMatrix& m) { m.SetRotate(kPi / 2); m.AddTranspose(0.5f, 0.5f); }, {0, 0, 10, 4},
         {0, 0, -3, 10}},
        // Out of range and NaN coordinates saturate or become 0 instead of
        // being undefined conversions.
        {"huge", [](CMatrix& m) { m.SetScale(1e10f); }, {-1, 0, 1, 1}, {INT32_MIN, 0, INT32_MAX, INT32_MAX}},
        {"nan", [nan](CMatrix& m) { m.SetTranspose(nan, 1); }, {0, 0, 10, 10}, {0, 1, 0, 11}},
    };
    for (Case const& c : cases) {
        CMatrix m;
        c.build(m);
        tagRECT out{};
        m.TransformRect(c.in, out);
        EXPECT_EQ(out.left, c.out.left) << c.name;
        EXPECT_EQ(out.top, c.out.top) << c.name;
        EXPECT_EQ(out.right, c.out.right) << c.name;
        EXPECT_EQ(out.bottom, c.out.bottom) << c.name;
        // The same record as input and output.
        tagRECT same = c.in;
        // The right edge is computed from the input's right and bottom, so the input must be read
        // before the shared record is written.
        m.TransformRect(same, same);
        EXPECT_EQ(same.right, c.out.right) << c.name;
    }
}

TEST(MatrixTest, CoefficientsAreTheTwoColumnsAsRows) {
    float const nine[9] = {1, 2, 0, 3, 4, 0, 5, 6, 1};
    CMatrix m(nine);
    // The result points into the matrix itself, so it must not outlive it. Row 0 holds the factors
    // of x, y and 1 for the new x, here 1, 3, 5, and row 1 those for the new y.
    double const(*c)[3] = m.GetCoefficients();
    EXPECT_EQ(c, m.coefficients);
    double const expected[2][3] = {{1, 3, 5}, {2, 4, 6}};
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(c[r][k], expected[r][k]) << r << k;
}

TEST(VKMathTest, TablesAreSineAndCosineRoundedToSixDecimals) {
    // Both ends are included, which makes 629 entries; the last repeats the angle of the first, so
    // an index of 628 needs no wrap.
    for (int i = 0; i <= 628; ++i) {
        double const a = 2 * M_PI * i / 628;
        EXPECT_EQ(VKMath::afSin[i], static_cast<float>(std::round(std::sin(a) * 1e6) / 1e6)) << i;
        EXPECT_EQ(VKMath::afCos[i], static_cast<float>(std::round(std::cos(a) * 1e6) / 1e6)) << i;
        // Rounding to six decimals costs at most 5e-7, and the small remainder allows for storing
        // the value as a float.
        EXPECT_NEAR(VKMath::afSin[i], std::sin(a), 5.5e-7) << i;
        EXPECT_NEAR(VKMath::afCos[i], std::cos(a), 5.5e-7) << i;
    }
    EXPECT_EQ(VKMath::afSin[628], 0.0f);
    // In double precision the sine of a full turn comes out as a tiny negative number, which
    // rounds to -0. The equality above cannot tell -0 from 0, hence the sign check.
    EXPECT_FALSE(std::signbit(VKMath::afSin[628]));
    EXPECT_EQ(VKMath::afCos[628], 1.0f);
}

TEST(VKMathTest, FastSinAndCosPickTheTableEntry) {
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const inf = std::numeric_limits<float>::infinity();
    // The entry is the wrapped angle times 100, rounded to nearest: 7 wraps to 0.7168145, and
    // 71.68 becomes 72. Angles below zero are first lifted by whole turns, so -1 becomes 5.2831855
    // and picks 528. NaN has no usable index and takes entry 0.
    struct Case {
        float x;
        int entry;
    } const cases[] = {
        {0.0f, 0},
        {0.004f, 0},
        {0.006f, 1},     // rounds to the nearest hundredth
        {1.5708f, 157},  // about 1
        {3.0f, 300},
        {6.28f, 628},
        {6.2831855f, 628},  // the wrap starts only above this
        {6.2832f, 0},       // just above: wraps to ~0
        {7.0f, 72},         // 7 - 6.2831855 = 0.7168145
        {-1.0f, 528},       // -1 + 6.2831855
        {-7.0f, 557},       // -7 + 2 * 6.2831855 = 5.566371
        {nan, 0},
        {inf, 0},   // the wrap gives NaN
        {-inf, 0},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(VKMath::FastSin(c.x), VKMath::afSin[c.entry]) << c.x;
        EXPECT_EQ(VKMath::FastCos(c.x), VKMath::afCos[c.entry]) << c.x;
    }
    EXPECT_EQ(VKMath::FastSin(-1.0f), VKMath::FastSin(5.2831855f));
    EXPECT_EQ(VKMath::FastSin(0), 0.0f);
    EXPECT_EQ(VKMath::FastCos(0), 1.0f);
    // Huge arguments lose their angle in the wrap but still land in the table.
    for (float x : {1e30f, -1e30f, std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()}) {
        // At this size neighbouring floats lie far more than a turn apart, so no exact value is
        // expected, only one inside the range of a sine.
        float const s = VKMath::FastSin(x);
        EXPECT_TRUE(s >= -1.0f && s <= 1.0f) << x;
    }
}

TEST(VKMathTest, FastSinFollowsSineWithinTheTableStep) {
    // The index rounds x to a hundredth (half a step, 0.005) while the table
    // steps by 2*pi/628, a little more than 0.01: at the end of the turn the
    // two drift 0.0032 apart.
    for (float x = -20.0f; x <= 20.0f; x += 0.0137f) {
        // Sine and cosine change no faster than their angle, so the two errors in the angle, 0.005
        // + 0.0032 = 0.0082, also bound the error of the result.
        EXPECT_NEAR(VKMath::FastSin(x), std::sin(x), 0.0083) << x;
        EXPECT_NEAR(VKMath::FastCos(x), std::cos(x), 0.0083) << x;
    }
}

TEST(VKMathTest, FastSqrtTakesFiveNewtonSteps) {
    EXPECT_FLOAT_EQ(VKMath::FastSqrt(4.0f), 2.0f);
    EXPECT_EQ(VKMath::FastSqrt(1.0f), 1.0f);
    // For 0 a Newton step just halves the guess, and five halvings take 0.5 to 0.015625. The
    // result is never exactly 0, so callers cannot test for that.
    EXPECT_EQ(VKMath::FastSqrt(0.0f), 0.015625f);
    EXPECT_NEAR(VKMath::FastSqrt(0.25f), 0.5f, 1e-6);
    // The true root is 1000. A guess far too large is only about halved by each step, so five
    // steps are too few and large inputs come out many times too big.
    EXPECT_NEAR(VKMath::FastSqrt(1000000.0f), 15646.0f, 1.0f);
}

TEST(VKMathTest, ThresholdClampsToZeroOne) {
    struct Case {
        float in, out;
    } const cases[] = {{1.5f, 1.0f}, {-0.2f, 0.0f}, {0.3f, 0.3f}, {1.0f, 1.0f}, {0.0f, 0.0f},
                       {std::numeric_limits<float>::infinity(), 1.0f},
                       {-std::numeric_limits<float>::infinity(), 0.0f}};
    for (Case const& c : cases) {
        float v = c.in;
        // The value is changed in place through the argument, so a copy is passed and the table
        // entry stays available for the message.
        Threshold(v);
        EXPECT_EQ(v, c.out) << c.in;
    }
    // NaN comes through unchanged, so the 0..1 range holds only for inputs that are numbers.
    float v = std::numeric_limits<float>::quiet_NaN();
    Threshold(v);
    EXPECT_TRUE(std::isnan(v));
}

}  // namespace
