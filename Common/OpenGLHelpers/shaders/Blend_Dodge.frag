#version 120
// Colour dodge: 1 where b is 1, else min(a / (1 - b), 1), per channel. With
// Monochrome = 1 the value is computed from the first channel in memory order
// (component b of the stored samples) and written to all four channels.
#include "TextureInfo.glsl"
#include "Texel.glsl"
#include "BlendCommon.glsl"

uniform int Monochrome;

float Dodge(float a, float b)
{
    return b == 1.0 ? 1.0 : min(a / (1.0 - b), 1.0);
}

vec4 Blend(vec4 a, vec4 b, vec4 rawA, vec4 rawB)
{
    if (Monochrome == 1)
        return vec4(Dodge(rawA.b, rawB.b));
    return vec4(Dodge(a.r, b.r), Dodge(a.g, b.g), Dodge(a.b, b.b), Dodge(a.a, b.a));
}
