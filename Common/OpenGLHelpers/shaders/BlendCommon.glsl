// Frame of the two-texture blend programs: src0 (the base, a) on unit 0,
// src1 (the blend layer, b) on unit 1, both brought into BGRA component
// order by their own swap flags; the result goes out in the target's order.
// Each program defines Blend; rawA and rawB are the samples as stored.
uniform TextureInfo Texture0;
uniform TextureInfo Texture1;
uniform sampler2D Texture0_texture;
uniform sampler2D Texture1_texture;
uniform int SwapChannelsSrc0;
uniform int SwapChannelsSrc1;
uniform int SwapChannelsDst;
varying vec2 rtCoord;

vec4 Blend(vec4 a, vec4 b, vec4 rawA, vec4 rawB);

void main()
{
    vec4 rawA = FetchTexel(Texture0_texture, Texture0, ClampIndex(Texture0, TexelIndex(Texture0, rtCoord)));
    vec4 rawB = FetchTexel(Texture1_texture, Texture1, ClampIndex(Texture1, TexelIndex(Texture1, rtCoord)));
    vec4 a = SwapOrder(rawA, SwapChannelsSrc0);
    vec4 b = SwapOrder(rawB, SwapChannelsSrc1);
    gl_FragColor = SwapOrder(Blend(a, b, rawA, rawB), SwapChannelsDst);
}
