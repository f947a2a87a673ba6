#include "Effects/BorderCrop.h"

#include "Effects/BorderCropKernels.h"
#include "Effects/EffectShaders.h"
#include "Platform/ipp/ippcore.h"
#include "Processors/Blur.h"
#include "Processors/Copy.h"
#include "Processors/Layout.h"
#include "Processors/Mix.h"
#include "Processors/Resize.h"

#include <GL/gl.h>

#include <algorithm>

namespace {

char const* const s_szPresetNames[] = {"Fix Overscan", "Max Crop", "Picture in Picture", "Reset to None", "Zoom In"};

constexpr EffectValue F(float v) { return EffectValue::Float(v); }
constexpr EffectValue S(int style) { return EffectValue::Choice(style); }

// Horiz Crop, Vert Crop, Feather, Crop Style.
constexpr EffectValue s_llPresetData[] = {
    F(0.215f), F(0.17f),    F(0.35f),   S(CBorderCrop::kScale),
    F(1.0f),   F(1.0f),     F(0.835f),  S(CBorderCrop::kOverlay),
    F(1.0f),   F(1.0f),     F(0.0f),    S(CBorderCrop::kTransparent),
    F(0.0f),   F(0.0001f),  F(0.0001f), S(CBorderCrop::kScale),
    F(1.0f),   F(1.0f),     F(0.0f),    S(CBorderCrop::kScale),
};

char const* const s_szToolTips[] = {
    "Sets the width of the cropping",
    "Sets the height of the cropping",
    "Smoothes edges between image and background",
    "Sets crop style with Scale, Overlay, Extend and Transparent options",
};

char const* const s_szStyles[] = {"Scale", "Overlay", "Extend", "Transparent"};

constexpr EffectParamDesc s_Params[] = {
    FloatParam("Horiz Crop", 0.75f, 0.0f, 100.0f, 0, 0, 48, 30),
    FloatParam("Vert Crop", 0.75f, 0.0f, 100.0f, 66, 0, 48, 30),
    FloatParam("Feather", 0.02f, 0.0f, 100.0f, 132, 0, 48, 30),
    ChoiceParam("Crop Style", CBorderCrop::kScale, 4, s_szStyles, 0, 90),
};

const EffectShaderPair s_Shaders[] = {{&ssVertexDefault, &ssFragmentCropBorders}};

const EffectDescription s_Description = DescribeEffect<CBorderCrop::kParamCount>(
    "Edge Trim", 0x3C5, s_Params, s_szPresetNames, s_llPresetData, s_szToolTips, s_Shaders, 1);

// Each margin is at most a tenth of the frame.
constexpr float kMaxCrop = 0.1f;
// The feather's share of the frame's height at Feather 1.
constexpr float kFeatherScale = 0.15f;

// A one-channel mask frame for the source's kind: bytes or floats.
bool MakeMask(CFrame& mask, CFrame const* src, int width, int height, bool flipped, MemoryAllocator* allocator)
{
    const bool floats = Processors::ClassOfFormat(src->m_pfPixelFormat) == Processors::LayoutClass::Float4;
    return mask.Init(width, height, floats ? 4 : 1, allocator, floats ? PixelFormatGray32F : PixelFormatGray8, flipped);
}

}  // namespace

EffectDescription const& CBorderCrop::Description() { return s_Description; }

bool CBorderCrop::ProcessCPU(EffectCPUArgs& a)
{
    EffectParams const& p = a.params;
    const Processors::CommonSize size = Processors::GetCommonSize({a.src, a.dst});
    const float hc = kMaxCrop * p.Float(kHorizCrop), vc = kMaxCrop * p.Float(kVertCrop);
    const float w = static_cast<float>(size.width), h = static_cast<float>(size.height);
    const tagRECT rect = {static_cast<int32_t>(0.5f + w * hc), static_cast<int32_t>(0.5f + h * vc),
                          static_cast<int32_t>((1.0f - hc) * w + 0.5f), static_cast<int32_t>((1.0f - vc) * h + 0.5f)};
    const float feather = p.Float(kFeather) * h * kFeatherScale;
    const bool field = EffectCommon::IsSingleField(a.info);
    // The area common to both frames, the one the rectangle is cut from: the
    // border fills then take the inner part of the source as their image and
    // write nothing beyond that area.
    CFrame src, dst;
    if (!src.Init(a.src, 0, 0, size.width, size.height, a.src->m_bFlipped)
        || !dst.Init(a.dst, 0, 0, size.width, size.height, a.dst->m_bFlipped))
        return false;
    switch (p.Choice(kCropStyle)) {
    case kScale: {
        const bool resized =
            Processors::CResize().Process(&src, &dst, rect, tagRECT{0, 0, size.width, size.height}, 2, 0, 0, 0, 0);
        ClampImage(&dst, size.width, size.height);
        return resized;
    }
    case kOverlay:
        return Overlay(&src, &dst, rect, feather, field, a.allocator);
    case kExtend:
        return Extend(&src, &dst, rect);
    case kTransparent:
        return Transparent(&src, &dst, rect, feather, field, a.allocator);
    default:
        return false;
    }
}

