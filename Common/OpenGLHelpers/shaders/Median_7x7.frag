#version 120
// 7 x 7 median, channel by channel, edges repeated.
#define MEDIAN_RADIUS 3
#include "TextureInfo.glsl"
#include "Texel.glsl"
#include "MedianFixed.glsl"
