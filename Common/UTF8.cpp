/*
 * Converts between UTF-8 bytes and 32-bit wide characters, and checks UTF-8 without converting it.
 * Decode and IsValid step through the input with the same helper, Sequence, which judges one
 * sequence and returns its length, so both accept exactly the same texts. Encode goes the other
 * way and refuses the same surrogates and out-of-range values. Decode and Encode build a local
 * result and swap it in only after the last character, so a failure leaves the output empty, not
 * half filled.
 */
#include "Common/UTF8.h"

#include <cstdint>

namespace UTF8 {

namespace {

// The length (1 to 4) of the well-formed sequence at p, with its value in cp;
// 0 for a stray continuation byte, a truncated or overlong sequence, a
// surrogate or a value above U+10FFFF.
std::size_t Sequence(unsigned char const* p, std::size_t left, uint32_t& cp)
{
    // Needs left to be at least 1; both callers loop only while i is below len.
    unsigned char const lead = p[0];
    std::size_t extra;
    uint32_t minimum;
    if (lead < 0x80) {
        cp = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        // 0xC0 and 0xC1 could only start overlong forms of ASCII.
        cp = lead & 0x1Fu;
        extra = 1;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        cp = lead & 0x0Fu;
        extra = 2;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        cp = lead & 0x07u;
        extra = 3;
        minimum = 0x10000;
    } else {
        return 0;
    }
    // extra counts the bytes after the lead. Testing it first keeps the loop inside the input: E2
    // 82 at the very end has left 2 and extra 2 and fails here.
    if (left <= extra)
        return 0;
    for (std::size_t k = 1; k <= extra; ++k) {
        unsigned char const c = p[k];
        if ((c & 0xC0u) != 0x80u)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (c & 0x3Fu);
    }
    // Catches what the lead byte alone cannot: E0 80 80 gives 0, below the minimum 0x800, and F4
    // 90 80 80 gives 0x110000.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return extra + 1;
}

}  // namespace

bool Decode(char const* text, std::size_t len, std::wstring& out)
{
    out.clear();
    if (len == 0)
        return true;
    if (!text)
        return false;
    auto const* p = reinterpret_cast<unsigned char const*>(text);
    std::wstring result;
    // A sequence takes at least one byte per character, so len is enough room.
    result.reserve(len);
    for (std::size_t i = 0; i < len;) {
        uint32_t cp;
        std::size_t const n = Sequence(p + i, len - i, cp);
        if (n == 0)
            return false;
        result.push_back(static_cast<wchar_t>(cp));
        i += n;
    }
    out.swap(result);
    return true;
}

bool IsValid(char const* text, std::size_t len)
{
    if (len == 0)
        return true;
    if (!text)
        return false;
    auto const* p = reinterpret_cast<unsigned char const*>(text);
    for (std::size_t i = 0; i < len;) {
        uint32_t cp;
        std::size_t const n = Sequence(p + i, len - i, cp);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

bool Encode(wchar_t const* text, std::size_t len, std::string& out)
{
    out.clear();
    if (len == 0)
        return true;
    if (!text)
        return false;
    std::string result;
    result.reserve(len);
    for (std::size_t i = 0; i < len; ++i) {
        // wchar_t is signed here: a negative value becomes a huge one and fails.
        uint32_t const cp = static_cast<uint32_t>(text[i]);
        if (cp < 0x80) {
            result.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            // For example, 0xE9 becomes C3 A9: the top bits 3 go into the lead, the low six bits
            // 0x29 into the second byte.
            result.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            result.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            if (cp >= 0xD800 && cp <= 0xDFFF)
                return false;
            result.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            result.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp <= 0x10FFFF) {
            result.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            result.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            result.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            return false;
        }
    }
    out.swap(result);
    return true;
}

}  // namespace UTF8
