#version 120
// Skin Smooth's preparation pass: the source, one texel per target pixel, in
// the working channel order that the bilateral pass and the final copy
// expect (SwapChannelsSrc = 1 brings an ARGB source into it).
#include "TextureInfo.glsl"
#include "Texel.glsl"
uniform TextureInfo Texture0;
uniform sampler2D Texture0_texture;
uniform int SwapChannelsSrc;
varying vec2 rtCoord;

void main()
{
    vec2 index = ClampIndex(Texture0, TexelIndex(Texture0, rtCoord));
    gl_FragColor = SwapOrder(FetchTexel(Texture0_texture, Texture0, index), SwapChannelsSrc);
}
