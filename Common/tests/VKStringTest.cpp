// The byte string: its edge cases as tables, the longer-first key order of
// maps, aliasing (self-append, self-assignment) and independence from the
// process locale.
#include "Common/VKString.h"

#include "Common/CLocale.h"
#include "Common/tests/LocaleSwitch.h"
#include "Common/tests/StringTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// Pins down what VKString returns for ordinary and extreme input, mostly through tables walked by
// a loop. Str copies a result with its full size, so embedded NULs and lengths take part in the
// comparison. The later tests switch the process locale and expect the same conversions to give
// the same text, and the last one checks CLocale directly. A failed search returns
// VKString::maxLen, which as a length argument means that the text is to be measured; the tests
// call it npos in the first role.
constexpr unsigned long npos = VKString::maxLen;

using stringtest::Bits;
using stringtest::Str;

TEST(VKString, SortsLongerFirstThenBytesThenEmpty)
{
    std::vector<VKString> v = {"bb", "a", "ccc", "ab", ""};
    std::sort(v.begin(), v.end());
    std::vector<std::string> got;
    for (auto const& s : v)
        got.push_back(Str(s));
    // Length decides first, and bytes only between equal lengths: "ccc" comes before "ab", "ab"
    // before "bb", and the empty string comes last.
    EXPECT_EQ(got, (std::vector<std::string>{"ccc", "ab", "bb", "a", ""}));
}

TEST(VKString, MapsIterateInKeyOrder)
{
    std::map<VKString, VKString> m;
    for (char const* key : {"a", "", "zz", "abc", "b", "ab"})
        m[key] = VKString(key) + "!";
    std::vector<std::string> keys;
    for (auto const& kv : m) {
        keys.push_back(Str(kv.first));
        EXPECT_EQ(Str(kv.second), Str(kv.first) + "!");
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"abc", "ab", "zz", "a", "b", ""}));
    EXPECT_EQ(m.count("zz"), 1u);
    EXPECT_EQ(m.count("z"), 0u);
}

// Equality and order both stop at an embedded NUL; a map needs the two to
// agree (a == b exactly when neither sorts before the other).
TEST(VKString, EqualityAgreesWithOrder)
{
    std::vector<VKString> const v = {
        "", "a", "b", "ab", "ba", VKString("a\0b", 3), VKString("a\0c", 3), "a0b", "abc",
    };
    for (auto const& a : v) {
        // std::map needs a strict order: nothing sorts before itself, and a < b with b < c must
        // give a < c. The loops try every pair and triple of the list.
        EXPECT_FALSE(a < a);
        for (auto const& b : v) {
            SCOPED_TRACE(Str(a) + " vs " + Str(b));
            EXPECT_EQ(a == b, !(a < b) && !(b < a));
            for (auto const& c : v) {
                if (a < b && b < c) {
                    EXPECT_TRUE(a < c);
                }
            }
        }
    }
    // Both are three bytes long and differ only behind the NUL, so a map takes them for the same
    // key.
    EXPECT_TRUE(VKString("a\0b", 3) == VKString("a\0c", 3));
    EXPECT_TRUE(VKString() == VKString(""));
}

TEST(VKString, Construction)
{
    struct Case {
        char const* name;
        char const* text;
        // maxLen has the text measured up to its NUL. A smaller value is the byte count itself,
        // which is how the last row keeps all 3 bytes of "a\0b".
        unsigned long len;
        std::string expected;
    } const cases[] = {
        {"measured", "abc", VKString::maxLen, "abc"},
        {"null text", nullptr, 5, ""},
        {"zero length", "abc", 0, ""},
        {"prefix", "abcdef", 3, "abc"},
        {"empty text", "", VKString::maxLen, ""},
        {"embedded NUL", "a\0b", 3, std::string("a\0b", 3)},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        VKString const s(c.text, c.len);
        EXPECT_EQ(Str(s), c.expected);
        EXPECT_EQ(s.Size(), c.expected.size());
        EXPECT_EQ(s.IsEmpty(), c.expected.empty());
        EXPECT_EQ(s.IsSet(), !c.expected.empty());
        // Empty means no buffer at all; ConstData is never null.
        EXPECT_EQ(s.Data() == nullptr, c.expected.empty());
        ASSERT_NE(s.ConstData(), nullptr);
        // The terminator must be readable even for an empty string, where Data() is null and
        // ConstData() has to point elsewhere.
        EXPECT_EQ(s.ConstData()[s.Size()], '\0');
    }
    char mutableText[] = "xyz";
    EXPECT_EQ(Str(VKString(mutableText, 2)), "xy");
}

