/*
 * Compares the converter for single-byte encodings with the C library's iconv and checks the
 * lookup by name. FindSingleByteEncoding gives the encoding, or null for an unknown name, and
 * SingleByteToUTF8 then converts a text with it. For bytes 1 to 255 both converters must agree on
 * the character or on the refusal.
 */
#include "Platform/cf/SingleByteEncodings.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cerrno>
#include <string>

namespace {

// One byte as the C library's converter reads it; false where it finds no
// character.
bool IconvToUTF8(char const* from, unsigned char byte, std::string& out)
{
    iconv_t const cd = iconv_open("UTF-8", from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "no converter from " << from;
        return false;
    }
    char in[1] = {static_cast<char>(byte)};
    char buffer[8] = {};
    char* inPointer = in;
    char* outPointer = buffer;
    std::size_t inLeft = 1, outLeft = sizeof buffer;
    // iconv moves the pointers and lowers the counts as it goes, so the output length is the
    // buffer size less outLeft. Byte E9 in ISO-8859-1 gives C3 A9, which leaves 6 of 8 and so a
    // length of 2.
    std::size_t const converted = iconv(cd, &inPointer, &inLeft, &outPointer, &outLeft);
    iconv_close(cd);
    out.assign(buffer, sizeof buffer - outLeft);
    return converted != static_cast<std::size_t>(-1);
}

// Every byte, converted alone, gives the character (or the refusal) that
// the C library's converters give.
TEST(SingleByteEncodings, EveryByteIsTheCharacterTheCLibraryReads)
{
    struct Case {
        char const* name;
        char const* iconvName;
    };
    for (Case const& c : {Case{"ISO-8859-1", "ISO-8859-1"}, Case{"windows-1252", "WINDOWS-1252"},
                          Case{"US-ASCII", "ASCII"}}) {
        cf::SingleByteEncoding const* encoding = cf::FindSingleByteEncoding(c.name);
        ASSERT_NE(encoding, nullptr) << c.name;
        EXPECT_STREQ(encoding->name, c.name);
        // The counter is an int because an unsigned char would wrap from 255 to 0 and never end
        // the loop.
        for (int byte = 1; byte < 256; ++byte) {
            std::string expected, converted;
            // 99 is no possible position in a text of two bytes, so the check below passes only if
            // the converter sets it.
            std::size_t at = 99;
            bool const known = IconvToUTF8(c.iconvName, static_cast<unsigned char>(byte), expected);
            // The leading "a" moves the tested byte to index 1, so a refusal must report where the
            // byte is and not simply 0. In US-ASCII, byte 80 is refused at 1.
            std::string const text = "a" + std::string(1, static_cast<char>(byte));
            EXPECT_EQ(cf::SingleByteToUTF8(*encoding, text, converted, &at), known) << c.name << " byte " << byte;
            if (known)
                EXPECT_EQ(converted, "a" + expected) << c.name << " byte " << byte;
            else
                EXPECT_EQ(at, 1u) << c.name << " byte " << byte;
        }
    }
}

TEST(SingleByteEncodings, NamesAndAliasesIgnoreCase)
{
    struct Case {
        char const* name;
        char const* encoding;  // null: not one of them
    };
    // Names must match whole: "ISO-8859-15" begins with a known name, "latin" is the start of an
    // alias and "ISO-8859-1 " has a blank at the end, yet none is found.
    Case const cases[] = {
        {"iso-8859-1", "ISO-8859-1"},   {"ISO_8859-1:1987", "ISO-8859-1"}, {"Latin1", "ISO-8859-1"},
        {"L1", "ISO-8859-1"},           {"cp819", "ISO-8859-1"},           {"WINDOWS-1252", "windows-1252"},
        {"CP1252", "windows-1252"},     {"us-ascii", "US-ASCII"},          {"ANSI_X3.4-1968", "US-ASCII"},
        {"ascii", "US-ASCII"},          {"UTF-8", nullptr},                {"ISO-8859-15", nullptr},
        {"ISO-8859-1 ", nullptr},       {"latin", nullptr},                {"", nullptr},
        {"windows-1250", nullptr},
    };
    for (Case const& c : cases) {
        cf::SingleByteEncoding const* encoding = cf::FindSingleByteEncoding(c.name);
        if (c.encoding) {
            ASSERT_NE(encoding, nullptr) << c.name;
            // An alias leads to the encoding's own name in its own spelling, so "CP1252" gives
            // "windows-1252" in small letters.
            EXPECT_STREQ(encoding->name, c.encoding) << c.name;
        } else {
            EXPECT_EQ(encoding, nullptr) << c.name;
        }
    }
    EXPECT_EQ(cf::FindSingleByteEncoding(nullptr), nullptr);
}

}  // namespace
