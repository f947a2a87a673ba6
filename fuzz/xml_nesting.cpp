// The nesting scan that guards every reading of outside XML. Whatever the
// text, the scan must find the depth that TinyXML builds, in every encoding
// and either way of treating blanks: a scan that counts less lets a document
// through that overflows the parser's stack, one that counts more refuses
// documents the system wrote. Documents deeper than the parser can safely
// be shown are compared up to the check's own bound.
#include "Platform/cf/Plist.h"
#include "Platform/cf/XmlDocument.h"
#include "Platform/cf/tests/XmlTreeDepth.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Deep enough for any mutation of a shallow document, shallow enough for the
// parser's stack.
constexpr int kCheckedDepth = 1000;

using xmltest::TreeDepth;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, std::size_t size)
{
    std::string const text(reinterpret_cast<char const*>(data), size);
    // What ParseXmlDocument refuses before any scan.
    if (std::memchr(text.data(), 0, text.size()) || !cf::IsValidUTF8(text))
        return 0;
    for (bool condense : {true, false}) {
        TiXmlBase::SetCondenseWhiteSpace(condense);
        for (TiXmlEncoding encoding : {TIXML_ENCODING_UTF8, TIXML_ENCODING_UNKNOWN, TIXML_ENCODING_LEGACY}) {
            int const depth = cf::XmlNestingDepth(text.c_str(), encoding, kCheckedDepth);
            int const bounded = cf::XmlNestingDepth(text.c_str(), encoding);
            RB_FUZZ_CHECK(bounded == (depth > cf::kMaxXmlNesting ? cf::kMaxXmlNesting + 1 : depth),
                          "the bound changes the depth below it");
            TiXmlDocument guarded;
            bool const parsed = cf::ParseXmlDocument(guarded, text, encoding);
            RB_FUZZ_CHECK(!parsed || depth <= cf::kMaxXmlNesting, "a document past the bound was parsed");
            if (depth > kCheckedDepth)
                continue;
            TiXmlDocument document;
            document.Parse(text.c_str(), nullptr, encoding);
            RB_FUZZ_CHECK(TreeDepth(document) == depth, "the scan and the parser nest differently");
            RB_FUZZ_CHECK(parsed == (depth <= cf::kMaxXmlNesting && !document.Error()),
                          "a document within the bound was refused");
        }
    }
    return 0;
}
