/*
 * Builds one affine colour matrix from contrast, brightness, saturation, hue and a tint, and
 * applies it to frames while preserving their alpha. Matrices are 5x5 for row vectors (channels
 * 0..3 plus a constant 1), so row 4 holds the offsets. GetMatrix chains the helpers through
 * Multiply and reduces the result to the 3x4 form the primitives take. Process then twists BGRA
 * frames directly, sends alpha-first frames through BGRA scratch bands, and copies the source
 * alpha last. Grey frames are merely copied.
 */
#include "Processors/ColorTwist.h"

#include "Platform/ipp/ippi_color.h"
#include "Processors/Channels.h"
#include "Processors/Copy.h"
#include "Processors/Layout.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Processors {

namespace {

using Matrix = float[5][5];

void SetIdentity(Matrix& m)
{
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            m[i][j] = i == j ? 1.0f : 0.0f;
}

bool ValidIndex(int i) { return i >= 0 && i < 5; }

// Luminance weights for rows 0, 1, 2 of the saturation matrix. Row 0 is blue
// in memory order, yet takes the classic red weight: kept as the colour
// adjustments have always computed it.
constexpr float kSaturationWeights[3] = {0.3086f, 0.6094f, 0.082f};

}  // namespace

// NaN fails both comparisons and is returned unchanged.
float CColorTwist::Clamp32f(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

// Stores the product in b. With row vectors the left factor acts first: a nonzero order gives a *
// b, so a acts before what b already does, and order 0 gives b * a, so a acts after it.
bool CColorTwist::Multiply(float const (&a)[5][5], float (&b)[5][5], int order)
{
    const Matrix& left = order != 0 ? a : b;
    const Matrix& right = order != 0 ? b : a;
    // The product needs its own storage because b is also an operand. Column 4 is neither computed
    // nor copied back, so b must already hold (0, 0, 0, 0, 1) there, as SetIdentity leaves it.
    Matrix product;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 5; ++k)
                sum += left[i][k] * right[k][j];
            product[i][j] = sum;
        }
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j)
            b[i][j] = product[i][j];
    return true;
}

// Treats v as having a fifth component of 1, which is why the sum starts from offset row 4.
// Results wait in out because each one needs all of the old v.
void CColorTwist::TransformVector(float const (&m)[5][5], float (&v)[4])
{
    float out[4];
    for (int i = 0; i < 4; ++i) {
        float sum = m[4][i];
        for (int j = 0; j < 4; ++j)
            sum += v[j] * m[j][i];
        out[i] = sum;
    }
    for (int i = 0; i < 4; ++i)
        v[i] = out[i];
}

// Order 0 makes the scaling act last, so offsets already in m are scaled too.
void CColorTwist::ScaleColors(float (&m)[5][5], float s0, float s1, float s2, float s3)
{
    Matrix s;
    SetIdentity(s);
    s[0][0] = s0;
    s[1][1] = s1;
    s[2][2] = s2;
    s[3][3] = s3;
    Multiply(s, m, 0);
}

// The shift acts before m, so m's gains multiply it: with a gain of 2 in m, a shift of 0.1 arrives
// as 0.2. Note that t0 goes to channel 2 and t2 to channel 0.
void CColorTwist::Translate(float (&m)[5][5], float t0, float t1, float t2, float t3)
{
    Matrix t;
    SetIdentity(t);
    t[4][0] = t2;
    t[4][1] = t1;
    t[4][2] = t0;
    t[4][3] = t3;
    Multiply(t, m, 1);
}

// Blends identity with a weighted grey: s = 1 leaves colours alone, and s = 0 gives all three
// channels the same weighted sum. The weights add up to 1, so a grey pixel stays as it is for any
// s.
void CColorTwist::SetSaturation(float (&m)[5][5], float s)
{
    Matrix sat;
    SetIdentity(sat);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            sat[i][j] = kSaturationWeights[i] * (1.0f - s) + (i == j ? s : 0.0f);
    Multiply(sat, m, 1);
}

