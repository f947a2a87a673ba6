#version 120
// The source placed at vShift = (bx, by) inside a larger target, its edge
// texels repeated outwards: dst(x, y) = src(clamp(x - bx), clamp(y - by)).
// SwapChannels = 1 when source and target orders differ.
#include "TextureInfo.glsl"
#include "Texel.glsl"
uniform TextureInfo Texture0;
uniform sampler2D Texture0_texture;
uniform int SwapChannels;
uniform vec2 vShift;
uniform vec2 vRTSize;
varying vec2 rtCoord;

void main()
{
    vec2 pixel = floor(rtCoord * vRTSize);
    vec2 index = ClampIndex(Texture0, pixel - vShift);
    gl_FragColor = SwapOrder(FetchTexel(Texture0_texture, Texture0, index), SwapChannels);
}
