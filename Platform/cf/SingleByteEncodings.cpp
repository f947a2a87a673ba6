/*
 * Converts text in a single-byte encoding to UTF-8 by table lookup. The tables are built at
 * compile time and the list of aliases points at them, so a search by name hands out a pointer to
 * a constant that the caller must not free. A caller finds the encoding by its name first, then
 * passes it on with the text. Bytes below 0x80 bypass the table, and each character goes through
 * AppendUTF8.
 */
#include "Platform/cf/SingleByteEncodings.h"

#include "Platform/cf/UnicodeText.h"

namespace cf {

namespace {

// Bytes 0x80 to 0xFF are the characters of the same number.
constexpr SingleByteEncoding Latin1()
{
    SingleByteEncoding encoding{"ISO-8859-1", {}};
    // Entry i belongs to byte 0x80 + i, so high[0x69] holds 0xE9.
    for (int i = 0; i < 128; ++i) encoding.high[i] = static_cast<char16_t>(0x80 + i);
    return encoding;
}

// Latin-1 with printable characters in place of the controls 0x80 to 0x9F;
// five of those bytes stay undefined.
constexpr SingleByteEncoding Windows1252()
{
    constexpr char16_t kControls[32] = {
        0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
    };
    SingleByteEncoding encoding = Latin1();
    encoding.name = "windows-1252";
    // Only bytes 0x80 to 0x9F are overwritten; 0xA0 and up keep their Latin-1 characters. Byte
    // 0x80 becomes 0x20AC, and 0x81 becomes 0, which the conversion refuses.
    for (int i = 0; i < 32; ++i) encoding.high[i] = kControls[i];
    return encoding;
}

constexpr SingleByteEncoding kLatin1 = Latin1();
constexpr SingleByteEncoding kWindows1252 = Windows1252();
// No byte above 0x7F.
constexpr SingleByteEncoding kAscii{"US-ASCII", {}};

struct Alias {
    char const* name;
    SingleByteEncoding const* encoding;
};

// The names registered with IANA, and the spellings of the usual libraries.
constexpr Alias kAliases[] = {
    {"ISO-8859-1", &kLatin1},     {"ISO_8859-1", &kLatin1},     {"ISO_8859-1:1987", &kLatin1},
    {"ISO8859-1", &kLatin1},      {"ISO8859_1", &kLatin1},      {"ISO-IR-100", &kLatin1},
    {"latin1", &kLatin1},         {"latin-1", &kLatin1},        {"l1", &kLatin1},
    {"IBM819", &kLatin1},         {"CP819", &kLatin1},          {"csISOLatin1", &kLatin1},
    {"windows-1252", &kWindows1252}, {"cp1252", &kWindows1252}, {"cswindows1252", &kWindows1252},
    {"US-ASCII", &kAscii},        {"ASCII", &kAscii},           {"us", &kAscii},
    {"ANSI_X3.4-1968", &kAscii},  {"ANSI_X3.4-1986", &kAscii},  {"ISO_646.irv:1991", &kAscii},
    {"ISO646-US", &kAscii},       {"iso-ir-6", &kAscii},        {"IBM367", &kAscii},
    {"cp367", &kAscii},           {"csASCII", &kAscii},
};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(char const* a, char const* b)
{
    for (; *a && *b; ++a, ++b)
        if (Lower(*a) != Lower(*b)) return false;
    // One name may end before the other, so both must be at their terminator here: "cp125" does
    // not match "cp1252".
    return *a == *b;
}

}  // namespace

SingleByteEncoding const* FindSingleByteEncoding(char const* name)
{
    if (!name) return nullptr;
    for (Alias const& alias : kAliases)
        if (SameName(alias.name, name)) return alias.encoding;
    return nullptr;
}

bool SingleByteToUTF8(SingleByteEncoding const& encoding, std::string const& text, std::string& out, std::size_t* at)
{
    out.clear();
    out.reserve(text.size() + text.size() / 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Where char is signed, 0xE9 would be negative and pass for a byte below 0x80.
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        const char16_t c = byte < 0x80 ? byte : encoding.high[byte - 0x80];
        // A 0 marks an undefined byte only in the table's half; a NUL byte in the text also gives
        // 0 but is converted as a character.
        if (byte >= 0x80 && c == 0) {
            if (at) *at = i;
            out.clear();
            return false;
        }
        AppendUTF8(c, out);
    }
    return true;
}

}  // namespace cf
