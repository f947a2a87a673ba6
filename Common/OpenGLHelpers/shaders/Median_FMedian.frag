#version 120
// The medians of one diagonal's windows, into that diagonal's row of the
// result: per channel the value at index nOverallCount / 2 of the sorted
// window, found by walking the 16 group counts and then the 16 values of
// the group that holds it.
#include "TextureInfo.glsl"
#include "Texel.glsl"
#include "MedianDiagonal.glsl"
uniform TextureInfo Texture0;  // the diagonal's histograms
uniform sampler2D Texture0_texture;
uniform float nOverallCount;
uniform float nFrom;
uniform float nTill;
varying vec2 rtCoord;

vec4 Bins(float i, float row)
{
    return FetchTexel(Texture0_texture, Texture0, vec2(i, row));
}

void main()
{
    float i = TexelIndex(Texture0, rtCoord).x;
    if (i < nFrom || i >= nTill) {
        gl_FragColor = vec4(0.0);
        return;
    }
    vec4 rank = vec4(floor(nOverallCount * 0.5));
    // Groups wholly below the median: counts only grow along the walk, so
    // the test holds for a prefix of the groups.
    vec4 seen = vec4(0.0);
    vec4 below = vec4(0.0);
    vec4 group = vec4(0.0);
    for (int j = 0; j < 16; ++j) {
        vec4 n = Bins(i, kGroupRow + float(j));
        seen += n;
        vec4 before = vec4(lessThanEqual(seen, rank));
        below += n * before;
        group += before;
    }
    // The same walk over the chosen group's values; its row differs by channel.
    vec4 first = group * kGroupSize;
    vec4 value = first;
    for (int t = 0; t < 16; ++t) {
        vec4 row = first + float(t);
        below += vec4(Bins(i, row.x).x, Bins(i, row.y).y, Bins(i, row.z).z, Bins(i, row.w).w);
        value += vec4(lessThanEqual(below, rank));
    }
    gl_FragColor = value / 255.0;
}
