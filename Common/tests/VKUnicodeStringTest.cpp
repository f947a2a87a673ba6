// The wide string: its edge cases, UTF-8 conversions that keep every
// character whatever the process locale, and the twin rules of the byte
// string counted in characters.
#include "Common/VKUnicodeString.h"

#include "Common/tests/LocaleSwitch.h"
#include "Common/tests/StringTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <map>
#include <string>
#include <vector>

namespace {

// One value with two meanings: passed as a length it means the text is measured up to its NUL, and
// returned by a search it means nothing was found.
constexpr unsigned long npos = VKUnicodeString::maxLen;

// Copies by Size() and not up to the first NUL, so an embedded NUL and whatever follows it still
// show in the comparisons.
std::wstring W(VKUnicodeString const& s)
{
    return std::wstring(s.ConstData(), s.Size());
}

using stringtest::Bits;
using stringtest::Str;

TEST(VKUnicodeString, Construction)
{
    struct Case {
        char const* name;
        wchar_t const* text;
        unsigned long len;
        std::wstring expected;
    } const cases[] = {
        {"measured", L"abc", npos, L"abc"},
        {"null text", nullptr, 5, L""},
        {"zero length", L"abc", 0, L""},
        {"prefix", L"abcdef", 3, L"abc"},
        {"embedded NUL", L"a\0b", 3, std::wstring(L"a\0b", 3)},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        VKUnicodeString const s(c.text, c.len);
        EXPECT_EQ(W(s), c.expected);
        EXPECT_EQ(s.Size(), c.expected.size());
        EXPECT_EQ(s.IsSet(), !c.expected.empty());
        // An empty string has a null Data(), while ConstData() still points at a terminator. Code
        // that needs a C string can therefore use ConstData() without testing for empty.
        EXPECT_EQ(s.Data() == nullptr, c.expected.empty());
        ASSERT_NE(s.ConstData(), nullptr);
        EXPECT_EQ(s.ConstData()[s.Size()], L'\0');
    }
    // C3 A9 is the two-byte UTF-8 form of U+00E9, so five bytes become four characters.
    EXPECT_EQ(W(VKUnicodeString("caf\xC3\xA9")), L"caf\xE9");
    EXPECT_EQ(W(VKUnicodeString("abcdef", 3)), L"abc");
    EXPECT_TRUE(VKUnicodeString("caf\xE9").IsEmpty());  // not UTF-8
}

TEST(VKUnicodeString, IndexingGivesUnsignedCharacters)
{
    // The highest Unicode code point has to fit in one character, so s[1] is the whole value and
    // s[2] is already the end.
    VKUnicodeString const s(L"a\x10FFFF");
    EXPECT_EQ(s[0], static_cast<unsigned int>(L'a'));
    EXPECT_EQ(s[1], 0x10FFFFu);
    EXPECT_EQ(s[2], 0u);
    // An index past the end reads as 0 however large it is, and so does index 0 of an empty
    // string.
    EXPECT_EQ(s[npos], 0u);
    EXPECT_EQ(VKUnicodeString()[0], 0u);
}

TEST(VKUnicodeString, SortsLongerFirstThenEmpty)
{
    // Length decides first: "aa" and "ab" come before the one-character strings. Equal lengths go
    // by character value, so "b" (0x62) precedes U+263A.
    std::vector<VKUnicodeString> v = {L"b", L"aa", L"", L"ab", L"\x263A"};
    std::sort(v.begin(), v.end());
    std::vector<std::wstring> got;
    for (auto const& s : v)
        got.push_back(W(s));
    EXPECT_EQ(got, (std::vector<std::wstring>{L"aa", L"ab", L"b", L"\x263A", L""}));

    // The map uses the same ordering, so its keys come out as "aa", "b", "" and their values as 2,
    // 1, 3.
    std::map<VKUnicodeString, int> m;
    m[L"b"] = 1;
    m[L"aa"] = 2;
    m[L""] = 3;
    std::vector<int> order;
    for (auto const& kv : m)
        order.push_back(kv.second);
    EXPECT_EQ(order, (std::vector<int>{2, 1, 3}));
}

TEST(VKUnicodeString, SearchCountsCharacters)
{
    // The first haystack has six characters, with "bc" at 1 and 4; counted in UTF-8 bytes the
    // matches would be at 2 and 6. IndexLastOf takes no start, so it still gives 4 when the
    // forward search begins at the end and finds nothing.
    struct Case {
        wchar_t const* hay;
        wchar_t const* needle;
        unsigned long from;
        unsigned long first;
        unsigned long last;
    } const cases[] = {
        {L"\xE9" L"bc\xE9" L"bc", L"bc", 0, 1, 4},
        {L"\xE9" L"bc\xE9" L"bc", L"bc", 2, 4, 4},
        {L"\xE9" L"bc\xE9" L"bc", L"bc", 6, npos, 4},
        {L"abc", L"abcd", 0, npos, npos},
        {L"abc", L"", 1, 1, 3},
        {L"abc", L"", 3, npos, 3},
        {L"", L"", 0, npos, 0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.from));
        VKUnicodeString const hay(c.hay);
        // An empty needle matches at the start position as long as that lies inside the text: from
        // 1 in "abc" gives 1, from 3 gives npos.
        EXPECT_EQ(hay.IndexOf(c.needle, c.from), c.first);
        // Searched from the back, an empty needle is found at the very end, so the result is the
        // length: 3 for "abc" and 0 for "".
        EXPECT_EQ(hay.IndexLastOf(c.needle), c.last);
        // One call raises the haystack and the next the needle, so the case is ignored on both
        // sides and the positions must stay those of the exact search.
        EXPECT_EQ(hay.ToUpper().IndexOfIgnoreCase(c.needle, c.from), c.first);
        EXPECT_EQ(hay.IndexLastOfIgnoreCase(VKUnicodeString(c.needle).ToUpper()), c.last);
    }
}

