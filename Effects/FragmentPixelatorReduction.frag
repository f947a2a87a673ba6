#version 120
// One reduction of the pixelation chain: each output texel is the mean of
// the input texels it covers. Along each axis output texel o covers input
// [o N / M, (o + 1) N / M) of an input of N texels reduced to M (at most 3
// input texels, since M >= N / 3); a texel partly covered counts by its
// covered share.
#include "TextureInfo.glsl"
#include "Texel.glsl"
uniform TextureInfo Texture0;
uniform sampler2D Texture0_texture;
uniform vec2 vRTSize;
varying vec2 rtCoord;

void main()
{
    vec2 last = Texture0.vNORM2TEXi_Scale;
    vec2 scale = (last + 1.0) / vRTSize;
    vec2 o = floor(rtCoord * vRTSize);
    vec2 lo = o * scale, hi = (o + 1.0) * scale;
    vec4 sum = vec4(0.0);
    float total = 0.0;
    for (int j = 0; j < 4; ++j) {
        float y = floor(lo.y) + float(j);
        float wy = min(hi.y, y + 1.0) - max(lo.y, y);
        for (int i = 0; i < 4; ++i) {
            float x = floor(lo.x) + float(i);
            float wx = min(hi.x, x + 1.0) - max(lo.x, x);
            // Each share on its own: texels past the area on both axes have
            // two negative shares, whose product is not.
            if (wx > 0.0 && wy > 0.0) {
                float w = wx * wy;
                sum += w * FetchTexel(Texture0_texture, Texture0, clamp(vec2(x, y), vec2(0.0), last));
                total += w;
            }
        }
    }
    gl_FragColor = sum / max(total, 1e-6);
}