// Turns the plane of channels a and b. At 90 degrees the new a is the old b and the new b is minus
// the old a. An index outside 0..4 returns false with m untouched.
bool CColorTwist::RotateColor(float (&m)[5][5], float degrees, int a, int b, int order)
{
    if (!ValidIndex(a) || !ValidIndex(b))
        return false;
    const float radians = degrees * 0.017453292f;
    const float c = std::cos(radians), s = std::sin(radians);
    Matrix r;
    SetIdentity(r);
    r[a][a] = c;
    r[b][b] = c;
    r[b][a] = s;
    r[a][b] = -s;
    return Multiply(r, m, order);
}

// Channels are in BGRA memory order: turning 1 and 0 leaves channel 2, red, fixed. The next two
// likewise fix channel 1, green, and channel 0, blue.
bool CColorTwist::RotateRed(float (&m)[5][5], float degrees, int order) { return RotateColor(m, degrees, 1, 0, order); }
bool CColorTwist::RotateGreen(float (&m)[5][5], float degrees, int order) { return RotateColor(m, degrees, 0, 2, order); }
bool CColorTwist::RotateBlue(float (&m)[5][5], float degrees, int order) { return RotateColor(m, degrees, 2, 1, order); }

// Channel x gains f1 times channel y1 plus f2 times channel y2. If y1 equals y2, the second factor
// replaces the first instead of adding to it.
bool CColorTwist::ShearColor(float (&m)[5][5], int x, int y1, float f1, int y2, float f2, int order)
{
    if (!ValidIndex(x) || !ValidIndex(y1) || !ValidIndex(y2))
        return false;
    Matrix h;
    SetIdentity(h);
    h[y1][x] = f1;
    h[y2][x] = f2;
    return Multiply(h, m, order);
}

bool CColorTwist::ShearRed(float (&m)[5][5], float f1, float f2, int order) { return ShearColor(m, 2, 0, f1, 1, f2, order); }
bool CColorTwist::ShearGreen(float (&m)[5][5], float f1, float f2, int order) { return ShearColor(m, 1, 0, f1, 2, f2, order); }
bool CColorTwist::ShearBlue(float (&m)[5][5], float f1, float f2, int order) { return ShearColor(m, 0, 1, f1, 2, f2, order); }

void CColorTwist::RotateHue(float (&m)[5][5], float degrees)
{
    // A turns the hue axis onto a channel axis and shears so that the
    // luminance point stays in place; B undoes A.
    Matrix a;
    SetIdentity(a);
    RotateColor(a, 45.0f, 1, 0, 0);
    RotateColor(a, -35.0f, 0, 2, 1);
    // Luminance weights in memory order, blue first. They are constants, so l[2] comes out near
    // 0.30 and the division below cannot meet zero.
    float l[4] = {0.082f, 0.6094f, 0.3086f, 1.0f};
    TransformVector(a, l);
    const float z = l[0] / l[2];
    Matrix shear;
    SetIdentity(shear);
    shear[1][0] = z;
    Multiply(shear, a, 1);

    Matrix b;
    SetIdentity(b);
    b[1][0] = -z;
    RotateColor(b, 35.0f, 0, 2, 1);
    RotateColor(b, -45.0f, 1, 0, 1);

    // Each factor is put in front of m, so a pixel meets B first, then the rotation, then A. With
    // zero degrees B and A cancel, leaving m unchanged apart from rounding.
    Multiply(a, m, 1);
    RotateColor(m, degrees, 2, 1, 1);
    Multiply(b, m, 1);
}

