#include "Effects/SmootherRB1OpenGL.h"

#include "Effects/EffectShaders.h"
#include "GPUProcessors/Bilateral.h"
#include "Platform/ipp/ippcore.h"
#include "Platform/ipp/ippi_alloc.h"
#include "Platform/ipp/ippi_bilateral.h"
#include "Processors/ColorSpace.h"
#include "Processors/Copy.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>

namespace {

char const* const s_szPresetNames[] = {"Spotless Skin", "Painted", "Reset to None", "Subtle"};

// Smoothing.
constexpr EffectValue s_llPresetData[] = {
    EffectValue::Float(0.485f),
    EffectValue::Float(1.0f),
    EffectValue::Float(0.0f),
    EffectValue::Float(0.2f),
};

char const* const s_szToolTips[] = {"Sets degree of image smoothing"};

constexpr EffectParamDesc s_Params[] = {FloatParam("Smoothing", 0.2f, 0.0f, 100.0f, 0, 0)};

// The render draws its preparation pass into the first scratch texture and
// the bilateral processor into the second; the capability query builds a
// test pair of its own.
const EffectShaderPair s_Shaders[] = {{&ssVertexDefault, &ssFragmentBilateralInit}};
const EffectShaderPair s_CapsShaders[] = {{&ssVertexDefault, &ssFragmentBilateral}};

const EffectDescription s_Description =
    WithCapsShaders(DescribeEffect<CSmootherRB1OpenGL::kParamCount>("Skin Smooth", 0x3C1, s_Params, s_szPresetNames,
                                                                    s_llPresetData, s_szToolTips, s_Shaders, 2),
                    s_CapsShaders);

// Both sigmas on both paths, from the Smoothing value.
constexpr float kStrengthScale = 0.7f;
// The window at 240 lines; each path scales it by its own law.
constexpr int kBaseKernel = 7;
// The GPU window's height for one field.
constexpr int kFieldKernelHeight = 5;

// The image primitives' squared sigma of a strength: (40 s + 0.05)^2.
float SquareSigma(float strength)
{
    const float sigma = 40.0f * strength + 0.05f;
    return sigma * sigma;
}

struct IppFree {
    void operator()(Ipp8u* p) const { ippiFree(p); }
};

// Between any of the four layouts and 8-bit BGRA.
bool Convert(CFrame* src, CFrame* dst)
{
    return src->m_pfPixelFormat == dst->m_pfPixelFormat ? Processors::CCopy().Process(src, dst)
                                                        : Processors::CColorSpaceConverter().Process(src, dst);
}

}  // namespace

EffectDescription const& CSmootherRB1OpenGL::Description() { return s_Description; }

CSmootherRB1OpenGL::Window CSmootherRB1OpenGL::KernelSize(int baseKernel, int height, bool field)
{
    // A field holds every other line: it counts as a frame of twice its height.
    const float base = static_cast<float>(height) / 240.0f * static_cast<float>(field ? 2 : 1);
    const double exponent = base >= 1.0f ? 0.9 : 0.3;
    const float scale = static_cast<float>(std::pow(static_cast<double>(base), exponent));
    Window w;
    w.width = static_cast<int>(static_cast<float>(baseKernel) * scale) | 1;
    w.height = field ? (w.width / 2) | 1 : w.width;
    return w;
}

