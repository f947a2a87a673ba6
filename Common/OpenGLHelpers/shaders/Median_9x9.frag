#version 120
// 9 x 9 median, channel by channel, edges repeated.
#define MEDIAN_RADIUS 4
#include "TextureInfo.glsl"
#include "Texel.glsl"
#include "MedianFixed.glsl"
