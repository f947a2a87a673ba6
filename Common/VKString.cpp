/*
 * Implements the byte string as a thin layer over two helpers: copying, comparison, search and
 * case mapping go to the shared StringCore template, instantiated here for char, and numbers and
 * GUIDs are written and read through CLocale. The two fields change together: either a null buffer
 * with length 0, or a NUL-terminated buffer with its length. New text enters through init, while
 * moves hand over the buffer itself. Wide text is converted by VKUnicodeString in both directions.
 */
#include "Common/VKString.h"

#include <cstdarg>
#include <vector>

#include "Common/CLocale.h"
#include "Common/StringCore.h"
#include "Common/VKDebug.h"

namespace {
using Core = vkstring_detail::StringCore<VKString, char>;
}

VKString::VKString(char const* text, unsigned long len)
{
    init(text, len);
}

VKString::VKString(char* text, unsigned long len)
{
    init(text, len);
}

VKString::VKString(wchar_t const* text, unsigned long len)
{
    *this = VKUnicodeString(text, len).ToUTF8();
}

VKString::VKString(VKString const& other)
{
    // The default member initialisers have already set the buffer to null, so init has nothing old
    // to free. Passing the length keeps bytes after an embedded NUL, which measuring would drop.
    init(other.m_pBuffer, other.m_nLength);
}

VKString::VKString(VKString&& other) noexcept
    : m_nLength(other.m_nLength), m_pBuffer(other.m_pBuffer)
{
    // The source must let go of the buffer, or both destructors would delete it.
    other.m_nLength = 0;
    other.m_pBuffer = nullptr;
}

VKString& VKString::operator=(VKString const& other)
{
    // init would survive a self-assignment, since it copies before it frees; the test saves the
    // needless copy.
    if (this != &other)
        init(other.m_pBuffer, other.m_nLength);
    return *this;
}

VKString& VKString::operator=(VKString&& other) noexcept
{
    Core::MoveAssign(*this, other);
    return *this;
}

VKString::~VKString()
{
    delete[] m_pBuffer;
}

void VKString::init(char const* text, unsigned long len)
{
    Core::Init(*this, text, len);
}

void VKString::Clear()
{
    Core::Clear(*this);
}

char VKString::operator[](unsigned long i) const
{
    if (i >= m_nLength)
        return 0;
    // i is below the length here, so the length is not 0 and a buffer must exist.
    VK_ASSERT(m_pBuffer);
    return m_pBuffer ? m_pBuffer[i] : 0;
}

bool VKString::Equals(VKString const& other) const
{
    // Lengths are compared first, then bytes up to the first NUL: two 3-byte strings that differ
    // only after a NUL in the middle are equal.
    return Core::Equals(*this, other);
}

bool VKString::EqualsIgnoreCase(VKString const& other) const
{
    return Core::EqualsIgnoreCase(*this, other);
}

bool VKString::operator<(VKString const& other) const
{
    // Length decides before content: "abc" sorts before "z", and "a" before "b".
    return Core::Less(*this, other);
}

unsigned long VKString::IndexOf(VKString const& needle, unsigned long from) const
{
    // A start at or past the length finds nothing, even for an empty needle; below the length an
    // empty needle matches at from itself.
    return Core::Find(*this, needle, from, Core::SameChars);
}

unsigned long VKString::IndexOfIgnoreCase(VKString const& needle, unsigned long from) const
{
    return Core::Find(*this, needle, from, Core::SameCharsIgnoreCase);
}

unsigned long VKString::IndexLastOf(VKString const& needle) const
{
    // Positions are tried from the right: for "ab" in "abab" the first one tried is 4 - 2 = 2,
    // which matches.
    return Core::FindLast(*this, needle, Core::SameChars);
}

unsigned long VKString::IndexLastOfIgnoreCase(VKString const& needle) const
{
    return Core::FindLast(*this, needle, Core::SameCharsIgnoreCase);
}

VKString VKString::Substr(unsigned long pos, unsigned long count) const
{
    // count is cut to what is left: position 3 and count 10 on "hello" give "lo". A position at or
    // past the length gives an empty string.
    return Core::Substr(*this, pos, count);
}

VKString VKString::operator+(VKString const& other) const
{
    return Core::Joined(*this, other);
}

