/*
 * Checks frames, hands affine, quadrangle and perspective warps to the IPP primitives and turns
 * their status into a result. CWarpAffine gathers transforms in its held matrix, so the order of
 * setter calls matters and they build up until Reset. CWarpQuad::Process derives its transform
 * from the two quadrangles instead; in that class the held matrix serves GetAffineQuad.
 * CWarpPerspective keeps no state and computes its coefficients on each call.
 */
#include "Processors/Warp.h"

#include "Platform/ipp/ippi_warp.h"
#include "Processors/Layout.h"

namespace Processors {

namespace {

// One primitive handles both frames with a single pixel type, so their layouts must agree. Callers
// may use *out only after a true result: it stays unset when a frame or buffer is null.
bool SameLayout(CFrame* src, CFrame* dst, LayoutClass* out)
{
    if (!src || !dst || !src->m_pBuffer || !dst->m_pBuffer)
        return false;
    *out = Layout(src);
    return *out != LayoutClass::None && Layout(dst) == *out;
}

// The caller chooses how much of the source may be read (srcSize) and which destination pixels may
// be written (dstRoi); the two Process overloads differ in just that and in the interpolation.
bool WarpAffine(CFrame* src, CFrame* dst, IppiSize srcSize, IppiRect dstRoi, double const (*c)[3], int interpolation)
{
    LayoutClass layout;
    if (!SameLayout(src, dst, &layout))
        return false;
    const IppiRect srcRoi{0, 0, srcSize.width, srcSize.height};
    // Row steps are in bytes for the float primitives too, although their pointers are Ipp32f*.
    const int ss = src->m_nByteSpan, ds = dst->m_nByteSpan;
    auto f32 = [](unsigned char* p) { return reinterpret_cast<Ipp32f*>(p); };
    IppStatus st;
    switch (layout) {
    case LayoutClass::Float4:
        st = ippiWarpAffine_32f_C4R(f32(src->m_pBuffer), srcSize, ss, srcRoi, f32(dst->m_pBuffer), ds, dstRoi, c, interpolation);
        break;
    case LayoutClass::Byte4:
        st = ippiWarpAffine_8u_C4R(src->m_pBuffer, srcSize, ss, srcRoi, dst->m_pBuffer, ds, dstRoi, c, interpolation);
        break;
    case LayoutClass::Byte1:
        st = ippiWarpAffine_8u_C1R(src->m_pBuffer, srcSize, ss, srcRoi, dst->m_pBuffer, ds, dstRoi, c, interpolation);
        break;
    case LayoutClass::Float1:
        st = ippiWarpAffine_32f_C1R(f32(src->m_pBuffer), srcSize, ss, srcRoi, f32(dst->m_pBuffer), ds, dstRoi, c, interpolation);
        break;
    default:
        return false;
    }
    return IppSucceeded(st);
}

}  // namespace

void CWarpAffine::Reset() { m_matrix.Init(); }

// Despite the name, this adds to what is held: two calls with 2 scale by 4.
void CWarpAffine::SetScale(float s)
{
    CMatrix e;
    e.SetScale(s);
    m_matrix.Multiply(&e);
}

void CWarpAffine::SetScale(float sx, float sy)
{
    CMatrix e;
    e.SetScale(sx, sy);
    m_matrix.Multiply(&e);
}

// No centre is passed, so turning about a point (cx, cy) takes SetTranspose(-cx, -cy), SetRotate,
// then SetTranspose(cx, cy).
void CWarpAffine::SetRotate(float radians)
{
    CMatrix e;
    e.SetRotate(radians);
    m_matrix.Multiply(&e);
}

void CWarpAffine::SetShear(float a, float b)
{
    CMatrix e;
    e.SetShear(a, b);
    m_matrix.Multiply(&e);
}

// Order changes the result: after SetScale(2), a shift of 10 sends x = 5 to 20; shifting first
// sends it to 30.
void CWarpAffine::SetTranspose(float dx, float dy)
{
    CMatrix e;
    e.SetTranspose(dx, dy);
    m_matrix.Multiply(&e);
}

bool CWarpAffine::Process(CFrame* src, CFrame* dst)
{
    if (!src || !dst)
        return false;
    const CommonSize size = GetCommonSize({src, dst});
    if (size.Empty())
        return false;
    // The common size bounds both sides: with src 100 x 50 and dst 80 x 60, source and destination
    // are both 80 x 50, and source columns past 80 are not used.
    return WarpAffine(src, dst, size.Ipp(), IppiRect{0, 0, size.width, size.height}, m_matrix.GetCoefficients(),
                      IPPI_INTER_LINEAR);
}

bool CWarpAffine::Process(CFrame* src, CFrame* dst, int interpolation)
{
    // Tested here because the sizes are read before SameLayout sees the pointers.
    if (!src || !dst)
        return false;
    return WarpAffine(src, dst, IppiSize{src->m_nWidth, src->m_nHeight}, IppiRect{0, 0, dst->m_nWidth, dst->m_nHeight},
                      m_matrix.GetCoefficients(), interpolation);
}

bool CWarpQuad::Process(CFrame* src, CFrame* dst, double (*srcQuad)[2], double (*dstQuad)[2])
{
    LayoutClass layout;
    // Only the 8-bit four-channel primitive exists: other frames would be
    // walked with the wrong pixel size.
    if (!SameLayout(src, dst, &layout) || layout != LayoutClass::Byte4)
        return false;
    const CommonSize size = GetCommonSize({src, dst});
    if (size.Empty())
        return false;
    // The corners lie at the full extents w and h, not at the last pixel centres. With both
    // quadrangles null the same rectangle stands on each side, which makes the transform the
    // identity.
    const double w = size.width, h = size.height;
    double rect[4][2] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    const IppiRect roi{0, 0, size.width, size.height};
    return IppSucceeded(ippiWarpAffineQuad_8u_C4R(src->m_pBuffer, size.Ipp(), src->m_nByteSpan, roi,
                                                  srcQuad ? srcQuad : rect, dst->m_pBuffer, dst->m_nByteSpan, roi,
                                                  dstQuad ? dstQuad : rect, IPPI_INTER_LINEAR));
}

// Returns a status, not a bool, so 0 means success. quad needs room for four vertices; with an
// identity matrix a 4 x 3 frame gives (0, 0), (3, 0), (3, 2), (0, 2).
int CWarpQuad::GetAffineQuad(CFrame* frame, double (*quad)[2])
{
    if (!frame)
        return ippStsNullPtrErr;
    return ippiGetAffineQuad(IppiRect{0, 0, frame->m_nWidth, frame->m_nHeight}, quad, m_matrix.GetCoefficients());
}

bool CWarpPerspective::Process(CFrame* src, CFrame* dst, double (*quad)[2], int interpolation)
{
    LayoutClass layout;
    if (!quad || !SameLayout(src, dst, &layout))
        return false;
    const IppiRect srcRoi{0, 0, src->m_nWidth, src->m_nHeight};
    double coeffs[3][3];
    // A quad that yields no transform ends the call here, before dst is touched.
    if (!IppSucceeded(ippiGetPerspectiveTransform(srcRoi, quad, coeffs)))
        return false;
    const IppiSize srcSize{src->m_nWidth, src->m_nHeight};
    const IppiRect dstRoi{0, 0, dst->m_nWidth, dst->m_nHeight};
    IppStatus st;
    // Only the four-channel layouts have a case here; the one-channel ones that the affine warp
    // accepts are refused.
    switch (layout) {
    case LayoutClass::Float4:
        st = ippiWarpPerspective_32f_C4R(reinterpret_cast<Ipp32f*>(src->m_pBuffer), srcSize, src->m_nByteSpan, srcRoi,
                                         reinterpret_cast<Ipp32f*>(dst->m_pBuffer), dst->m_nByteSpan, dstRoi, coeffs,
                                         interpolation);
        break;
    case LayoutClass::Byte4:
        st = ippiWarpPerspective_8u_C4R(src->m_pBuffer, srcSize, src->m_nByteSpan, srcRoi, dst->m_pBuffer,
                                        dst->m_nByteSpan, dstRoi, coeffs, interpolation);
        break;
    default:
        return false;
    }
    return IppSucceeded(st);
}

}  // namespace Processors
