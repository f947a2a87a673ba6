/*
 * Compares cf's scan of XML text, which measures nesting and attributes before parsing, with the
 * tree that TinyXML builds from the same text. The first tests parse directly with TinyXML and
 * check that both sides give the same number, also where the parser stops early. Later ones go
 * through cf::ParseXmlDocument, which has to refuse texts beyond the bounds and leave the document
 * without a child. The last group covers declared encodings: single-byte text has to come out as
 * UTF-8, and text that cannot be read has to give its reason.
 */
#include "Platform/cf/XmlDocument.h"
#include "Platform/cf/tests/XmlTreeExtent.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using xmltest::TreeDepth;

// The count must not be negative: cast to an unsigned size it would ask reserve for a huge block.
std::string Repeat(std::string const& unit, int count)
{
    std::string out;
    out.reserve(unit.size() * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) out += unit;
    return out;
}

// Nested(2) is "<a><a></a></a>", two levels deep, and Nested(0) is empty.
std::string Nested(int depth) { return Repeat("<a>", depth) + Repeat("</a>", depth); }

// The encodings a caller can hand to TinyXML. Most tests run through the whole list, because the
// expected result must not depend on the caller's choice.
const TiXmlEncoding kEncodings[] = {TIXML_ENCODING_UTF8, TIXML_ENCODING_UNKNOWN, TIXML_ENCODING_LEGACY};

// One text with its expected number. The attribute tests reuse the type, and there depth holds the
// most attributes on one element.
struct DepthCase {
    char const* what;
    std::string text;
    int depth;
};

// Parses with TinyXML itself and not through cf::ParseXmlDocument, so no bound of cf gets in the
// way. If the first check fails, the expected number is wrong for the parser; if just the second
// fails, the scan has drifted from it.
void ExpectDepth(char const* what, std::string const& text, TiXmlEncoding encoding, int depth)
{
    TiXmlDocument document;
    document.Parse(text.c_str(), nullptr, encoding);
    EXPECT_EQ(TreeDepth(document), depth) << what << ", encoding " << encoding;
    EXPECT_EQ(cf::XmlNestingDepth(text.c_str(), encoding), depth) << what << ", encoding " << encoding;
}

