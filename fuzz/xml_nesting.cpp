// The scan that guards every reading of outside XML. Whatever the text, the
// scan must find the depth and the most attributes on an element that
// TinyXML builds, in every encoding and either way of treating blanks: a scan
// that counts less lets a document through that overflows the parser's stack
// or takes it minutes, one that counts more refuses documents the system
// wrote. Documents deeper, or with more attributes, than the parser can
// quickly be shown are compared up to the check's own bounds. The reading of
// a declared encoding must hand the scan and the parser UTF-8.
#include "Platform/cf/Plist.h"
#include "Platform/cf/XmlDocument.h"
#include "Platform/cf/tests/XmlTreeExtent.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// Deep enough for any mutation of a shallow document, shallow enough for the
// parser's stack; as many attributes as the parser checks in a moment.
constexpr int kCheckedDepth = 1000;
constexpr int kCheckedAttributes = 1000;

// The scan of the text against the parser's tree. parsed: what
// ParseXmlDocument answered for a text that it reads this way, else null.
void Compare(std::string const& text, TiXmlEncoding encoding, bool const* parsed)
{
    cf::XmlExtent const extent = cf::MeasureXml(text.c_str(), encoding, kCheckedDepth, kCheckedAttributes);
    cf::XmlExtent const bounded = cf::MeasureXml(text.c_str(), encoding);
    bool const within = extent.depth <= cf::kMaxXmlNesting && extent.attributes <= cf::kMaxXmlAttributes;
    if (within) {
        RB_FUZZ_CHECK(bounded.depth == extent.depth && bounded.attributes == extent.attributes,
                      "the bounds change what is below them");
    } else {
        RB_FUZZ_CHECK(bounded.depth > cf::kMaxXmlNesting || bounded.attributes > cf::kMaxXmlAttributes,
                      "the bounds miss what passes them");
    }
    RB_FUZZ_CHECK(!parsed || !*parsed || within, "a document past the bounds was parsed");
    if (extent.depth > kCheckedDepth || extent.attributes > kCheckedAttributes)
        return;
    TiXmlDocument document;
    document.Parse(text.c_str(), nullptr, encoding);
    RB_FUZZ_CHECK(xmltest::TreeDepth(document) == extent.depth, "the scan and the parser nest differently");
    RB_FUZZ_CHECK(xmltest::MostAttributes(document) == extent.attributes,
                  "the scan and the parser count attributes differently");
    RB_FUZZ_CHECK(!parsed || *parsed == (within && !document.Error()), "a document within the bounds was refused");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, std::size_t size)
{
    std::string const raw(reinterpret_cast<char const*>(data), size);
    bool const utf8 = !std::memchr(raw.data(), 0, raw.size()) && cf::IsValidUTF8(raw);
    for (bool condense : {true, false}) {
        TiXmlBase::SetCondenseWhiteSpace(condense);
        for (TiXmlEncoding asked : {TIXML_ENCODING_UTF8, TIXML_ENCODING_UNKNOWN, TIXML_ENCODING_LEGACY}) {
            TiXmlDocument guarded;
            bool const parsed = cf::ParseXmlDocument(guarded, raw, asked);
            // What ParseXmlDocument hands the scan and the parser.
            TiXmlEncoding encoding = asked;
            std::string text;
            if (!cf::DecodeXmlText(raw, encoding, text)) {
                RB_FUZZ_CHECK(!parsed, "a text that cannot be read was parsed");
            } else {
                RB_FUZZ_CHECK(cf::IsValidUTF8(text) && !std::memchr(text.data(), 0, text.size()),
                              "the decoded text is no UTF-8");
                RB_FUZZ_CHECK(encoding == asked || encoding == TIXML_ENCODING_UTF8,
                              "a converted text is not read as UTF-8");
                Compare(text, encoding, &parsed);
            }
            // The scan follows the parser on any text it may be given, the
            // way a declaration switches the parser included.
            if (utf8 && (text != raw || encoding != asked))
                Compare(raw, asked, nullptr);
        }
    }
    return 0;
}