bool CColorTwist::GetMatrix(float contrast, float brightness, float saturation, float hue, unsigned colour,
                            float colourAmount, PixelFormat format, float twist[3][4], bool keepOrder)
{
    if (!twist)
        return false;
    // Both branches give 0.4575 at contrast 0.5, so the curve has no jump. The gain t then runs
    // from 0.2 at contrast 0 through about 0.995 at 0.5 to 4.0 at 1.
    const float f = contrast >= 0.5f ? 1.0f - 2.0f * 0.5425f * (1.0f - contrast) : 2.0f * 0.4575f * contrast;
    const float t = 3.8f * f * f + 0.2f;
    // The exponent is log2(3), so saturation 0.5 gives 3 * 1/3 = 1, the neutral value, and 1 gives
    // 3. Saturation must not be negative, as pow would return NaN.
    const float v = static_cast<float>(3.0 * std::pow(static_cast<double>(saturation), 1.5849599838256836));
    float k = 2.0f * colourAmount - 1.0f;
    float o = 2.0f * brightness - 1.0f;
    // Byte frames are twisted in 0..255 units, so the additive terms are scaled to match; gains
    // have no unit and stay.
    if (format == PixelFormatBGRA8 || format == PixelFormatARGB8) {
        k *= 255.0f;
        o *= 255.0f;
    }
    Matrix m;
    SetIdentity(m);
    ScaleColors(m, t, t, t, 1.0f);

    // The colour offset: colour is 0x00BBGGRR, its bytes taken in BGRA memory order.
    const float c[3] = {static_cast<float>((colour >> 16) & 0xFF), static_cast<float>((colour >> 8) & 0xFF),
                        static_cast<float>(colour & 0xFF)};
    Matrix offset;
    SetIdentity(offset);
    // With colourAmount 0.5, k is 0 and the tint vanishes. With amount 1 on a float frame, a tint
    // byte of 255 adds 0.5 and a byte of 0 subtracts 0.5.
    for (int i = 0; i < 3; ++i)
        offset[4][i] = o + k * (c[i] / 255.0f - 0.5f);
    Multiply(offset, m, 1);

    // Being placed in front, these act earlier on a pixel than the steps above: hue first, then
    // saturation, then offset, then contrast gain. Hue 0.5 means zero degrees.
    SetSaturation(m, v);
    RotateHue(m, 180.0f - 360.0f * hue);

    // Transposes, because the primitives expect one row per output channel with its offset in
    // column 3, while m has one row per input.
    for (int row = 0; row < 3; ++row) {
        twist[row][0] = m[0][row];
        twist[row][1] = m[1][row];
        twist[row][2] = m[2][row];
        twist[row][3] = m[4][row];
    }
    // Exchanging rows 0 and 2 as well as columns 0 and 2 makes the same twist act on pixels in
    // reversed colour order. The offsets in column 3 move only with their rows.
    if (!keepOrder) {
        for (int j = 0; j < 4; ++j)
            std::swap(twist[0][j], twist[2][j]);
        for (int row = 0; row < 3; ++row)
            std::swap(twist[row][0], twist[row][2]);
    }
    return true;
}

bool CColorTwist::GetMatrix(float contrast, float brightness, float saturation, float hue, PixelFormat format,
                            float twist[3][4], bool keepOrder)
{
    // An amount of 0.5 cancels the tint, so the colour passed here has no effect.
    return GetMatrix(contrast, brightness, saturation, hue, 0xFFFFFFFFu, 0.5f, format, twist, keepOrder);
}

namespace {

constexpr int kBandRows = 16;

// The twist over the common size of two frames.
bool Twist8u(CFrame* src, CFrame* dst, const float twist[3][4])
{
    // The AC4 primitive leaves the fourth channel of the destination alone, so alpha has to be
    // supplied separately.
    const IppiSize size = GetCommonSize({src, dst}).Ipp();
    return IppSucceeded(ippiColorTwist32f_8u_AC4R(src->m_pBuffer, src->m_nByteSpan, dst->m_pBuffer, dst->m_nByteSpan, size, twist));
}

bool Twist32f(CFrame* src, CFrame* dst, const float twist[3][4])
{
    const IppiSize size = GetCommonSize({src, dst}).Ipp();
    return IppSucceeded(ippiColorTwist_32f_AC4R(reinterpret_cast<Ipp32f*>(src->m_pBuffer), src->m_nByteSpan,
                                                reinterpret_cast<Ipp32f*>(dst->m_pBuffer), dst->m_nByteSpan, size, twist));
}

}  // namespace

