// Texts into UTF-8: one code point, and a text in UTF-16 with a byte-order
// mark (as other tools write property lists).
#pragma once

#include <cstddef>
#include <string>

namespace cf {

// Appends the code point (at most U+10FFFF, no surrogate) in UTF-8.
void AppendUTF8(char32_t c, std::string& out);

// Whether the bytes start with a UTF-16 byte-order mark: FF FE (little
// endian) or FE FF (big endian).
bool StartsWithUTF16Mark(char const* data, std::size_t size);

// The UTF-16 text that follows the mark, as UTF-8 in out (without a mark).
// False, with out empty and the reason in *why, when the bytes do not start
// with a mark, their number is odd, or a surrogate is unpaired.
bool UTF16ToUTF8(char const* data, std::size_t size, std::string& out, std::string* why = nullptr);

}  // namespace cf
