// Affine warps by a held matrix, quadrangle warps and perspective warps.
#pragma once

#include "Common/Frame.h"
#include "Common/Matrix.h"

namespace Processors {

// The setters multiply the held matrix on the right, so transforms apply in
// call order (SetScale(2) then SetTranspose(10, 0) scales first). Only the
// destination pixels whose source point lies inside the source are written.
class CWarpAffine {
public:
    void Reset();
    void SetScale(float s);
    void SetScale(float sx, float sy);
    void SetRotate(float radians);
    void SetShear(float a, float b);
    void SetTranspose(float dx, float dy);  // a translation

    // Over the common size, linear interpolation.
    bool Process(CFrame* src, CFrame* dst);
    // Each frame's own size; interpolation is the primitives' code (1 nearest,
    // 2 linear, 4 cubic; any other is refused).
    bool Process(CFrame* src, CFrame* dst, int interpolation);

    CMatrix m_matrix;
};

// Maps srcQuad of src onto dstQuad of dst (8-bit four-channel frames only) by
// the affine transform of their first three vertices; a null quadrangle is
// the rectangle (0, 0), (w, 0), (w, h), (0, h) of the common size. Fourth
// vertices that disagree with that transform make the result false.
class CWarpQuad {
public:
    bool Process(CFrame* src, CFrame* dst, double (*srcQuad)[2], double (*dstQuad)[2]);
    // The quadrangle onto which the held matrix maps the frame's first and
    // last pixel centres; the primitive's status (0 on success).
    int GetAffineQuad(CFrame* frame, double (*quad)[2]);

    CMatrix m_matrix;
};

// Maps the whole of src (its first to last pixel centres) onto quad of dst.
class CWarpPerspective {
public:
    bool Process(CFrame* src, CFrame* dst, double (*quad)[2], int interpolation);
};

}  // namespace Processors
