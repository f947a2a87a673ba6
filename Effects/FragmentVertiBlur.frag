#version 120
// Vertical pass of the tent blur, the first of the two; the channel order is
// kept.
#include "TextureInfo.glsl"
#include "Texel.glsl"
#include "TentBlur.glsl"

void main()
{
    gl_FragColor = TentBlur(vec2(0.0, 1.0), true);
}
