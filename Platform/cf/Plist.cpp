#include "Platform/cf/Plist.h"

#include "Platform/cf/UnicodeText.h"
#include "Platform/cf/XmlDocument.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>

namespace cf {

// ---------------------------------------------------------------------------
// Values

PlistValue::PlistValue() : m_kind(Kind::String) {}

PlistValue PlistValue::FromString(std::string text)
{
    PlistValue value;
    value.m_kind = Kind::String;
    value.m_string = std::move(text);
    return value;
}

PlistValue PlistValue::FromDict(PlistDict dict)
{
    PlistValue value;
    value.m_kind = Kind::Dict;
    value.m_dict = std::make_shared<PlistDict const>(std::move(dict));
    return value;
}

std::string PlistValue::ElementName() const
{
    switch (m_kind) {
    case Kind::String:
        return "string";
    case Kind::Dict:
        return "dict";
    case Kind::Other:
        break;
    }
    return m_other ? m_other->ValueStr() : std::string();
}

PlistValue const* PlistDict::Find(std::string const& name) const
{
    for (Entry const& entry : m_entries)
        if (entry.name == name)
            return &entry.value;
    return nullptr;
}

void PlistDict::Set(std::string const& name, PlistValue value)
{
    for (Entry& entry : m_entries) {
        if (entry.name == name) {
            entry.value = std::move(value);
            return;
        }
    }
    m_entries.push_back(Entry{name, std::move(value)});
}

void PlistDict::SetString(std::string const& name, std::string value)
{
    Set(name, PlistValue::FromString(std::move(value)));
}

void PlistDict::SetDict(std::string const& name, PlistDict dict)
{
    Set(name, PlistValue::FromDict(std::move(dict)));
}

bool PlistDict::Remove(std::string const& name)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->name == name) {
            m_entries.erase(it);
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// UTF-8

namespace {

// Decodes one well-formed sequence (no overlong forms, no surrogates, nothing
// above U+10FFFF); returns its length, or 0 when the bytes are not UTF-8.
std::size_t DecodeUTF8(unsigned char const* p, std::size_t left, unsigned long& cp)
{
    unsigned char const c = p[0];
    std::size_t len;
    unsigned long min;
    if (c < 0x80) {
        cp = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        len = 2, min = 0x80, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        len = 3, min = 0x800, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        len = 4, min = 0x10000, cp = c & 0x07;
    } else {
        return 0;
    }
    if (left < len)
        return 0;
    for (std::size_t i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

}  // namespace

bool IsValidUTF8(char const* text, std::size_t size)
{
    if (!text)
        return size == 0;
    auto const* p = reinterpret_cast<unsigned char const*>(text);
    std::size_t i = 0;
    while (i < size) {
        unsigned long cp;
        std::size_t const len = DecodeUTF8(p + i, size - i, cp);
        if (len == 0)
            return false;
        i += len;
    }
    return true;
}

// XML 1.0 has no way to carry the C0 controls other than TAB, LF and CR, nor
// U+FFFE and U+FFFF: a text holding one is refused by the writer rather than
// written as a file that every reader rejects, and refused by the reader
// when a character reference brings one in, so that what reads also writes.
bool IsStorableText(char const* text, std::size_t size)
{
    if (!text)
        return size == 0;
    auto const* p = reinterpret_cast<unsigned char const*>(text);
    for (std::size_t i = 0; i < size;) {
        unsigned long cp;
        std::size_t const len = DecodeUTF8(p + i, size - i, cp);
        if (len == 0 || cp == 0xFFFE || cp == 0xFFFF || (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r'))
            return false;
        i += len;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Reading

namespace {

// Values such as " a " keep their blanks only with condensing off. The flag is
// global to TinyXML; the project never wants condensed text.
void KeepWhiteSpace()
{
    static std::once_flag once;
    std::call_once(once, [] { TiXmlBase::SetCondenseWhiteSpace(false); });
}

// XML reads a CR LF pair or a lone CR as LF. TinyXML does this only when it
// loads a file itself; a CR that a file wants to keep comes as "&#13;".
std::string NormaliseLineEnds(char const* data, std::size_t size)
{
    std::string text;
    text.reserve(size);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\r') {
            text += '\n';
            if (i + 1 < size && data[i + 1] == '\n')
                ++i;
        } else {
            text += data[i];
        }
    }
    return text;
}

// The text content of a <key> or <string>: its text and CDATA children. Any
// element inside makes the entry malformed.
bool ElementText(TiXmlElement const& element, std::string& out)
{
    out.clear();
    for (TiXmlNode const* child = element.FirstChild(); child; child = child->NextSibling()) {
        if (TiXmlText const* text = child->ToText())
            out += text->ValueStr();
        else if (!child->ToComment())
            return false;
    }
    return IsStorableText(out);
}

// Every text and attribute of a value kept as it was read.
bool IsXmlElement(TiXmlElement const& element)
{
    if (!IsStorableText(element.ValueStr()))
        return false;
    for (TiXmlAttribute const* a = element.FirstAttribute(); a; a = a->Next())
        if (!IsStorableText(a->NameTStr()) || !IsStorableText(a->ValueStr()))
            return false;
    for (TiXmlNode const* child = element.FirstChild(); child; child = child->NextSibling()) {
        TiXmlElement const* nested = child->ToElement();
        TiXmlText const* text = child->ToText();
        if ((nested && !IsXmlElement(*nested)) || (text && !IsStorableText(text->ValueStr())))
            return false;
    }
    return true;
}

}  // namespace

class PlistCodec {
public:
    static bool ReadDict(TiXmlElement const& element, PlistDict& out)
    {
        TiXmlElement const* pendingKey = nullptr;
        std::string name;
        for (TiXmlNode const* child = element.FirstChild(); child; child = child->NextSibling()) {
            if (child->ToComment())
                continue;
            TiXmlElement const* item = child->ToElement();
            if (!item)
                return false;  // stray text or markup between the entries
            if (!pendingKey) {
                if (item->ValueStr() != "key" || !ElementText(*item, name))
                    return false;
                pendingKey = item;
                continue;
            }
            PlistValue value;
            if (!ReadValue(*item, value))
                return false;
            out.Set(name, std::move(value));
            pendingKey = nullptr;
        }
        return pendingKey == nullptr;
    }

    static bool ReadValue(TiXmlElement const& item, PlistValue& value)
    {
        std::string const& type = item.ValueStr();
        if (type == "key") {
            return false;
        } else if (type == "string") {
            value.m_kind = PlistValue::Kind::String;
            return ElementText(item, value.m_string);
        } else if (type == "dict") {
            PlistDict nested;
            if (!ReadDict(item, nested))
                return false;
            value = PlistValue::FromDict(std::move(nested));
            return true;
        }
        if (!IsXmlElement(item))
            return false;
        TiXmlNode* copy = item.Clone();
        if (!copy)
            return false;
        value.m_kind = PlistValue::Kind::Other;
        value.m_other.reset(copy->ToElement());
        return true;
    }

    static TiXmlElement const* OtherElement(PlistValue const& value) { return value.m_other.get(); }
};

namespace {

bool Refuse(std::string* why, std::string const& reason)
{
    if (why)
        *why = reason;
    return false;
}

char const kNoDictionary[] = "it is not a property list with a dictionary at its root";

// How deep the elements nest from element down, itself at depth 1. The
// document passed the nesting scan, so the recursion is bounded.
int NestingBelow(TiXmlElement const& element)
{
    int deepest = 0;
    for (TiXmlElement const* child = element.FirstChildElement(); child; child = child->NextSiblingElement())
        deepest = std::max(deepest, NestingBelow(*child));
    return deepest + 1;
}

}  // namespace

bool ParsePlist(char const* data, std::size_t size, PlistDict& out, std::string* why)
{
    out = PlistDict();
    if (!data || size == 0)
        return Refuse(why, "it is empty");
    KeepWhiteSpace();

    // Converted before the line ends are: in UTF-16 a CR byte may be half of
    // another character. The UTF-8 mark in front makes the XML reader take
    // the text as UTF-8, whatever encoding its declaration names.
    std::string utf8;
    if (StartsWithUTF16Mark(data, size)) {
        if (!UTF16ToUTF8(data, size, utf8, why))
            return false;
        utf8.insert(0, "\xEF\xBB\xBF");
        data = utf8.data();
        size = utf8.size();
    }
    std::string const text = NormaliseLineEnds(data, size);
    TiXmlDocument doc;
    if (!ParseXmlDocument(doc, text, TIXML_ENCODING_UTF8, why))
        return false;

    TiXmlElement const* root = nullptr;
    for (TiXmlNode const* node = doc.FirstChild(); node; node = node->NextSibling()) {
        if (node->ToText())
            return Refuse(why, kNoDictionary);
        if (TiXmlElement const* element = node->ToElement()) {
            if (root)
                return Refuse(why, kNoDictionary);  // a second top-level element
            root = element;
        }
    }
    if (!root)
        return Refuse(why, kNoDictionary);

    TiXmlElement const* top = root;
    if (root->ValueStr() == "plist") {
        top = nullptr;
        for (TiXmlNode const* node = root->FirstChild(); node; node = node->NextSibling()) {
            if (node->ToComment())
                continue;
            TiXmlElement const* element = node->ToElement();
            if (!element || top)
                return Refuse(why, kNoDictionary);
            top = element;
        }
        if (!top)
            return Refuse(why, kNoDictionary);
    }
    if (top->ValueStr() != "dict")
        return Refuse(why, kNoDictionary);
    // The writer puts every dictionary inside <plist>: a bare one at the
    // reader's limit would be written one level too deep to read back.
    if (top == root && NestingBelow(*top) >= kMaxXmlNesting)
        return Refuse(why, "elements nest deeper than " + std::to_string(kMaxXmlNesting) +
                               " levels once written inside <plist>");

    PlistDict dict;
    if (!PlistCodec::ReadDict(*top, dict))
        return Refuse(why, "its dictionary is malformed or holds a text that cannot be stored");
    out = std::move(dict);
    return true;
}

// ---------------------------------------------------------------------------
// Writing
//
// TinyXML parses, but the text is written here: TinyXML's printer copies a
// value such as "&#x41;" unescaped (it would read back as "A").

namespace {

// The references that text and attribute values both need; null for any other byte.
char const* MarkupReference(char c)
{
    switch (c) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    default:
        return nullptr;
    }
}

// TinyXML's parser drops a text made only of blanks, and it skips a byte order
// mark as it skips blanks; such a text is written as CDATA, which it keeps.
// A CR survives only as a reference, never inside CDATA (where it reads as
// LF), and TinyXML keeps a text holding a reference as long as what it
// decodes to is more than blanks: a byte order mark is enough. So a blank
// text with both a mark and a CR is written as a plain text.
bool NeedsCData(std::string const& text)
{
    static char const kByteOrderMark[] = "\xEF\xBB\xBF";
    if (text.empty())
        return false;
    bool mark = false, carriageReturn = false;
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, 3, kByteOrderMark) == 0) {
            mark = true;
            i += 3;
        } else if (std::strchr(" \t\n\r", text[i]) && text[i] != '\0') {
            carriageReturn = carriageReturn || text[i] == '\r';
            ++i;
        } else {
            return false;
        }
    }
    return !(mark && carriageReturn);
}

class Writer {
public:
    bool ok = true;
    std::string out;

    void Indent(int depth) { out.append(static_cast<std::size_t>(depth), '\t'); }

    // Escapes & < > and keeps a CR as a reference (a literal one would be read
    // as LF).
    void Text(std::string const& text)
    {
        if (!IsStorableText(text)) {
            ok = false;
            return;
        }
        if (NeedsCData(text)) {
            out += "<![CDATA[";
            out += text;
            out += "]]>";
            return;
        }
        for (char c : text) {
            if (char const* ref = MarkupReference(c))
                out += ref;
            else if (c == '\r')
                out += "&#13;";
            else
                out += c;
        }
    }

    void Attribute(std::string const& text)
    {
        for (char c : text) {
            if (char const* ref = MarkupReference(c)) {
                out += ref;
            } else if (c == '"') {
                out += "&quot;";
            } else if (static_cast<unsigned char>(c) < 0x20) {
                char ref[8];
                std::snprintf(ref, sizeof ref, "&#%d;", c);
                out += ref;
            } else {
                out += c;
            }
        }
    }

    void Element(std::string const& name, std::string const& text, int depth)
    {
        Indent(depth);
        out += '<' + name + '>';
        Text(text);
        out += "</" + name + ">\n";
    }

    void Dict(PlistDict const& dict, int depth)
    {
        Indent(depth);
        if (dict.Empty()) {
            out += "<dict/>\n";
            return;
        }
        out += "<dict>\n";
        for (PlistDict::Entry const& entry : dict.Entries()) {
            Element("key", entry.name, depth + 1);
            Value(entry.value, depth + 1);
        }
        Indent(depth);
        out += "</dict>\n";
    }

    void Value(PlistValue const& value, int depth)
    {
        switch (value.GetKind()) {
        case PlistValue::Kind::String:
            Element("string", value.String(), depth);
            break;
        case PlistValue::Kind::Dict:
            Dict(*value.Dict(), depth);
            break;
        case PlistValue::Kind::Other:
            if (TiXmlElement const* element = PlistCodec::OtherElement(value))
                Other(*element, depth);
            else
                ok = false;
            break;
        }
    }

    // A value kept from the file it was read from, written back as it was.
    // Where texts and elements mix, the blanks of the layout would become
    // part of the texts, so that element is written without them.
    void Other(TiXmlElement const& element, int depth, bool compact = false)
    {
        if (!compact)
            Indent(depth);
        out += '<' + element.ValueStr();
        for (TiXmlAttribute const* a = element.FirstAttribute(); a; a = a->Next()) {
            out += ' ' + a->NameTStr() + "=\"";
            Attribute(a->ValueStr());
            out += '"';
        }
        bool hasElements = false, hasTexts = false;
        for (TiXmlNode const* child = element.FirstChild(); child; child = child->NextSibling()) {
            hasElements = hasElements || child->ToElement();
            // An empty CDATA writes nothing, so it reads back as no text.
            hasTexts = hasTexts || (child->ToText() && !child->ValueStr().empty());
        }
        if (!hasElements && !hasTexts) {
            out += "/>";
        } else {
            compact = compact || (hasElements && hasTexts);
            bool const layout = hasElements && !compact;
            out += '>';
            if (layout)
                out += '\n';
            for (TiXmlNode const* child = element.FirstChild(); child; child = child->NextSibling()) {
                if (TiXmlElement const* nested = child->ToElement())
                    Other(*nested, depth + 1, compact);
                else if (TiXmlText const* text = child->ToText())
                    Text(text->ValueStr());
            }
            if (layout)
                Indent(depth);
            out += "</" + element.ValueStr() + '>';
        }
        if (!compact)
            out += '\n';
    }
};

}  // namespace

bool SerializePlist(PlistDict const& dict, std::string& out)
{
    out.clear();
    Writer writer;
    writer.out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n";
    writer.Dict(dict, 0);
    writer.out += "</plist>\n";
    if (!writer.ok)
        return false;
    out = std::move(writer.out);
    return true;
}

}  // namespace cf
