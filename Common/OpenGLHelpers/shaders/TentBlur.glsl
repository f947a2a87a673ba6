// One pass of the separable tent blur as the CPU blur computes it: n =
// 2 blurSize + isOdd taps along `axis` with weights 1, 2, ..., 2, 1 (an even n
// centres its window half a texel right or down); n below 1 copies. The two
// outermost texels on each side count as copies of the texel two inside the
// edge (images narrower or shorter than 5 texels: of the edge itself) and beyond the
// edge that texel repeats. The first pass (holdCentre) also holds its own
// position to that range, as the CPU's border fill does between its passes.
uniform TextureInfo Texture0;
uniform sampler2D Texture0_texture;
uniform int blurSize;
uniform int isOdd;
varying vec2 rtCoord;

vec4 TentBlur(vec2 axis, bool holdCentre)
{
    vec2 last = Texture0.vNORM2TEXi_Scale;
    // An image under 5 texels in either direction keeps its own edge in both.
    vec2 lo = vec2(all(greaterThanEqual(last, vec2(4.0))) ? 2.0 : 0.0);
    vec2 hi = last - lo;
    vec2 centre = ClampIndex(Texture0, TexelIndex(Texture0, rtCoord));
    int n = blurSize * 2 + isOdd;
    if (n < 1)
        return FetchTexel(Texture0_texture, Texture0, centre);
    if (holdCentre)
        centre = mix(centre, clamp(centre, lo, hi), axis);
    float first = -float((n - 1) / 2);
    vec4 sum = vec4(0.0);
    float total = 0.0;
    for (int i = 0; i < n; ++i) {
        float w = float(min(i + 1, n - i));
        vec2 index = clamp(centre + axis * (first + float(i)), lo, hi);
        sum += w * FetchTexel(Texture0_texture, Texture0, index);
        total += w;
    }
    return sum / total;
}