TEST(VKString, IndexingStopsAtTheEnd)
{
    VKString const s("abc");
    EXPECT_EQ(s[0], 'a');
    EXPECT_EQ(s[2], 'c');
    // Index 3 is the length; it reads as NUL, and so does npos, far outside the buffer.
    EXPECT_EQ(s[3], '\0');
    EXPECT_EQ(s[npos], '\0');
    EXPECT_EQ(VKString()[0], '\0');
    // HasOf is true for an index that holds a character: 2 is the last one in "abc", and 3 is
    // already the end.
    EXPECT_TRUE(s.HasOf(2));
    EXPECT_FALSE(s.HasOf(3));
}

TEST(VKString, Search)
{
    struct Case {
        char const* hay;
        char const* needle;
        unsigned long from;
        unsigned long first;  // IndexOf(needle, from)
        unsigned long last;   // IndexLastOf(needle)
    } const cases[] = {
        {"abcabc", "bc", 0, 1, 4},
        {"abcabc", "bc", 2, 4, 4},
        {"abcabc", "bc", 5, npos, 4},
        {"abcabc", "bc", 6, npos, 4},
        {"abcabc", "abc", 0, 0, 3},
        {"abcabc", "abcabc", 0, 0, 0},
        {"abc", "abcd", 0, npos, npos},
        {"abc", "x", 0, npos, npos},
        // An empty needle is found at from while from is inside the string;
        // the backward scan starts at length - 0, so it finds it at the length.
        {"abc", "", 0, 0, 3},
        {"abc", "", 2, 2, 3},
        {"abc", "", 3, npos, 3},
        {"", "", 0, npos, 0},
        {"", "a", 0, npos, npos},
        {"aaa", "aa", 0, 0, 1},
    };
    // Matches may overlap: "aa" in "aaa" is found first at 0 and last at 1. A start at the length,
    // such as 6 in "abcabc", finds nothing.
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.hay) + " / " + c.needle + " from " + std::to_string(c.from));
        VKString const hay(c.hay);
        EXPECT_EQ(hay.IndexOf(c.needle, c.from), c.first);
        // The backward search takes no start, so "bc" is found at 4 even in the rows where the
        // forward search gives npos.
        EXPECT_EQ(hay.IndexLastOf(c.needle), c.last);
        // Upper-casing one side changes nothing for the case-blind forms.
        EXPECT_EQ(hay.ToUpper().IndexOfIgnoreCase(c.needle, c.from), c.first);
        EXPECT_EQ(hay.IndexLastOfIgnoreCase(VKString(c.needle).ToUpper()), c.last);
    }
    // Case folding is ASCII only: the UTF-8 bytes of É and é stay different.
    VKString const word("\xC3\x89t\xC3\xA9");
    // The bytes are C3 89, t, C3 A9, so é begins at offset 3. A search that folded É to é would
    // stop at 0.
    EXPECT_EQ(word.IndexOfIgnoreCase("\xC3\xA9", 0), 3u);
    EXPECT_EQ(word.IndexLastOfIgnoreCase("\xC3\x89"), 0u);
    EXPECT_EQ(VKString("xAbCx").IndexOf("abc", 0), npos);
}

