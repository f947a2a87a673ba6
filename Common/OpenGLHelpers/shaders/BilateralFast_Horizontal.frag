#version 120
// One horizontal pass of the separable bilateral filter over 2 * nKernelHalfSize
// + 1 taps: weight exp(fPosScale * i^2 + fValScale * c^2 + fPosAdjustment),
// c the R, G, B distance to the centre. SwapChannels = 1 when source and
// target orders differ.
#include "TextureInfo.glsl"
#include "Texel.glsl"
uniform TextureInfo Texture0;
uniform sampler2D Texture0_texture;
uniform int SwapChannels;
uniform int nKernelHalfSize;
uniform float fPosScale;
uniform float fValScale;
uniform float fPosAdjustment;
varying vec2 rtCoord;

void main()
{
    vec2 p = TexelIndex(Texture0, rtCoord);
    vec4 centre = SwapOrder(FetchTexel(Texture0_texture, Texture0, ClampIndex(Texture0, p)), SwapChannels);
    vec4 sum = vec4(0.0);
    float weights = 0.0;
    for (int i = -nKernelHalfSize; i <= nKernelHalfSize; ++i) {
        vec2 at = ClampIndex(Texture0, p + vec2(float(i), 0.0));
        vec4 s = SwapOrder(FetchTexel(Texture0_texture, Texture0, at), SwapChannels);
        vec3 diff = s.rgb - centre.rgb;
        float w = exp(fPosScale * float(i * i) + fValScale * dot(diff, diff) + fPosAdjustment);
        sum += w * s;
        weights += w;
    }
    gl_FragColor = sum / weights;
}