TEST(VKUnicodeString, CaseMappingIsAsciiOnly)
{
    // U+00C9 and U+03A3 both have lower-case partners, yet they must come through unchanged; only
    // the ASCII letters between them move.
    VKUnicodeString const s(L"\xC9" L"a-Z\x3A3");
    EXPECT_EQ(W(s.ToLower()), L"\xC9" L"a-z\x3A3");
    EXPECT_EQ(W(s.ToUpper()), L"\xC9" L"A-Z\x3A3");
    // The comparison follows the same ASCII rule, so U+00C9 and U+00E9 count as different letters
    // even when case is ignored.
    struct Case {
        wchar_t const* a;
        wchar_t const* b;
        bool equal;
    } const cases[] = {
        {L"Hello", L"hELLO", true}, {L"", L"", true}, {L"abc", L"ab", false},
        {L"\xC9", L"\xE9", false},  {L"abc", L"abd", false},
    };
    for (auto const& c : cases)
        EXPECT_EQ(VKUnicodeString(c.a).EqualsIgnoreCase(c.b), c.equal);
}

TEST(VKUnicodeString, SubstrReplaceAndAliasing)
{
    EXPECT_EQ(W(VKUnicodeString(L"h\xE9llo").Substr(2)), L"llo");
    EXPECT_TRUE(VKUnicodeString(L"hello").Substr(9, 1).IsEmpty());
    // Inserted text is not searched again: each of the three letters becomes two, giving six,
    // where a rescan would never end.
    EXPECT_EQ(W(VKUnicodeString(L"aaa").Replace(L"a", L"aa")), L"aaaaaa");
    EXPECT_EQ(W(VKUnicodeString(L"abc").Replace(L"", L"x")), L"abc");
    EXPECT_EQ(W(VKUnicodeString(L"a\xE9" L"b\xE9").Replace(L"\xE9", L"--")), L"a--b--");
    EXPECT_EQ(W(VKUnicodeString(L"ab") + L"c" + VKUnicodeString(L"d")), L"abcd");

    VKUnicodeString s(L"\xE9z");
    // The source is the string's own buffer, so it must stay readable until the copy into the
    // grown text is done.
    s.Append(s);
    EXPECT_EQ(W(s), L"\xE9z\xE9z");
    // Points at the last z inside the string's own buffer, so the appended text is "z" and the
    // source again moves or dies if the buffer is replaced too early.
    s += s.ConstData() + 3;
    EXPECT_EQ(W(s), L"\xE9z\xE9zz");
    VKUnicodeString& alias = s;
    s = alias;
    EXPECT_EQ(W(s), L"\xE9z\xE9zz");
    // Rebuilds the string from its own characters 1 and 2, which overlap the place they may be
    // written to; "z\xE9" must survive the move.
    s.init(s.ConstData() + 1, 2);
    EXPECT_EQ(W(s), L"z\xE9");
    s.Clear();
    EXPECT_EQ(s.Data(), nullptr);
}