TEST(VKString, SubstrReplaceAndConcatenation)
{
    struct Sub {
        unsigned long pos, count;
        char const* expected;
    } const subs[] = {
        {2, VKString::maxLen, "llo"}, {9, 1, ""}, {0, 2, "he"}, {4, 10, "o"}, {5, 1, ""}, {1, 0, ""},
    };
    // The count is cut to what is left: from 4, ten bytes of "hello" give "o". A start at or past
    // the length gives an empty string.
    for (auto const& c : subs) {
        SCOPED_TRACE(std::to_string(c.pos) + "," + std::to_string(c.count));
        EXPECT_EQ(Str(VKString("hello").Substr(c.pos, c.count)), c.expected);
    }

    struct Rep {
        char const* text;
        char const* from;
        char const* to;
        char const* expected;
    } const reps[] = {
        {"aaa", "a", "aa", "aaaaaa"},  // inserted text is not searched again
        {"abc", "", "x", "abc"},
        {"abab", "ab", "", ""},
        {"hello world", "o", "0", "hell0 w0rld"},
        {"xyz", "q", "r", "xyz"},
        {"aXbXc", "X", "--", "a--b--c"},
        {"aaaa", "aa", "a", "aa"},
        {"", "a", "b", ""},
    };
    // Matches are taken from left to right without overlap and the result is not searched again,
    // so "aaaa" with "aa" to "a" gives "aa". An empty search text changes nothing.
    for (auto const& c : reps) {
        SCOPED_TRACE(std::string(c.text) + ": " + c.from + " -> " + c.to);
        EXPECT_EQ(Str(VKString(c.text).Replace(c.from, c.to)), c.expected);
    }

    VKString const ab("ab");
    EXPECT_EQ(Str(ab + VKString("cd")), "abcd");
    EXPECT_EQ(Str(ab + "cd"), "abcd");
    EXPECT_EQ(Str(ab + static_cast<char const*>(nullptr)), "ab");
    EXPECT_EQ(Str(VKString() + ""), "");
    // operator+ builds a new string; its left side must come out of the additions unchanged.
    EXPECT_EQ(Str(ab), "ab");
}

TEST(VKString, CaseMappingIsAsciiOnly)
{
    // "Éa-Z9" with É as UTF-8: only the ASCII letters change.
    VKString const s("\xC3\x89" "a-Z9");
    EXPECT_EQ(Str(s.ToLower()), "\xC3\x89" "a-z9");
    EXPECT_EQ(Str(s.ToUpper()), "\xC3\x89" "A-Z9");

    struct Case {
        char const* a;
        char const* b;
        bool equal;
    } const cases[] = {
        {"Hello", "hELLO", true}, {"", "", true},         {"abc", "abd", false},
        {"abc", "ab", false},     {"\xC3\x89", "\xC3\xA9", false}, {"a-1", "A-1", true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        // "Hello" and "hELLO" are equal here but not for Equals, whose expected value is worked
        // out by std::string.
        EXPECT_EQ(VKString(c.a).EqualsIgnoreCase(c.b), c.equal);
        EXPECT_EQ(VKString(c.a).Equals(c.b), std::string(c.a) == c.b);
    }
}

// Run under ASan: the new buffer must be filled before the old one goes.
TEST(VKString, AliasingAppendAndAssignment)
{
    VKString s("abc");
    s.Append(s);
    EXPECT_EQ(Str(s), "abcabc");
    s += s;
    EXPECT_EQ(Str(s), "abcabcabcabc");

    VKString t("xyz");
    // The argument points at "yz" inside t's own buffer, so those bytes must be copied before the
    // buffer is released: "xyz" and "yz" make "xyzyz".
    t += t.ConstData() + 1;
    EXPECT_EQ(Str(t), "xyzyz");
    // Two bytes from offset 2 of "xyzyz" are "zy", again read out of the buffer that is being
    // replaced.
    t.init(t.ConstData() + 2, 2);
    EXPECT_EQ(Str(t), "zy");

    VKString& alias = t;
    t = alias;
    EXPECT_EQ(Str(t), "zy");
    // Moving a string onto itself must keep the text; releasing the old buffer and then taking
    // over the source's would lose it.
    t = std::move(alias);
    EXPECT_EQ(Str(t), "zy");

    VKString e;
    e.Append(e);
    EXPECT_TRUE(e.IsEmpty());
    e += static_cast<char const*>(nullptr);
    e += "";
    // Appending itself, null and "" must not allocate, because an empty string is one without a
    // buffer.
    EXPECT_EQ(e.Data(), nullptr);

    VKString moved(std::move(t));
    EXPECT_EQ(Str(moved), "zy");
    // A string that was moved from is empty and can be assigned again, as the next lines do.
    EXPECT_TRUE(t.IsEmpty());
    t = "again";
    EXPECT_EQ(Str(t), "again");
    t.Clear();
    EXPECT_EQ(t.Data(), nullptr);
    EXPECT_EQ(t.Size(), 0u);
}

TEST(VKString, NumbersOutOfText)
{
    struct LongCase {
        char const* text;
        int expected;
    } const longs[] = {
        {"12abc", 12},   {"abc", -5},   {"", -5},    {"-7", -7}, {"  42", 42}, {"+3", 3},
        {"2.9", 2},      {"0x10", 0},   {"2147483647", INT_MAX},
        // Beyond a long, sscanf gives LONG_MAX, which is -1 as an int: kept as
        // the stored settings have always read.
        {"99999999999999999999", -1},
    };
    // The argument is the default, returned when the text does not start with a number. Otherwise
    // reading stops at the first character that does not fit: "2.9" gives 2, and "0x10" gives 0.
    for (auto const& c : longs) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(VKString(c.text).GetLong(-5), c.expected);
    }

    struct ULongCase {
        char const* text;
        unsigned int expected;
    } const ulongs[] = {
        {"17", 17u}, {"4294967295", 4294967295u}, {"-1", 4294967295u}, {"x", 99u}, {"", 99u},
    };
    // A minus sign is accepted and wraps round, so "-1" gives 4294967295 and not the default 99.
    for (auto const& c : ulongs) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(VKString(c.text).GetULong(99u), c.expected);
    }

    struct DoubleCase {
        char const* text;
        double expected;
    } const doubles[] = {
        {"2.5", 2.5}, {"2,5", 2.0}, {"-0.125x", -0.125}, {"1e3", 1000.0}, {"abc", 7.0}, {"", 7.0},
    };
    // Only a dot separates decimals: "2,5" is read up to the comma and gives 2.0, not the default
    // 7.0.
    for (auto const& c : doubles) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(VKString(c.text).GetDouble(7.0), c.expected);
    }
}

