/*
 * Keeps wide text in one heap buffer that the object owns, next to its length in characters.
 * Comparing, searching, joining and replacing are handed to StringCore, which works on the two
 * private members as a friend, while the methods here pick the matching rule or character mapping.
 * Numbers take a detour through VKString and are widened afterwards; parsing scans the wide buffer
 * directly. UTF-8 text passes through a local buffer first, so a failed conversion leaves nothing
 * half written.
 */
#include "Common/VKUnicodeString.h"

#include <cstdarg>
#include <cstring>
#include <cwchar>
#include <string>

#include "Common/CLocale.h"
#include "Common/StringCore.h"
#include "Common/UTF8.h"
#include "Common/VKDebug.h"

namespace {

using Core = vkstring_detail::StringCore<VKUnicodeString, wchar_t>;

// Numbers are formatted by the byte string: they are ASCII in the "C"
// locale, so the text widens one to one.
VKUnicodeString& AssignAscii(VKUnicodeString& target, VKString const& text)
{
    // The range is built from pointer and size, one wchar_t per byte, which is right only for
    // ASCII: a UTF-8 sequence would fall apart into separate characters.
    std::wstring wide(text.ConstData(), text.ConstData() + text.Size());
    target.init(wide.c_str(), wide.size());
    return target;
}

}  // namespace

VKUnicodeString::VKUnicodeString(wchar_t const* text, unsigned long len)
{
    init(text, len);
}

VKUnicodeString::VKUnicodeString(wchar_t* text, unsigned long len)
{
    init(text, len);
}

// The member initialisers have already made this an empty string, so the assignment has a valid
// target to replace.
VKUnicodeString::VKUnicodeString(char const* text, unsigned long len)
{
    *this = VKString(text, len).GetUnicode();
}

VKUnicodeString::VKUnicodeString(VKUnicodeString const& other)
{
    init(other.m_pBuffer, other.m_nLength);
}

VKUnicodeString::VKUnicodeString(VKUnicodeString&& other) noexcept
    : m_nLength(other.m_nLength), m_pBuffer(other.m_pBuffer)
{
    // The source must give up the pointer, or both destructors would delete the same buffer. It is
    // left as a valid empty string.
    other.m_nLength = 0;
    other.m_pBuffer = nullptr;
}

VKUnicodeString& VKUnicodeString::operator=(VKUnicodeString const& other)
{
    // Without this test, self-assignment would hand init the very buffer that it is about to
    // replace.
    if (this != &other)
        init(other.m_pBuffer, other.m_nLength);
    return *this;
}

VKUnicodeString& VKUnicodeString::operator=(VKUnicodeString&& other) noexcept
{
    Core::MoveAssign(*this, other);
    return *this;
}

VKUnicodeString::~VKUnicodeString()
{
    delete[] m_pBuffer;
}

void VKUnicodeString::init(wchar_t const* text, unsigned long len)
{
    Core::Init(*this, text, len);
}

void VKUnicodeString::Clear()
{
    Core::Clear(*this);
}

unsigned int VKUnicodeString::operator[](unsigned long i) const
{
    // The range test comes first, so an index at or past the end yields 0 without touching the
    // buffer, which is null in an empty string.
    if (i >= m_nLength)
        return 0;
    VK_ASSERT(m_pBuffer);
    return m_pBuffer ? static_cast<unsigned int>(m_pBuffer[i]) : 0u;
}

bool VKUnicodeString::Equals(VKUnicodeString const& other) const
{
    return Core::Equals(*this, other);
}

bool VKUnicodeString::EqualsIgnoreCase(VKUnicodeString const& other) const
{
    return Core::EqualsIgnoreCase(*this, other);
}

bool VKUnicodeString::operator<(VKUnicodeString const& other) const
{
    return Core::Less(*this, other);
}

// The search itself is shared with the variant without case; the last argument decides when
// characters match. A result of maxLen means not found, so test for it before using the result as
// an index.
unsigned long VKUnicodeString::IndexOf(VKUnicodeString const& needle, unsigned long from) const
{
    return Core::Find(*this, needle, from, Core::SameChars);
}

unsigned long VKUnicodeString::IndexOfIgnoreCase(VKUnicodeString const& needle,
                                                 unsigned long from) const
{
    return Core::Find(*this, needle, from, Core::SameCharsIgnoreCase);
}

unsigned long VKUnicodeString::IndexLastOf(VKUnicodeString const& needle) const
{
    return Core::FindLast(*this, needle, Core::SameChars);
}

