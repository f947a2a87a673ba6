#include "Platform/cf/XmlDocument.h"
#include "Platform/cf/tests/XmlTreeDepth.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using xmltest::TreeDepth;

std::string Repeat(std::string const& unit, int count)
{
    std::string out;
    out.reserve(unit.size() * static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) out += unit;
    return out;
}

std::string Nested(int depth) { return Repeat("<a>", depth) + Repeat("</a>", depth); }

const TiXmlEncoding kEncodings[] = {TIXML_ENCODING_UTF8, TIXML_ENCODING_UNKNOWN, TIXML_ENCODING_LEGACY};

struct DepthCase {
    char const* what;
    std::string text;
    int depth;
};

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
    struct Case {
        char const* what;
        std::string text;
        int utf8, unknown, legacy;
    };
    const std::string mark = "\xEF\xBB\xBF";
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
    EXPECT_EQ(cf::XmlNestingDepth(Nested(64).c_str(), TIXML_ENCODING_UTF8), 64);
    EXPECT_EQ(cf::XmlNestingDepth(Nested(65).c_str(), TIXML_ENCODING_UTF8), 65);
    EXPECT_EQ(cf::XmlNestingDepth(Nested(10).c_str(), TIXML_ENCODING_UTF8, 3), 4);
    EXPECT_EQ(cf::XmlNestingDepth(Nested(3).c_str(), TIXML_ENCODING_UTF8, 3), 3);
    EXPECT_EQ(cf::XmlNestingDepth(nullptr, TIXML_ENCODING_UTF8), 0);
}

// 200,000 levels: enough to overflow the parser's stack in any build.
TEST(XmlNestingTest, DeepDocumentsAreRefusedUnparsed)
{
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
            EXPECT_EQ(document.FirstChild(), nullptr);
        }
    }

    TiXmlDocument document;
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
    const std::pair<char const*, std::string> cases[] = {
        {"NUL byte", std::string("<r>\0<a/></r>", 12)},
        {"ends inside a character", "<r a=\"\xF3"},
        {"stray continuation byte", "<r>\x80</r>"},
        {"not well-formed", "<r><a></r>"},
        {"empty", ""},
    };
    for (auto const& [what, text] : cases) {
        TiXmlDocument document;
        EXPECT_FALSE(cf::ParseXmlDocument(document, text, TIXML_ENCODING_UTF8)) << what;
    }
    TiXmlDocument document;
    ASSERT_TRUE(cf::ParseXmlDocument(document, "<r a=\"\xC3\xA9\"><b/></r>", TIXML_ENCODING_UTF8));
    EXPECT_STREQ(document.RootElement()->Attribute("a"), "\xC3\xA9");
}

}  // namespace