bool CColorTwist::Process(CFrame* src, CFrame* dst, float contrast, float brightness, float saturation, float hue,
                          unsigned colour, float colourAmount, MemoryAllocator& allocator)
{
    const LayoutClass layout = CommonLayout({src, dst});
    if (layout == LayoutClass::None)
        return false;
    if (layout == LayoutClass::Byte1 || layout == LayoutClass::Float1)
        return CCopy().Process(src, dst);
    const int format = src->m_pfPixelFormat;
    if (dst->m_pfPixelFormat != format)
        return false;
    const CommonSize size = GetCommonSize({src, dst});
    float twist[3][4];
    // The order is kept because both paths below twist pixels in BGRA order. The result needs no
    // check: it is false only for a null twist.
    GetMatrix(contrast, brightness, saturation, hue, colour, colourAmount, static_cast<PixelFormat>(format), twist, true);

    // Only the common rectangle of the destination is limited to [0, 1].
    CFrame common;
    const bool isFloat = layout == LayoutClass::Float4;
    bool ok;
    if (!IsAlphaFirst(format)) {
        ok = isFloat ? Twist32f(src, dst, twist) && common.Init(dst, 0, 0, size.width, size.height, dst->m_bFlipped)
                           && ClampValues(&common)
                     : Twist8u(src, dst, twist);
    } else {
        // Alpha-first frames are twisted in BGRA order in two scratch frames;
        // the second gets the alpha first so that all of it is defined. The
        // scratch frames hold a band of rows and go down the frame: small
        // enough to stay in cache and to need no fresh pages per call.
        const PixelFormat work = isFloat ? PixelFormatBGRA32F : PixelFormatBGRA8;
        const int depth = isFloat ? 16 : 4;
        const int bandRows = std::min(kBandRows, size.height);
        CFrame a, b;
        ok = a.Init(size.width, bandRows, depth, &allocator, work, src->m_bFlipped)
             && b.Init(size.width, bandRows, depth, &allocator, work, src->m_bFlipped);
        for (int y = 0; ok && y < size.height; y += bandRows) {
            // The last band may be shorter: 40 rows run as 16, 16 and 8. The scratch views are cut
            // to the same height, so stale rows of the previous band are not processed.
            const int rows = std::min(bandRows, size.height - y);
            CFrame from, to, first, second;
            ok = from.Init(src, 0, y, size.width, rows, src->m_bFlipped) && to.Init(dst, 0, y, size.width, rows, dst->m_bFlipped)
                 && first.Init(&a, 0, 0, size.width, rows, a.m_bFlipped) && second.Init(&b, 0, 0, size.width, rows, b.m_bFlipped)
                 && CChannelReverse().Process(&from, &first) && CCopyPlane().Process(&first, &second, 3, 3)
                 && (isFloat ? Twist32f(&first, &second, twist) && ClampValues(&second) : Twist8u(&first, &second, twist))
                 && CChannelReverse().Process(&second, &to);
        }
    }
    // Alpha is copied from the source after clamping, which covers all four channels of the
    // clamped frame. The copy stands before "&& ok", so it runs even if the twist failed.
    const int alpha = AlphaIndex(format);
    return CCopyPlane().Process(src, dst, alpha, alpha) && ok;
}

bool CColorTwist::Process(CFrame* src, CFrame* dst, float contrast, float brightness, float saturation, float hue,
                          MemoryAllocator& allocator)
{
    return Process(src, dst, contrast, brightness, saturation, hue, 0xFFFFFFFFu, 0.5f, allocator);
}

// Works in place on BGRA32F only and includes the alpha sample; other formats are refused
// unchanged.
bool CColorTwist::ClampValues(CFrame* frame)
{
    if (!frame || frame->m_pfPixelFormat != PixelFormatBGRA32F || Layout(frame) != LayoutClass::Float4)
        return false;
    const CommonSize size = FrameSize(frame);
    for (int y = 0; y < size.height; ++y) {
        float* row = Row<float>(frame, y);
        for (int i = 0; i < 4 * size.width; ++i)
            row[i] = Clamp32f(row[i]);
    }
    return true;
}

}  // namespace Processors
