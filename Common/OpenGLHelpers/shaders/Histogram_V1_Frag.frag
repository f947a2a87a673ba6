#version 120
// Adds 1 to the component of the counted channel (0 red .. 3 alpha); the
// pass blends additively into a float target.
#include "TextureInfo.glsl"
#include "Texel.glsl"
uniform int nColorPlane;

void main()
{
    gl_FragColor = ChannelMask(nColorPlane);
}
