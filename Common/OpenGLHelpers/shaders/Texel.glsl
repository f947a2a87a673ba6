// Texel addressing shared by the fragment stages. Reads go through texel
// indices and land exactly on texel centres, so results do not depend on the
// texture's filter; neighbours outside the image region repeat its edge
// (the wrap mode would only clamp at the texture's edge).

// Index of the current fragment's texel when target and region have the
// same size; rt is the quad coordinate (0..1 over the target).
vec2 TexelIndex(TextureInfo info, vec2 rt)
{
    return floor(rt * info.vRT2TEXi_Scale + info.vRT2TEXi_Shift + 0.5);
}

vec2 ClampIndex(TextureInfo info, vec2 index)
{
    return clamp(index, vec2(0.0), info.vNORM2TEXi_Scale);
}

vec4 FetchTexel(sampler2D tex, TextureInfo info, vec2 index)
{
    return texture2D(tex, index * info.vScaleTEXi + info.vShiftTEXi);
}

// Exchanges BGRA and ARGB order; the swizzle is its own inverse.
vec4 SwapOrder(vec4 color, int swap)
{
    return swap == 1 ? color.grab : color;
}

// (1, 0, 0, 0) for channel 0 ... (0, 0, 0, 1) for channel 3; zero otherwise.
vec4 ChannelMask(int channel)
{
    return vec4(equal(vec4(float(channel)), vec4(0.0, 1.0, 2.0, 3.0)));
}
