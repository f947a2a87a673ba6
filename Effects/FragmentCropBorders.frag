#version 120
// Edge Trim, one pass. Crop = (hc, vc): each margin is that fraction of the
// image; the kept area is [hc, 1 - hc] x [vc, 1 - vc] of normalised
// coordinates, its first and last texels rounded as the CPU rounds them.
// Feather = the feather's width across and down, as fractions of the image:
// the mask is the product of two linear ramps of those widths centred on the
// kept area's edges (a step when a width is 0), its outermost ring repeating
// the ring inside it as on the CPU. Styles: 0 Scale, the kept
// area stretched over the image (bilinear, the source filtered linearly);
// 1 Overlay, the kept area in place over its scaled copy through the mask,
// with the source's alpha; 2 Extend, the kept area with its edge texels
// repeated outwards; 3 Transparent, Extend with the source's alpha times the
// mask. The result is written in BGRA order.
#include "TextureInfo.glsl"
#include "Texel.glsl"
uniform TextureInfo Texture0;
uniform sampler2D Texture0_texture;
uniform int SwapChannelsSrc;
uniform vec2 Crop;
uniform vec2 Feather;
uniform int Style;
varying vec2 rtCoord;

vec4 Fetch(vec2 index)
{
    return SwapOrder(FetchTexel(Texture0_texture, Texture0, index), SwapChannelsSrc);
}

float Ramp(float inside, float width)
{
    return width > 0.0 ? clamp(inside / width + 0.5, 0.0, 1.0) : step(0.0, inside);
}

void main()
{
    vec2 size = Texture0.vNORM2TEXi_Scale + 1.0;
    vec2 index = ClampIndex(Texture0, TexelIndex(Texture0, rtCoord));
    vec2 first = floor(Crop * size + 0.5);
    vec2 last = floor((1.0 - Crop) * size + 0.5) - 1.0;
    vec4 own = Fetch(index);
    vec4 extended = Fetch(clamp(index, first, last));
    // The kept area stretched over the image, texel centre to texel centre.
    vec2 kept = last + 1.0 - first;
    vec4 scaled = Fetch(clamp(first + (index + 0.5) * kept / size - 0.5, vec2(0.0), size - 1.0));
    vec2 ring = (clamp(index, vec2(1.0), max(size - 2.0, vec2(1.0))) + 0.5) / size;
    vec2 inside = min(ring - Crop, 1.0 - Crop - ring);
    float mask = Ramp(inside.x, Feather.x) * Ramp(inside.y, Feather.y);
    vec4 result;
    if (Style == 0)
        result = scaled;
    else if (Style == 1)
        result = vec4(mix(scaled.rgb, extended.rgb, mask), own.a);
    else if (Style == 2)
        result = extended;
    else
        result = vec4(extended.rgb, own.a * mask);
    gl_FragColor = result;
}