unsigned long VKUnicodeString::IndexLastOfIgnoreCase(VKUnicodeString const& needle) const
{
    return Core::FindLast(*this, needle, Core::SameCharsIgnoreCase);
}

VKUnicodeString VKUnicodeString::Substr(unsigned long pos, unsigned long count) const
{
    return Core::Substr(*this, pos, count);
}

VKUnicodeString VKUnicodeString::operator+(VKUnicodeString const& other) const
{
    return Core::Joined(*this, other);
}

VKUnicodeString VKUnicodeString::operator+(wchar_t const* text) const
{
    return Core::Joined(*this, text);
}

VKUnicodeString VKUnicodeString::Replace(VKUnicodeString const& from,
                                         VKUnicodeString const& to) const
{
    return Core::Replace(*this, from, to);
}

VKUnicodeString VKUnicodeString::ToLower() const
{
    return Core::Mapped(*this, vkstring_detail::LowerAscii<wchar_t>);
}

VKUnicodeString VKUnicodeString::ToUpper() const
{
    return Core::Mapped(*this, vkstring_detail::UpperAscii<wchar_t>);
}

VKUnicodeString& VKUnicodeString::Append(VKUnicodeString const& other)
{
    Core::Append(*this, other);
    return *this;
}

VKUnicodeString& VKUnicodeString::operator+=(wchar_t const* text)
{
    Core::AppendText(*this, text);
    return *this;
}

VKUnicodeString& VKUnicodeString::FromInt(int value)
{
    // The temporary VKString lives until the end of the full expression, long enough for
    // AssignAscii to read its text.
    return AssignAscii(*this, VKString().FromInt(value));
}

VKUnicodeString& VKUnicodeString::FromDword(unsigned int value)
{
    return AssignAscii(*this, VKString().FromDword(value));
}

// The whole text: a 30-character limit would silently cut 1e40 to a
// different number.
VKUnicodeString& VKUnicodeString::FromDouble(double value)
{
    return AssignAscii(*this, VKString().FromDouble(value));
}

// FromFormat passes 511 for a buffer of 512 zeroed characters, so the last one stays zero and
// init, told to measure the text, finds its end.
void VKUnicodeString::FormatInto(wchar_t* buffer, std::size_t size, wchar_t const* format, ...)
{
    va_list args;
    va_start(args, format);
    // On overflow vswprintf gives -1 and leaves what fitted; the zeroed buffer
    // keeps that prefix terminated.
    CLocale::WFormatV(buffer, size, format, args);
    va_end(args);
}

int VKUnicodeString::GetLong(int def) const
{
    long value = 0;
    // IsEmpty goes first because the buffer of an empty string may be null. A result other than 1
    // means that no number was converted: "12px" gives 12, "px" gives def.
    if (IsEmpty() || CLocale::WScan(m_pBuffer, L"%ld", &value) != 1)
        return def;
    return static_cast<int>(value);
}

unsigned int VKUnicodeString::GetULong(unsigned int def) const
{
    unsigned int value = 0;
    if (IsEmpty() || CLocale::WScan(m_pBuffer, L"%u", &value) != 1)
        return def;
    return value;
}

double VKUnicodeString::GetDouble(double def) const
{
    double value = 0.0;
    if (IsEmpty() || CLocale::WScan(m_pBuffer, L"%lf", &value) != 1)
        return def;
    return value;
}

VKString VKUnicodeString::ToUTF8() const
{
    std::string bytes;
    // wcslen needs a buffer, which the IsEmpty test before it ensures. The length comes from the
    // first NUL and not from m_nLength, so "a", NUL, "b" encodes as "a" alone.
    if (IsEmpty() || !UTF8::Encode(m_pBuffer, std::wcslen(m_pBuffer), bytes) || bytes.empty())
        return VKString();
    return VKString(bytes.data(), bytes.size());
}

void VKUnicodeString::FromUTF8(char const* text, unsigned long len)
{
    // Clearing before the checks makes every early return below leave an empty string instead of
    // the previous text.
    Clear();
    if (!text || len == 0)
        return;
    // Never reads past len bytes, and stops at a NUL within them.
    std::size_t const bytes = (len == maxLen) ? std::strlen(text) : strnlen(text, len);
    std::wstring wide;
    if (!UTF8::Decode(text, bytes, wide) || wide.empty())
        return;
    init(wide.data(), wide.size());
}

VKString VKUnicodeString::ToUTF16(bool bigEndian) const
{
    VK_ASSERT(0);
    return VKString();
}

void VKUnicodeString::FromUTF16(void* text, bool bigEndian, unsigned long len)
{
    VK_ASSERT(0);
}
