/*
 * Converts values between the host's form and the engine's: ranges to fractions, colour triples to
 * packed integers, centred points to corner-based ones. These conversions keep no state, and
 * several come in opposite pairs that must be changed together. StringHelper is separate: it owns
 * a wide copy of a narrow string and can extend it.
 */
#include "MCHostLib/ParamHelper.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Maps a fraction back into a range without clamping: 0.25 in -100 to 100 gives -50.
float MCParamHelper::Scale(float v, float min, float max) { return min + (max - min) * v; }

double MCParamHelper::Normalize(double v, double min, double max)
{
    // An empty, tiny or inverted range returns min, which avoids a division by zero.
    if (max - min < 1e-05)
        return min;
    return (v - min) / (max - min);
}

// Red is the low byte: 0x0080FF gives 255, 128, 0. Bits above the lowest 24 are ignored.
_avx2RGB MCParamHelper::GetRgbNoNorm(unsigned colour)
{
    return {static_cast<double>(colour & 0xFF), static_cast<double>((colour >> 8) & 0xFF),
            static_cast<double>((colour >> 16) & 0xFF)};
}

_avx2RGB MCParamHelper::GetRgb(unsigned colour)
{
    return {static_cast<double>(static_cast<float>(colour & 0xFF) / 255.0f),
            static_cast<double>(static_cast<float>((colour >> 8) & 0xFF) / 255.0f),
            static_cast<double>(static_cast<float>((colour >> 16) & 0xFF) / 255.0f)};
}

namespace {

// A component outside 0..1 (or not a number) would wrap or be undefined
// when converted to a byte; it is clamped first.
unsigned ComponentByte(double c)
{
    double const clamped = c > 0.0 ? std::min(c, 1.0) : 0.0;
    // Adding 0.5 rounds to the nearest byte instead of cutting down: 0.5 gives 127.5 + 0.5 = 128.
    return static_cast<unsigned>(clamped * 255.0 + 0.5) & 0xFF;
}

}  // namespace

unsigned MCParamHelper::GetRgb(_avx2RGB const& rgb)
{
    return ComponentByte(rgb.red) | (ComponentByte(rgb.green) << 8) | (ComponentByte(rgb.blue) << 16);
}

_avx2Point2D MCParamHelper::GetPos(float x, float y)
{
    return {static_cast<double>(x - 0.5f), static_cast<double>(y - 0.5f)};
}

// Maps 0..1 to -s..s: with s = 2, x = 0.75 becomes 2 * 2 * 0.75 - 2 = 1.
_avx2Point2D MCParamHelper::GetPosScale(float x, float y, float s)
{
    return {static_cast<double>(2.0f * s * x - s), static_cast<double>(2.0f * s * y - s)};
}

// The inverse of the two-float GetPos, for points coming from the host.
void MCParamHelper::GetPos(float& x, float& y, _avx2Point2D const& p)
{
    x = static_cast<float>(p.x) + 0.5f;
    y = static_cast<float>(p.y) + 0.5f;
}

StringHelper::StringHelper(char const* text)
{
    if (!text || !*text)
        return;
    std::size_t const n = std::strlen(text);
    // A multibyte character takes at least one byte, so n + 1 wide characters hold any result and
    // its terminator.
    m_pBuffer = static_cast<wchar_t*>(std::malloc((n + 1) * sizeof(wchar_t)));
    if (!m_pBuffer)
        return;
    // In the "C" locale the conversion refuses bytes above 127; those are
    // widened one by one instead (the plug-in never changes the locale).
    if (std::mbstowcs(m_pBuffer, text, n + 1) == static_cast<std::size_t>(-1)) {
        // Runs to n inclusive to copy the terminator. The unsigned cast prevents sign extension:
        // byte 0xE9 becomes 0x00E9.
        for (std::size_t i = 0; i <= n; ++i)
            m_pBuffer[i] = static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
    }
}

StringHelper::~StringHelper() { std::free(m_pBuffer); }

StringHelper& StringHelper::Append(wchar_t const* more)
{
    if (!more || !*more)
        return *this;
    std::size_t const have = m_pBuffer ? std::wcslen(m_pBuffer) : 0;
    std::size_t const add = std::wcslen(more);
    // With no buffer yet, realloc allocates a new one. The block may move, so more must not point
    // into this object's own text.
    auto* grown = static_cast<wchar_t*>(std::realloc(m_pBuffer, (have + add + 1) * sizeof(wchar_t)));
    // A failed realloc leaves the old block valid, so the existing text is kept unchanged.
    if (!grown)
        return *this;
    std::wmemcpy(grown + have, more, add + 1);
    m_pBuffer = grown;
    return *this;
}
