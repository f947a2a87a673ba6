#include "Platform/cf/XmlDocument.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

#include "Platform/cf/Plist.h"
#include "Platform/cf/SingleByteEncodings.h"

namespace cf {

namespace {

// The parser's own reading steps. The scan calls them, and the parsers of
// every node that holds no element, so that it ends each name, value,
// comment or declaration where TinyXML ends it; a scan that guessed would
// lose step on a '>' inside a quoted value or a "<!--" inside a declaration,
// and stop counting where TinyXML goes on.
struct Reading : TiXmlBase {
    using TiXmlBase::ReadName;
    using TiXmlBase::SkipWhiteSpace;
    using TiXmlBase::StringEqual;
};

// The parser's choice of node for a '<'.
class Classifier : public TiXmlElement {
public:
    Classifier() : TiXmlElement("") {}

    std::unique_ptr<TiXmlNode> Identify(char const* p, TiXmlEncoding encoding)
    {
        return std::unique_ptr<TiXmlNode>(TiXmlNode::Identify(p, encoding));
    }
};

bool StartsWithByteOrderMark(char const* p)
{
    return static_cast<unsigned char>(p[0]) == 0xEF && static_cast<unsigned char>(p[1]) == 0xBB &&
           static_cast<unsigned char>(p[2]) == 0xBF;
}

// TiXmlDocument::Parse, TiXmlElement::Parse and TiXmlElement::ReadValue as
// one loop: the open elements are a stack of their end tags. Wherever
// TinyXML fails, it stops reading altogether, and so does the scan.
class Scan {
public:
    Scan(TiXmlEncoding encoding, int depthLimit, int attributeLimit)
        : m_encoding(encoding), m_depthLimit(depthLimit), m_attributeLimit(attributeLimit)
    {
    }

    XmlExtent Document(char const* p)
    {
        if (!p || !*p) return m_extent;
        if (m_encoding == TIXML_ENCODING_UNKNOWN && StartsWithByteOrderMark(p)) m_encoding = TIXML_ENCODING_UTF8;
        p = Skip(p);
        while (p && *p) {
            std::unique_ptr<TiXmlNode> node = m_classifier.Identify(p, m_encoding);
            if (!node) break;
            p = node->ToElement() ? Element(p) : node->Parse(p, nullptr, m_encoding);
            if (TiXmlDeclaration const* declaration = node->ToDeclaration()) TakeEncoding(*declaration);
            p = Skip(p);
        }
        return m_extent;
    }

private:
    bool TooDeep() const { return m_extent.depth > m_depthLimit; }

    char const* Skip(char const* p) const { return Reading::SkipWhiteSpace(p, m_encoding); }

    // A declaration at the top names the encoding of the rest when none was
    // given.
    void TakeEncoding(TiXmlDeclaration const& declaration)
    {
        if (m_encoding != TIXML_ENCODING_UNKNOWN) return;
        char const* name = declaration.Encoding();
        if (!*name || Reading::StringEqual(name, "UTF-8", true, TIXML_ENCODING_UNKNOWN) ||
            Reading::StringEqual(name, "UTF8", true, TIXML_ENCODING_UNKNOWN))
            m_encoding = TIXML_ENCODING_UTF8;
        else
            m_encoding = TIXML_ENCODING_LEGACY;
    }

    // From the '<' of an element to just past its end; null where TinyXML
    // fails or the nesting passes the limit.
    char const* Element(char const* p)
    {
        m_open.clear();
        for (;;) {
            // A start tag.
            const int depth = static_cast<int>(m_open.size()) + 1;
            if (depth > m_extent.depth) m_extent.depth = depth;
            if (TooDeep()) return nullptr;
            bool empty = false;
            p = StartTag(p, empty);
            if (!p) return nullptr;
            if (empty && m_open.empty()) return p;

            // The content of the innermost open element, up to the start
            // tag of a child or its own end tag.
            for (;;) {
                char const* withWhiteSpace = p;
                p = Skip(p);
                bool child = false;
                while (p && *p) {
                    if (*p != '<') {
                        TiXmlText text("");
                        p = text.Parse(TiXmlBase::IsWhiteSpaceCondensed() ? p : withWhiteSpace, nullptr, m_encoding);
                    } else if (Reading::StringEqual(p, "</", false, m_encoding)) {
                        break;
                    } else {
                        std::unique_ptr<TiXmlNode> node = m_classifier.Identify(p, m_encoding);
                        if (!node) return nullptr;
                        if (node->ToElement()) {
                            child = true;
                            break;
                        }
                        p = node->Parse(p, nullptr, m_encoding);
                    }
                    withWhiteSpace = p;
                    p = Skip(p);
                }
                if (child) break;
                if (!p || !*p) return nullptr;
                std::string const& endTag = m_open.back();
                if (!Reading::StringEqual(p, endTag.c_str(), false, m_encoding)) return nullptr;
                p = Skip(p + endTag.size());
                if (!p || *p != '>') return nullptr;
                ++p;
                m_open.pop_back();
                if (m_open.empty()) return p;
            }
        }
    }

