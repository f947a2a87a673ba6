#version 120
// 3 x 3 convolution, edges repeated: sum of fMatrix[dx + 1][dy + 1] *
// src(x + dx, y + dy), column = x offset, row = y offset; a row-major kernel
// (kernel[(dy + 1) * 3 + dx + 1]) is uploaded with the transpose flag.
#include "TextureInfo.glsl"
#include "Texel.glsl"
uniform TextureInfo Texture0;
uniform sampler2D Texture0_texture;
uniform mat3 fMatrix;
varying vec2 rtCoord;

void main()
{
    vec2 p = TexelIndex(Texture0, rtCoord);
    vec4 sum = vec4(0.0);
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            vec2 at = ClampIndex(Texture0, p + vec2(float(dx), float(dy)));
            sum += fMatrix[dx + 1][dy + 1] * FetchTexel(Texture0_texture, Texture0, at);
        }
    }
    gl_FragColor = sum;
}
