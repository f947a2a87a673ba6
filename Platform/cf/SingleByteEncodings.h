// The single-byte encodings that older tools declared for the XML they wrote
// (ISO-8859-1, windows-1252, US-ASCII), read by converting the text to UTF-8.
#pragma once

#include <cstddef>
#include <string>

namespace cf {

struct SingleByteEncoding {
    // The name it is usually declared by.
    char const* name;
    // The characters of the bytes 0x80 to 0xFF; 0 where the encoding has none.
    char16_t high[128];
};

// The encoding that one of its registered names or usual aliases (case
// ignored) stands for; null for any other name.
SingleByteEncoding const* FindSingleByteEncoding(char const* name);

// The text as UTF-8 in out. False when a byte of the text is no character of
// the encoding; *at is then its offset.
bool SingleByteToUTF8(SingleByteEncoding const& encoding, std::string const& text, std::string& out, std::size_t* at);

}  // namespace cf
