#version 120
// Horizontal pass of the tent blur; the channel order is kept.
#include "TextureInfo.glsl"
#include "Texel.glsl"
#include "TentBlur.glsl"

void main()
{
    gl_FragColor = TentBlur(vec2(1.0, 0.0), false);
}
