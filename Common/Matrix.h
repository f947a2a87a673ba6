// 3x3 affine matrix with row vectors: a point (x, y) maps to
//   x' = x*m00 + y*m10 + m20,  y' = x*m01 + y*m11 + m21.
// Every Set form starts from the identity; every Add form multiplies on the
// right (this = this * E), so E applies after the transform already held.
#pragma once

#include "Common/WinTypes.h"

class CMatrix {
public:
    CMatrix();
    explicit CMatrix(float const* nine);  // row-major; null gives the identity
    explicit CMatrix(CMatrix const* other);

    void Init();
    void Init(float const* nine);

    // this = this * other, computed into a temporary first.
    void Multiply(CMatrix const* other);

    // "Transpose" is this code base's word for a translation.
    void SetTranspose(float dx, float dy);
    void AddTranspose(float dx, float dy);
    // x' = x + a*y, y' = b*x + y.
    void SetShear(float a, float b);
    void AddShear(float a, float b);
    // Radians; (1, 0) turns towards (0, 1).
    void SetRotate(float angle);
    void AddRotate(float angle);
    void SetScale(float s);
    void SetScale(float sx, float sy);
    void AddScale(float s);
    void AddScale(float sx, float sy);

    // Maps only the corners (left, top) and (right, bottom), each coordinate
    // computed in float and truncated toward zero; under rotation or shear the
    // result is not the bounding box.
    void TransformRect(tagRECT const& in, tagRECT& out) const;

    // Writes and returns {{m00, m10, m20}, {m01, m11, m21}}, the coefficient
    // form of the affine warp.
    double const (*GetCoefficients())[3];

    float m[3][3];
    double coefficients[2][3];
};