TEST(VKUnicodeString, Numbers)
{
    // Starts with other text to show that each From call replaces the content and does not append
    // to it.
    VKUnicodeString s(L"old");
    EXPECT_EQ(W(s.FromInt(-12)), L"-12");
    // INT_MIN has no positive int counterpart, so its digits cannot be had by negating it first.
    EXPECT_EQ(W(s.FromInt(INT_MIN)), L"-2147483648");
    EXPECT_EQ(W(s.FromDword(4294967295u)), L"4294967295");
    EXPECT_EQ(W(s.FromDouble(1.5)), L"1.500000");
    // Not cut at 29 characters into a different number.
    s.FromDouble(1e40);
    // 1e40 has 41 digits before the point; the point and six decimals add 7.
    EXPECT_EQ(s.Size(), 41u + 7u);
    EXPECT_EQ(s.GetDouble(0.0), 1e40);

    // Reading stops at the first character that does not belong to the number. The default comes
    // back only when no number stands at the start, as for "abc" and the empty string.
    EXPECT_EQ(VKUnicodeString(L"12abc").GetLong(-5), 12);
    EXPECT_EQ(VKUnicodeString(L"abc").GetLong(-5), -5);
    EXPECT_EQ(VKUnicodeString().GetLong(-5), -5);
    // A minus sign is accepted and the value wraps: 2^32 - 1 is 4294967295.
    EXPECT_EQ(VKUnicodeString(L"-1").GetULong(3u), 4294967295u);
    EXPECT_EQ(VKUnicodeString(L"x").GetULong(3u), 3u);
    EXPECT_EQ(VKUnicodeString(L"2.5").GetDouble(0.0), 2.5);
    // The comma is no decimal point, so reading ends after the 2.
    EXPECT_EQ(VKUnicodeString(L"2,5").GetDouble(0.0), 2.0);
}

TEST(VKUnicodeString, FromFormat)
{
    VKUnicodeString s(L"old");
    // 0.25 is exact in binary and lies halfway between 0.2 and 0.3, so one decimal rounds to the
    // even digit, 0.2.
    EXPECT_EQ(W(s.FromFormat(L"%ls|%d|%.1f", L"\xE9t\xE9", 4, 0.25)), L"\xE9t\xE9|4|0.2");
    std::wstring const long600(600, L'q');
    s.FromFormat(L"<%ls>", long600.c_str());
    // The result is cut at 510 characters: the "<" and 509 of the 600 letters, with the closing
    // ">" lost.
    EXPECT_EQ(W(s), L"<" + std::wstring(509, L'q'));
    s.FromFormat(L"");
    EXPECT_TRUE(s.IsEmpty());
}

TEST(VKUnicodeString, Utf8EdgeCases)
{
    EXPECT_EQ(Str(VKUnicodeString(L"abc", npos).ToUTF8()), "abc");
    EXPECT_EQ(Str(VKUnicodeString(L"abc").GetMultibyteString()), "abc");
    EXPECT_TRUE(VKUnicodeString().ToUTF8().IsEmpty());

    // The old text must not outlive a call: empty, null and malformed input each leave an empty
    // string.
    VKUnicodeString s(L"keep");
    s.FromUTF8("", npos);
    EXPECT_TRUE(s.IsEmpty());
    s.FromUTF8("abcdef", 3);
    EXPECT_EQ(W(s), L"abc");
    s.FromUTF8(nullptr, 4);
    EXPECT_TRUE(s.IsEmpty());

    // Exactly len bytes, from a buffer with no NUL after them (ASan).
    std::vector<char> const bytes = {'\xC3', '\xA9', 'a', 'b'};
    // The length counts bytes, not characters: two bytes give the single character U+00E9.
    s.FromUTF8(bytes.data(), 2);
    EXPECT_EQ(W(s), L"\xE9");
    s.FromUTF8(bytes.data(), bytes.size());
    EXPECT_EQ(W(s), L"\xE9" L"ab");
    s.FromUTF8(bytes.data(), 1);  // cuts the character: not UTF-8
    EXPECT_TRUE(s.IsEmpty());
    s.FromUTF8("ab\0cd", 5);  // the text ends at its NUL
    EXPECT_EQ(W(s), L"ab");

    // A character that is not a scalar value makes the whole text fail.
    wchar_t const bad[] = {L'a', static_cast<wchar_t>(0xDC00), 0};
    // 0xDC00 is half of a surrogate pair. The valid "a" before it is dropped as well, so no
    // partial result is returned.
    EXPECT_TRUE(VKUnicodeString(bad).ToUTF8().IsEmpty());
}