VKString VKString::operator+(char const* text) const
{
    return Core::Joined(*this, text);
}

VKString VKString::Replace(VKString const& from, VKString const& to) const
{
    // Matches do not overlap: replacing "aa" by "b" in "aaa" gives "ba". An empty from returns an
    // unchanged copy.
    return Core::Replace(*this, from, to);
}

VKString VKString::ToLower() const
{
    return Core::Mapped(*this, vkstring_detail::LowerAscii<char>);
}

VKString VKString::ToUpper() const
{
    return Core::Mapped(*this, vkstring_detail::UpperAscii<char>);
}

VKUnicodeString VKString::GetUnicode() const
{
    VKUnicodeString result;
    result.FromUTF8(m_pBuffer, m_nLength);
    return result;
}

VKString& VKString::Append(VKString const& other)
{
    Core::Append(*this, other);
    return *this;
}

VKString& VKString::operator+=(char const* text)
{
    Core::AppendText(*this, text);
    return *this;
}

VKString& VKString::FromInt(int value)
{
    char buffer[32];
    CLocale::Format(buffer, sizeof buffer, "%d", value);
    // The longest int text, "-2147483648", has 11 characters, so it fits the buffer with its NUL,
    // and maxLen makes init measure it.
    init(buffer, maxLen);
    return *this;
}

VKString& VKString::FromDword(unsigned int value)
{
    char buffer[32];
    CLocale::Format(buffer, sizeof buffer, "%u", value);
    init(buffer, maxLen);
    return *this;
}

VKString& VKString::FromDouble(double value)
{
    // "%f" of 1e300 has more than 300 digits.
    int const needed = CLocale::Format(nullptr, 0, "%f", value);
    // The first pass only measures. Without a positive length the string is left empty and does
    // not keep its old value.
    if (needed <= 0) {
        Clear();
        return *this;
    }
    // One more byte for the NUL: 1.5 prints as "1.500000", so needed is 8 and the buffer 9.
    std::vector<char> buffer(static_cast<std::size_t>(needed) + 1);
    CLocale::Format(buffer.data(), buffer.size(), "%f", value);
    init(buffer.data(), static_cast<unsigned long>(needed));
    return *this;
}

VKString& VKString::FromGUID(_GUID const& guid)
{
    char buffer[40];
    // The text has 32 hex digits and 4 dashes, 36 characters, so 40 bytes hold it with its NUL.
    // The mask on Data1 keeps the first group at 8 digits where that field is wider than 32 bits.
    CLocale::Format(buffer, sizeof buffer, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                    static_cast<unsigned int>(guid.Data1 & 0xFFFFFFFFu), guid.Data2, guid.Data3,
                    guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4],
                    guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    init(buffer, maxLen);
    return *this;
}

void VKString::FormatInto(char* buffer, std::size_t size, char const* format, ...)
{
    va_list args;
    va_start(args, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The format arrives as a parameter, not a literal, so the warning is switched off around this
    // one call.
    CLocale::FormatV(buffer, size, format, args);
#pragma GCC diagnostic pop
    va_end(args);
}

// A number larger than a long gives LONG_MAX, which becomes -1 as an int; the
// stored settings have always read that way.
int VKString::GetLong(int def) const
{
    long value = 0;
    // The empty test comes first because the buffer is null then. Text after the number is
    // ignored: "12px" gives 12, while "px" gives def.
    if (IsEmpty() || CLocale::Scan(m_pBuffer, "%ld", &value) != 1)
        return def;
    // Only the low 32 bits survive: "4294967301" gives 5.
    return static_cast<int>(value);
}

// "%u" takes a sign, so "-1" reads as 4294967295.
unsigned int VKString::GetULong(unsigned int def) const
{
    unsigned int value = 0;
    if (IsEmpty() || CLocale::Scan(m_pBuffer, "%u", &value) != 1)
        return def;
    return value;
}

double VKString::GetDouble(double def) const
{
    double value = 0.0;
    // Exponents are read too, so "1e3" gives 1000; def comes back only when no number could be
    // read.
    if (IsEmpty() || CLocale::Scan(m_pBuffer, "%lf", &value) != 1)
        return def;
    return value;
}