bool CBorderCrop::Extend(CFrame* src, CFrame* dst, tagRECT rect)
{
    // With frames of one size the image is the source inside those borders.
    return Processors::CFillBorder().Process(src, dst, rect.left, rect.top);
}

void CBorderCrop::ClampImage(CFrame* frame, int width, int height) { EffectCommon::ClampFloats(frame, width, height); }

bool CBorderCrop::Feather(CFrame* mask, tagRECT rect, float feather, bool field, MemoryAllocator* allocator)
{
    if (!mask)
        return false;
    const bool bytes = mask->m_pfPixelFormat == PixelFormatGray8;
    CFrame a, b;
    if (!a.Init(mask->m_nWidth, mask->m_nHeight, bytes ? 4 : 16, allocator, bytes ? PixelFormatBGRA8 : PixelFormatBGRA32F,
                mask->m_bFlipped)
        || !b.Init(mask->m_nWidth, mask->m_nHeight, bytes ? 4 : 16, allocator,
                   bytes ? PixelFormatBGRA8 : PixelFormatBGRA32F, mask->m_bFlipped))
        return false;
    Processors::CSetColor().Process(&b, 0xFFFFFFFF);
    Processors::CSetColor().Process(&a, 0);
    const bool blurred =
        Processors::CCopy().Process(&b, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, &a,
                                    rect.left, rect.top)
        && Processors::CBlur().Process(&a, &a, (field ? 2.0f : 1.0f) * feather, feather, allocator, false);
    Processors::CFillBorder().Process(&a, &a, 1, 1);
    return blurred && Processors::CCopyPlane().Process(&a, mask, 0, 0);
}

namespace {

// Whether the one-pass forms run: scratch memory of the engine's own, frames
// they fit, and the mask's profiles made. Forcing the plain kernels
// (ippStandInForcePlainKernels) forces the plain steps too.
bool OnePass(CFrame* src, CFrame* dst, tagRECT rect, float feather, bool field, MemoryAllocator* allocator,
             Processors::CBlurredRectangle& mask)
{
    if (ippStandInPlainKernelsForced() || (allocator && allocator->GetHostAllocator())
        || !BorderCropKernels::Fits(src, dst, rect))
        return false;
    try {
        return BorderCropKernels::PrepareMask(mask, src->m_nWidth, src->m_nHeight, rect, feather, field);
    } catch (...) {
        return false;  // no room for the profiles: the plain steps fail on their own
    }
}

}  // namespace

bool CBorderCrop::Overlay(CFrame* src, CFrame* dst, tagRECT rect, float feather, bool field,
                          MemoryAllocator* allocator)
{
    Processors::CBlurredRectangle mask;
    if (!OnePass(src, dst, rect, feather, field, allocator, mask))
        return OverlayPlain(src, dst, rect, feather, field, allocator);
    const int width = src->m_nWidth, height = src->m_nHeight;
    CFrame scaled;
    return scaled.Init(width, height, src->m_nDepth, allocator, src->m_pfPixelFormat, src->m_bFlipped)
           && BorderCropKernels::Overlay(src, &scaled, dst, rect, mask);
}

bool CBorderCrop::Transparent(CFrame* src, CFrame* dst, tagRECT rect, float feather, bool field,
                              MemoryAllocator* allocator)
{
    Processors::CBlurredRectangle mask;
    if (!OnePass(src, dst, rect, feather, field, allocator, mask))
        return TransparentPlain(src, dst, rect, feather, field, allocator);
    return BorderCropKernels::Transparent(src, dst, rect, mask);
}

