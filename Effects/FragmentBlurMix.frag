#version 120
// fBlend.x * Texture0 + fBlend.y * Texture1 per colour channel, held to
// 0..1 (a float target keeps what an 8-bit one cannot), with the alpha of
// Texture0 (the unblurred picture); each input in BGRA order after its swap
// flag, and so the result.
#include "TextureInfo.glsl"
#include "Texel.glsl"
uniform TextureInfo Texture0;
uniform TextureInfo Texture1;
uniform sampler2D Texture0_texture;
uniform sampler2D Texture1_texture;
uniform int SwapChannelsSrc0;
uniform int SwapChannelsSrc1;
uniform vec2 fBlend;
varying vec2 rtCoord;

void main()
{
    vec4 s0 = FetchTexel(Texture0_texture, Texture0, ClampIndex(Texture0, TexelIndex(Texture0, rtCoord)));
    vec4 s1 = FetchTexel(Texture1_texture, Texture1, ClampIndex(Texture1, TexelIndex(Texture1, rtCoord)));
    s0 = SwapOrder(s0, SwapChannelsSrc0);
    s1 = SwapOrder(s1, SwapChannelsSrc1);
    gl_FragColor = vec4(clamp(fBlend.x * s0.rgb + fBlend.y * s1.rgb, 0.0, 1.0), s0.a);
}
