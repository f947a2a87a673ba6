// The UTF-8 codec: exact round trips at every sequence-length boundary, and
// every kind of malformed input rejected whole.
#include "Common/UTF8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives UTF8::Decode, Encode and IsValid with tables that pair byte strings with the wide text
// they stand for. Good rows must convert in both directions and give exactly the other column.
// Malformed rows must fail in both Decode and IsValid and leave the output empty. The last tests
// cover the caller's byte count and the values Encode has to refuse. A wchar_t must hold a whole
// code point here, since U+10FFFF is written as one wide character.
struct RoundTrip {
    char const* name;
    std::string utf8;
    std::wstring wide;
};

TEST(UTF8, RoundTripsAtEverySequenceLength)
{
    RoundTrip const cases[] = {
        {"empty", "", L""},
        {"ascii", "abc", L"abc"},
        {"embedded NUL", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
        {"last 1-byte", "\x7F", L"\x7F"},
        {"first 2-byte", "\xC2\x80", L"\x80"},
        {"accented", "caf\xC3\xA9", L"caf\xE9"},
        {"last 2-byte", "\xDF\xBF", L"\x7FF"},
        {"first 3-byte", "\xE0\xA0\x80", L"\x800"},
        {"euro", "\xE2\x82\xAC", L"\x20AC"},
        {"before surrogates", "\xED\x9F\xBF", L"\xD7FF"},
        {"after surrogates", "\xEE\x80\x80", L"\xE000"},
        {"last 3-byte", "\xEF\xBF\xBF", L"\xFFFF"},
        {"first 4-byte", "\xF0\x90\x80\x80", L"\x10000"},
        {"clef", "\xF0\x9D\x84\x9E", L"\x1D11E"},
        {"last scalar", "\xF4\x8F\xBF\xBF", L"\x10FFFF"},
        {"mixed", "a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9Ez", L"a\xE9\x20AC\x1D11Ez"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Old content in the output shows up a conversion that appends to it, or that returns true
        // without writing.
        std::wstring wide = L"stale";
        ASSERT_TRUE(UTF8::Decode(c.utf8.data(), c.utf8.size(), wide));
        EXPECT_EQ(wide, c.wide);
        EXPECT_TRUE(UTF8::IsValid(c.utf8.data(), c.utf8.size()));
        std::string bytes = "stale";
        ASSERT_TRUE(UTF8::Encode(c.wide.data(), c.wide.size(), bytes));
        EXPECT_EQ(bytes, c.utf8);
    }
}

TEST(UTF8, RejectsMalformedInputWhole)
{
    struct Case {
        char const* name;
        std::string bytes;
    } const cases[] = {
        {"stray continuation", "a\x80"},
        {"overlong NUL", "\xC0\x80"},
        {"overlong ASCII", "\xC1\xBF"},
        {"overlong 3-byte", "\xE0\x9F\xBF"},
        {"overlong 4-byte", "\xF0\x8F\xBF\xBF"},
        {"high surrogate", "\xED\xA0\x80"},
        {"low surrogate", "\xED\xBF\xBF"},
        {"above U+10FFFF", "\xF4\x90\x80\x80"},
        {"F5 lead", "\xF5\x80\x80\x80"},
        {"FE", "\xFE"},
        {"FF", "\xFF"},
        {"truncated 2-byte", "ab\xC3"},
        {"truncated 3-byte", "\xE2\x82"},
        {"truncated 4-byte", "\xF0\x9D\x84"},
        {"lead then ASCII", "\xC3" "a"},
        {"latin-1 text", "caf\xE9"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::wstring wide = L"stale";
        EXPECT_FALSE(UTF8::Decode(c.bytes.data(), c.bytes.size(), wide));
        // A row such as "ab\xC3" has two good characters before the fault; neither they nor the
        // old text may remain.
        EXPECT_TRUE(wide.empty());
        EXPECT_FALSE(UTF8::IsValid(c.bytes.data(), c.bytes.size()));
    }
}

TEST(UTF8, DecodesExactlyTheGivenBytes)
{
    // No terminating NUL after the bytes: a decoder that reads on trips ASan.
    std::vector<char> const bytes = {'\xC3', '\xA9', 'a', 'b'};
    std::wstring wide;
    ASSERT_TRUE(UTF8::Decode(bytes.data(), 2, wide));
    // Only the first two bytes count: C3 A9 gives the single character E9, and the 'a' behind them
    // stays out.
    EXPECT_EQ(wide, L"\xE9");
    ASSERT_TRUE(UTF8::Decode(bytes.data(), bytes.size(), wide));
    // The literal is split because a hex escape takes in every hex digit that follows, so "\xE9ab"
    // would be one character.
    EXPECT_EQ(wide, L"\xE9" L"ab");
    // A length that cuts a character is a truncated sequence.
    EXPECT_FALSE(UTF8::Decode(bytes.data(), 1, wide));
    EXPECT_FALSE(UTF8::IsValid(bytes.data(), 1));
    EXPECT_TRUE(UTF8::IsValid(bytes.data(), bytes.size()));
    EXPECT_TRUE(UTF8::IsValid(nullptr, 0));
    // With a length of 0 the pointer may be null.
    EXPECT_TRUE(UTF8::Decode(nullptr, 0, wide));
    EXPECT_TRUE(wide.empty());
}

TEST(UTF8, RefusesToEncodeNonScalarValues)
{
    wchar_t const cases[] = {static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0xDFFF),
                             static_cast<wchar_t>(0x110000), static_cast<wchar_t>(-1)};
    for (wchar_t bad : cases) {
        SCOPED_TRACE(static_cast<long>(bad));
        wchar_t const text[] = {L'a', bad, L'b'};
        std::string bytes = "stale";
        // The bad value stands between two good letters, so an encoder that keeps the 'a' it has
        // already written fails the check for emptiness.
        EXPECT_FALSE(UTF8::Encode(text, 3, bytes));
        EXPECT_TRUE(bytes.empty());
    }
}

}  // namespace
