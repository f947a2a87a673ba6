#version 120
// Weighted sum with limits, per channel: x = a src0 + b src1 with
// vCoefficients = (a, b); low when x < low, else high when x > high, with
// vClamp = (low, high). Each swap flag is 1 when its texture is in ARGB order.
#include "TextureInfo.glsl"
#include "Texel.glsl"
uniform TextureInfo Texture0;
uniform TextureInfo Texture1;
uniform sampler2D Texture0_texture;
uniform sampler2D Texture1_texture;
uniform int SwapChannelsSrc0;
uniform int SwapChannelsSrc1;
uniform int SwapChannelsDst;
uniform vec2 vCoefficients;
uniform vec2 vClamp;
varying vec2 rtCoord;

void main()
{
    vec4 s0 = FetchTexel(Texture0_texture, Texture0, ClampIndex(Texture0, TexelIndex(Texture0, rtCoord)));
    vec4 s1 = FetchTexel(Texture1_texture, Texture1, ClampIndex(Texture1, TexelIndex(Texture1, rtCoord)));
    vec4 x = vCoefficients.x * SwapOrder(s0, SwapChannelsSrc0) + vCoefficients.y * SwapOrder(s1, SwapChannelsSrc1);
    // Not clamp(): the low limit wins when the limits cross.
    vec4 r = mix(x, vec4(vClamp.y), vec4(greaterThan(x, vec4(vClamp.y))));
    r = mix(r, vec4(vClamp.x), vec4(lessThan(x, vec4(vClamp.x))));
    gl_FragColor = SwapOrder(r, SwapChannelsDst);
}
