#version 120
// The histograms of one diagonal from the two before it: a window's counts
// are those of its left and upper neighbours minus their shared part (the
// upper-left window), plus the pixel entering at its corner, minus the two
// leaving at the far ends of its last row and column, plus the one both of
// those counted. Positions outside [nFrom, nTill) are not pixels of the
// padded image: they stay empty, as later diagonals expect there.
#include "TextureInfo.glsl"
#include "Texel.glsl"
#include "MedianDiagonal.glsl"
uniform TextureInfo Texture0;  // the 8-bit source
uniform TextureInfo Texture1;  // diagonal k - 2
uniform TextureInfo Texture2;  // diagonal k - 1
uniform sampler2D Texture0_texture;
uniform sampler2D Texture1_texture;
uniform sampler2D Texture2_texture;
uniform float nDiagId;      // k
uniform float nDiagLength;  // positions per diagonal
uniform float nHeight;      // of the padded image
uniform vec2 nKernelSize;
uniform float nFrom;
uniform float nTill;
varying vec2 rtCoord;

// One-hot counts of the padded pixel p in the given row: the padded image
// repeats the source's edge pixels.
vec4 Count(vec2 p, float row)
{
    vec2 radius = (nKernelSize - 1.0) * 0.5;
    vec2 index = clamp(p - radius, vec2(0.0), Texture0.vNORM2TEXi_Scale);
    vec4 v = floor(FetchTexel(Texture0_texture, Texture0, index) * 255.0 + 0.5);
    vec4 bin = row < kGroupRow ? v : floor(v / kGroupSize) + kGroupRow;
    return vec4(equal(bin, vec4(row)));
}

void main()
{
    vec2 cell = TexelIndex(Texture2, rtCoord);  // (position, row)
    float i = cell.x;
    float row = cell.y;
    if (i < nFrom || i >= nTill) {
        gl_FragColor = vec4(0.0);
        return;
    }
    vec2 p = vec2(nDiagId - (nHeight - 1.0) + i, (nHeight - 1.0) - i);
    vec4 sum = FetchTexel(Texture2_texture, Texture2, vec2(i, row));
    // Past the last position the upper windows lie above the image: empty.
    vec2 upper = vec2(min(i + 1.0, nDiagLength - 1.0), row);
    sum += step(i + 1.0, nDiagLength - 1.0)
           * (FetchTexel(Texture2_texture, Texture2, upper) - FetchTexel(Texture1_texture, Texture1, upper));
    float left = step(nKernelSize.x, p.x);
    float up = step(nKernelSize.y, p.y);
    sum += Count(p, row) - left * Count(p - vec2(nKernelSize.x, 0.0), row)
           - up * Count(p - vec2(0.0, nKernelSize.y), row) + left * up * Count(p - nKernelSize, row);
    gl_FragColor = sum;
}
