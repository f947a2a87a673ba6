#version 120
// 5 x 5 median, channel by channel, edges repeated.
#define MEDIAN_RADIUS 2
#include "TextureInfo.glsl"
#include "Texel.glsl"
#include "MedianFixed.glsl"
