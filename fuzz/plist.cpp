// The property-list reader of the preferences registry. Whatever parses must
// be writable, and the written file must parse to the same dictionary.
#include "Platform/cf/Plist.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Declared ahead because the two comparisons call each other: a dictionary compares its values,
// and a value may be a dictionary again.
bool SameDict(cf::PlistDict const& a, cf::PlistDict const& b);

// Values the dictionary does not model are compared as the writer writes them.
std::string Written(cf::PlistValue const& value)
{
    cf::PlistDict one;
    // The writer takes a whole dictionary, so the value goes in under a fixed key; two texts can
    // then differ only through their values.
    one.Set("v", value);
    std::string text;
    RB_FUZZ_CHECK(cf::SerializePlist(one, text), "a kept value cannot be written");
    return text;
}

bool SameValue(cf::PlistValue const& a, cf::PlistValue const& b)
{
    if (a.GetKind() != b.GetKind())
        return false;
    switch (a.GetKind()) {
    case cf::PlistValue::Kind::String:
        return a.String() == b.String();
    case cf::PlistValue::Kind::Dict:
        return SameDict(*a.Dict(), *b.Dict());
    case cf::PlistValue::Kind::Other:
        // The element name is compared first, and only values with equal names are written out.
        return a.ElementName() == b.ElementName() && Written(a) == Written(b);
    }
    return false;
}

bool SameDict(cf::PlistDict const& a, cf::PlistDict const& b)
{
    // Equal sizes let the loop below index both entry lists with one counter.
    if (a.Size() != b.Size())
        return false;
    for (std::size_t i = 0; i < a.Size(); ++i) {
        cf::PlistDict::Entry const& x = a.Entries()[i];
        cf::PlistDict::Entry const& y = b.Entries()[i];
        // Entries are matched by position, so the same names and values in another order count as
        // a different dictionary.
        if (x.name != y.name || !SameValue(x.value, y.value))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, std::size_t size)
{
    cf::PlistDict first;
    // Refused input ends the run without a finding; only what parses is held to the round trip.
    if (!cf::ParsePlist(reinterpret_cast<char const*>(data), size, first))
        return 0;
    std::string text;
    RB_FUZZ_CHECK(cf::SerializePlist(first, text), "a dictionary that was read cannot be written");
    cf::PlistDict second;
    RB_FUZZ_CHECK(cf::ParsePlist(text.data(), text.size(), second), "the written file does not parse");
    RB_FUZZ_CHECK(SameDict(first, second), "the written file reads as another dictionary");
    return 0;
}
