#version 120
// Negation: a + b while that stays at or below 1, else 2 - a - b, per channel.
#include "TextureInfo.glsl"
#include "Texel.glsl"
#include "BlendCommon.glsl"

float Negation(float a, float b)
{
    return 1.0 - a - b >= 0.0 ? a + b : 2.0 - a - b;
}

vec4 Blend(vec4 a, vec4 b, vec4 rawA, vec4 rawB)
{
    return vec4(Negation(a.r, b.r), Negation(a.g, b.g), Negation(a.b, b.b), Negation(a.a, b.a));
}
