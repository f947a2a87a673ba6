// Base64: the RFC 4648 vectors, the size estimates with their room for line
// breaks, line breaks every 72 characters, the lenient decoder's skipping
// rules, and random data cross-checked with python's base64 module.
#include "Common/Base64.h"

#include "tests/support/Python.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::string Encode(std::string const& data, bool lineBreaks)
{
    std::string out(EstimateBas64EncodedDataSize(data.size()) + 8, '#');
    // Goes in as the room on offer and comes back as the number of characters written. The eight
    // '#' behind the estimate are not part of that room, so any change to them means an overrun.
    unsigned long len = EstimateBas64EncodedDataSize(data.size());
    EXPECT_TRUE(Base64EncodeData(data.data(), data.size(), out.data(), &len, lineBreaks ? 1 : 0));
    EXPECT_EQ(out.substr(EstimateBas64EncodedDataSize(data.size())), std::string(8, '#'))
        << "wrote past the estimate";
    return out.substr(0, len);
}

std::string Decode(std::string const& text)
{
    std::string out(EstimateBas64DecodedDataSize(text.size()), '\xAA');
    unsigned long len = out.size();
    EXPECT_TRUE(Base64DecodeData(text.data(), text.size(), out.data(), &len));
    return out.substr(0, len);
}

TEST(Base64, Estimates)
{
    struct Case {
        unsigned long n, encoded, decoded;
    };
    // 54 bytes make one full line of 72 characters, counted with its CR LF.
    for (Case c : std::vector<Case>{{0, 0, 0}, {1, 4, 3}, {3, 4, 3}, {4, 8, 3}, {53, 74, 42},
                                    {54, 74, 42}, {55, 78, 42}, {108, 148, 81}, {110, 152, 84}}) {
        // For 110 bytes, 37 groups of 4 make 148 characters; they hold two full lines, and two CR
        // LF pairs bring the estimate to 152.
        EXPECT_EQ(EstimateBas64EncodedDataSize(c.n), c.encoded) << c.n;
        // A group of up to 4 characters counts as 3 bytes even when it is not full: 110 characters
        // are 28 groups, hence 84. The estimate is an upper bound, not the decoded length.
        EXPECT_EQ(EstimateBas64DecodedDataSize(c.n), c.decoded) << c.n;
    }
}

TEST(Base64, EncodesAndDecodesTheStandardVectors)
{
    struct Case {
        std::string data, text;
    };
    // The bytes FB FF reach the end of the alphabet: their bits split into 62, 63 and 60, written
    // '+', '/' and '8', and one '=' fills up the group.
    for (Case const& c : std::vector<Case>{{"", ""},
                                           {"f", "Zg=="},
                                           {"fo", "Zm8="},
                                           {"foo", "Zm9v"},
                                           {"foob", "Zm9vYg=="},
                                           {"fooba", "Zm9vYmE="},
                                           {"foobar", "Zm9vYmFy"},
                                           {"abc", "YWJj"},
                                           {std::string(1, '\0'), "AA=="},
                                           {"\xFB\xFF", "+/8="}}) {
        EXPECT_EQ(Encode(c.data, false), c.text);
        EXPECT_EQ(Decode(c.text), c.data) << c.text;
    }
}

TEST(Base64, LineBreaksFollowEveryFullLine)
{
    const std::string line(54, 'x');
    const std::string text = Encode(line, false);
    ASSERT_EQ(text.size(), 72u);
    // The break follows a full line even when it is the last one, so such a text ends in CR LF.
    EXPECT_EQ(Encode(line, true), text + "\r\n");

    const std::string two(110, 'y');
    const std::string plain = Encode(two, false);
    ASSERT_EQ(plain.size(), 148u);
    // The 148 characters split into 72, 72 and 4; the short last line gets no break.
    EXPECT_EQ(Encode(two, true), plain.substr(0, 72) + "\r\n" + plain.substr(72, 72) + "\r\n" +
                                     plain.substr(144));
    EXPECT_EQ(Decode(Encode(two, true)), two);
}

