// Wide string: the twin of VKString over 4-byte wchar_t (UTF-32), counted in
// characters. Conversions to and from UTF-8 go through the locale-independent
// codec; numbers are formatted and parsed in the "C" locale.
#pragma once

#include <cstddef>

#include "Common/VKString.h"

class VKUnicodeString {
public:
    // As a length: measure the text with wcslen. As a search result: not found.
    static constexpr unsigned long maxLen = ~0UL;

    VKUnicodeString() = default;
    VKUnicodeString(wchar_t const* text, unsigned long len = maxLen);
    VKUnicodeString(wchar_t* text, unsigned long len = maxLen);
    // UTF-8 text; len as for VKString.
    VKUnicodeString(char const* text, unsigned long len = maxLen);
    VKUnicodeString(VKUnicodeString const& other);
    VKUnicodeString(VKUnicodeString&& other) noexcept;
    VKUnicodeString& operator=(VKUnicodeString const& other);
    VKUnicodeString& operator=(VKUnicodeString&& other) noexcept;
    virtual ~VKUnicodeString();

    void init(wchar_t const* text, unsigned long len);
    void Clear();

    bool IsEmpty() const { return m_nLength == 0; }
    bool IsSet() const { return m_nLength != 0; }
    unsigned long Size() const { return m_nLength; }
    wchar_t* Data() { return m_pBuffer; }
    wchar_t* Data() const { return m_pBuffer; }
    wchar_t const* ConstData() const { return m_pBuffer ? m_pBuffer : L""; }

    bool HasOf(unsigned long i) const { return i < m_nLength; }
    // The character as an unsigned value, 0 when i is not below the length.
    unsigned int operator[](unsigned long i) const;

    bool Equals(VKUnicodeString const& other) const;
    // ASCII letters only compare without case.
    bool EqualsIgnoreCase(VKUnicodeString const& other) const;
    bool operator==(VKUnicodeString const& other) const { return Equals(other); }
    bool operator!=(VKUnicodeString const& other) const { return !Equals(other); }
    bool operator<(VKUnicodeString const& other) const;

    unsigned long IndexOf(VKUnicodeString const& needle, unsigned long from = 0) const;
    unsigned long IndexOfIgnoreCase(VKUnicodeString const& needle, unsigned long from = 0) const;
    unsigned long IndexLastOf(VKUnicodeString const& needle) const;
    unsigned long IndexLastOfIgnoreCase(VKUnicodeString const& needle) const;

    VKUnicodeString Substr(unsigned long pos, unsigned long count = maxLen) const;
    VKUnicodeString operator+(VKUnicodeString const& other) const;
    VKUnicodeString operator+(wchar_t const* text) const;
    VKUnicodeString Replace(VKUnicodeString const& from, VKUnicodeString const& to) const;
    VKUnicodeString ToLower() const;
    VKUnicodeString ToUpper() const;

    VKUnicodeString& Append(VKUnicodeString const& other);
    VKUnicodeString& operator+=(VKUnicodeString const& other) { return Append(other); }
    VKUnicodeString& operator+=(wchar_t const* text);

    VKUnicodeString& FromInt(int value);
    VKUnicodeString& FromDword(unsigned int value);
    // The whole "%f" text, however long.
    VKUnicodeString& FromDouble(double value);

    // vswprintf into a zeroed buffer of 512 characters with the size limit
    // 511. The format must be a literal of the caller's. Formatting runs in the
    // "C" locale, so "%s" takes ASCII only: pass byte text as GetUnicode() and "%ls".
    template <typename... A>
    VKUnicodeString& FromFormat(VKUnicodeString const& format, A... args)
    {
        static_assert((vkstring_detail::kIsFormatArg<A> && ...),
                      "pass numbers and C texts (ConstData()) to FromFormat");
        Clear();
        if (format.IsEmpty())
            return *this;
        wchar_t buffer[kFormatBufferSize] = {};
        FormatInto(buffer, kFormatLimit, format.ConstData(), args...);
        init(buffer, maxLen);
        return *this;
    }

    int GetLong(int def = 0) const;
    unsigned int GetULong(unsigned int def = 0) const;
    double GetDouble(double def = 0.0) const;

    // The whole text as UTF-8 (the text ends at its first NUL character);
    // empty when a character is not a Unicode scalar value.
    VKString ToUTF8() const;
    VKString GetMultibyteString() const { return ToUTF8(); }
    // Decodes exactly len bytes of UTF-8 (maxLen: strlen), up to the first NUL
    // byte; the string stays empty when the text is not valid UTF-8.
    void FromUTF8(char const* text, unsigned long len = maxLen);

    // Not supported: an empty string, and no change.
    VKString ToUTF16(bool bigEndian) const;
    void FromUTF16(void* text, bool bigEndian, unsigned long len);

    static constexpr std::size_t kFormatBufferSize = 512;
    static constexpr std::size_t kFormatLimit = 511;

private:
    friend struct vkstring_detail::StringCore<VKUnicodeString, wchar_t>;

    static void FormatInto(wchar_t* buffer, std::size_t size, wchar_t const* format, ...);

    unsigned long m_nLength = 0;
    wchar_t* m_pBuffer = nullptr;
};