// Markup that holds a '<' or a '>' without being an element, and elements
// that hide behind markup a guessing scan would skip: each depth is the one
// TinyXML builds.
TEST(XmlNestingTest, TheScanCountsWhatTheParserBuilds)
{
    // Two cases worth tracing: "comment ending late" ends at the first "-->", which lies inside
    // "--->", so the two levels behind it count and r makes three. A doctype with a subset ends at
    // its first '>', and the left-over "]>" is stray text: at the top it stops the document with
    // depth 0, inside r it is plain content and the a behind it still counts, giving 2.
    const DepthCase cases[] = {
        {"empty text", "", 0},
        {"text only", "no markup", 0},
        {"one empty element", "<a/>", 1},
        {"empty element with blanks", "<a  />", 1},
        {"siblings", "<r><a/><a></a><a>t</a></r>", 2},
        {"nested", Nested(5), 5},
        {"text between", "<r>x<a>y<b>z</b>w</a>v</r>", 3},
        {"comment holding tags", "<r><!-- <a><b><c> --></r>", 1},
        {"comment holding an end tag", "<r><a><!-- </a></r> --><b/></a></r>", 3},
        {"comment ending late", "<r><!-- a -- <b> --->" + Nested(2) + "</r>", 3},
        {"CDATA holding tags", "<r><![CDATA[<a><b></a> ]]></r>", 1},
        {"CDATA then elements", "<r><![CDATA[]]><a><b/></a></r>", 3},
        {"declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + Nested(3), 3},
        {"declaration in upper case", "<?XML version='>' ?>" + Nested(2), 2},
        {"declaration with markup in its values", "<?xml version=\">\" encoding='<!--' ?>" + Nested(4), 4},
        {"declaration written by the preset template", "<?xml version=\"1.0\"  standalone='no' >\n<r><a/></r>", 2},
        {"processing instruction ends at the first '>'", "<?pi a > " + Nested(3), 3},
        {"processing instruction in content", "<r><?pi <a> ?><b/></r>", 2},
        {"doctype", "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"x.dtd\">\n" + Nested(2), 2},
        {"doctype with a subset stops the document", "<!DOCTYPE a [<!ELEMENT a (b)>]>" + Nested(3), 0},
        {"doctype with a subset inside an element", "<r><!DOCTYPE a [<!ELEMENT a (b)>]><a/></r>", 2},
        {"quoted attribute values", "<r a=\"<b><c>\" b='>' c=\"'\" d='\"'><e/></r>", 2},
        {"attribute value with entities", "<r a=\"&lt;&#60;&#x3C;&quot;\"><e f='&apos;'/></r>", 2},
        {"unquoted attribute value", "<r a=b><c d=e/></r>", 2},
        {"self-closing after an attribute", "<r><a b=\"/>\"/><c/></r>", 2},
        {"end tag with blanks", "<r><a></a  ><b/></r >", 2},
        {"byte order mark between blanks", "<r> \xEF\xBB\xBF <a/></r>", 2},
        {"names with marks", "<a:b-c.d_e><f.g/></a:b-c.d_e>", 2},
        {"stray end tag at the top", "</x>" + Nested(2), 2},
        {"second top element", Nested(1) + Nested(3), 3},
        {"mismatched end tag stops the parser", "<a><b></a>" + Nested(4), 2},
        {"unclosed elements", Repeat("<a>", 6), 6},
        {"repeated attribute stops the parser", "<r><a x='1' x='2'>" + Nested(5) + "</a></r>", 2},
        {"broken start tag stops the parser", "<r><a b>" + Nested(5) + "</a></r>", 2},
        {"'<' and a blank is no element", "<r>< a><b/></r>", 2},
        {"'<' and a digit is no element", "<r><1a><b/></r>", 2},
    };
    for (DepthCase const& c : cases) {
        for (TiXmlEncoding encoding : kEncodings) ExpectDepth(c.what, c.text, encoding, c.depth);
    }
}

// Read as UTF-8, the parser takes a byte order mark for a blank; read in a
// legacy encoding, it stops the document there. Without an encoding given,
// a mark in front or a declaration decides.
TEST(XmlNestingTest, TheEncodingDecidesWhatAByteOrderMarkIs)
{
    // Unlike in the other depth tests the encoding matters here, so a case carries one expected
    // depth for each of the three.
    struct Case {
        char const* what;
        std::string text;
        int utf8, unknown, legacy;
    };
    // The byte order mark as UTF-8 writes it.
    const std::string mark = "\xEF\xBB\xBF";
    // In the last case, reading as UTF-8 skips the mark and the blank, so a is an ordinary empty
    // element and r, b and c make three levels. In the other readings the mark itself becomes the
    // element's name, and the a behind it is an attribute without a value, which stops the parser
    // at depth 2.
    const Case cases[] = {
        {"mark in front", mark + Nested(2), 2, 2, 0},
        {"mark after a declaration", "<?xml version='1.0'?> " + mark + Nested(2), 2, 2, 0},
        {"mark after a UTF-8 declaration", "<?xml encoding='utf-8'?>" + mark + Nested(2), 2, 2, 0},
        {"mark after a legacy declaration", "<?xml encoding='latin1'?>" + mark + Nested(2), 2, 0, 0},
        {"mark before an element's name", "<r><" + mark + "a/></r>", 2, 2, 2},
        {"mark and blank before a name", "<r><" + mark + " a/><b><c/></b></r>", 3, 2, 2},
    };
    for (Case const& c : cases) {
        ExpectDepth(c.what, c.text, TIXML_ENCODING_UTF8, c.utf8);
        ExpectDepth(c.what, c.text, TIXML_ENCODING_UNKNOWN, c.unknown);
        ExpectDepth(c.what, c.text, TIXML_ENCODING_LEGACY, c.legacy);
    }
}

TEST(XmlNestingTest, TheScanStopsJustPastTheLimit)
{
    // The default bound is 64. A result of 64 is the real depth, while 65 means "more than the
    // bound" and not an exact depth.
    EXPECT_EQ(cf::XmlNestingDepth(Nested(64).c_str(), TIXML_ENCODING_UTF8), 64);
    EXPECT_EQ(cf::XmlNestingDepth(Nested(65).c_str(), TIXML_ENCODING_UTF8), 65);
    // Ten levels under a bound of 3 give 4, since the scan returns as soon as it has passed the
    // bound.
    EXPECT_EQ(cf::XmlNestingDepth(Nested(10).c_str(), TIXML_ENCODING_UTF8, 3), 4);
    EXPECT_EQ(cf::XmlNestingDepth(Nested(3).c_str(), TIXML_ENCODING_UTF8, 3), 3);
    // No text counts as an empty one.
    EXPECT_EQ(cf::XmlNestingDepth(nullptr, TIXML_ENCODING_UTF8), 0);
}

// 200,000 levels: enough to overflow the parser's stack in any build.
TEST(XmlNestingTest, DeepDocumentsAreRefusedUnparsed)
{
    // Each text hides its depth in another way: bare start tags, attribute values that hold a '>',
    // a declaration that looks like an open comment, and closed siblings between the open tags.
    // The last is well-formed and just one level past the bound.
    const std::vector<std::string> deep = {
        Repeat("<a>", 200000),
        "<?xml version=\"1.0\"?>\n<r>" + Repeat("<a x='>'>", 200000),
        "<?xml version=\">\" encoding='<!--' ?>" + Repeat("<a>", 200000),
        "<?pi > " + Repeat("<a/><a>", 200000),
        Nested(65),
    };
    for (std::string const& text : deep) {
        for (TiXmlEncoding encoding : kEncodings) {
            TiXmlDocument document;
            EXPECT_FALSE(cf::ParseXmlDocument(document, text, encoding)) << text.substr(0, 40);
            // A document without a child shows that the text was turned down before TinyXML built
            // anything from it.
            EXPECT_EQ(document.FirstChild(), nullptr);
        }
    }

    TiXmlDocument document;
    // Exactly 64 levels still parse, which fixes the bound from the other side.
    ASSERT_TRUE(cf::ParseXmlDocument(document, Nested(64), TIXML_ENCODING_UTF8));
    EXPECT_EQ(TreeDepth(document), 64);
    // Tags in a comment or in CDATA nest nothing.
    TiXmlDocument comment;
    EXPECT_TRUE(cf::ParseXmlDocument(comment, "<r><!--" + Repeat("<a>", 200000) + "--></r>", TIXML_ENCODING_UTF8));
    TiXmlDocument cdata;
    EXPECT_TRUE(cf::ParseXmlDocument(cdata, "<r><![CDATA[" + Repeat("<a>", 200000) + "]]></r>", TIXML_ENCODING_UTF8));
}

TEST(XmlNestingTest, ParseRefusesWhatTheParserCannotReadSafely)
{
    // The NUL case gives its length of 12, because the string would otherwise end at the NUL and
    // the case would test just "<r>". The byte 0xF3 starts a four-byte UTF-8 character whose other
    // three bytes are missing.
    const std::pair<char const*, std::string> cases[] = {
        {"NUL byte", std::string("<r>\0<a/></r>", 12)},
        {"ends inside a character", "<r a=\"\xF3"},
        {"stray continuation byte", "<r>\x80</r>"},
        {"not well-formed", "<r><a></r>"},
        {"empty", ""},
        {"blanks only", " \n\t"},
    };
    for (auto const& [what, text] : cases) {
        TiXmlDocument document;
        EXPECT_FALSE(cf::ParseXmlDocument(document, text, TIXML_ENCODING_UTF8)) << what;
    }
    TiXmlDocument document;
    // The counterpart to the refusals: a complete two-byte character passes and comes back
    // unchanged.
    ASSERT_TRUE(cf::ParseXmlDocument(document, "<r a=\"\xC3\xA9\"><b/></r>", TIXML_ENCODING_UTF8));
    EXPECT_STREQ(document.RootElement()->Attribute("a"), "\xC3\xA9");
}

}  // namespace

