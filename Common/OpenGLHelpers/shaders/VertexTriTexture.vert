#version 120
// Vertex stage of the three-texture passes. The quad carries coordinates for
// unit 0 only; units 1 and 2 derive theirs from their own uniforms.
#include "TextureInfo.glsl"
uniform TextureInfo Texture0;
uniform TextureInfo Texture1;
uniform TextureInfo Texture2;
varying vec2 texCoord0;
varying vec2 texCoord1;
varying vec2 texCoord2;
varying vec2 rtCoord;

void main()
{
    gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex;
    rtCoord = gl_MultiTexCoord0.xy;
    texCoord0 = Texture0.vShift + gl_MultiTexCoord0.xy * Texture0.vScale;
    texCoord1 = Texture1.vShift + gl_MultiTexCoord0.xy * Texture1.vScale;
    texCoord2 = Texture2.vShift + gl_MultiTexCoord0.xy * Texture2.vScale;
}