bool CBorderCrop::OverlayPlain(CFrame* src, CFrame* dst, tagRECT rect, float feather, bool field,
                               MemoryAllocator* allocator)
{
    const Processors::CommonSize size = Processors::GetCommonSize({src, dst});
    CFrame mask, scaled;
    if (!MakeMask(mask, src, size.width, size.height, src->m_bFlipped, allocator)
        || !scaled.Init(src->m_nWidth, src->m_nHeight, src->m_nDepth, allocator, src->m_pfPixelFormat, src->m_bFlipped))
        return false;
    if (!Processors::CResize().Process(src, &scaled, rect, tagRECT{0, 0, size.width, size.height}, 2, 0, 0, 0, 0))
        return false;
    ClampImage(&scaled, size.width, size.height);
    // A mask that could not be drawn would composite with whatever its
    // memory held.
    if (!Extend(src, dst, rect) || !Feather(&mask, rect, feather, field, allocator))
        return false;
    const int alpha = Processors::AlphaIndex(src->m_pfPixelFormat);
    Processors::CCopyPlane().Process(&mask, dst, 0, alpha);
    Processors::CSetChannelColor().Process(&scaled, static_cast<unsigned>(alpha), 255);
    // The crop in place, its alpha the feathered mask, over the scaled crop.
    Processors::CAlphaBlend().Process(dst, &scaled, dst, false);
    return EffectCommon::RestoreSourceAlpha(src, dst);
}

bool CBorderCrop::TransparentPlain(CFrame* src, CFrame* dst, tagRECT rect, float feather, bool field,
                                   MemoryAllocator* allocator)
{
    const Processors::CommonSize size = Processors::GetCommonSize({src, dst});
    CFrame mask, black, weighted;
    if (!Extend(src, dst, rect) || !MakeMask(mask, src, size.width, size.height, false, allocator)
        || !Feather(&mask, rect, feather, field, allocator)
        || !black.Init(size.width, size.height, src->m_nDepth, allocator, src->m_pfPixelFormat, src->m_bFlipped)
        || !weighted.Init(size.width, size.height, src->m_nDepth, allocator, src->m_pfPixelFormat, src->m_bFlipped))
        return false;
    Processors::CSetColor().Process(&black, 0xFF000000);
    // The source's alpha as a colour, the mask as its alpha, over opaque
    // black: that colour becomes the source's alpha times the mask.
    const int c = Processors::AlphaIndex(src->m_pfPixelFormat);
    Processors::CCopyPlane copy;
    copy.Process(src, &weighted, c, 3 - c);
    copy.Process(&mask, &weighted, 0, c);
    Processors::CAlphaBlend().Process(&weighted, &black, &weighted, false);
    return copy.Process(&weighted, dst, 3 - c, Processors::AlphaIndex(dst->m_pfPixelFormat));
}

bool CBorderCrop::ProcessGL(EffectGLArgs& a)
{
    EffectParams const& p = a.params;
    const float width = static_cast<float>(std::min(a.src->nImageWidth, a.dst->nImageWidth));
    const float height = static_cast<float>(std::min(a.src->nImageHeight, a.dst->nImageHeight));
    // A linear ramp 0.7 times the tent's length spreads as the CPU's tent does.
    const float feather = p.Float(kFeather) * height * kFeatherScale * 0.7f;
    const float fields = EffectCommon::IsSingleField(a.info) ? 2.0f : 1.0f;
    TextureParams& target = a.textures[0];
    // Scaling samples between texels; the other passes read texel centres.
    a.src->pTexture->SetFilter(GL_LINEAR);
    const bool drawn = DrawPass(*a.programs[0], target, *a.src, [&](GLShaderProgram& program) {
        program.SetFloat2("Crop", kMaxCrop * p.Float(kHorizCrop), kMaxCrop * p.Float(kVertCrop));
        program.SetFloat2("Feather", width > 0 ? fields * feather / width : 0.0f, height > 0 ? feather / height : 0.0f);
        program.SetInt1("Style", p.Choice(kCropStyle));
    });
    a.src->pTexture->SetFilter(GL_NEAREST);
    a.output = &target;
    return drawn;
}
