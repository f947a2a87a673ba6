// Edge Trim's feathered styles in one pass over the frame, in row bands: the
// same bytes as the plain steps (CBorderCrop::OverlayPlain and
// TransparentPlain), which draw the Extend picture, a feather mask blurred
// in scratch frames, and blend them frame by frame.
#pragma once

#include "Common/Frame.h"
#include "Common/WinTypes.h"
#include "Processors/Blur.h"

namespace BorderCropKernels {

// Whether the one-pass forms give the plain steps' result for these frames:
// source and destination of one size and one of the four layouts, apart in
// memory; the rectangle inside them with at least one pixel, its left and
// top margins leaving an image for the Extend picture; at least 3 x 3
// pixels, so that the mask's one-pixel border has an image to repeat.
bool Fits(CFrame const* src, CFrame const* dst, tagRECT rect);

// The feather mask of the plain steps: the rectangle blurred as CBlur blurs
// it, with its one-pixel border repeated from inside.
bool PrepareMask(Processors::CBlurredRectangle& mask, int width, int height, tagRECT rect, float feather, bool field);

// Overlay: the Extend picture with the mask as alpha over the resized crop
// (opaque, float samples held to [0, 1]), then the source's alpha. `scaled`
// is a scratch frame of the source's size and layout; the crop is resized
// into it only where the blend needs it: where the mask is full inside the
// Extend picture's image the blend leaves the source (in floats so long as
// the resize there cannot give a NaN, which the source's samples tell).
bool Overlay(CFrame* src, CFrame* scaled, CFrame* dst, tagRECT rect, Processors::CBlurredRectangle const& mask);

// Transparent: the Extend picture whose alpha is the source's alpha
// composited with the mask over opaque black.
bool Transparent(CFrame* src, CFrame* dst, tagRECT rect, Processors::CBlurredRectangle const& mask);

}  // namespace BorderCropKernels
