// Hue, saturation and value written out from the model's definition, for the
// tests of the primitives and of the image operations: the colour samples in
// memory order (P0, P1, P2), single precision, bytes scaled by 1/255 on the
// way in and truncated on the way out.
#pragma once

#include <algorithm>

namespace rbtest {

inline void ReferenceHsv(float p0, float p1, float p2, float& h, float& s, float& v)
{
    const float mx = std::max(p0, std::max(p1, p2));
    const float mn = std::min(p0, std::min(p1, p2));
    v = mx;
    if (mx <= 0.0f || mx == mn) {
        h = 0.0f;
        s = 0.0f;
        return;
    }
    const float d = mx - mn;
    s = d / mx;
    const float c0 = (mx - p2) / d, c1 = (mx - p1) / d, c2 = (mx - p0) / d;
    float deg;
    if (p0 == mx)
        deg = (c0 - c1) * 60.0f;
    else if (p1 == mx)
        deg = (c2 + 2.0f - c0) * 60.0f;
    else
        deg = (c1 + 4.0f - c2) * 60.0f;
    if (deg < 0.0f)
        deg += 360.0f;
    h = deg / 360.0f;
}

inline void ReferenceRgb(float h, float s, float v, float& p0, float& p1, float& p2)
{
    if (s <= 0.0f) {
        p0 = p1 = p2 = v;
        return;
    }
    float deg = h * 360.0f;
    if (deg >= 300.0f)
        deg -= 360.0f;
    const float x = deg / 60.0f;
    const float m = (1.0f - s) * v;
    const float d = v - m;
    p0 = p1 = p2 = 0.0f;
    if (x >= -1.0f && x <= 1.0f) {
        const float t = x * d;
        p0 = v;
        if (t >= 0.0f) { p1 = m + t; p2 = m; } else { p1 = m; p2 = m - t; }
    } else if (x > 1.0f && x <= 3.0f) {
        const float t = (x - 2.0f) * d;
        p1 = v;
        if (t >= 0.0f) { p0 = m; p2 = m + t; } else { p0 = m - t; p2 = m; }
    } else if (x > 3.0f && x < 5.0f) {
        const float t = (x - 4.0f) * d;
        p2 = v;
        if (t >= 0.0f) { p0 = m + t; p1 = m; } else { p0 = m; p1 = m - t; }
    }
}

constexpr float kRefInv255 = 0.003921569f;

inline int RefByte(float x) { return static_cast<int>(x * 255.0f); }

// Three bytes in memory order to three bytes.
inline void ReferenceHsvBytes(const int in[3], int out[3])
{
    float h, s, v;
    ReferenceHsv(in[0] * kRefInv255, in[1] * kRefInv255, in[2] * kRefInv255, h, s, v);
    out[0] = RefByte(h);
    out[1] = RefByte(s);
    out[2] = RefByte(v);
}

inline void ReferenceRgbBytes(const int in[3], int out[3])
{
    float p0, p1, p2;
    ReferenceRgb(in[0] * kRefInv255, in[1] * kRefInv255, in[2] * kRefInv255, p0, p1, p2);
    out[0] = RefByte(p0);
    out[1] = RefByte(p1);
    out[2] = RefByte(p2);
}

}  // namespace rbtest