TEST(Base64, EncodeRefusesAnOutputBelowTheEstimate)
{
    // Without line breaks 54 bytes take 72 characters, yet the room for the
    // CR LF is asked for all the same.
    const std::string data(54, 'z');
    // Larger than the length passed in, so a write beyond that length would show in the '#' filler
    // instead of damaging memory.
    std::string out(80, '#');
    unsigned long len = 73;
    EXPECT_FALSE(Base64EncodeData(data.data(), data.size(), out.data(), &len, 0));
    EXPECT_EQ(len, 73u);
    EXPECT_EQ(out, std::string(80, '#'));
    len = 74;
    EXPECT_TRUE(Base64EncodeData(data.data(), data.size(), out.data(), &len, 0));
    EXPECT_EQ(len, 72u);
    EXPECT_EQ(out.substr(72), std::string(8, '#')) << "no NUL or line break is appended";
}

TEST(Base64, DecodeIsLenient)
{
    struct Case {
        std::string text, data;
    };
    // Worked example for "YW=Jj": Y is 24 and W is 22, together the bits 011000 010110; the first
    // eight are 0x61, 'a', and the four left over are dropped. A lone "Q" has just six bits and
    // yields nothing.
    for (Case const& c : std::vector<Case>{
             {"YW Jj", "abc"},
             {"YW\r\n\t\v\fJj", "abc"},
             {"YW*!-Jj", "abc"},
             {" \t*YWJj", "abc"},
             {"YW\xC3\xA9Jj", "abc"},
             {"YWJj*", "abc"},
             {"QQ==", "A"},
             {"QQ", "A"},           // the 4 bits left over are dropped
             {"Q", ""},
             {"YW=Jj", "a"},        // '=' ends the text, wherever it is
             {"=YWJj", ""},
             {"YW *=Jj", "a"},      // skipping stops at '='
             {std::string("QQ\0\0", 4), std::string("A\0\0", 3)},  // NUL is the digit 0
             {std::string("Y \0Jj", 5), std::string("`\x02\x63", 3)},
         }) {
        EXPECT_EQ(Decode(c.text), c.data) << c.text;
    }
}

TEST(Base64, DecodeFillsTheOutputBeforeCheckingItsSize)
{
    std::string out(6, '#');
    unsigned long len = 2;
    // Two bytes are too few for the three of "abc". The call fails, but the two it was offered
    // already hold the '.' filler, so a caller cannot count on its old contents after a failure.
    EXPECT_FALSE(Base64DecodeData("YWJj", 4, out.data(), &len));
    EXPECT_EQ(out, "..####");

    len = 5;
    out.assign(6, '#');
    EXPECT_TRUE(Base64DecodeData("YWJj", 4, out.data(), &len));
    EXPECT_EQ(len, 3u);
    // All five bytes offered were filled with '.', then three were overwritten by the text; the
    // sixth lies beyond the given length and stays as it was.
    EXPECT_EQ(out, "abc..#");
}

TEST(Base64, AgreesWithPythonOnRandomData)
{
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::vector<std::string> data;
    std::vector<std::string> hex;
    for (size_t n : {1u, 2u, 3u, 17u, 54u, 55u, 200u}) {
        std::string d(n, '\0');
        for (char& ch : d)
            ch = static_cast<char>(rng() & 0xFF);
        data.push_back(d);
        std::string h;
        // Read as unsigned char, since a negative char would be widened to a long run of f digits
        // and cut to the wrong two.
        for (unsigned char ch : d) {
            char two[3];
            std::snprintf(two, sizeof two, "%02x", ch);
            h += two;
        }
        // The data travels as hex because a command-line argument cannot contain a NUL byte.
        hex.push_back(h);
    }
    const std::string python = testsupport::RunPython(
        "import base64,sys\n"
        "for h in sys.argv[1:]: print(base64.b64encode(bytes.fromhex(h)).decode())",
        hex);
    std::string expected;
    for (auto const& d : data)
        expected += Encode(d, false) + "\n";
    EXPECT_EQ(python, expected);
    for (auto const& d : data)
        EXPECT_EQ(Decode(Encode(d, true)), d);
}

}  // namespace
