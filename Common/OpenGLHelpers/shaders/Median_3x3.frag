#version 120
// 3 x 3 median, channel by channel, edges repeated.
#define MEDIAN_RADIUS 1
#include "TextureInfo.glsl"
#include "Texel.glsl"
#include "MedianFixed.glsl"