TEST(VKString, NumbersToText)
{
    VKString s("old");
    EXPECT_EQ(Str(s.FromInt(-12)), "-12");
    EXPECT_EQ(Str(s.FromInt(INT_MIN)), "-2147483648");
    EXPECT_EQ(Str(s.FromDword(4294967295u)), "4294967295");
    EXPECT_EQ(Str(s.FromDouble(1.5)), "1.500000");
    // Six decimals round this value to zero, but the sign stays.
    EXPECT_EQ(Str(s.FromDouble(-0.0000004)), "-0.000000");

    // The whole "%f" text, however long it gets.
    s.FromDouble(1e300);
    // 1e300 has 301 digits before the dot, and ".000000" adds 7.
    EXPECT_EQ(s.Size(), 301u + 7u);
    EXPECT_EQ(Str(s.Substr(s.Size() - 7)), ".000000");
    EXPECT_EQ(s.GetDouble(0.0), 1e300);
    s.FromDouble(-1.7976931348623157e308);
    // The lowest finite double needs a sign, 309 digits and the 7 bytes of the fraction, and must
    // still read back as exactly the same value.
    EXPECT_EQ(s.Size(), 1u + 309u + 7u);
    EXPECT_EQ(s.GetDouble(0.0), -1.7976931348623157e308);
}

TEST(VKString, FromGUID)
{
    // {9F635B81-506A-4DEE-9DC7-9E0BABA2D5A2}; only the low 32 bits of Data1 print.
    _GUID id{};
    // The shift needs an unsigned long of 64 bits, as on 64-bit Linux. The 0xABCD above the low
    // half must not reach the text.
    id.Data1 = 0x9F635B81ul | (0xABCDul << 32);
    id.Data2 = 0x506A;
    id.Data3 = 0x4DEE;
    unsigned char const tail[8] = {0x9D, 0xC7, 0x9E, 0x0B, 0xAB, 0xA2, 0xD5, 0xA2};
    std::copy(tail, tail + 8, id.Data4);
    VKString s;
    // The first three fields print as numbers, and Data4 byte by byte in array order with its
    // first two bytes as a group of their own. The digits are lower case and padded with zeros.
    EXPECT_EQ(Str(s.FromGUID(id)), "9f635b81-506a-4dee-9dc7-9e0baba2d5a2");
    EXPECT_EQ(Str(s.FromGUID(_GUID{})), "00000000-0000-0000-0000-000000000000");
}

