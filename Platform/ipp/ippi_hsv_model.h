// The hue, saturation and value model shared by the HSV primitives and the
// image operations' own loops (not part of the primitives' interface), so
// that every layout and every path gives the same values.
//
// P0, P1, P2 are the three colour samples in memory order; all values are
// 0..1, H a fraction of a full turn. Bytes are scaled by 1/255 on the way in
// and truncated on the way out.
#pragma once

#include "Platform/ipp/ippdefs.h"

namespace ipp_standin {

// 1/255 in single precision.
constexpr float kHsvInv255 = 0.003921569f;

// x * 255 truncated, limited to a byte first (NaN gives 0).
inline Ipp8u HsvByte(float x)
{
    const float v = x * 255.0f;
    if (!(v > 0.0f))
        return 0;
    return static_cast<Ipp8u>(v < 255.0f ? static_cast<int>(v) : 255);
}

inline void HsvFromColour(float p0, float p1, float p2, float out[3])
{
    float mx = p0, mn = p0;
    mx = p1 > mx ? p1 : mx;
    mx = p2 > mx ? p2 : mx;
    mn = p1 < mn ? p1 : mn;
    mn = p2 < mn ? p2 : mn;
    out[2] = mx;
    if (mx <= 0.0f || mx == mn) {
        out[0] = 0.0f;
        out[1] = 0.0f;
        return;
    }
    const float delta = mx - mn;
    out[1] = delta / mx;
    const float c0 = (mx - p2) / delta, c1 = (mx - p1) / delta, c2 = (mx - p0) / delta;
    float h;
    if (p0 == mx)
        h = (c0 - c1) * 60.0f;
    else if (p1 == mx)
        h = (c2 + 2.0f - c0) * 60.0f;
    else
        h = (c1 + 4.0f - c2) * 60.0f;
    if (h < 0.0f)
        h += 360.0f;
    out[0] = h / 360.0f;
}

// H, S, V to P0, P1, P2. A hue that lands in no sector (NaN) gives black.
inline void ColourFromHsv(float hue, float s, float v, float out[3])
{
    if (s <= 0.0f) {
        out[0] = out[1] = out[2] = v;
        return;
    }
    float h = hue * 360.0f;
    if (h >= 300.0f)
        h -= 360.0f;
    const float x = h / 60.0f;  // [-1, 5) for hues 0..1
    const float m = (1.0f - s) * v;
    const float delta = v - m;
    if (x >= -1.0f && x <= 1.0f) {
        const float t = x * delta;
        out[0] = v;
        out[1] = t >= 0.0f ? m + t : m;
        out[2] = t >= 0.0f ? m : m - t;
    } else if (x > 1.0f && x <= 3.0f) {
        const float t = (x - 2.0f) * delta;
        out[1] = v;
        out[0] = t >= 0.0f ? m : m - t;
        out[2] = t >= 0.0f ? m + t : m;
    } else if (x > 3.0f && x < 5.0f) {
        const float t = (x - 4.0f) * delta;
        out[2] = v;
        out[0] = t >= 0.0f ? m + t : m;
        out[1] = t >= 0.0f ? m : m - t;
    } else {
        out[0] = out[1] = out[2] = 0.0f;
    }
}

// The byte forms: three samples in, three out.
inline void HsvFromColourBytes(const Ipp8u* in, Ipp8u* out)
{
    float hsv[3];
    HsvFromColour(in[0] * kHsvInv255, in[1] * kHsvInv255, in[2] * kHsvInv255, hsv);
    out[0] = HsvByte(hsv[0]);
    out[1] = HsvByte(hsv[1]);
    out[2] = HsvByte(hsv[2]);
}

inline void ColourFromHsvBytes(const Ipp8u* in, Ipp8u* out)
{
    float rgb[3];
    ColourFromHsv(in[0] * kHsvInv255, in[1] * kHsvInv255, in[2] * kHsvInv255, rgb);
    out[0] = HsvByte(rgb[0]);
    out[1] = HsvByte(rgb[1]);
    out[2] = HsvByte(rgb[2]);
}

}  // namespace ipp_standin
