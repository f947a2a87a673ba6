#version 120
// Pop: clamp(2a + b - 1, 0, 1) per channel.
#include "TextureInfo.glsl"
#include "Texel.glsl"
#include "BlendCommon.glsl"

vec4 Blend(vec4 a, vec4 b, vec4 rawA, vec4 rawB)
{
    return clamp(2.0 * a + b - vec4(1.0), 0.0, 1.0);
}
