#version 120
// Hue: the hue of b with the saturation and value of a (HSV); a grey b
// leaves a unchanged. Alpha is that of a.
#include "TextureInfo.glsl"
#include "Texel.glsl"
#include "BlendCommon.glsl"

vec3 ToHSV(vec3 c)
{
    float high = max(c.r, max(c.g, c.b));
    float low = min(c.r, min(c.g, c.b));
    float range = high - low;
    float h = 0.0;
    if (range > 0.0) {
        if (high == c.r)
            h = mod((c.g - c.b) / range, 6.0);
        else if (high == c.g)
            h = (c.b - c.r) / range + 2.0;
        else
            h = (c.r - c.g) / range + 4.0;
    }
    return vec3(h / 6.0, high > 0.0 ? range / high : 0.0, high);
}

vec3 ToRGB(vec3 hsv)
{
    vec3 k = mod(vec3(5.0, 3.0, 1.0) + hsv.x * 6.0, 6.0);
    return hsv.z - hsv.z * hsv.y * clamp(min(k, 4.0 - k), 0.0, 1.0);
}

vec4 Blend(vec4 a, vec4 b, vec4 rawA, vec4 rawB)
{
    vec3 ha = ToHSV(a.rgb);
    vec3 hb = ToHSV(b.rgb);
    if (hb.y <= 0.0)
        return a;
    return vec4(ToRGB(vec3(hb.x, ha.y, ha.z)), a.a);
}
