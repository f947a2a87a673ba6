// The texture record of the GPU path and the sub-rectangle that quads take.
#pragma once

#include "Common/Frame.h"

#include <cstddef>
#include <cstdint>

class IGLTexture;

// One texture as the host's GL services describe it. The host fills it; the
// engine reads it and never writes the host's fields itself.
struct TextureParams {
    IGLTexture* pTexture = nullptr;  // null: no texture
    PixelFormat pfFormat = static_cast<PixelFormat>(0);
    int32_t nTextureWidth = 0;   // the allocated GL texture, in texels
    int32_t nTextureHeight = 0;
    int32_t nImageWidth = 0;     // the image region inside the texture
    int32_t nImageHeight = 0;
    int32_t nImageX = 0;
    int32_t nImageY = 0;
    bool bFlipped = false;       // the image rows lie in the other vertical order
};

static_assert(offsetof(TextureParams, pfFormat) == 8 && offsetof(TextureParams, nImageY) == 32 &&
                  offsetof(TextureParams, bFlipped) == 36 && sizeof(TextureParams) == 40,
              "TextureParams crosses the engine boundary");

// ARGB order: formats 1, 4 and 9 (9 is the GPU-side alpha-first code).
inline bool IsARGBOrder(PixelFormat format)
{
    return format == PixelFormatARGB8 || format == PixelFormatARGB32F || format == PixelFormatGPUAlphaFirst;
}

inline bool IsARGBOrder(TextureParams const& texture) { return IsARGBOrder(texture.pfFormat); }

namespace GPUStuff {

// A rectangle in 0..1 units of a texture's image region; (x0, y0) is the start
// corner. Where a pointer is accepted, null means the whole region.
struct TextureRect {
    float x0;
    float y0;
    float x1;
    float y1;
};

}  // namespace GPUStuff
