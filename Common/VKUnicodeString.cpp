#include "Common/VKUnicodeString.h"

#include <cstdarg>
#include <cstring>
#include <cwchar>
#include <string>

#include "Common/CLocale.h"
#include "Common/UTF8.h"
#include "Common/VKDebug.h"

namespace {

// tolower per character maps ASCII letters only; every other value, wide ones
// included, stays as it is.
wchar_t LowerAscii(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + (L'a' - L'A')) : c;
}

wchar_t UpperAscii(wchar_t c)
{
    return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - (L'a' - L'A')) : c;
}

using CharCompare = bool (*)(wchar_t const*, wchar_t const*, std::size_t);

bool SameChars(wchar_t const* a, wchar_t const* b, std::size_t n)
{
    return n == 0 || std::wmemcmp(a, b, n) == 0;
}

bool SameCharsIgnoreCase(wchar_t const* a, wchar_t const* b, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    }
    return true;
}

unsigned long FindForward(wchar_t const* hay, unsigned long hayLen, wchar_t const* needle,
                          unsigned long needleLen, unsigned long from, CharCompare same)
{
    if (hayLen < needleLen || from >= hayLen)
        return VKUnicodeString::maxLen;
    for (unsigned long p = from; p + needleLen <= hayLen; ++p) {
        if (same(hay + p, needle, needleLen))
            return p;
    }
    return VKUnicodeString::maxLen;
}

unsigned long FindBackward(wchar_t const* hay, unsigned long hayLen, wchar_t const* needle,
                           unsigned long needleLen, CharCompare same)
{
    if (hayLen < needleLen)
        return VKUnicodeString::maxLen;
    for (unsigned long p = hayLen - needleLen + 1; p-- > 0;) {
        if (same(hay + p, needle, needleLen))
            return p;
    }
    return VKUnicodeString::maxLen;
}

// Numbers are ASCII in the "C" locale, so the byte text widens one to one.
void AssignAscii(VKUnicodeString& target, char const* text, std::size_t len)
{
    std::wstring wide(text, text + len);
    target.init(wide.c_str(), wide.size());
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
    other.m_nLength = 0;
    other.m_pBuffer = nullptr;
}

VKUnicodeString& VKUnicodeString::operator=(VKUnicodeString const& other)
{
    if (this != &other)
        init(other.m_pBuffer, other.m_nLength);
    return *this;
}

VKUnicodeString& VKUnicodeString::operator=(VKUnicodeString&& other) noexcept
{
    if (this != &other) {
        delete[] m_pBuffer;
        m_nLength = other.m_nLength;
        m_pBuffer = other.m_pBuffer;
        other.m_nLength = 0;
        other.m_pBuffer = nullptr;
    }
    return *this;
}

VKUnicodeString::~VKUnicodeString()
{
    delete[] m_pBuffer;
}

void VKUnicodeString::init(wchar_t const* text, unsigned long len)
{
    // The new copy is made before the old buffer goes, so text may point into it.
    wchar_t* buffer = nullptr;
    unsigned long length = 0;
    if (text && len != 0) {
        length = (len == maxLen) ? std::wcslen(text) : len;
        if (length != 0) {
            buffer = new wchar_t[length + 1];
            std::wmemcpy(buffer, text, length);
            buffer[length] = L'\0';
        }
    }
    delete[] m_pBuffer;
    m_pBuffer = buffer;
    m_nLength = length;
}

void VKUnicodeString::Clear()
{
    delete[] m_pBuffer;
    m_pBuffer = nullptr;
    m_nLength = 0;
}

unsigned int VKUnicodeString::operator[](unsigned long i) const
{
    if (i >= m_nLength)
        return 0;
    VK_ASSERT(m_pBuffer);
    return m_pBuffer ? static_cast<unsigned int>(m_pBuffer[i]) : 0u;
}

bool VKUnicodeString::Equals(VKUnicodeString const& other) const
{
    return m_nLength == other.m_nLength &&
           std::wcsncmp(ConstData(), other.ConstData(), m_nLength) == 0;
}

// Stops at a NUL character like Equals does.
bool VKUnicodeString::EqualsIgnoreCase(VKUnicodeString const& other) const
{
    if (m_nLength != other.m_nLength)
        return false;
    wchar_t const* a = ConstData();
    wchar_t const* b = other.ConstData();
    for (unsigned long i = 0; i < m_nLength; ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
        if (a[i] == L'\0')
            break;
    }
    return true;
}

bool VKUnicodeString::operator<(VKUnicodeString const& other) const
{
    if (m_nLength == other.m_nLength)
        return m_nLength != 0 && std::wcsncmp(ConstData(), other.ConstData(), m_nLength) < 0;
    return other.m_nLength < m_nLength;
}

