/*
 * Blends two images by a mode number, with one byte function and one float function for each of
 * eight modes. CBlends::Process checks the frames and takes the pixel type from src1's format;
 * RunMode then turns the run-time mode into a compile-time index into kModes, and ModeRows runs
 * that function over the pixels. Mode 8 goes its own way and changes src2 in place.
 */
#include "Processors/BlendModes.h"

#include "Processors/Layout.h"
#include "Processors/PixelLoops.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>

// a = 128 leaves b as it is; 200 over 100 gives 244, and 50 over 100 gives -56, limited to 0.
int ModePop8u(int a, int b) { return std::min(255, std::max(0, b + 2 * a - 256)); }
// The shift makes black on black give 1, since 65025 >> 8 is 254.
int ModeScreen8u(int a, int b) { return 255 - (((255 - a) * (255 - b)) >> 8); }
// White times white gives 254 for the same reason.
int ModeMultiply8u(int a, int b) { return (a * b) >> 8; }
int ModeLighten8u(int a, int b) { return std::max(a, b); }
int ModeDarken8u(int a, int b) { return std::min(a, b); }
// The test on b also keeps the divisor from being zero. a = 100 and b = 128 give 25600 / 127 =
// 201.
int ModeColorDodge8u(int a, int b) { return b > 254 ? 255 : std::min(255, a * 256 / (255 - b)); }
// a = 200 and b = 128 give 255 - 110 = 145.
int ModeColorBurn8u(int a, int b) { return b <= 0 ? 0 : std::max(0, 255 - ((255 - a) * 256) / b); }
// The sum folds back once it passes 255: 200 + 100 gives 210.
int ModeNegation8u(int a, int b) { return a + b < 256 ? a + b : 510 - a - b; }

float ModePop32f(float a, float b) { return std::min(1.0f, std::max(0.0f, 2.0f * a + b - 1.0f)); }
// Not limited, so inputs outside 0..1 can give results outside it.
float ModeScreen32f(float a, float b) { return 1.0f - (1.0f - a) * (1.0f - b); }
float ModeMultiply32f(float a, float b) { return a * b; }
float ModeLighten32f(float a, float b) { return std::max(a, b); }
float ModeDarken32f(float a, float b) { return std::min(a, b); }
float ModeColorDodge32f(float a, float b) { return b >= 1.0f ? 1.0f : std::min(1.0f, a / (1.0f - b)); }
float ModeColorBurn32f(float a, float b) { return b <= 0.0f ? 0.0f : std::max(0.0f, 1.0f - (1.0f - a) / b); }
float ModeNegation32f(float a, float b) { return 1.0f - a - b >= 0.0f ? a + b : 2.0f - a - b; }

namespace Processors {

namespace {

using Mode8u = int (*)(int, int);
using Mode32f = float (*)(float, float);

struct ModePair {
    Mode8u bytes;
    Mode32f floats;
};

// The position in the table is the mode number, so entries must not be reordered. It is constexpr
// because its entries become template arguments.
constexpr ModePair kModes[8] = {
    {ModePop8u, ModePop32f},           {ModeScreen8u, ModeScreen32f},         {ModeMultiply8u, ModeMultiply32f},
    {ModeLighten8u, ModeLighten32f},   {ModeDarken8u, ModeDarken32f},         {ModeColorDodge8u, ModeColorDodge32f},
    {ModeColorBurn8u, ModeColorBurn32f}, {ModeNegation8u, ModeNegation32f},
};

// The mode on the three colour members of every pixel; alpha is not written.
// The function is a template argument, so the compiler inlines it.
template <class P, auto Mode>
bool ModeRows(CFrame* a, CFrame* b, CFrame* d, CommonSize s)
{
    return ForEachFramePixel<P, P, P>(a, b, d, s.width, s.height, [](P const& x, P const& y, P& out) {
        using S = decltype(out.red);
        out.red = static_cast<S>(Mode(x.red, y.red));
        out.green = static_cast<S>(Mode(x.green, y.green));
        out.blue = static_cast<S>(Mode(x.blue, y.blue));
    });
}

// The fold compares mode with each index in turn. The matching term stores the result in ok and
// yields true, which ends the search even when the run itself failed; with no match ok stays
// false.
template <class P, std::size_t... I>
bool RunMode(int mode, CFrame* a, CFrame* b, CFrame* d, CommonSize s, std::index_sequence<I...>)
{
    bool ok = false;
    if constexpr (IsFloatPixel<P>::value)
        static_cast<void>(((mode == static_cast<int>(I) ? (ok = ModeRows<P, kModes[I].floats>(a, b, d, s), true) : false) || ...));
    else
        static_cast<void>(((mode == static_cast<int>(I) ? (ok = ModeRows<P, kModes[I].bytes>(a, b, d, s), true) : false) || ...));
    return ok;
}

// Byte 0 of src2 mixed with byte 0 of src1 by the alpha of src1's first pixel in the row.
bool MixByFirstAlpha(CFrame* src1, CFrame* src2)
{
    if (!IsRawFrame(src1, 4) || !IsRawFrame(src2, 4))
        return false;
    const CommonSize s = GetCommonSize({src1, src2});
    for (int y = 0; y < s.height; ++y) {
        const unsigned char* a = Row<unsigned char>(src1, y);
        unsigned char* b = Row<unsigned char>(src2, y);
        // One alpha serves the whole row. With 128, 200 over 100 gives 38300 >> 8 = 149.
        const int e = a[3];
        for (int x = 0; x < s.width; ++x)
            b[4 * x] = static_cast<unsigned char>((a[4 * x] * e + b[4 * x] * (255 - e)) >> 8);
    }
    return true;
}

}  // namespace

bool CBlends::Process(CFrame* src1, CFrame* src2, CFrame* dst, int mode)
{
    // Handled before the layout check because dst takes no part in this mode.
    if (mode == 8)
        return MixByFirstAlpha(src1, src2);
    if (mode < 0 || mode > 7)
        return false;
    const LayoutClass layout = CommonLayout({src1, src2, dst});
    if (layout != LayoutClass::Byte4 && layout != LayoutClass::Float4)
        return false;
    const CommonSize s = GetCommonSize({src1, src2, dst});
    // The pointer passed in serves only to name the pixel type; it is not read here.
    return DispatchFourChannel(src1->m_pfPixelFormat, [&](auto* type) {
        using P = std::remove_pointer_t<decltype(type)>;
        return RunMode<P>(mode, src1, src2, dst, s, std::make_index_sequence<8>());
    });
}

}  // namespace Processors
