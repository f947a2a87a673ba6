#version 120
// One-pass bilateral filter over the iKernelSize window centred on each
// pixel: weights exp(inPosSigma * d^2) * exp(inValSigma * c^2), d in pixels,
// c the colour difference to the centre in 0..1 units (inValSigma carries
// the 255^2). SwapChannelsSrc = 1 when source and target orders differ.
// AlpaProcMode: 0 all four channels averaged, difference over R, G, B;
// 1 all four averaged, difference over all four; 2 R, G, B averaged and the
// centre's alpha kept. Alpha is the fourth component after the conversion.
#include "TextureInfo.glsl"
#include "Texel.glsl"
uniform TextureInfo Texture0;
uniform sampler2D Texture0_texture;
uniform int SwapChannelsSrc;
uniform ivec2 iKernelSize;
uniform float inValSigma;
uniform float inPosSigma;
uniform int AlpaProcMode;
varying vec2 rtCoord;

void main()
{
    vec2 p = TexelIndex(Texture0, rtCoord);
    vec4 centre = SwapOrder(FetchTexel(Texture0_texture, Texture0, ClampIndex(Texture0, p)), SwapChannelsSrc);
    ivec2 radius = iKernelSize / 2;
    vec4 sum = vec4(0.0);
    float weights = 0.0;
    for (int dy = -radius.y; dy <= radius.y; ++dy) {
        for (int dx = -radius.x; dx <= radius.x; ++dx) {
            vec2 at = ClampIndex(Texture0, p + vec2(float(dx), float(dy)));
            vec4 s = SwapOrder(FetchTexel(Texture0_texture, Texture0, at), SwapChannelsSrc);
            vec4 diff = s - centre;
            float c2 = AlpaProcMode == 1 ? dot(diff, diff) : dot(diff.rgb, diff.rgb);
            float d2 = float(dx * dx + dy * dy);
            float w = exp(inPosSigma * d2) * exp(inValSigma * c2);
            sum += w * s;
            weights += w;
        }
    }
    vec4 result = sum / weights;
    if (AlpaProcMode == 2)
        result.a = centre.a;
    gl_FragColor = result;
}
