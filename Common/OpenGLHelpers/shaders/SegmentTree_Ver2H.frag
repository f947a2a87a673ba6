#version 120
// One step of the horizontal prefix sum: src(x) + src(x - fPixelShift) when
// that texel is inside the image. SwapChannels = 1 when source and target
// differ in channel order.
#include "TextureInfo.glsl"
#include "Texel.glsl"
uniform TextureInfo Texture0;
uniform sampler2D Texture0_texture;
uniform float fPixelShift;
uniform int SwapChannels;
varying vec2 rtCoord;

void main()
{
    vec2 index = ClampIndex(Texture0, TexelIndex(Texture0, rtCoord));
    vec4 sum = FetchTexel(Texture0_texture, Texture0, index);
    if (index.x >= fPixelShift)
        sum += FetchTexel(Texture0_texture, Texture0, index - vec2(fPixelShift, 0.0));
    gl_FragColor = SwapOrder(sum, SwapChannels);
}
