#version 120
// Counting pass of one histogram bucket: only the fragments whose component
// planeId (0 red .. 3 alpha) lies in [fLower, fUpper) survive, so an
// occlusion query around the pass counts the bucket's pixels.
#include "TextureInfo.glsl"
#include "Texel.glsl"
uniform TextureInfo Texture0;
uniform sampler2D Texture0_texture;
uniform int planeId;
uniform float fLower;
uniform float fUpper;
varying vec2 rtCoord;

void main()
{
    vec4 color = FetchTexel(Texture0_texture, Texture0, ClampIndex(Texture0, TexelIndex(Texture0, rtCoord)));
    float v = dot(color, ChannelMask(planeId));
    if (v < fLower || v >= fUpper)
        discard;
    gl_FragColor = vec4(1.0);
}
