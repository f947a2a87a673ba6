#version 120
// Color Mender, one pass. Per colour channel c with its gain g:
//   t = clamp01((min(1, g c) fColorScale + H) 2),  H = luma * fGrayScale,
//   v = clamp01(S(t)), the film S-curve of weight fContrast,
//   out = clamp01(v ^ gamma),  gamma = 0.5 ^ (2 fBrightnessInput - 1);
// alpha = clamp01(source alpha). The result is written in BGRA order; the
// copy into the destination converts it.
#include "TextureInfo.glsl"
#include "Texel.glsl"
uniform TextureInfo Texture0;
uniform sampler2D Texture0_texture;
uniform int SwapChannelsSrc;
uniform float fGrayScale;
uniform float fColorScale;
uniform float fBrightnessInput;
uniform float fContrast;
uniform vec3 fColor;
varying vec2 rtCoord;

void main()
{
    vec2 index = ClampIndex(Texture0, TexelIndex(Texture0, rtCoord));
    vec4 s = SwapOrder(FetchTexel(Texture0_texture, Texture0, index), SwapChannelsSrc);
    float h = (s.r * 0.298 + s.g * 0.586 + s.b * 0.113) * fGrayScale;
    vec3 t = clamp((min(vec3(1.0), fColor * s.rgb) * fColorScale + h) * 2.0, 0.0, 1.0);
    vec3 curve = (sin((t - 0.5) * 3.1415927) + 1.0) * 0.5;
    vec3 v = clamp(curve * fContrast + t * (1.0 - fContrast), 0.0, 1.0);
    float gamma = pow(0.5, 2.0 * fBrightnessInput - 1.0);
    v = clamp(pow(v, vec3(gamma)), 0.0, 1.0);
    gl_FragColor = vec4(v, clamp(s.a, 0.0, 1.0));
}
