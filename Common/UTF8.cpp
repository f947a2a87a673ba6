#include "Common/UTF8.h"

#include <cstdint>

namespace UTF8 {

bool Decode(char const* text, std::size_t len, std::wstring& out)
{
    out.clear();
    if (len == 0)
        return true;
    if (!text)
        return false;
    auto const* p = reinterpret_cast<unsigned char const*>(text);
    std::wstring result;
    result.reserve(len);
    std::size_t i = 0;
    while (i < len) {
        unsigned char const lead = p[i];
        uint32_t cp;
        std::size_t extra;
        uint32_t minimum;
        if (lead < 0x80) {
            result.push_back(static_cast<wchar_t>(lead));
            ++i;
            continue;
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
            return false;
        }
        if (len - i <= extra)
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            unsigned char const c = p[i + k];
            if ((c & 0xC0u) != 0x80u)
                return false;
            cp = (cp << 6) | (c & 0x3Fu);
        }
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        result.push_back(static_cast<wchar_t>(cp));
        i += extra + 1;
    }
    out.swap(result);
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