namespace {

using xmltest::MostAttributes;

// An element with count attributes, none of them repeated.
std::string WithAttributes(int count, std::string const& name = "r")
{
    // WithAttributes(2) gives <r a0="" a1=""/>. The numbered names matter, since a repeated name
    // would stop the parser.
    std::string text = "<" + name;
    for (int i = 0; i < count; ++i) text += " a" + std::to_string(i) + "=\"\"";
    return text + "/>";
}

// Attributes of markup that is no element, values that hold what a start tag
// ends with, and parsers that stop: each count is the one TinyXML reads.
TEST(XmlAttributesTest, TheScanCountsTheAttributesTheParserReads)
{
    // Where the parser stops, what it had read before still counts. The repeated x leaves x and y
    // on the element, so 2, and the b element behind it with four attributes is not reached. In
    // the next case b keeps just c before the d without a value, so the most is 1.
    const DepthCase cases[] = {
        {"no attribute", "<r><a/></r>", 0},
        {"on the root", "<r a='1' b=\"2\" c=3/>", 3},
        {"most on a nested element", "<r a='1'><b x='1' y='2' z='3'/><c p='1'/></r>", 3},
        {"blanks around the equals sign", "<r a = '1'  b\n=\n'2'/>", 2},
        {"values holding markup", "<r a='x=\"1\" b=\"2\"' c=\"/>\" d='>'/>", 3},
        {"declaration", "<?xml version='1.0' encoding='UTF-8' standalone='no' a='1'?><r/>", 0},
        {"processing instruction", "<?pi a='1' b='2' c='3'?><r x='1'/>", 1},
        {"doctype", "<!DOCTYPE r SYSTEM \"a b='1' c='2'\"><r x='1'/>", 1},
        {"comment", "<r><!-- <a b='1' c='2'/> --></r>", 0},
        {"CDATA", "<r><![CDATA[<a b='1' c='2'/>]]></r>", 0},
        {"repeated attribute stops the parser", "<r><a x='1' y='2' x='3'/><b p='1' q='2' s='3' t='4'/></r>", 2},
        {"attribute without a value stops the parser", "<r a='1'><b c='1' d e='2' f='3' g='4'/></r>", 1},
        {"end of text inside a start tag", "<r a='1' b='2' c='3'", 2},
        {"many, across siblings", "<r>" + WithAttributes(40, "a") + WithAttributes(50, "b") + "</r>", 50},
    };
    for (DepthCase const& c : cases) {
        for (TiXmlEncoding encoding : kEncodings) {
            TiXmlDocument document;
            // Parsed directly again, so that the count comes from TinyXML without cf's bound.
            document.Parse(c.text.c_str(), nullptr, encoding);
            EXPECT_EQ(MostAttributes(document), c.depth) << c.what << ", encoding " << encoding;
            EXPECT_EQ(cf::MeasureXml(c.text.c_str(), encoding).attributes, c.depth)
                << c.what << ", encoding " << encoding;
        }
    }
}

TEST(XmlAttributesTest, TheScanStopsJustPastTheLimit)
{
    // The bound on attributes is 64 by default too, and 65 stands for any larger number: 80,000
    // attributes give the same answer as 65.
    EXPECT_EQ(cf::MeasureXml(WithAttributes(64).c_str(), TIXML_ENCODING_UTF8).attributes, 64);
    EXPECT_EQ(cf::MeasureXml(WithAttributes(65).c_str(), TIXML_ENCODING_UTF8).attributes, 65);
    EXPECT_EQ(cf::MeasureXml(WithAttributes(80000).c_str(), TIXML_ENCODING_UTF8).attributes, 65);
    // The last two arguments bound the depth and the attributes, so ten attributes under a bound
    // of 3 give 4.
    EXPECT_EQ(cf::MeasureXml(WithAttributes(10).c_str(), TIXML_ENCODING_UTF8, 64, 3).attributes, 4);
    // Past the attributes' bound nothing further is read; the depth alone
    // reads on.
    const std::string late = "<r>" + WithAttributes(70, "a") + "<b><c/></b></r>";
    // The scan ends inside the first a, at level 2 below r, and does not see b and c.
    // XmlNestingDepth has no bound on attributes, so it reaches c at level 3.
    EXPECT_EQ(cf::MeasureXml(late.c_str(), TIXML_ENCODING_UTF8).depth, 2);
    EXPECT_EQ(cf::XmlNestingDepth(late.c_str(), TIXML_ENCODING_UTF8), 3);
    EXPECT_EQ(cf::XmlNestingDepth(WithAttributes(80000).c_str(), TIXML_ENCODING_UTF8), 1);
}

// TinyXML checks every attribute against all before it: 80,000 of them on
// one element would take it minutes.
TEST(XmlAttributesTest, ElementsWithMoreAttributesThanTheBoundAreRefusedUnparsed)
{
    // The third text also holds the Latin-1 byte 0xE9 under a matching declaration, so its refusal
    // has to come from the attributes and not from the encoding.
    const std::vector<std::string> many = {
        WithAttributes(65),
        "<?xml version=\"1.0\"?>\n<r><a/>" + WithAttributes(80000, "b") + "</r>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r n=\"Caf\xE9\">" + WithAttributes(80000, "b") + "</r>",
    };
    for (std::string const& text : many) {
        for (TiXmlEncoding encoding : kEncodings) {
            TiXmlDocument document;
            std::string why;
            EXPECT_FALSE(cf::ParseXmlDocument(document, text, encoding, &why)) << text.substr(0, 40);
            EXPECT_EQ(why, "an element has more than 64 attributes") << text.substr(0, 40);
            EXPECT_EQ(document.FirstChild(), nullptr);
        }
    }
    TiXmlDocument document;
    // An element with exactly 64 attributes is still parsed.
    ASSERT_TRUE(cf::ParseXmlDocument(document, "<r>" + WithAttributes(64, "a") + "</r>", TIXML_ENCODING_UTF8));
    EXPECT_EQ(MostAttributes(document), 64);
}

// The fixed declaration is for cases where the encoding is not what varies; Declared builds the
// others.
const std::string kLatin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";

std::string Declared(std::string const& encoding)
{
    return "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\n";
}

// Whatever the caller tells TinyXML, a document in a declared single-byte
// encoding comes out as UTF-8: its attributes, its texts and its character
// references; and its declaration names UTF-8.
TEST(XmlEncodingTest, ADeclaredSingleByteEncodingIsReadAsUTF8)
{
    struct Case {
        char const* what;
        std::string text;
        std::string value;  // of the root's attribute n, and its text
    };
    // Three cases show the mapping. In windows-1252 the byte 0x80 is the euro sign, which UTF-8
    // writes as E2 82 AC. The bytes C3 A9 would be one character in UTF-8, but declared as Latin-1
    // they are two and become C3 83 C2 A9. The windows-1250 text passes although that encoding is
    // not read, because its bytes are all ASCII and its reference is resolved to a character.
    const Case cases[] = {
        {"ISO-8859-1", Declared("ISO-8859-1") + "<r n=\"Caf\xE9\">Caf\xE9</r>", "Caf\xC3\xA9"},
        {"latin1 in single quotes", "<?xml version='1.0' encoding='latin1' ?><r n='\xE0\xFF'>\xE0\xFF</r>",
         "\xC3\xA0\xC3\xBF"},
        {"blanks before the declaration", "\n  " + Declared("iso8859-1") + "<r n=\"\xC4\">\xC4</r>", "\xC3\x84"},
        {"a Latin-1 control", Declared("ISO-8859-1") + "<r n=\"\x85\">\x85</r>", "\xC2\x85"},
        {"Latin-1 bytes that would be UTF-8", Declared("ISO-8859-1") + "<r n=\"\xC3\xA9\">\xC3\xA9</r>",
         "\xC3\x83\xC2\xA9"},
        {"windows-1252", Declared("windows-1252") + "<r n=\"\x80 \x93q\x94\">\x80 \x93q\x94</r>",
         "\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D"},
        {"cp1252 above 0x9F", Declared("CP1252") + "<r n=\"\xE9\">\xE9</r>", "\xC3\xA9"},
        {"US-ASCII", Declared("US-ASCII") + "<r n=\"plain\">plain</r>", "plain"},
        {"references in Latin-1", Declared("ISO-8859-1") + "<r n=\"&#x20AC;&#233;\">&#x20AC;&#233;</r>",
         "\xE2\x82\xAC\xC3\xA9"},
        {"an unknown encoding, ASCII only", Declared("windows-1250") + "<r n=\"a&#233;\">a&#233;</r>", "a\xC3\xA9"},
    };
    for (Case const& c : cases) {
        for (TiXmlEncoding encoding : kEncodings) {
            TiXmlDocument document;
            std::string why;
            ASSERT_TRUE(cf::ParseXmlDocument(document, c.text, encoding, &why)) << c.what << ": " << why;
            TiXmlElement const* root = document.RootElement();
            // Asserted before use, because the lines below read through the pointer.
            ASSERT_NE(root, nullptr) << c.what;
            EXPECT_EQ(root->Attribute("n"), c.value) << c.what << ", encoding " << encoding;
            // A std::string must not be made from a null pointer, so a missing text has to end the
            // test here.
            ASSERT_NE(root->GetText(), nullptr) << c.what;
            EXPECT_EQ(std::string(root->GetText()), c.value) << c.what << ", encoding " << encoding;
            // The declaration has to be the first child also where blanks stand before it in the
            // text.
            ASSERT_NE(document.FirstChild()->ToDeclaration(), nullptr) << c.what;
            EXPECT_STREQ(document.FirstChild()->ToDeclaration()->Encoding(), "UTF-8") << c.what;
        }
    }
}

// Bytes that are no UTF-8 where UTF-8 is declared or nothing is, bytes that
// the declared encoding does not define, and an encoding that is not read.
TEST(XmlEncodingTest, TextsThatCannotBeReadAreRefused)
{
    struct Case {
        char const* what;
        std::string text;
        std::string why;
    };
    const std::string notUTF8 = "the document is not UTF-8";
    // The offsets count bytes from the start of the text. The windows-1252 declaration with its
    // line feed takes 46 bytes and <r n=" another 6, so the bad byte is at 52; US-ASCII is four
    // letters shorter, which gives 48. A declaration counts just at the start: behind a comment or
    // a byte order mark the Latin-1 one is passed over, and the byte 0xE9 is then judged as UTF-8.
    const Case cases[] = {
        {"no declaration", "<r n=\"Caf\xE9\"/>", notUTF8},
        {"a declaration without an encoding", "<?xml version=\"1.0\"?><r n=\"Caf\xE9\"/>", notUTF8},
        {"UTF-8 declared", Declared("UTF-8") + "<r n=\"Caf\xE9\"/>", notUTF8},
        {"utf8 declared", Declared("utf8") + "<r n=\"Caf\xE9\"/>", notUTF8},
        {"a declaration after a comment", "<!-- c -->" + kLatin1 + "<r n=\"Caf\xE9\"/>", notUTF8},
        {"a byte order mark before a Latin-1 declaration", "\xEF\xBB\xBF" + kLatin1 + "<r n=\"Caf\xE9\"/>", notUTF8},
        {"a byte windows-1252 leaves out", Declared("windows-1252") + "<r n=\"\x81\"/>",
         "the byte 0x81 at offset 52 is no character of windows-1252"},
        {"a byte above 0x7F in US-ASCII", Declared("US-ASCII") + "<r n=\"\xE9\"/>",
         "the byte 0xE9 at offset 48 is no character of US-ASCII"},
        {"an unknown encoding", Declared("x-mac-roman") + "<r n=\"\x8E\"/>",
         "the document declares the encoding \"x-mac-roman\", which cannot be read"},
        {"UTF-16 declared", Declared("UTF-16") + "<r n=\"\xC3\xA9\"/>",
         "the document declares the encoding \"UTF-16\", which cannot be read"},
        {"a NUL byte in Latin-1", kLatin1 + std::string("<r>\0</r>", 8), "the document holds a NUL byte"},
    };
    for (Case const& c : cases) {
        // The reason has to be the same whichever encoding the caller names.
        for (TiXmlEncoding encoding : kEncodings) {
            TiXmlDocument document;
            std::string why;
            EXPECT_FALSE(cf::ParseXmlDocument(document, c.text, encoding, &why)) << c.what;
            EXPECT_EQ(why, c.why) << c.what;
            EXPECT_EQ(document.FirstChild(), nullptr) << c.what;
        }
    }
}

}  // namespace
