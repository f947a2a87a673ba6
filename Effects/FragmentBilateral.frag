#version 120
// Skin Smooth's capability test only: the render draws with its preparation
// pass and the bilateral texture processor. This program just has to build.
uniform sampler2D Texture0_texture;
varying vec2 texCoord0;

void main()
{
    gl_FragColor = texture2D(Texture0_texture, texCoord0);
}
