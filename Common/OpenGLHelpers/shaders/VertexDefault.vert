#version 120
// Vertex stage of the one-texture passes: texCoord0 runs over unit 0's image
// region (texel centre to texel centre), rtCoord over the target.
#include "TextureInfo.glsl"
uniform TextureInfo Texture0;
varying vec2 texCoord0;
varying vec2 rtCoord;

void main()
{
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
    rtCoord = gl_MultiTexCoord0.xy;
    texCoord0 = Texture0.vShift + gl_MultiTexCoord0.xy * Texture0.vScale;
}
