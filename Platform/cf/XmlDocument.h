// XML documents from outside (files, answers from the network) read through
// TinyXML.
//
// TinyXML reads nested elements by recursion and sets no bound, so a few
// hundred kilobytes of nested tags overflow the stack. Every document is
// therefore scanned first, following TinyXML's own reading of the text
// without recursion, and refused when its elements nest deeper than any
// document the system reads: each of them is a handful of levels deep.
#pragma once

#include <tinyxml.h>

#include <string>

namespace cf {

constexpr int kMaxXmlNesting = 64;

// How deep TinyXML would nest the elements of the NUL-terminated text: the
// root element is at depth 1, and a document without elements (or whose
// first element fails to read) is 0. The scan stops as soon as it passes
// limit and then answers limit + 1. Whitespace condensing is read from
// TinyXML's global setting, as the parser does. The scan takes the parser's
// own reading steps, which read past the end of a text that ends inside a
// UTF-8 character: read as UTF-8, the text must be UTF-8.
int XmlNestingDepth(char const* text, TiXmlEncoding encoding, int limit = kMaxXmlNesting);

// Parses text into the empty document. False when the text holds a NUL byte
// (TinyXML would stop there) or is not UTF-8 (TinyXML reads past the end of
// a text that ends inside a character), when it nests deeper than
// kMaxXmlNesting (the document is then left empty, unparsed), or when
// TinyXML reports an error.
bool ParseXmlDocument(TiXmlDocument& document, std::string const& text, TiXmlEncoding encoding);

}  // namespace cf
