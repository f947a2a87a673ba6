/*
 * Runs the C library's formatting and scanning calls under one shared "C" locale object. The
 * variadic functions collect their arguments and forward to the va_list ones, which hold a Scope
 * around the library call; ParseDouble hands the locale straight to the library and switches
 * nothing. Creating the locale can throw std::bad_alloc, which then reaches the caller.
 */
#include "Common/CLocale.h"

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <new>

namespace CLocale {

locale_t Get()
{
    // Never freed: other threads may use it until the process ends.
    static locale_t const s_locale = [] {
        // A throw leaves the static uninitialised, so the next call tries again.
        locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        if (!loc)
            throw std::bad_alloc();
        return loc;
    }();
    return s_locale;
}

// uselocale returns the thread's former setting, so scopes nest; each must end on the thread that
// made it.
Scope::Scope() : m_previous(uselocale(Get())) {}

Scope::~Scope()
{
    uselocale(m_previous);
}

// The callers' formats are checked where they are literals; here they pass on.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"

int FormatV(char* buf, std::size_t size, char const* fmt, va_list args)
{
    Scope scope;
    return std::vsnprintf(buf, size, fmt, args);
}

int Format(char* buf, std::size_t size, char const* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    int const n = FormatV(buf, size, fmt, args);
    va_end(args);
    return n;
}

int ScanV(char const* text, char const* fmt, va_list args)
{
    Scope scope;
    return std::vsscanf(text, fmt, args);
}

int Scan(char const* text, char const* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    int const n = ScanV(text, fmt, args);
    va_end(args);
    return n;
}

int WFormatV(wchar_t* buf, std::size_t size, wchar_t const* fmt, va_list args)
{
    Scope scope;
    // Unlike vsnprintf, which returns the length it needed, vswprintf returns a negative number
    // when the text does not fit.
    return std::vswprintf(buf, size, fmt, args);
}

int WFormat(wchar_t* buf, std::size_t size, wchar_t const* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    int const n = WFormatV(buf, size, fmt, args);
    va_end(args);
    return n;
}

int WScanV(wchar_t const* text, wchar_t const* fmt, va_list args)
{
    Scope scope;
    return std::vswscanf(text, fmt, args);
}

int WScan(wchar_t const* text, wchar_t const* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    int const n = WScanV(text, fmt, args);
    va_end(args);
    return n;
}

#pragma GCC diagnostic pop

bool ParseDouble(char const* text, double* value, char const** end)
{
    if (!text || !value)
        return false;
    char* stop = nullptr;
    double const v = strtod_l(text, &stop, Get());
    // Nothing consumed means no number. "12.5px" stores 12.5 and leaves stop at the 'p'.
    if (stop == text)
        return false;
    *value = v;
    if (end)
        *end = stop;
    return true;
}

}  // namespace CLocale
