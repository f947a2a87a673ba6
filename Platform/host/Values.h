// Typed values as the framework passes them: a type identifier and bytes.
#pragma once

#include "Platform/avx2/ACF.h"

#include <string>
#include <vector>

namespace avxhost {

// The byte count of a value of the type: kACFSizeTerminated for a text, 0 for
// a type the host does not know.
acfUInt32 TypeSize(acfUID const& type);
// "Double", "Point2D"... for messages.
std::string TypeName(acfUID const& type);

struct Value {
    acfUID type = acfUID_NULL;
    std::vector<unsigned char> bytes;  // a text keeps its terminator

    // The value the plug-in passed, or false (with *out untouched) when the
    // size does not fit the type.
    static bool From(acfUID const& type, acfUInt32 size, void const* data, Value* out);

    static Value Double(double v);
    static Value Int32(acfUID const& type, int32_t v);  // SInt32, UInt32 or Boolean
    static Value Point(double x, double y);
    static Value Color(double r, double g, double b);
    static Value Uid(acfUID const& id);
    static Value Text(std::wstring const& text);

    // The value as doubles: 1 for scalars, 2 for a point, 3 for a colour;
    // empty for a text or a UID.
    std::vector<double> Numbers() const;
    std::wstring AsText() const;
    acfUID AsUid() const;
    // Copies the value out when the type and size match the value's.
    bool CopyTo(acfUID const& type, acfUInt32 size, void* out) const;
};

// A value of the type from doubles (one per channel); the inverse of Numbers.
Value FromNumbers(acfUID const& type, std::vector<double> const& numbers);
// The number of double channels of a type (0 when it has none).
unsigned ChannelCount(acfUID const& type);

std::string Narrow(std::wstring const& text);
std::wstring Widen(std::string const& text);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
std::string ToString(acfUID const& id);

}  // namespace avxhost