bool CSmootherRB1OpenGL::BilateralFilter(CFrame* src, CFrame* dst, float valueStrength, float distanceStrength,
                                         int baseKernel, bool field, MemoryAllocator* allocator)
{
    const float valueSquare = SquareSigma(valueStrength);
    const float positionSquare = SquareSigma(distanceStrength);
    if (!src || !dst || !src->m_pBuffer || !dst->m_pBuffer || src->m_pfPixelFormat != dst->m_pfPixelFormat)
        return false;
    const int width = std::min(src->m_nWidth, dst->m_nWidth);
    const int height = std::min(src->m_nHeight, dst->m_nHeight);
    if (width < 1 || height < 1)
        return true;
    const Window window = KernelSize(baseKernel, height, field);
    const int k = window.width;

    // Each colour plane is filtered inside a copy bordered by k replicated
    // pixels on every side, so the window never leaves it. The planes go back
    // into the 8-bit copy in place: each is read before it is replaced, and a
    // plane not filtered keeps the copy's values.
    CFrame bordered, work, plane;
    if (!bordered.Init(width + 2 * k, height + 2 * k, 1, allocator, PixelFormatGray8, false)
        || !work.Init(width, height, 4, allocator, PixelFormatBGRA8, false)
        || !plane.Init(width, height, 1, allocator, PixelFormatGray8, false))
        return false;
    if (!Convert(src, &work))
        return false;

    const IppiSize roi{width, height}, kernel{window.width, window.height};
    int bufferSize = 0;
    if (ippiFilterBilateralGetBufSize_8u_C1R(ippiFilterBilateralGauss, roi, kernel, &bufferSize) != ippStsNoErr)
        return false;
    // The primitives' work buffer. Without an allocator of the host's own,
    // one of the engine's warm frame buffers: one allocated afresh at every
    // render faults its pages in every time.
    CFrame warm;
    std::unique_ptr<Ipp8u, IppFree> owned;
    Ipp8u* buffer = nullptr;
    if (!(allocator && allocator->GetHostAllocator())
        && warm.Init(bufferSize, 1, 1, nullptr, PixelFormatGray8, false))
        buffer = warm.m_pBuffer;
    else
        buffer = (owned = std::unique_ptr<Ipp8u, IppFree>(ippsMalloc_8u(bufferSize))).get();
    if (!buffer
        || ippiFilterBilateralInit_8u_C1R(ippiFilterBilateralGauss, kernel, valueSquare, positionSquare, 1, buffer)
               != ippStsNoErr)
        return false;

    Ipp8u const* inner = bordered.m_pBuffer + static_cast<std::ptrdiff_t>(k) * bordered.m_nByteSpan + k;
    bool filtered = true;
    for (int i = 0; i < 3 && filtered; ++i)
        filtered = Processors::CCopyPlane().Process(&work, &plane, i, 0)
                   && Processors::CFillBorder().Process(&plane, &bordered, k, k)
                   && ippiFilterBilateral_8u_C1R(inner, bordered.m_nByteSpan, plane.m_pBuffer, plane.m_nByteSpan, roi,
                                                 kernel, buffer)
                          == ippStsNoErr
                   && Processors::CCopyPlane().Process(&plane, &work, 0, i);
    const bool written = Convert(&work, dst);
    return filtered && written;
}

bool CSmootherRB1OpenGL::ProcessCPU(EffectCPUArgs& a)
{
    const float strength = kStrengthScale * a.params.Float(kSmoothing);
    const bool field = EffectCommon::IsSingleField(a.info);
    if (!BilateralFilter(a.src, a.dst, strength, strength, kBaseKernel, field, a.allocator))
        Processors::CCopy().Process(a.src, a.dst);
    // The filter's alpha is not meaningful; a copied source's may sit in
    // another channel of a destination of the other order.
    EffectCommon::RestoreSourceAlpha(a.src, a.dst);
    return true;
}

bool CSmootherRB1OpenGL::ProcessGL(EffectGLArgs& a)
{
    const float strength = kStrengthScale * a.params.Float(kSmoothing);
    TextureParams& prepared = a.textures[0];
    TextureParams& smoothed = a.textures[1];
    if (!DrawPass(*a.programs[0], prepared, *a.src, [](GLShaderProgram&) {}))
        return false;
    a.output = &smoothed;
    const int kernelHeight = EffectCommon::IsSingleField(a.info) ? kFieldKernelHeight : kBaseKernel;
    return GPUProcessors::CBilateralFast2(this).Process(prepared, smoothed, strength, strength, kBaseKernel,
                                                        kernelHeight, 2);
}
