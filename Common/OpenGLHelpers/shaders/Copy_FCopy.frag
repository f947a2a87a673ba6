#version 120
// Copy; SwapChannels = 1 when source and target differ in channel order.
#include "TextureInfo.glsl"
#include "Texel.glsl"
uniform TextureInfo Texture0;
uniform sampler2D Texture0_texture;
uniform int SwapChannels;
varying vec2 rtCoord;

void main()
{
    vec2 index = ClampIndex(Texture0, TexelIndex(Texture0, rtCoord));
    gl_FragColor = SwapOrder(FetchTexel(Texture0_texture, Texture0, index), SwapChannels);
}
