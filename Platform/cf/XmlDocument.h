// XML documents from outside (files, answers from the network) read through
// TinyXML.
//
// TinyXML reads nested elements by recursion and sets no bound, so a few
// hundred kilobytes of nested tags overflow the stack; and it checks each
// attribute of an element against every one before it, so an element with
// tens of thousands of attributes takes minutes. Every document is therefore
// scanned first, following TinyXML's own reading of the text without
// recursion, and refused when its elements nest deeper, or one of them holds
// more attributes, than any document the system reads: each of them is a
// handful of levels deep, with a dozen or so attributes to an element.
//
// A document names its encoding in the XML declaration it begins with. UTF-8
// is read as it is; a single-byte encoding that older tools declared
// (ISO-8859-1, windows-1252, US-ASCII, see SingleByteEncodings.h) is
// converted to UTF-8 first, so that every text of the document comes out as
// UTF-8.
#pragma once

#include <tinyxml.h>

#include <string>

namespace cf {

constexpr int kMaxXmlNesting = 64;
constexpr int kMaxXmlAttributes = 64;

// What the scan finds of a document as TinyXML would read it.
struct XmlExtent {
    // How deep the elements nest: the root element is at depth 1, and a
    // document without elements (or whose first element fails to read) is 0.
    int depth = 0;
    // The most attributes that one element has.
    int attributes = 0;
};

// Scans the NUL-terminated text. The scan stops as soon as the depth passes
// depthLimit or the attributes of an element pass attributeLimit, and then
// answers that limit + 1. Whitespace condensing is read from TinyXML's global
// setting, as the parser does. The scan takes the parser's own reading
// steps, which read past the end of a text that ends inside a UTF-8
// character: read as UTF-8, the text must be UTF-8. Its time grows with the
// length of the text alone.
XmlExtent MeasureXml(char const* text, TiXmlEncoding encoding, int depthLimit = kMaxXmlNesting,
                     int attributeLimit = kMaxXmlAttributes);

// The depth of MeasureXml, with no limit on attributes.
int XmlNestingDepth(char const* text, TiXmlEncoding encoding, int limit = kMaxXmlNesting);

// The text as TinyXML is to read it, in decoded, with the encoding to tell
// it in encoding (the caller's, or UTF-8 for a text converted here). A text
// that declares UTF-8 or no encoding (or starts with a byte order mark) must
// be UTF-8. One that declares a single-byte encoding is converted, and must
// hold only characters of that encoding. Any other declared encoding can be
// read only as long as the text is ASCII, which every such encoding reads
// alike. False, with the reason in *why, for a text that cannot be read, or
// that holds a NUL byte (TinyXML would stop there).
bool DecodeXmlText(std::string const& text, TiXmlEncoding& encoding, std::string& decoded, std::string* why = nullptr);

// Parses text into the empty document: DecodeXmlText, MeasureXml, then
// TinyXML. False, with the reason in *why, when the text cannot be decoded,
// when its elements nest deeper than kMaxXmlNesting or one of them holds
// more than kMaxXmlAttributes attributes (the document is then left empty,
// unparsed), or when TinyXML reports an error. A converted document's
// declaration names UTF-8, as its texts now are.
bool ParseXmlDocument(TiXmlDocument& document, std::string const& text, TiXmlEncoding encoding,
                      std::string* why = nullptr);

}  // namespace cf
