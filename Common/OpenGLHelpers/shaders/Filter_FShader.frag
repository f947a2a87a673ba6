#version 120
// One 4 x 4 tile of a convolution of any size, summed into a float target by
// additive blending: sum of fMatrix[l][k] * src(x + vShift.x + l, y +
// vShift.y + k), edges repeated. fMatrix[l][k] is column l (x offset), row k
// (y offset): a row-major kernel tile is uploaded with the transpose flag.
#include "TextureInfo.glsl"
#include "Texel.glsl"
uniform TextureInfo Texture0;
uniform sampler2D Texture0_texture;
uniform mat4 fMatrix;
uniform ivec2 vShift;
varying vec2 rtCoord;

void main()
{
    vec2 origin = TexelIndex(Texture0, rtCoord) + vec2(vShift);
    vec4 sum = vec4(0.0);
    for (int k = 0; k < 4; ++k) {
        for (int l = 0; l < 4; ++l) {
            vec2 at = ClampIndex(Texture0, origin + vec2(float(l), float(k)));
            sum += fMatrix[l][k] * FetchTexel(Texture0_texture, Texture0, at);
        }
    }
    gl_FragColor = sum;
}
