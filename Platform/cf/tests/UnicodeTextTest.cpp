/*
 * Checks the UTF-8 and UTF-16 helpers of cf by converting the same characters a second time with
 * iconv and comparing the bytes. EveryCharacter builds the text through cf::AppendUTF8, and the
 * first test proves that text against iconv, so the UTF-16 test can use it as known input. The
 * last test feeds broken UTF-16 and expects a refusal with an exact reason and an emptied output.
 */
#include "Platform/cf/UnicodeText.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <string>

namespace {

// The text converted by the C library; empty where it refuses.
std::string Iconv(char const* to, char const* from, std::string text)
{
    // iconv_open takes the target encoding first and reports failure as the pointer value -1, not
    // as null.
    iconv_t const cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "no converter from " << from << " to " << to;
        return std::string();
    }
    // Four bytes for each input byte is more than these conversions need: two UTF-16 bytes become
    // at most three in UTF-8. The extra 16 leave room when the text is empty.
    std::string out(text.size() * 4 + 16, '\0');
    char* in = text.data();
    char* at = out.data();
    std::size_t inLeft = text.size(), outLeft = out.size();
    std::size_t const converted = iconv(cd, &in, &inLeft, &at, &outLeft);
    iconv_close(cd);
    // An invalid or cut-off sequence makes iconv answer -1, and what it had converted by then is
    // dropped.
    if (converted == static_cast<std::size_t>(-1))
        return std::string();
    // iconv lowers outLeft by what it writes, so the difference is the length of the result.
    out.resize(out.size() - outLeft);
    return out;
}

// Every character of every plane but the surrogates, once.
std::string EveryCharacter()
{
    std::string text;
    // The step is 1 up to 0x10000 and 61 from there on, so the higher planes are sampled: 0x10000,
    // 0x1003D, 0x1007A. Zero is left out.
    for (char32_t c = 1; c <= 0x10FFFF; c += c < 0x10000 ? 1 : 61)
        if (c < 0xD800 || c > 0xDFFF)
            cf::AppendUTF8(c, text);
    return text;
}

TEST(UnicodeText, CodePointsAsTheCLibraryEncodesThem)
{
    std::string const text = EveryCharacter();
    std::u32string wide;
    // The same start, steps and gap as in EveryCharacter; a change to one loop needs the same
    // change in the other.
    for (char32_t c = 1; c <= 0x10FFFF; c += c < 0x10000 ? 1 : 61)
        if (c < 0xD800 || c > 0xDFFF)
            wide += c;
    // The bytes of the char32_t values are read as UTF-32LE, which holds on a little-endian
    // machine.
    std::string const utf32(reinterpret_cast<char const*>(wide.data()), wide.size() * sizeof(char32_t));
    EXPECT_EQ(text, Iconv("UTF-8", "UTF-32LE", utf32));
}

TEST(UnicodeText, UTF16WithEitherMarkReadsAsTheCLibraryReadsIt)
{
    std::string const text = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n" + EveryCharacter();
    struct Case {
        char const* iconvName;
        std::string mark;
    };
    for (Case const& c : {Case{"UTF-16LE", "\xFF\xFE"}, Case{"UTF-16BE", "\xFE\xFF"}}) {
        SCOPED_TRACE(c.iconvName);
        // iconv writes no mark for the names that state a byte order, so the mark is put in front
        // by hand.
        std::string const utf16 = c.mark + Iconv(c.iconvName, "UTF-8", text);
        EXPECT_TRUE(cf::StartsWithUTF16Mark(utf16.data(), utf16.size()));
        std::string out, why;
        ASSERT_TRUE(cf::UTF16ToUTF8(utf16.data(), utf16.size(), out, &why)) << why;
        EXPECT_EQ(out, text);
        // As a source, plain UTF-16 lets iconv take the byte order from the mark.
        EXPECT_EQ(out, Iconv("UTF-8", "UTF-16", utf16));
        // A mark alone is an empty text.
        ASSERT_TRUE(cf::UTF16ToUTF8(c.mark.data(), 2, out));
        EXPECT_EQ(out, "");
    }
}

TEST(UnicodeText, BrokenUTF16IsRefusedWithItsReason)
{
    struct Case {
        char const* what;
        std::string bytes;
        char const* why;
    } const cases[] = {
        {"no mark", std::string("<\0a\0", 4), "the text has no UTF-16 byte-order mark"},
        {"UTF-8 mark", "\xEF\xBB\xBF<a/>", "the text has no UTF-16 byte-order mark"},
        {"one byte", "\xFF", "the text has no UTF-16 byte-order mark"},
        // The C library refuses the rest too.
        {"odd length", std::string("\xFF\xFE<\0a", 5), "the UTF-16 text has an odd number of bytes"},
        {"lone high surrogate", std::string("\xFF\xFE" "a\0\x00\xD8" "b\0", 8),
         "the UTF-16 text holds an unpaired surrogate"},
        {"high surrogate at the end", std::string("\xFE\xFF\0a\xD8\x00", 6),
         "the UTF-16 text holds an unpaired surrogate"},
        {"lone low surrogate", std::string("\xFE\xFF\xDC\x00\0a", 6), "the UTF-16 text holds an unpaired surrogate"},
        {"two high surrogates", std::string("\xFE\xFF\xD8\x00\xD8\x00\xDC\x00", 8),
         "the UTF-16 text holds an unpaired surrogate"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // Without a mark iconv assumes a byte order instead of refusing, so the two are compared
        // just for texts that carry one.
        if (cf::StartsWithUTF16Mark(c.bytes.data(), c.bytes.size())) {
            EXPECT_EQ(Iconv("UTF-8", "UTF-16", c.bytes), "");
        }
        // The old content shows that a refusal also clears the output.
        std::string out = "stale", why;
        EXPECT_FALSE(cf::UTF16ToUTF8(c.bytes.data(), c.bytes.size(), out, &why));
        EXPECT_EQ(out, "");
        EXPECT_EQ(why, c.why);
    }
    std::string out;
    // A null pointer is refused whatever size comes with it, here also without a place for the
    // reason.
    EXPECT_FALSE(cf::UTF16ToUTF8(nullptr, 4, out));
    EXPECT_FALSE(cf::StartsWithUTF16Mark(nullptr, 2));
}

}  // namespace
