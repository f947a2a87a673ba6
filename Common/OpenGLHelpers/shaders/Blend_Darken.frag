#version 120
// Darken: min(a, b) per channel.
#include "TextureInfo.glsl"
#include "Texel.glsl"
#include "BlendCommon.glsl"

vec4 Blend(vec4 a, vec4 b, vec4 rawA, vec4 rawB)
{
    return min(a, b);
}
