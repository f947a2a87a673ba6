#version 120
// Screen: 1 - (1 - a)(1 - b) per channel.
#include "TextureInfo.glsl"
#include "Texel.glsl"
#include "BlendCommon.glsl"

vec4 Blend(vec4 a, vec4 b, vec4 rawA, vec4 rawB)
{
    return vec4(1.0) - (vec4(1.0) - a) * (vec4(1.0) - b);
}
