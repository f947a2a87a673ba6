#version 120
// Colour matrix: (R', G', B') = clamp01(R c1 + G c2 + B c3 + c4) with the
// matrix columns colorMatrix1..4, A' = clamp01(A). Each swap flag is 1 when
// its texture is in ARGB order.
#include "TextureInfo.glsl"
#include "Texel.glsl"
uniform TextureInfo Texture0;
uniform sampler2D Texture0_texture;
uniform int SwapChannelsSrc;
uniform int SwapChannelsDst;
uniform vec3 colorMatrix1;
uniform vec3 colorMatrix2;
uniform vec3 colorMatrix3;
uniform vec3 colorMatrix4;
varying vec2 rtCoord;

void main()
{
    vec2 index = ClampIndex(Texture0, TexelIndex(Texture0, rtCoord));
    vec4 s = SwapOrder(FetchTexel(Texture0_texture, Texture0, index), SwapChannelsSrc);
    vec3 rgb = s.r * colorMatrix1 + s.g * colorMatrix2 + s.b * colorMatrix3 + colorMatrix4;
    gl_FragColor = SwapOrder(vec4(clamp(rgb, 0.0, 1.0), clamp(s.a, 0.0, 1.0)), SwapChannelsDst);
}
