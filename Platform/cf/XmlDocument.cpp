#include "Platform/cf/XmlDocument.h"

#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

#include "Platform/cf/Plist.h"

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
    Scan(TiXmlEncoding encoding, int limit) : m_encoding(encoding), m_limit(limit) {}

    int Document(char const* p)
    {
        if (!p || !*p) return 0;
        if (m_encoding == TIXML_ENCODING_UNKNOWN && StartsWithByteOrderMark(p)) m_encoding = TIXML_ENCODING_UTF8;
        p = Skip(p);
        while (p && *p) {
            std::unique_ptr<TiXmlNode> node = m_classifier.Identify(p, m_encoding);
            if (!node) break;
            p = node->ToElement() ? Element(p) : node->Parse(p, nullptr, m_encoding);
            if (TiXmlDeclaration const* declaration = node->ToDeclaration()) TakeEncoding(*declaration);
            p = Skip(p);
        }
        return m_deepest;
    }

private:
    bool TooDeep() const { return m_deepest > m_limit; }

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
            if (depth > m_deepest) m_deepest = depth;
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
        }
    }

    TiXmlEncoding m_encoding;
    const int m_limit;
    int m_deepest = 0;
    Classifier m_classifier;
    std::vector<std::string> m_open;
    std::unordered_set<std::string> m_attributes;
};

}  // namespace

int XmlNestingDepth(char const* text, TiXmlEncoding encoding, int limit)
{
    return Scan(encoding, limit).Document(text);
}

bool ParseXmlDocument(TiXmlDocument& document, std::string const& text, TiXmlEncoding encoding)
{
    if (std::memchr(text.data(), 0, text.size()) || !IsValidUTF8(text)) return false;
    if (XmlNestingDepth(text.c_str(), encoding) > kMaxXmlNesting) return false;
    document.Parse(text.c_str(), nullptr, encoding);
    return !document.Error();
}

}  // namespace cf
