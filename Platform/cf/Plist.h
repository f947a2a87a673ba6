// XML property lists in Apple's format, read and written through TinyXML.
//
// A PlistDict is the value type that stands in for CFDictionary: its entries
// keep their order, string values and nested dictionaries are open to the
// caller, and any other value (integer, array, data, date...) is kept as it
// was read so that a rewrite of the file loses nothing.
//
// Texts are UTF-8. A text holding invalid UTF-8, or a control character other
// than TAB, LF and CR (which XML 1.0 cannot carry), is refused by the writer;
// a document holding one, as bytes or through a character reference, does not
// parse. Nor does a dictionary without <plist> around it that nests as deep
// as XmlDocument.h allows: written, inside <plist>, it would nest deeper. So
// whatever parses is written back and reads as the same dictionary.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class TiXmlElement;

namespace cf {

class PlistDict;

class PlistValue {
public:
    enum class Kind { String, Dict, Other };

    PlistValue();
    static PlistValue FromString(std::string text);
    static PlistValue FromDict(PlistDict dict);

    Kind GetKind() const { return m_kind; }
    bool IsString() const { return m_kind == Kind::String; }
    bool IsDict() const { return m_kind == Kind::Dict; }

    // The text of a string value; empty for the other kinds.
    std::string const& String() const { return m_string; }
    // The nested dictionary of a dictionary value; null for the other kinds.
    PlistDict const* Dict() const { return m_dict.get(); }

    // The element name of the value ("string", "dict", "integer"...).
    std::string ElementName() const;

private:
    friend class PlistCodec;

    Kind m_kind;
    std::string m_string;
    // Shared and never changed after construction, so copies stay cheap.
    std::shared_ptr<PlistDict const> m_dict;
    std::shared_ptr<TiXmlElement const> m_other;
};

class PlistDict {
public:
    struct Entry {
        std::string name;
        PlistValue value;
    };

    bool Empty() const { return m_entries.empty(); }
    std::size_t Size() const { return m_entries.size(); }
    std::vector<Entry> const& Entries() const { return m_entries; }

    // The value of the entry, or null when the dictionary has no such name.
    PlistValue const* Find(std::string const& name) const;
    // Replaces the entry's value in place, or appends a new entry.
    void Set(std::string const& name, PlistValue value);
    void SetString(std::string const& name, std::string value);
    void SetDict(std::string const& name, PlistDict dict);
    bool Remove(std::string const& name);

private:
    std::vector<Entry> m_entries;
};

// Parses an XML property list whose root value is a dictionary, in UTF-8, a
// declared single-byte encoding (see XmlDocument.h), or UTF-16 with a
// byte-order mark. False for anything else (not XML, another root, a
// malformed dictionary, a text the writer would refuse, nesting that the
// written file would take past the limit), with the reason in *why; out is
// then left empty.
bool ParsePlist(char const* data, std::size_t size, PlistDict& out, std::string* why = nullptr);

// The XML property list of the dictionary. False, with out left empty, when a
// name or a text cannot be stored (invalid UTF-8, control characters).
bool SerializePlist(PlistDict const& dict, std::string& out);

bool IsValidUTF8(char const* text, std::size_t size);
inline bool IsValidUTF8(std::string const& text) { return IsValidUTF8(text.data(), text.size()); }

// Whether the writer can store the text as a name or a string value: valid
// UTF-8 without control characters other than TAB, LF and CR.
bool IsStorableText(char const* text, std::size_t size);
inline bool IsStorableText(std::string const& text) { return IsStorableText(text.data(), text.size()); }

}  // namespace cf
