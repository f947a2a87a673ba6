#version 120
// Colour burn: 0 where b <= 0, else max(0, 1 - (1 - a) / b), per channel.
#include "TextureInfo.glsl"
#include "Texel.glsl"
#include "BlendCommon.glsl"

float Burn(float a, float b)
{
    return b <= 0.0 ? 0.0 : max(0.0, 1.0 - (1.0 - a) / b);
}

vec4 Blend(vec4 a, vec4 b, vec4 rawA, vec4 rawB)
{
    return vec4(Burn(a.r, b.r), Burn(a.g, b.g), Burn(a.b, b.b), Burn(a.a, b.a));
}
