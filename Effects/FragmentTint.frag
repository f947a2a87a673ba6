#version 120
// Tone Wash, one pass: the float path per pixel. Saturation around the luma
// with e = fGrayScale, f = fColorScale: v = clamp01((f c + luma e) 2); the
// tint curve per channel with its amount t from fColor: a lift
// (1 - t/2) v + t/2 for t >= 0, else a cut to 0 below c = -t/2 and
// (v - c) / (1 - c) above; then the film curve of weight fContrast on
// e = v ^ 0.5^(2 fBrightness - 1): S(e) k + e (1 - k) with
// S(e) = (sin(e pi - pi/2) + 1) / 2. Alpha is the source's; the result is
// written in BGRA order.
#include "TextureInfo.glsl"
#include "Texel.glsl"
uniform TextureInfo Texture0;
uniform sampler2D Texture0_texture;
uniform int SwapChannelsSrc;
uniform float fGrayScale;
uniform float fColorScale;
uniform float fBrightness;
uniform float fContrast;
uniform vec3 fColor;
varying vec2 rtCoord;

void main()
{
    vec2 index = ClampIndex(Texture0, TexelIndex(Texture0, rtCoord));
    vec4 s = SwapOrder(FetchTexel(Texture0_texture, Texture0, index), SwapChannelsSrc);
    float luma = (s.r * 0.298 + s.g * 0.586 + s.b * 0.113) * fGrayScale;
    vec3 v = clamp((fColorScale * s.rgb + luma) * 2.0, 0.0, 1.0);
    vec3 lift = (1.0 - fColor * 0.5) * v + fColor * 0.5;
    vec3 cut = -fColor * 0.5;
    vec3 lowered = max(v - cut, 0.0) / (1.0 - cut);
    vec3 tinted = mix(lowered, lift, step(0.0, fColor));
    vec3 e = pow(tinted, vec3(pow(0.5, 2.0 * fBrightness - 1.0)));
    vec3 film = (sin(e * 3.14159265 - 1.57079633) + 1.0) * 0.5;
    gl_FragColor = vec4(film * fContrast + e * (1.0 - fContrast), s.a);
}