TEST(VKString, FromFormat)
{
    VKString s("old");
    EXPECT_EQ(Str(s.FromFormat("%s-%d-%.2f-%u", "x", -3, 2.5, 7u)), "x--3-2.50-7");
    EXPECT_EQ(Str(s.FromFormat("100%%")), "100%");

    // A 600-byte expansion keeps its first 510 bytes.
    std::string const long600(600, 'q');
    s.FromFormat("<%s>", long600.c_str());
    // With its brackets the full text has 602 bytes; "<" and 509 of the q remain, and the closing
    // ">" is lost.
    EXPECT_EQ(s.Size(), 510u);
    EXPECT_EQ(Str(s), "<" + std::string(509, 'q'));

    s.FromFormat("%s", std::string(510, 'r').c_str());
    EXPECT_EQ(s.Size(), 510u);

    // An empty format clears the string; a text cut at a NUL keeps the front.
    s.FromFormat("");
    EXPECT_TRUE(s.IsEmpty());
    // The %c writes the NUL itself: the formatted bytes are a, b, NUL, d.
    s.FromFormat("ab%cd", 0);
    EXPECT_EQ(Str(s), "ab");
    VKString const fmt("%d|%d");
    EXPECT_EQ(Str(s.FromFormat(fmt, 1, 2)), "1|2");
}

TEST(VKString, WideTextAndBack)
{
    EXPECT_EQ(Str(VKString(L"caf\xE9")), "caf\xC3\xA9");
    EXPECT_EQ(Str(VKString(L"abcdef", 3)), "abc");
    EXPECT_TRUE(VKString(static_cast<wchar_t const*>(nullptr), 4).IsEmpty());
    wchar_t const surrogate[] = {L'a', static_cast<wchar_t>(0xD800), 0};
    // A surrogate has no UTF-8 form, and the whole conversion is given up: the 'a' before it is
    // dropped too.
    EXPECT_TRUE(VKString(surrogate).IsEmpty());

    VKUnicodeString const u = VKString("\xE2\x82\xAC" "1").GetUnicode();
    // The three bytes of € become one wide character, so the size is 2.
    EXPECT_EQ(std::wstring(u.ConstData(), u.Size()), L"\x20AC" L"1");
    EXPECT_TRUE(VKString("caf\xE9").GetUnicode().IsEmpty());  // Latin-1, not UTF-8
    EXPECT_TRUE(VKString().GetUnicode().IsEmpty());
}

// The compiled Latin-1 locale really has a decimal comma and a tolower that
// folds UTF-8 lead bytes, so the test below is not vacuous.
TEST(VKString, TheLatin1LocaleIsLive)
{
    localetest::ScopedLocale locale(localetest::kLatin1Comma);
    ASSERT_TRUE(locale.ok()) << "localedef could not build " << localetest::kLatin1Comma
                             << " (the locales package is missing; run tools/setup.sh)";
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%.1f", 2.5);
    EXPECT_STREQ(buffer, "2,5");
    // Read at run time: given a constant, the optimiser answers tolower from
    // the "C" locale.
    volatile int const leadByte = 0xC3;
    // C3 begins É in UTF-8, but in Latin-1 it is the letter Ã, whose lower case is E3.
    EXPECT_EQ(std::tolower(leadByte), 0xE3);
}

