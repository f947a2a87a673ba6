// Locale-independent conversion between UTF-8 and UTF-32 (wchar_t).
//
// The C library's mbstowcs/wcstombs follow the process locale: in the "C"
// locale they reject every non-ASCII character. Texts here are UTF-8 by
// convention whatever the locale, so the strings convert through this codec.
#pragma once

#include <cstddef>
#include <string>

static_assert(sizeof(wchar_t) == 4, "wide characters are UTF-32");

namespace UTF8 {

// Decodes exactly len bytes of text into out (NUL bytes included). Returns
// false and leaves out empty for an invalid sequence: a stray continuation
// byte, a truncated or overlong sequence, a surrogate or a value above
// U+10FFFF.
bool Decode(char const* text, std::size_t len, std::wstring& out);

// Whether exactly len bytes of text are valid UTF-8 in the sense of Decode.
bool IsValid(char const* text, std::size_t len);

// Encodes len characters of text into out. Returns false and leaves out empty
// when a character is not a Unicode scalar value (surrogate, negative or above
// U+10FFFF).
bool Encode(wchar_t const* text, std::size_t len, std::string& out);

// Most bytes one character takes in UTF-8.
constexpr std::size_t kMaxBytesPerChar = 4;

}  // namespace UTF8
