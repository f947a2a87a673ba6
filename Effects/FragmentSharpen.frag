#version 120
// 3 x 3 sharpening: per colour channel the weighted sum of the texels around
// the pixel, fMatN holding the weights of column N (x offset N - 1) from row
// y - 1 to row y + 1; edges repeat. The result is held to 0..1 and alpha
// is the source's. Written in BGRA order; the copy into the destination
// converts it.
#include "TextureInfo.glsl"
#include "Texel.glsl"
uniform TextureInfo Texture0;
uniform sampler2D Texture0_texture;
uniform int SwapChannelsSrc;
uniform vec3 fMat0;
uniform vec3 fMat1;
uniform vec3 fMat2;
varying vec2 rtCoord;

vec3 Column(vec2 p, float dx, vec3 weights)
{
    vec3 sum = vec3(0.0);
    for (int dy = -1; dy <= 1; ++dy) {
        vec2 at = ClampIndex(Texture0, p + vec2(dx, float(dy)));
        sum += weights[dy + 1] * SwapOrder(FetchTexel(Texture0_texture, Texture0, at), SwapChannelsSrc).rgb;
    }
    return sum;
}

void main()
{
    vec2 p = TexelIndex(Texture0, rtCoord);
    vec4 s = SwapOrder(FetchTexel(Texture0_texture, Texture0, ClampIndex(Texture0, p)), SwapChannelsSrc);
    vec3 sum = Column(p, -1.0, fMat0) + Column(p, 0.0, fMat1) + Column(p, 1.0, fMat2);
    gl_FragColor = vec4(clamp(sum, 0.0, 1.0), s.a);
}