TEST(VKString, SameResultsWhateverTheProcessLocale)
{
    // The order of the push_back calls fixes the indexes used below; second[3], for instance, is
    // the parse of "2,75". New entries belong at the end.
    auto const results = localetest::UnderEachLocale([] {
        std::vector<std::string> out;
        VKString s;
        out.push_back(Str(s.FromDouble(2.5)));
        out.push_back(Str(s.FromFormat("%.3f;%d;%ld", 1234.5, 1234567, 89L)));
        out.push_back(Bits(VKString("2.75").GetDouble(0.0)));
        // The three outcomes can be told apart: 2.0 if reading stops at the comma, -1.0 if the
        // parse fails, and 2.75 if a locale with a decimal comma leaks in.
        out.push_back(Bits(VKString("2,75").GetDouble(-1.0)));
        out.push_back(std::to_string(VKString("1234").GetLong(0)));
        out.push_back(Str(VKString("\xC3\x89" "COLE").ToLower()));
        out.push_back(Str(VKString("\xC3\xA9" "cole").ToUpper()));
        out.push_back(VKString("\xC3\x89").EqualsIgnoreCase("\xC3\xA9") ? "eq" : "ne");
        out.push_back(std::to_string(VKString("x\xC3\x89y").IndexOfIgnoreCase("\xC3\xA9", 0)));
        out.push_back(std::to_string(VKString("caf\xC3\xA9").GetUnicode().Size()));
        out.push_back(Str(VKString(L"\x65E5\x672C")));
        char buffer[32];
        CLocale::Format(buffer, sizeof buffer, "%g", 0.5);
        out.push_back(buffer);
        double parsed = 0;
        CLocale::Scan("3.25", "%lf", &parsed);
        out.push_back(Bits(parsed));
        CLocale::ParseDouble("4.5", &parsed);
        out.push_back(Bits(parsed));
        return out;
    });
    // This has to be fatal, since the lines below index results[0], and a shorter list would mean
    // that fewer locales were compared.
    ASSERT_EQ(results.size(), 3u) << "every locale must be available";
    EXPECT_EQ(results[0].second[0], "2.500000");
    EXPECT_EQ(results[0].second[1], "1234.500;1234567;89");
    EXPECT_EQ(results[0].second[2], Bits(2.75));
    EXPECT_EQ(results[0].second[3], Bits(2.0));
    EXPECT_EQ(results[0].second[5], "\xC3\x89" "cole");
    EXPECT_EQ(results[0].second[7], "ne");
    EXPECT_EQ(results[0].second[9], "4");
    EXPECT_EQ(results[0].second[10], "\xE6\x97\xA5\xE6\x9C\xAC");
    EXPECT_EQ(results[0].second[11], "0.5");
    for (auto const& r : results) {
        SCOPED_TRACE(r.first);
        // Entries without a literal check above, such as the ToUpper text, are covered only by
        // this comparison between locales.
        EXPECT_EQ(r.second, results[0].second);
    }
}

TEST(CLocale, ParsesAndFormatsWithADot)
{
    localetest::ScopedLocale locale(localetest::kLatin1Comma);
    double value = 0;
    char const* end = nullptr;
    // Even with a decimal comma in force the number ends at the comma, and end points to the first
    // character not read.
    ASSERT_TRUE(CLocale::ParseDouble("1.25,7", &value, &end));
    EXPECT_EQ(value, 1.25);
    EXPECT_STREQ(end, ",7");
    // A failed parse must leave the output alone, so the 9 has to survive both calls below.
    value = 9;
    EXPECT_FALSE(CLocale::ParseDouble("x1", &value));
    EXPECT_FALSE(CLocale::ParseDouble(nullptr, &value));
    EXPECT_EQ(value, 9);

    char buffer[8];
    // "0.500000" has 8 characters, and a buffer of 8 holds 7 and the NUL. As with snprintf, the
    // result is the length of the uncut text.
    EXPECT_EQ(CLocale::Format(buffer, sizeof buffer, "%f", 0.5), 8);  // cut, length reported
    EXPECT_STREQ(buffer, "0.50000");
    wchar_t wide[16];
    CLocale::WFormat(wide, 16, L"%.2f", 0.5);
    EXPECT_STREQ(wide, L"0.50");
    // As with sscanf, the result is the number of fields converted.
    EXPECT_EQ(CLocale::WScan(L"6.5", L"%lf", &value), 1);
    EXPECT_EQ(value, 6.5);
    {
        // While this object lives, plain snprintf writes a dot as well, whatever the locale set
        // above.
        CLocale::Scope scope;
        std::snprintf(buffer, sizeof buffer, "%.1f", 2.5);
        EXPECT_STREQ(buffer, "2.5");
    }
    // The scope is undone on exit.
    std::snprintf(buffer, sizeof buffer, "%.1f", 2.5);
    // The test goes on when the comma locale cannot be set; the text would then hold a dot, so
    // this check applies only when it was.
    if (locale.ok()) {
        EXPECT_STREQ(buffer, "2,5");
    }
}

}  // namespace
