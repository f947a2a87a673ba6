#version 120
// One channel of the source (component srcChannel after conversion into the
// target's order) written at component dstChannel; the constant-colour blend
// keeps the target's other components.
#include "TextureInfo.glsl"
#include "Texel.glsl"
uniform TextureInfo Texture0;
uniform sampler2D Texture0_texture;
uniform int SwapChannels;
uniform int srcChannel;
uniform int dstChannel;
varying vec2 rtCoord;

void main()
{
    vec2 index = ClampIndex(Texture0, TexelIndex(Texture0, rtCoord));
    vec4 color = SwapOrder(FetchTexel(Texture0_texture, Texture0, index), SwapChannels);
    gl_FragColor = ChannelMask(dstChannel) * dot(color, ChannelMask(srcChannel));
}
