#version 120
// 13 x 13 median, channel by channel, edges repeated.
#define MEDIAN_RADIUS 6
#include "TextureInfo.glsl"
#include "Texel.glsl"
#include "MedianFixed.glsl"