unsigned long VKUnicodeString::IndexOf(VKUnicodeString const& needle, unsigned long from) const
{
    return FindForward(ConstData(), m_nLength, needle.ConstData(), needle.m_nLength, from,
                       SameChars);
}

unsigned long VKUnicodeString::IndexOfIgnoreCase(VKUnicodeString const& needle,
                                                 unsigned long from) const
{
    return FindForward(ConstData(), m_nLength, needle.ConstData(), needle.m_nLength, from,
                       SameCharsIgnoreCase);
}

unsigned long VKUnicodeString::IndexLastOf(VKUnicodeString const& needle) const
{
    return FindBackward(ConstData(), m_nLength, needle.ConstData(), needle.m_nLength, SameChars);
}

unsigned long VKUnicodeString::IndexLastOfIgnoreCase(VKUnicodeString const& needle) const
{
    return FindBackward(ConstData(), m_nLength, needle.ConstData(), needle.m_nLength,
                        SameCharsIgnoreCase);
}

VKUnicodeString VKUnicodeString::Substr(unsigned long pos, unsigned long count) const
{
    if (pos >= m_nLength)
        return VKUnicodeString();
    unsigned long const rest = m_nLength - pos;
    return VKUnicodeString(m_pBuffer + pos, count < rest ? count : rest);
}

VKUnicodeString VKUnicodeString::operator+(VKUnicodeString const& other) const
{
    VKUnicodeString result(*this);
    result.Append(other);
    return result;
}

VKUnicodeString VKUnicodeString::operator+(wchar_t const* text) const
{
    VKUnicodeString result(*this);
    result += text;
    return result;
}

VKUnicodeString VKUnicodeString::Replace(VKUnicodeString const& from,
                                         VKUnicodeString const& to) const
{
    if (from.IsEmpty() || IsEmpty())
        return *this;
    std::wstring result;
    unsigned long pos = 0;
    for (;;) {
        unsigned long const hit = IndexOf(from, pos);
        if (hit == maxLen)
            break;
        result.append(m_pBuffer + pos, hit - pos);
        result.append(to.ConstData(), to.m_nLength);
        pos = hit + from.m_nLength;
    }
    result.append(m_pBuffer + pos, m_nLength - pos);
    return VKUnicodeString(result.data(), result.size());
}

VKUnicodeString VKUnicodeString::ToLower() const
{
    VKUnicodeString result(*this);
    for (unsigned long i = 0; i < result.m_nLength; ++i)
        result.m_pBuffer[i] = LowerAscii(result.m_pBuffer[i]);
    return result;
}

VKUnicodeString VKUnicodeString::ToUpper() const
{
    VKUnicodeString result(*this);
    for (unsigned long i = 0; i < result.m_nLength; ++i)
        result.m_pBuffer[i] = UpperAscii(result.m_pBuffer[i]);
    return result;
}

VKUnicodeString& VKUnicodeString::Append(VKUnicodeString const& other)
{
    if (other.IsEmpty())
        return *this;
    // The new buffer is filled before the old one goes: other may be *this.
    unsigned long const length = m_nLength + other.m_nLength;
    wchar_t* buffer = new wchar_t[length + 1];
    if (m_nLength)
        std::wmemcpy(buffer, m_pBuffer, m_nLength);
    std::wmemcpy(buffer + m_nLength, other.m_pBuffer, other.m_nLength);
    buffer[length] = L'\0';
    delete[] m_pBuffer;
    m_pBuffer = buffer;
    m_nLength = length;
    return *this;
}

VKUnicodeString& VKUnicodeString::operator+=(wchar_t const* text)
{
    if (text && *text)
        Append(VKUnicodeString(text));
    return *this;
}

VKUnicodeString& VKUnicodeString::FromInt(int value)
{
    char buffer[32];
    int const n = CLocale::Format(buffer, sizeof buffer, "%d", value);
    AssignAscii(*this, buffer, static_cast<std::size_t>(n));
    return *this;
}

VKUnicodeString& VKUnicodeString::FromDword(unsigned int value)
{
    char buffer[32];
    int const n = CLocale::Format(buffer, sizeof buffer, "%u", value);
    AssignAscii(*this, buffer, static_cast<std::size_t>(n));
    return *this;
}

VKUnicodeString& VKUnicodeString::FromDouble(double value)
{
    // A 30-character limit would silently cut 1e40 to a different number.
    VKString text;
    text.FromDouble(value);
    AssignAscii(*this, text.ConstData(), text.Size());
    return *this;
}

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
    if (IsEmpty() || !UTF8::Encode(m_pBuffer, std::wcslen(m_pBuffer), bytes) || bytes.empty())
        return VKString();
    return VKString(bytes.data(), bytes.size());
}

void VKUnicodeString::FromUTF8(char const* text, unsigned long len)
{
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
