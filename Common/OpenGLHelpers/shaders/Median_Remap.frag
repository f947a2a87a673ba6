#version 120
// Turns the diagonal layout of the medians back into image rows: output
// pixel (x, y) is the window whose bottom-right corner is the padded pixel
// (x + 2a, y + 2b), found on diagonal x + y + 2a + 2b at position
// (nHeight - 1) - (y + 2b). SwapChannels = 1 when the medians and the
// target differ in channel order.
#include "TextureInfo.glsl"
#include "Texel.glsl"
uniform TextureInfo Texture0;  // the medians, one diagonal per row
uniform sampler2D Texture0_texture;
uniform vec2 vRTSize;
uniform float nDiagLength;
uniform float nHeight;
uniform vec2 nKernelHSize;  // (a, b)
uniform int SwapChannels;
varying vec2 rtCoord;

void main()
{
    vec2 pixel = floor(rtCoord * vRTSize);
    vec2 corner = pixel + 2.0 * nKernelHSize;
    float position = min((nHeight - 1.0) - corner.y, nDiagLength - 1.0);
    vec4 median = FetchTexel(Texture0_texture, Texture0, vec2(position, corner.x + corner.y));
    gl_FragColor = SwapOrder(median, SwapChannels);
}
