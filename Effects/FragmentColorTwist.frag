#version 120
// Picture Adjust, one pass: (R', G', B') = R colorMatrix1 + G colorMatrix2 +
// B colorMatrix3 + colorMatrix4, held to [0, 1] as on the CPU; alpha is the
// source's. The result is written in BGRA order.
#include "TextureInfo.glsl"
#include "Texel.glsl"
uniform TextureInfo Texture0;
uniform sampler2D Texture0_texture;
uniform int SwapChannelsSrc;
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
    gl_FragColor = vec4(clamp(rgb, 0.0, 1.0), s.a);
}