TEST(VKUnicodeString, Utf16IsNotSupported)
{
    VKUnicodeString s(L"text");
    EXPECT_TRUE(s.ToUTF16(false).IsEmpty());
    EXPECT_TRUE(s.ToUTF16(true).IsEmpty());
    char16_t units[] = {u'x', 0};
    s.FromUTF16(units, false, 1);
    // FromUTF16 leaves the old text alone, unlike a failed FromUTF8, which empties the string.
    EXPECT_EQ(W(s), L"text");
}

// The whole text comes through, multi-byte characters and all, identically in
// every process locale (the C library's conversions lose them in "C").
TEST(VKUnicodeString, NonAsciiRoundTripsInEveryLocale)
{
    struct Text {
        char const* utf8;
        wchar_t const* wide;
    } const texts[] = {
        {"caf\xC3\xA9", L"caf\xE9"},
        {"\xC3\x9C" "bersicht \xE2\x82\xAC", L"\xDC" L"bersicht \x20AC"},
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", L"\x65E5\x672C\x8A9E"},
        {"\xF0\x9D\x84\x9E clef", L"\x1D11E clef"},
        {"plain", L"plain"},
    };
    // Each text adds five entries in a fixed order and the four number and case results follow, so
    // with five texts those sit at 25 to 28. Adding a text or an entry shifts the indices used
    // below.
    auto const results = localetest::UnderEachLocale([&] {
        std::vector<std::string> out;
        for (auto const& t : texts) {
            VKUnicodeString const wide(t.wide);
            out.push_back(Str(wide.ToUTF8()));
            VKUnicodeString decoded;
            decoded.FromUTF8(t.utf8);
            out.push_back(decoded == wide ? "same" : "different");
            out.push_back(Str(VKString(t.utf8).GetUnicode().ToUTF8()));
            out.push_back(Str(VKString(t.wide)));
            out.push_back(std::to_string(VKUnicodeString(t.utf8).Size()));
        }
        VKUnicodeString n;
        // The decimal point must stay a point, even in a locale that writes numbers with a comma.
        out.push_back(Str(VKString(n.FromDouble(2.5).ConstData())));
        out.push_back(Str(VKString(n.FromFormat(L"%.2f", 0.5).ConstData())));
        out.push_back(Bits(VKUnicodeString(L"2.75").GetDouble(0.0)));
        out.push_back(Str(VKString(VKUnicodeString(L"\xC9" L"A").ToLower().ConstData())));
        return out;
    });
    ASSERT_EQ(results.size(), 3u) << "every locale must be available";
    // Only the first locale's results are compared with the expected values; the last loop then
    // requires the others to equal them.
    auto const& c = results[0].second;
    for (std::size_t i = 0; i < sizeof texts / sizeof texts[0]; ++i) {
        SCOPED_TRACE(texts[i].utf8);
        EXPECT_EQ(c[i * 5 + 0], texts[i].utf8);
        EXPECT_EQ(c[i * 5 + 1], "same");
        EXPECT_EQ(c[i * 5 + 2], texts[i].utf8);
        EXPECT_EQ(c[i * 5 + 3], texts[i].utf8);
        // The size is in characters: the clef text is nine bytes of UTF-8 but six characters.
        EXPECT_EQ(c[i * 5 + 4], std::to_string(std::wcslen(texts[i].wide)));
    }
    EXPECT_EQ(c[25], "2.500000");
    EXPECT_EQ(c[26], "0.50");
    EXPECT_EQ(c[27], Bits(2.75));
    EXPECT_EQ(c[28], "\xC3\x89" "a");
    for (auto const& r : results) {
        SCOPED_TRACE(r.first);
        EXPECT_EQ(r.second, c);
    }
}

}  // namespace
