#include "Common/VKString.h"

#include <cstdarg>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "Common/CLocale.h"
#include "Common/VKDebug.h"

namespace {

bool SameBytesIgnoreCase(char const* a, char const* b, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (CLocale::ToLowerAscii(static_cast<unsigned char>(a[i])) !=
            CLocale::ToLowerAscii(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

using ByteCompare = bool (*)(char const*, char const*, std::size_t);

bool SameBytes(char const* a, char const* b, std::size_t n)
{
    return std::memcmp(a, b, n) == 0;
}

unsigned long FindForward(char const* hay, unsigned long hayLen, char const* needle,
                          unsigned long needleLen, unsigned long from, ByteCompare same)
{
    if (hayLen < needleLen || from >= hayLen)
        return VKString::maxLen;
    for (unsigned long p = from; p + needleLen <= hayLen; ++p) {
        if (same(hay + p, needle, needleLen))
            return p;
    }
    return VKString::maxLen;
}

// An empty needle matches at the length: the scan starts at length - 0.
unsigned long FindBackward(char const* hay, unsigned long hayLen, char const* needle,
                           unsigned long needleLen, ByteCompare same)
{
    if (hayLen < needleLen)
        return VKString::maxLen;
    for (unsigned long p = hayLen - needleLen + 1; p-- > 0;) {
        if (same(hay + p, needle, needleLen))
            return p;
    }
    return VKString::maxLen;
}

}  // namespace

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
    init(other.m_pBuffer, other.m_nLength);
}

VKString::VKString(VKString&& other) noexcept
    : m_nLength(other.m_nLength), m_pBuffer(other.m_pBuffer)
{
    other.m_nLength = 0;
    other.m_pBuffer = nullptr;
}

VKString& VKString::operator=(VKString const& other)
{
    if (this != &other)
        init(other.m_pBuffer, other.m_nLength);
    return *this;
}

VKString& VKString::operator=(VKString&& other) noexcept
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

VKString::~VKString()
{
    delete[] m_pBuffer;
}

void VKString::init(char const* text, unsigned long len)
{
    // The new copy is made before the old buffer goes, so text may point into it.
    char* buffer = nullptr;
    unsigned long length = 0;
    if (text && len != 0) {
        length = (len == maxLen) ? std::strlen(text) : len;
        if (length != 0) {
            buffer = new char[length + 1];
            std::memcpy(buffer, text, length);
            buffer[length] = '\0';
        }
    }
    delete[] m_pBuffer;
    m_pBuffer = buffer;
    m_nLength = length;
}

void VKString::Clear()
{
    delete[] m_pBuffer;
    m_pBuffer = nullptr;
    m_nLength = 0;
}

char VKString::operator[](unsigned long i) const
{
    if (i >= m_nLength)
        return 0;
    VK_ASSERT(m_pBuffer);
    return m_pBuffer ? m_pBuffer[i] : 0;
}

// strncmp, not memcmp: equality and order both stop at an embedded NUL, so a
// map keyed by these strings sees one consistent order.
bool VKString::Equals(VKString const& other) const
{
    return m_nLength == other.m_nLength &&
           std::strncmp(ConstData(), other.ConstData(), m_nLength) == 0;
}

bool VKString::EqualsIgnoreCase(VKString const& other) const
{
    return m_nLength == other.m_nLength &&
           strncasecmp_l(ConstData(), other.ConstData(), m_nLength, CLocale::Get()) == 0;
}

bool VKString::operator<(VKString const& other) const
{
    if (m_nLength == other.m_nLength)
        return m_nLength != 0 && std::strncmp(ConstData(), other.ConstData(), m_nLength) < 0;
    return other.m_nLength < m_nLength;
}

unsigned long VKString::IndexOf(VKString const& needle, unsigned long from) const
{
    return FindForward(ConstData(), m_nLength, needle.ConstData(), needle.m_nLength, from,
                       SameBytes);
}

unsigned long VKString::IndexOfIgnoreCase(VKString const& needle, unsigned long from) const
{
    return FindForward(ConstData(), m_nLength, needle.ConstData(), needle.m_nLength, from,
                       SameBytesIgnoreCase);
}

unsigned long VKString::IndexLastOf(VKString const& needle) const
{
    return FindBackward(ConstData(), m_nLength, needle.ConstData(), needle.m_nLength, SameBytes);
}

unsigned long VKString::IndexLastOfIgnoreCase(VKString const& needle) const
{
    return FindBackward(ConstData(), m_nLength, needle.ConstData(), needle.m_nLength,
                        SameBytesIgnoreCase);
}

VKString VKString::Substr(unsigned long pos, unsigned long count) const
{
    if (pos >= m_nLength)
        return VKString();
    unsigned long const rest = m_nLength - pos;
    return VKString(m_pBuffer + pos, count < rest ? count : rest);
}

VKString VKString::operator+(VKString const& other) const
{
    VKString result(*this);
    result.Append(other);
    return result;
}

VKString VKString::operator+(char const* text) const
{
    VKString result(*this);
    result += text;
    return result;
}

VKString VKString::Replace(VKString const& from, VKString const& to) const
{
    if (from.IsEmpty() || IsEmpty())
        return *this;
    std::string result;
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
    return VKString(result.data(), result.size());
}

VKString VKString::ToLower() const
{
    VKString result(*this);
    for (unsigned long i = 0; i < result.m_nLength; ++i)
        result.m_pBuffer[i] = static_cast<char>(
            CLocale::ToLowerAscii(static_cast<unsigned char>(result.m_pBuffer[i])));
    return result;
}

VKString VKString::ToUpper() const
{
    VKString result(*this);
    for (unsigned long i = 0; i < result.m_nLength; ++i)
        result.m_pBuffer[i] = static_cast<char>(
            CLocale::ToUpperAscii(static_cast<unsigned char>(result.m_pBuffer[i])));
    return result;
}

VKUnicodeString VKString::GetUnicode() const
{
    VKUnicodeString result;
    result.FromUTF8(m_pBuffer, m_nLength);
    return result;
}

VKString& VKString::Append(VKString const& other)
{
    if (other.IsEmpty())
        return *this;
    // The new buffer is filled before the old one goes: other may be *this.
    unsigned long const length = m_nLength + other.m_nLength;
    char* buffer = new char[length + 1];
    if (m_nLength)
        std::memcpy(buffer, m_pBuffer, m_nLength);
    std::memcpy(buffer + m_nLength, other.m_pBuffer, other.m_nLength);
    buffer[length] = '\0';
    delete[] m_pBuffer;
    m_pBuffer = buffer;
    m_nLength = length;
    return *this;
}

VKString& VKString::operator+=(char const* text)
{
    if (text && *text)
        Append(VKString(text));
    return *this;
}

VKString& VKString::FromInt(int value)
{
    char buffer[32];
    CLocale::Format(buffer, sizeof buffer, "%d", value);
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
    if (needed <= 0) {
        Clear();
        return *this;
    }
    std::vector<char> buffer(static_cast<std::size_t>(needed) + 1);
    CLocale::Format(buffer.data(), buffer.size(), "%f", value);
    init(buffer.data(), static_cast<unsigned long>(needed));
    return *this;
}

VKString& VKString::FromGUID(_GUID const& guid)
{
    char buffer[40];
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
    CLocale::FormatV(buffer, size, format, args);
#pragma GCC diagnostic pop
    va_end(args);
}

// A number larger than a long gives LONG_MAX, which becomes -1 as an int; the
// stored settings have always read that way.
int VKString::GetLong(int def) const
{
    long value = 0;
    if (IsEmpty() || CLocale::Scan(m_pBuffer, "%ld", &value) != 1)
        return def;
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
    if (IsEmpty() || CLocale::Scan(m_pBuffer, "%lf", &value) != 1)
        return def;
    return value;
}
