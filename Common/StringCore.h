// What VKString and VKUnicodeString do alike, once, over the string and its
// character type. Each string keeps its own fields (a NUL-terminated new[]
// buffer, null while empty, and its length) and lets this in as a friend.
// Only the two string sources include it.
#pragma once

#include <cstddef>
#include <cstring>
#include <cwchar>
#include <string>

#include "Common/CLocale.h"

namespace vkstring_detail {

// Equality and order both stop at an embedded NUL, so a map keyed by the
// strings sees one consistent order.
inline int CompareToNul(char const* a, char const* b, std::size_t n)
{
    return std::strncmp(a, b, n);
}

inline int CompareToNul(wchar_t const* a, wchar_t const* b, std::size_t n)
{
    return std::wcsncmp(a, b, n);
}

// ASCII letters only, whatever the process locale; every other value, wide
// ones included, stays as it is.
template <typename C>
C LowerAscii(C c)
{
    return static_cast<C>(CLocale::ToLowerAscii(c));
}

template <typename C>
C UpperAscii(C c)
{
    return static_cast<C>(CLocale::ToUpperAscii(c));
}

template <typename S, typename C>
struct StringCore {
    using Traits = std::char_traits<C>;
    using Same = bool (*)(C const*, C const*, std::size_t);

    static bool SameChars(C const* a, C const* b, std::size_t n)
    {
        return Traits::compare(a, b, n) == 0;
    }

    static bool SameCharsIgnoreCase(C const* a, C const* b, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i) {
            if (LowerAscii(a[i]) != LowerAscii(b[i]))
                return false;
        }
        return true;
    }

    static void Init(S& s, C const* text, unsigned long len)
    {
        // The new copy is made before the old buffer goes, so text may point into it.
        C* buffer = nullptr;
        unsigned long length = 0;
        if (text && len != 0) {
            length = (len == S::maxLen) ? Traits::length(text) : len;
            if (length != 0) {
                buffer = new C[length + 1];
                Traits::copy(buffer, text, length);
                buffer[length] = C();
            }
        }
        delete[] s.m_pBuffer;
        s.m_pBuffer = buffer;
        s.m_nLength = length;
    }

    static void Clear(S& s)
    {
        delete[] s.m_pBuffer;
        s.m_pBuffer = nullptr;
        s.m_nLength = 0;
    }

    static void MoveAssign(S& s, S& other)
    {
        if (&s == &other)
            return;
        delete[] s.m_pBuffer;
        s.m_nLength = other.m_nLength;
        s.m_pBuffer = other.m_pBuffer;
        other.m_nLength = 0;
        other.m_pBuffer = nullptr;
    }

    static void Append(S& s, S const& other)
    {
        if (other.IsEmpty())
            return;
        // The new buffer is filled before the old one goes: other may be s.
        unsigned long const length = s.m_nLength + other.m_nLength;
        C* buffer = new C[length + 1];
        Traits::copy(buffer, s.m_pBuffer, s.m_nLength);
        Traits::copy(buffer + s.m_nLength, other.m_pBuffer, other.m_nLength);
        buffer[length] = C();
        delete[] s.m_pBuffer;
        s.m_pBuffer = buffer;
        s.m_nLength = length;
    }

    static void AppendText(S& s, C const* text)
    {
        if (text && *text)
            Append(s, S(text));
    }

    // other is a string or a C text.
    template <typename T>
    static S Joined(S const& s, T const& other)
    {
        S result(s);
        result += other;
        return result;
    }

    static bool Equals(S const& a, S const& b)
    {
        return a.m_nLength == b.m_nLength &&
               CompareToNul(a.ConstData(), b.ConstData(), a.m_nLength) == 0;
    }

    // Stops at a NUL character like Equals does.
    static bool EqualsIgnoreCase(S const& a, S const& b)
    {
        if (a.m_nLength != b.m_nLength)
            return false;
        C const* p = a.ConstData();
        C const* q = b.ConstData();
        for (unsigned long i = 0; i < a.m_nLength; ++i) {
            if (LowerAscii(p[i]) != LowerAscii(q[i]))
                return false;
            if (p[i] == C())
                break;
        }
        return true;
    }

    // Longer strings first, equal lengths in character order, the empty string last.
    static bool Less(S const& a, S const& b)
    {
        if (a.m_nLength == b.m_nLength)
            return a.m_nLength != 0 && CompareToNul(a.ConstData(), b.ConstData(), a.m_nLength) < 0;
        return b.m_nLength < a.m_nLength;
    }

    static unsigned long Find(S const& hay, S const& needle, unsigned long from, Same same)
    {
        unsigned long const hayLen = hay.m_nLength;
        unsigned long const needleLen = needle.m_nLength;
        if (hayLen < needleLen || from >= hayLen)
            return S::maxLen;
        for (unsigned long p = from; p + needleLen <= hayLen; ++p) {
            if (same(hay.ConstData() + p, needle.ConstData(), needleLen))
                return p;
        }
        return S::maxLen;
    }

    // An empty needle matches at the length: the scan starts at length - 0.
    static unsigned long FindLast(S const& hay, S const& needle, Same same)
    {
        unsigned long const hayLen = hay.m_nLength;
        unsigned long const needleLen = needle.m_nLength;
        if (hayLen < needleLen)
            return S::maxLen;
        for (unsigned long p = hayLen - needleLen + 1; p-- > 0;) {
            if (same(hay.ConstData() + p, needle.ConstData(), needleLen))
                return p;
        }
        return S::maxLen;
    }

    static S Substr(S const& s, unsigned long pos, unsigned long count)
    {
        if (pos >= s.m_nLength)
            return S();
        unsigned long const rest = s.m_nLength - pos;
        return S(s.m_pBuffer + pos, count < rest ? count : rest);
    }

    static S Replace(S const& s, S const& from, S const& to)
    {
        if (from.IsEmpty() || s.IsEmpty())
            return s;
        std::basic_string<C> result;
        unsigned long pos = 0;
        for (;;) {
            unsigned long const hit = Find(s, from, pos, SameChars);
            if (hit == S::maxLen)
                break;
            result.append(s.m_pBuffer + pos, hit - pos);
            result.append(to.ConstData(), to.m_nLength);
            pos = hit + from.m_nLength;
        }
        result.append(s.m_pBuffer + pos, s.m_nLength - pos);
        return S(result.data(), result.size());
    }

    static S Mapped(S const& s, C (*map)(C))
    {
        S result(s);
        for (unsigned long i = 0; i < result.m_nLength; ++i)
            result.m_pBuffer[i] = map(result.m_pBuffer[i]);
        return result;
    }
};

}  // namespace vkstring_detail
