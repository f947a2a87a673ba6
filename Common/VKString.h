// Byte string: owns one NUL-terminated new[] buffer, null while empty.
//
// The bytes are not interpreted (UTF-8 by convention). Numbers are formatted
// and parsed in the "C" locale, and conversions to and from wide text go
// through the UTF-8 codec, so nothing here depends on the process locale.
#pragma once

#include <cstddef>
#include <type_traits>

#include "Common/WinTypes.h"

class VKUnicodeString;

namespace vkstring_detail {
// What may travel through a printf-style argument list. Strings go as
// ConstData(), never as objects.
template <typename T>
constexpr bool kIsFormatArg = std::is_arithmetic<T>::value || std::is_enum<T>::value ||
                              std::is_pointer<T>::value || std::is_null_pointer<T>::value;

// The algorithms the two strings share (Common/StringCore.h).
template <typename S, typename C>
struct StringCore;
}  // namespace vkstring_detail

class VKString {
public:
    // As a length: measure the text with strlen. As a search result: not found.
    static constexpr unsigned long maxLen = ~0UL;

    VKString() = default;
    VKString(char const* text, unsigned long len = maxLen);
    VKString(char* text, unsigned long len = maxLen);
    // Wide text converted to UTF-8; len as for VKUnicodeString.
    VKString(wchar_t const* text, unsigned long len = maxLen);
    VKString(VKString const& other);
    VKString(VKString&& other) noexcept;
    VKString& operator=(VKString const& other);
    VKString& operator=(VKString&& other) noexcept;
    virtual ~VKString();

    // Replaces the contents with len bytes of text (maxLen: strlen); a null
    // text or len 0 leaves the string empty.
    void init(char const* text, unsigned long len);
    void Clear();

    bool IsEmpty() const { return m_nLength == 0; }
    bool IsSet() const { return m_nLength != 0; }
    unsigned long Size() const { return m_nLength; }
    // The buffer, null while empty.
    unsigned char* Data() { return reinterpret_cast<unsigned char*>(m_pBuffer); }
    unsigned char* Data() const { return reinterpret_cast<unsigned char*>(m_pBuffer); }
    // The buffer, or "" while empty; never null.
    char const* ConstData() const { return m_pBuffer ? m_pBuffer : ""; }

    bool HasOf(unsigned long i) const { return i < m_nLength; }
    // The byte at i, 0 when i is not below the length.
    char operator[](unsigned long i) const;

    bool Equals(VKString const& other) const;
    bool EqualsIgnoreCase(VKString const& other) const;
    bool operator==(VKString const& other) const { return Equals(other); }
    bool operator!=(VKString const& other) const { return !Equals(other); }
    // Longer strings first, equal lengths in byte order, the empty string last.
    bool operator<(VKString const& other) const;

    // Byte positions; maxLen when not found.
    unsigned long IndexOf(VKString const& needle, unsigned long from = 0) const;
    unsigned long IndexOfIgnoreCase(VKString const& needle, unsigned long from = 0) const;
    unsigned long IndexLastOf(VKString const& needle) const;
    unsigned long IndexLastOfIgnoreCase(VKString const& needle) const;

    VKString Substr(unsigned long pos, unsigned long count = maxLen) const;
    VKString operator+(VKString const& other) const;
    VKString operator+(char const* text) const;
    // Every occurrence of from replaced by to, left to right; the search goes
    // on after the inserted text.
    VKString Replace(VKString const& from, VKString const& to) const;
    // ASCII letters only, whatever the process locale.
    VKString ToLower() const;
    VKString ToUpper() const;
    // The UTF-8 text as wide characters; empty when it is not valid UTF-8.
    VKUnicodeString GetUnicode() const;

    VKString& Append(VKString const& other);
    VKString& operator+=(VKString const& other) { return Append(other); }
    VKString& operator+=(char const* text);

    VKString& FromInt(int value);
    VKString& FromDword(unsigned int value);
    // The whole "%f" text, however long.
    VKString& FromDouble(double value);
    // Lower-case "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" of the low 32 bits of
    // Data1, Data2, Data3 and Data4.
    VKString& FromGUID(_GUID const& guid);

    // printf into a zeroed 512-byte buffer with the size limit 511, so at most
    // 510 bytes are kept. The format must be a literal of the caller's: the
    // compiler cannot check it through the template. Formatting runs in the
    // "C" locale, so "%ls" takes ASCII only: pass wide text as ToUTF8() and "%s".
    template <typename... A>
    VKString& FromFormat(VKString const& format, A... args)
    {
        static_assert((vkstring_detail::kIsFormatArg<A> && ...),
                      "pass numbers and C texts (ConstData()) to FromFormat");
        Clear();
        if (format.IsEmpty())
            return *this;
        char buffer[kFormatBufferSize] = {};
        FormatInto(buffer, kFormatLimit, format.ConstData(), args...);
        init(buffer, maxLen);
        return *this;
    }

    // Numbers at the start of the text, in the "C" locale; def when the string
    // is empty or does not begin with a number.
    int GetLong(int def = 0) const;            // "%ld" truncated to int
    unsigned int GetULong(unsigned int def = 0) const;  // "%u"
    double GetDouble(double def = 0.0) const;  // "%lf"

    static constexpr std::size_t kFormatBufferSize = 512;
    static constexpr std::size_t kFormatLimit = 511;

private:
    friend struct vkstring_detail::StringCore<VKString, char>;

    static void FormatInto(char* buffer, std::size_t size, char const* format, ...);

    unsigned long m_nLength = 0;
    char* m_pBuffer = nullptr;
};

#include "Common/VKUnicodeString.h"
