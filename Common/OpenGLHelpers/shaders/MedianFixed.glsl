// Median of the square window of side 2 MEDIAN_RADIUS + 1 around each texel,
// channel by channel, neighbours outside the region repeating its edge. The
// including program defines MEDIAN_RADIUS.
//
// The sorted middle (index count / 2) is found by bisecting the value range
// [lo, hi], both ends always values of the window: a step counts the values
// not above the midpoint and moves one end onto the nearest window value on
// its side. Every step leaves fewer distinct values inside and halves the
// range, so bytes settle in at most nine steps, and the answer is one of the
// window's own values, exact for bytes and floats alike.
uniform TextureInfo Texture0;
uniform sampler2D Texture0_texture;
varying vec2 rtCoord;

const int kSide = 2 * MEDIAN_RADIUS + 1;
const int kCount = kSide * kSide;

vec4 WindowValue(vec2 p, int dx, int dy)
{
    vec2 at = ClampIndex(Texture0, p + vec2(float(dx - MEDIAN_RADIUS), float(dy - MEDIAN_RADIUS)));
    return FetchTexel(Texture0_texture, Texture0, at);
}

// Component by component: a blend would turn infinite values into NaN.
vec4 Select(bvec4 which, vec4 a, vec4 b)
{
    return vec4(which.x ? a.x : b.x, which.y ? a.y : b.y, which.z ? a.z : b.z, which.w ? a.w : b.w);
}

void main()
{
    vec2 p = TexelIndex(Texture0, rtCoord);
    vec4 lo = WindowValue(p, 0, 0);
    vec4 hi = lo;
    for (int dy = 0; dy < kSide; ++dy) {
        for (int dx = 0; dx < kSide; ++dx) {
            vec4 v = WindowValue(p, dx, dy);
            lo = min(lo, v);
            hi = max(hi, v);
        }
    }
    vec4 middle = vec4(float(kCount / 2));
    // Each step removes at least one distinct value from [lo, hi].
    for (int step = 0; step < kCount; ++step) {
        if (all(equal(lo, hi)))
            break;
        // A midpoint that rounds onto hi, or is not finite, falls back to lo:
        // the step still moves an end.
        vec4 mid = lo + (hi - lo) * 0.5;
        bvec4 inside = bvec4(mid.x >= lo.x && mid.x < hi.x, mid.y >= lo.y && mid.y < hi.y,
                             mid.z >= lo.z && mid.z < hi.z, mid.w >= lo.w && mid.w < hi.w);
        mid = Select(inside, mid, lo);
        vec4 notAbove = vec4(0.0);
        vec4 below = lo;  // the largest value not above mid
        vec4 above = hi;  // the smallest value above mid
        for (int dy = 0; dy < kSide; ++dy) {
            for (int dx = 0; dx < kSide; ++dx) {
                vec4 v = WindowValue(p, dx, dy);
                bvec4 low = lessThanEqual(v, mid);
                notAbove += vec4(low);
                below = Select(low, max(below, v), below);
                above = Select(low, above, min(above, v));
            }
        }
        // More than half not above mid: the middle value is at most mid.
        bvec4 enough = greaterThan(notAbove, middle);
        hi = Select(enough, below, hi);
        lo = Select(enough, lo, above);
    }
    gl_FragColor = lo;
}