    // The name and attributes up to '>' (the element is then open) or "/>"
    // (empty).
    char const* StartTag(char const* p, bool& empty)
    {
        p = Skip(p);
        if (!p || *p != '<') return nullptr;
        std::string name;
        p = Reading::ReadName(Skip(p + 1), &name, m_encoding);
        if (!p || !*p) return nullptr;
        m_attributes.clear();
        for (;;) {
            p = Skip(p);
            if (!p || !*p) return nullptr;
            if (*p == '/') {
                if (p[1] != '>') return nullptr;
                empty = true;
                return p + 2;
            }
            if (*p == '>') {
                m_open.push_back("</" + name);
                return p + 1;
            }
            TiXmlAttribute attribute;
            p = attribute.Parse(p, nullptr, m_encoding);
            if (!p || !*p) return nullptr;
            if (!m_attributes.insert(attribute.NameTStr()).second) return nullptr;  // a second one of that name
            const int count = static_cast<int>(m_attributes.size());
            if (count > m_extent.attributes) m_extent.attributes = count;
            if (count > m_attributeLimit) return nullptr;
        }
    }

    TiXmlEncoding m_encoding;
    const int m_depthLimit;
    const int m_attributeLimit;
    XmlExtent m_extent;
    Classifier m_classifier;
    std::vector<std::string> m_open;
    std::unordered_set<std::string> m_attributes;
};

bool Refuse(std::string* why, std::string const& reason)
{
    if (why) *why = reason;
    return false;
}

// The encoding named by the XML declaration the text begins with, read as
// TinyXML reads it; empty when there is none. A byte order mark in front
// makes the text UTF-8 whatever it declares, for TinyXML as for XML. Read
// byte by byte: the text need not be UTF-8.
std::string DeclaredEncoding(char const* p)
{
    if (StartsWithByteOrderMark(p)) return std::string();
    p = Reading::SkipWhiteSpace(p, TIXML_ENCODING_LEGACY);
    if (!p || !*p || !Reading::StringEqual(p, "<?xml", true, TIXML_ENCODING_LEGACY)) return std::string();
    TiXmlDeclaration declaration;
    declaration.Parse(p, nullptr, TIXML_ENCODING_LEGACY);
    return declaration.Encoding();
}

// UTF-8 as TinyXML tells it: no name, or one that begins with UTF-8 or UTF8
// in any case.
bool NamesUTF8(std::string const& name)
{
    return name.empty() || Reading::StringEqual(name.c_str(), "UTF-8", true, TIXML_ENCODING_UNKNOWN) ||
           Reading::StringEqual(name.c_str(), "UTF8", true, TIXML_ENCODING_UNKNOWN);
}

bool IsAscii(std::string const& text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// The document's texts are UTF-8 now, and so its declaration says.
void DeclareUTF8(TiXmlDocument& document)
{
    for (TiXmlNode* node = document.FirstChild(); node; node = node->NextSibling()) {
        if (TiXmlDeclaration* declaration = node->ToDeclaration()) {
            document.ReplaceChild(declaration,
                                  TiXmlDeclaration(declaration->Version(), "UTF-8", declaration->Standalone()));
            return;
        }
    }
}

// DecodeXmlText; declaredOther tells a text that declares an encoding other
// than UTF-8.
bool Decode(std::string const& text, TiXmlEncoding& encoding, std::string& decoded, std::string* why,
            bool& declaredOther)
{
    decoded.clear();
    if (std::memchr(text.data(), 0, text.size())) return Refuse(why, "the document holds a NUL byte");
    const std::string declared = DeclaredEncoding(text.c_str());
    declaredOther = !NamesUTF8(declared);
    if (!declaredOther) {
        if (!IsValidUTF8(text)) return Refuse(why, "the document is not UTF-8");
        decoded = text;
        return true;
    }
    // Left to the declaration, TinyXML would read the converted text byte by
    // byte.
    encoding = TIXML_ENCODING_UTF8;
    if (SingleByteEncoding const* single = FindSingleByteEncoding(declared.c_str())) {
        std::size_t at = 0;
        if (SingleByteToUTF8(*single, text, decoded, &at)) return true;
        char reason[160];
        std::snprintf(reason, sizeof reason, "the byte 0x%02X at offset %zu is no character of %s",
                      static_cast<unsigned char>(text[at]), at, single->name);
        return Refuse(why, reason);
    }
    if (!IsAscii(text))
        return Refuse(why, "the document declares the encoding \"" + declared + "\", which cannot be read");
    decoded = text;
    return true;
}

}  // namespace

XmlExtent MeasureXml(char const* text, TiXmlEncoding encoding, int depthLimit, int attributeLimit)
{
    return Scan(encoding, depthLimit, attributeLimit).Document(text);
}

int XmlNestingDepth(char const* text, TiXmlEncoding encoding, int limit)
{
    return MeasureXml(text, encoding, limit, INT_MAX).depth;
}

bool DecodeXmlText(std::string const& text, TiXmlEncoding& encoding, std::string& decoded, std::string* why)
{
    bool declaredOther = false;
    return Decode(text, encoding, decoded, why, declaredOther);
}

bool ParseXmlDocument(TiXmlDocument& document, std::string const& text, TiXmlEncoding encoding, std::string* why)
{
    std::string decoded;
    bool declaredOther = false;
    if (!Decode(text, encoding, decoded, why, declaredOther)) return false;
    const XmlExtent extent = MeasureXml(decoded.c_str(), encoding);
    if (extent.depth > kMaxXmlNesting)
        return Refuse(why, "elements nest deeper than " + std::to_string(kMaxXmlNesting) + " levels");
    if (extent.attributes > kMaxXmlAttributes)
        return Refuse(why, "an element has more than " + std::to_string(kMaxXmlAttributes) + " attributes");
    document.Parse(decoded.c_str(), nullptr, encoding);
    if (document.Error())
        return Refuse(why, std::string(document.ErrorDesc()) + " (line " + std::to_string(document.ErrorRow()) +
                               ", column " + std::to_string(document.ErrorCol()) + ")");
    if (declaredOther) DeclareUTF8(document);
    return true;
}

}  // namespace cf
