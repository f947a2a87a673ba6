#version 120
// Pixelation inside an ellipse: unit 0 is the source, unit 1 its last
// reduction, one texel per block, so each pixel takes the texel of the block
// it lies in. Center and Radius are the ellipse's centre and semi-axes over
// the source's size. The edge is soft over about 0.07 of the picture's height
// on either side of the outline, as the CPU's blurred mask is; outside it the
// source shows. Alpha is the source's; the result is in BGRA order.
#include "TextureInfo.glsl"
#include "Texel.glsl"
uniform TextureInfo Texture0;
uniform TextureInfo Texture1;
uniform sampler2D Texture0_texture;
uniform sampler2D Texture1_texture;
uniform int SwapChannelsSrc0;
uniform int SwapChannelsSrc1;
uniform vec2 Center;
uniform vec2 Radius;
varying vec2 rtCoord;

void main()
{
    vec2 size = Texture0.vNORM2TEXi_Scale + 1.0;
    vec2 pixel = ClampIndex(Texture0, TexelIndex(Texture0, rtCoord));
    vec4 s = SwapOrder(FetchTexel(Texture0_texture, Texture0, pixel), SwapChannelsSrc0);
    vec2 blocks = Texture1.vNORM2TEXi_Scale + 1.0;
    vec2 cell = clamp(floor((pixel + 0.5) * blocks / size), vec2(0.0), blocks - 1.0);
    vec4 block = SwapOrder(FetchTexel(Texture1_texture, Texture1, cell), SwapChannelsSrc1);
    // An ellipse less than a pixel across hides nothing (on the CPU it is a
    // point or a line of a few pixels, which the soft edge dissolves).
    vec2 radius = Radius * size;
    float m = 0.0;
    if (min(radius.x, radius.y) >= 1.0) {
        float r = length((pixel - Center * size) / radius);
        float edge = 0.07 * size.y / radius.y;
        m = 1.0 - smoothstep(1.0 - edge, 1.0 + edge, r);
    }
    gl_FragColor = vec4(mix(s.rgb, block.rgb, m), s.a);
}
