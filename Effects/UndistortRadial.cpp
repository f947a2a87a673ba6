/*
 * Corrects radial lens distortion in a frame by way of the IPP undistort function. Render reads
 * the parameters and gives ByteFilterRender a callback, which turns them into a lens in pixels for
 * the frame at hand and calls Correct. Correct works on packed 24-bit copies, because the IPP
 * function used takes three channels, and expands the result into the destination.
 */
#include "Effects/UndistortRadial.h"

#include "Effects/ByteFilterFrame.h"
#include "Platform/ipp/ippi_undistort.h"
#include "Processors/ColorSpace.h"
#include "Processors/Copy.h"
#include "Processors/Layout.h"

namespace {

// The order is fixed: Render reads the parameters by these same indices, 0 to 4.
const PlainParam kParams[CUndistortRadial::kParamCount] = {
    PlainFloat("fX", 0.5f, -100.0f, 100.0f), PlainFloat("fY", 0.5f, -100.0f, 100.0f), PlainPoint("(cx,cy)", 0.5f, 0.5f),
    PlainFloat("k1", 0.0f, 0.0f, 100.0f),    PlainFloat("k2", 0.02f, 0.0f, 100.0f),
};

// The coefficients act on radii normalised by the focal length, which is
// about the picture's size: they are scaled up by the width.
constexpr float kCoefficientScale = 0.33f;

}  // namespace

char const* CUndistortRadial::GetName() { return "UndistortRadial"; }

uint32_t CUndistortRadial::GetCaps() { return 0x1; }

bool CUndistortRadial::EnumParam(unsigned index, EffectParamSetup* setup)
{
    return FillParamSetup(kParams, index, setup);
}

// At 1920 x 1080, fX = 0.5 gives 960.5, a point y of 0.25 gives cy = 0.75 * 1080 = 810, and k2 =
// 0.02 gives 0.02 * 1920 * 0.33 = 12.672.
CUndistortRadial::Lens CUndistortRadial::LensFor(float fX, float fY, float pointX, float pointY, float k1, float k2,
                                                 int w, int h)
{
    // The point's y counts upwards.
    const float cx = pointX, cy = 1.0f - pointY;
    const float fw = static_cast<float>(w), fh = static_cast<float>(h);
    return Lens{fX * (fw + 1.0f),           fY * (fh + 1.0f), cx * fw, cy * fh, k1 * fw * kCoefficientScale,
                k2 * fw * kCoefficientScale};
}

bool CUndistortRadial::Correct(CFrame* src, CFrame* dst, Lens const& lens, MemoryAllocator* allocator)
{
    // Copied first, so that dst holds a picture if the correction is refused below.
    if (!Processors::CCopy().Process(src, dst))
        return false;
    const int w = src->m_nWidth, h = src->m_nHeight;
    CFrame packed, corrected;
    if (!packed.Init(w, h, 3, allocator, PixelFormatBGRA8, false)
        || !corrected.Init(w, h, 3, allocator, PixelFormatBGRA8, false)
        || !Processors::CRGB32ToRGB24().Process(src, &packed))
        return false;
    const IppStatus status =
        ippiUndistortRadial_8u_C3R(packed.m_pBuffer, packed.m_nByteSpan, corrected.m_pBuffer, corrected.m_nByteSpan,
                                   IppiSize{w, h}, lens.fx, lens.fy, lens.cx, lens.cy, lens.k1, lens.k2, nullptr);
    if (!Processors::IppSucceeded(status))
        return true;
    return Processors::CRGB24ToRGB32().Process(&corrected, dst, 255);
}

bool CUndistortRadial::Render(IVideoHost* host, FrameParams* src, FrameParams*, FrameParams* dst, RenderInfo*)
{
    ByteFilterRender render(host, src, dst);
    if (!render.Valid())
        return false;
    const float fX = ReadFloat(host, 0, kParams[0].defaultValue.f[0]);
    const float fY = ReadFloat(host, 1, kParams[1].defaultValue.f[0]);
    float px = 0.5f, py = 0.5f;
    ReadPoint(host, 2, &px, &py);
    const float k1 = ReadFloat(host, 3, kParams[3].defaultValue.f[0]);
    const float k2 = ReadFloat(host, 4, kParams[4].defaultValue.f[0]);
    // The lens is made inside the callback because its size comes from the frame passed in there.
    render.Run([&](CFrame* from, CFrame* to, MemoryAllocator* allocator) {
        return Correct(from, to, LensFor(fX, fY, px, py, k1, k2, from->m_nWidth, from->m_nHeight), allocator);
    });
    return true;
}
