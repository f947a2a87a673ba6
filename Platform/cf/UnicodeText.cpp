/*
 * Encodes code points as UTF-8, and turns UTF-16 into code points on the way there. The conversion
 * checks the mark and the even length before it reads a unit, then joins surrogate pairs and hands
 * each code point to AppendUTF8. AppendUTF8 checks nothing, so the surrogate tests must come
 * before it. A failure empties the output, so no partial text remains.
 */
#include "Platform/cf/UnicodeText.h"

namespace cf {

void AppendUTF8(char32_t c, std::string& out)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // For example, U+20AC becomes E2 82 AC.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool StartsWithUTF16Mark(char const* data, std::size_t size)
{
    if (!data || size < 2)
        return false;
    auto const* p = reinterpret_cast<unsigned char const*>(data);
    return (p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF);
}

namespace {

bool Refuse(std::string& out, std::string* why, char const* reason)
{
    out.clear();
    if (why)
        *why = reason;
    return false;
}

}  // namespace

bool UTF16ToUTF8(char const* data, std::size_t size, std::string& out, std::string* why)
{
    out.clear();
    if (!StartsWithUTF16Mark(data, size))
        return Refuse(out, why, "the text has no UTF-16 byte-order mark");
    if (size % 2 != 0)
        return Refuse(out, why, "the UTF-16 text has an odd number of bytes");
    auto const* p = reinterpret_cast<unsigned char const*>(data);
    bool const little = p[0] == 0xFF;
    auto unit = [p, little](std::size_t at) -> char32_t {
        return little ? p[at] | (p[at + 1] << 8) : (p[at] << 8) | p[at + 1];
    };
    // A two-byte unit yields at most three bytes and a four-byte pair yields four, so this is
    // enough for the longest result.
    out.reserve(size + size / 2);
    for (std::size_t at = 2; at < size; at += 2) {
        char32_t c = unit(at);
        if (c >= 0xDC00 && c <= 0xDFFF)
            return Refuse(out, why, "the UTF-16 text holds an unpaired surrogate");
        if (c >= 0xD800 && c <= 0xDBFF) {
            // A high surrogate at the very end has no partner; the 0 then fails the range test.
            char32_t const low = at + 2 < size ? unit(at + 2) : 0;
            if (low < 0xDC00 || low > 0xDFFF)
                return Refuse(out, why, "the UTF-16 text holds an unpaired surrogate");
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            at += 2;
        }
        AppendUTF8(c, out);
    }
    return true;
}

}  // namespace cf
