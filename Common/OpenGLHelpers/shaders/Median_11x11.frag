#version 120
// 11 x 11 median, channel by channel, edges repeated.
#define MEDIAN_RADIUS 5
#include "TextureInfo.glsl"
#include "Texel.glsl"
#include "MedianFixed.glsl"
