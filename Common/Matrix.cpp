/*
 * Builds and combines affine transforms, applies them to the corners of a rectangle and exports
 * them as six doubles. The Set functions reset m and fill in one elementary transform; the Add
 * functions build that transform in a local matrix and hand it to Multiply. All of them work on m,
 * while coefficients is a copy that only GetCoefficients refreshes, so call it again after m
 * changes.
 */
#include "Common/Matrix.h"

#include <cmath>
#include <cstdint>

namespace {

// Truncation toward zero without the undefined cases: NaN gives 0 and values
// beyond the int range saturate (the clamp is done in float first).
int32_t TruncateToInt(float v) {
    if (std::isnan(v)) return 0;
    // 2147483647 has no exact float, but 2147483648 does, so the test is >= that. The next float
    // below it, 2147483520, still fits an int.
    if (v >= 2147483648.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(v);
}

}  // namespace

CMatrix::CMatrix() : coefficients{} { Init(); }

CMatrix::CMatrix(float const* nine) : coefficients{} { Init(nine); }

// Copies m only; coefficients stays zero until GetCoefficients is called.
CMatrix::CMatrix(CMatrix const* other) : coefficients{} {
    if (!other) {
        Init();
        return;
    }
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] = other->m[r][c];
}

void CMatrix::Init() {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] = r == c ? 1.0f : 0.0f;
}

void CMatrix::Init(float const* nine) {
    if (!nine) {
        Init();
        return;
    }
    // Entry 5, for example, goes to row 1, column 2.
    for (int i = 0; i < 9; ++i) m[i / 3][i % 3] = nine[i];
}

// Null leaves the matrix as it is. The temporary also allows other to be this matrix itself.
void CMatrix::Multiply(CMatrix const* other) {
    if (!other) return;
    float t[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            t[r][c] = m[r][0] * other->m[0][c] + m[r][1] * other->m[1][c] + m[r][2] * other->m[2][c];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] = t[r][c];
}

void CMatrix::SetTranspose(float dx, float dy) {
    Init();
    m[2][0] = dx;
    m[2][1] = dy;
}

void CMatrix::AddTranspose(float dx, float dy) {
    CMatrix e;
    e.SetTranspose(dx, dy);
    // Order matters: a shift by 10 followed by AddScale(2) takes x = 1 to 22, the reverse order to
    // 12.
    Multiply(&e);
}

void CMatrix::SetShear(float a, float b) {
    Init();
    m[1][0] = a;
    m[0][1] = b;
}

void CMatrix::AddShear(float a, float b) {
    CMatrix e;
    e.SetShear(a, b);
    Multiply(&e);
}

void CMatrix::SetRotate(float angle) {
    Init();
    float const c = std::cos(angle);
    float const s = std::sin(angle);
    m[0][0] = c;
    m[1][0] = -s;
    m[0][1] = s;
    m[1][1] = c;
}

void CMatrix::AddRotate(float angle) {
    CMatrix e;
    e.SetRotate(angle);
    Multiply(&e);
}

void CMatrix::SetScale(float s) { SetScale(s, s); }

void CMatrix::SetScale(float sx, float sy) {
    Init();
    m[0][0] = sx;
    m[1][1] = sy;
}

void CMatrix::AddScale(float s) { AddScale(s, s); }

void CMatrix::AddScale(float sx, float sy) {
    CMatrix e;
    e.SetScale(sx, sy);
    Multiply(&e);
}

// The corners are not sorted again: with SetScale(-1, 1), left 0 and right 10 become 0 and -10.
void CMatrix::TransformRect(tagRECT const& in, tagRECT& out) const {
    float const x0 = static_cast<float>(in.left), y0 = static_cast<float>(in.top);
    float const x1 = static_cast<float>(in.right), y1 = static_cast<float>(in.bottom);
    // Computed before writing, so in and out may be the same record.
    int32_t const left = TruncateToInt(x0 * m[0][0] + y0 * m[1][0] + m[2][0]);
    int32_t const top = TruncateToInt(x0 * m[0][1] + y0 * m[1][1] + m[2][1]);
    int32_t const right = TruncateToInt(x1 * m[0][0] + y1 * m[1][0] + m[2][0]);
    int32_t const bottom = TruncateToInt(x1 * m[0][1] + y1 * m[1][1] + m[2][1]);
    out.left = left;
    out.top = top;
    out.right = right;
    out.bottom = bottom;
}

// The result points into this object, so it lasts no longer than the matrix and the next call
// overwrites it.
double const (*CMatrix::GetCoefficients())[3] {
    coefficients[0][0] = m[0][0];
    coefficients[0][1] = m[1][0];
    coefficients[0][2] = m[2][0];
    coefficients[1][0] = m[0][1];
    coefficients[1][1] = m[1][1];
    coefficients[1][2] = m[2][1];
    return coefficients;
}
