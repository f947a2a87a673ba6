// Number formatting and parsing in the "C" locale, whatever the process locale.
//
// Texts that go into files (registry values, presets) must read back the same
// on every machine, so a host that calls setlocale(LC_ALL, "") must not turn
// their decimal points into commas. All functions are thread-safe: the locale
// switch is per thread and undone before they return.
#pragma once

#include <clocale>
#include <cstdarg>
#include <cstddef>
#include <locale.h>

namespace CLocale {

// The "C" locale object, created once and kept for the life of the process.
locale_t Get();

// Switches the calling thread to the "C" locale for the life of the object,
// for code that calls the C library's formatting functions directly.
class Scope {
public:
    Scope();
    ~Scope();
    Scope(Scope const&) = delete;
    Scope& operator=(Scope const&) = delete;

private:
    locale_t m_previous;
};

// snprintf / vsnprintf in the "C" locale.
int Format(char* buf, std::size_t size, char const* fmt, ...)
    __attribute__((format(printf, 3, 4)));
int FormatV(char* buf, std::size_t size, char const* fmt, va_list args)
    __attribute__((format(printf, 3, 0)));

// sscanf / vsscanf in the "C" locale: the number of items assigned, or EOF.
int Scan(char const* text, char const* fmt, ...) __attribute__((format(scanf, 2, 3)));
int ScanV(char const* text, char const* fmt, va_list args)
    __attribute__((format(scanf, 2, 0)));

// swprintf / vswprintf and swscanf / vswscanf in the "C" locale. The compiler
// cannot check wide formats, so pass literals only.
int WFormat(wchar_t* buf, std::size_t size, wchar_t const* fmt, ...);
int WFormatV(wchar_t* buf, std::size_t size, wchar_t const* fmt, va_list args);
int WScan(wchar_t const* text, wchar_t const* fmt, ...);
int WScanV(wchar_t const* text, wchar_t const* fmt, va_list args);

// strtod in the "C" locale. Returns false (and leaves *value alone) when the
// text does not begin with a number; *end, when given, gets the first byte
// after the number.
bool ParseDouble(char const* text, double* value, char const** end = nullptr);

// ASCII-only case mapping, as the "C" locale does it: bytes and characters
// outside A-Z / a-z come back unchanged.
inline int ToLowerAscii(int c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }
inline int ToUpperAscii(int c) { return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c; }

}  // namespace CLocale
