/*
 * Converts between plain C++ values and pairs of a type identifier and raw bytes. Incoming data is
 * checked against TypeSize and copied by Value::From; the factories store bytes through Raw, and
 * Numbers and AsUid take them back through Read. FromNumbers builds on the same helpers, so the
 * type tests in TypeSize, ChannelCount, Numbers and FromNumbers have to agree whenever a type is
 * added. An unknown type has size 0 and no channels, and is named by its identifier.
 */
#include "Platform/host/Values.h"

#include "Platform/avx2/AVX2.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <cwchar>

namespace avxhost {

acfUInt32 TypeSize(acfUID const& type)
{
    if (type == ACFTypeID_Double)
        return 8;
    if (type == ACFTypeID_Boolean || type == ACFTypeID_SInt32 || type == ACFTypeID_UInt32)
        return 4;
    if (type == ACFTypeID_UID || type == ACFTypeID_Point2D)
        return 16;
    if (type == ACFTypeID_ColorRGB)
        return 24;
    // A marker rather than a byte count: the length of a text is found from its terminator.
    if (type == ACFTypeID_UnicodeString)
        return kACFSizeTerminated;
    return 0;
}

std::string TypeName(acfUID const& type)
{
    struct Named {
        acfUID const* id;
        char const* name;
    };
    static Named const names[] = {
        {&ACFTypeID_Double, "Double"},   {&ACFTypeID_Boolean, "Boolean"},   {&ACFTypeID_SInt32, "SInt32"},
        {&ACFTypeID_UInt32, "UInt32"},   {&ACFTypeID_UID, "UID"},           {&ACFTypeID_Point2D, "Point2D"},
        {&ACFTypeID_ColorRGB, "ColorRGB"}, {&ACFTypeID_UnicodeString, "UnicodeString"},
    };
    for (Named const& n : names)
        if (*n.id == type)
            return n.name;
    return ToString(type);
}

// Must equal the length of the list Numbers returns for the type, since FromNumbers reads its
// channels by the same order.
unsigned ChannelCount(acfUID const& type)
{
    if (type == ACFTypeID_Point2D)
        return 2;
    if (type == ACFTypeID_ColorRGB)
        return 3;
    if (type == ACFTypeID_Double || type == ACFTypeID_Boolean || type == ACFTypeID_SInt32 ||
        type == ACFTypeID_UInt32)
        return 1;
    return 0;
}

bool Value::From(acfUID const& type, acfUInt32 size, void const* data, Value* out)
{
    if (!data || !out)
        return false;
    // A size of 0 means an unknown type and is refused even if the caller passes 0 too. A Double
    // passed with size 4 is refused because 8 is expected.
    acfUInt32 const expected = TypeSize(type);
    if (expected == 0 || size != expected)
        return false;
    Value v;
    v.type = type;
    if (expected == kACFSizeTerminated) {
        auto const* text = static_cast<wchar_t const*>(data);
        // The text must be terminated, as nothing else bounds the search. The terminator is
        // counted in: "ab" takes 12 bytes where wchar_t has 4.
        std::size_t const n = (std::wcslen(text) + 1) * sizeof(wchar_t);
        v.bytes.assign(static_cast<unsigned char const*>(data), static_cast<unsigned char const*>(data) + n);
    } else {
        v.bytes.assign(static_cast<unsigned char const*>(data), static_cast<unsigned char const*>(data) + size);
    }
    *out = std::move(v);
    return true;
}

namespace {

// T must be trivially copyable, and its size should be the one TypeSize gives for the type, or the
// value could not pass the check in From.
template <class T>
Value Raw(acfUID const& type, T const& value)
{
    Value v;
    v.type = type;
    v.bytes.resize(sizeof(T));
    std::memcpy(v.bytes.data(), &value, sizeof(T));
    return v;
}

// Gives a zeroed T when the byte count differs, so an empty or mismatched value reads as 0.
// Copying also avoids any demand on the alignment of the bytes.
template <class T>
T Read(Value const& v)
{
    T out{};
    if (v.bytes.size() == sizeof(T))
        std::memcpy(&out, v.bytes.data(), sizeof(T));
    return out;
}

}  // namespace

Value Value::Double(double v) { return Raw(ACFTypeID_Double, v); }
// The bits are stored unchanged: -1 stored as UInt32 comes back from Numbers as 4294967295.
Value Value::Int32(acfUID const& type, int32_t v) { return Raw(type, v); }
Value Value::Point(double x, double y) { return Raw(ACFTypeID_Point2D, _avx2Point2D{x, y}); }
Value Value::Color(double r, double g, double b) { return Raw(ACFTypeID_ColorRGB, _avx2RGB{r, g, b}); }
Value Value::Uid(acfUID const& id) { return Raw(ACFTypeID_UID, id); }

Value Value::Text(std::wstring const& text)
{
    Value v;
    v.type = ACFTypeID_UnicodeString;
    auto const* p = reinterpret_cast<unsigned char const*>(text.c_str());
    // c_str() guarantees the terminator that the extra character copies.
    v.bytes.assign(p, p + (text.size() + 1) * sizeof(wchar_t));
    return v;
}

std::vector<double> Value::Numbers() const
{
    if (type == ACFTypeID_Double)
        return {Read<double>(*this)};
    if (type == ACFTypeID_UInt32)
        return {static_cast<double>(Read<uint32_t>(*this))};
    if (type == ACFTypeID_SInt32 || type == ACFTypeID_Boolean)
        return {static_cast<double>(Read<int32_t>(*this))};
    if (type == ACFTypeID_Point2D) {
        _avx2Point2D const p = Read<_avx2Point2D>(*this);
        return {p.x, p.y};
    }
    if (type == ACFTypeID_ColorRGB) {
        _avx2RGB const c = Read<_avx2RGB>(*this);
        return {c.red, c.green, c.blue};
    }
    return {};
}

std::wstring Value::AsText() const
{
    if (type != ACFTypeID_UnicodeString || bytes.size() < sizeof(wchar_t))
        return std::wstring();
    // The string has a terminator of its own after these characters, so wcslen below stays in
    // bounds even if the bytes hold none. The text is then cut at the first terminator.
    std::wstring text(bytes.size() / sizeof(wchar_t), L'\0');
    std::memcpy(&text[0], bytes.data(), text.size() * sizeof(wchar_t));
    text.resize(std::wcslen(text.c_str()));
    return text;
}

acfUID Value::AsUid() const { return type == ACFTypeID_UID ? Read<acfUID>(*this) : acfUID_NULL; }

// The size must be the count of bytes held, which for a text includes the terminator.
bool Value::CopyTo(acfUID const& t, acfUInt32 size, void* out) const
{
    if (!out || t != type || size != bytes.size())
        return false;
    std::memcpy(out, bytes.data(), bytes.size());
    return true;
}

Value FromNumbers(acfUID const& type, std::vector<double> const& n)
{
    // Missing channels count as 0 and surplus numbers are ignored: a colour made from {0.5} is
    // 0.5, 0, 0.
    auto at = [&](std::size_t i) { return i < n.size() ? n[i] : 0.0; };
    if (type == ACFTypeID_Double)
        return Value::Double(at(0));
    // Rounds to the nearest whole number, halves away from zero, so 2.5 becomes 3.
    if (type == ACFTypeID_UInt32)
        return Raw(type, static_cast<uint32_t>(std::llround(at(0))));
    // A Boolean is rounded like an integer and not reduced to 0 or 1: 2 stays 2.
    if (type == ACFTypeID_SInt32 || type == ACFTypeID_Boolean)
        return Value::Int32(type, static_cast<int32_t>(std::llround(at(0))));
    if (type == ACFTypeID_Point2D)
        return Value::Point(at(0), at(1));
    if (type == ACFTypeID_ColorRGB)
        return Value::Color(at(0), at(1), at(2));
    // A text, a UID or an unknown type gives an empty value with the null type.
    return Value();
}

// Keeps ASCII and puts one '?' for any character above it, so the result cannot be turned back in
// general.
std::string Narrow(std::wstring const& text)
{
    std::string out;
    for (wchar_t c : text)
        out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

std::wstring Widen(std::string const& text)
{
    std::wstring out;
    // Reading the bytes as unsigned keeps 0xE9 as character 0xE9; a signed char would turn it
    // negative. Each byte becomes one character, so multi-byte sequences are not joined.
    for (unsigned char c : text)
        out += static_cast<wchar_t>(c);
    return out;
}

std::string ToString(acfUID const& id)
{
    // The text is 38 characters long with braces and hyphens, 39 with its terminator.
    char text[40];
    std::snprintf(text, sizeof(text), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", id.Data1, id.Data2,
                  id.Data3, id.Data4[0], id.Data4[1], id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5],
                  id.Data4[6], id.Data4[7]);
    return text;
}

}  // namespace avxhost
