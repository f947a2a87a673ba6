// The GPU watch tool's reading of a queue message: whatever decodes keeps
// its names within 255 bytes and storable, and its report has a key whose
// file name fits and five values that write and read back. (That each value
// reads back byte for byte is the property-list target's concern.)
#include "Common/Mac/RegistryHelper.h"
#include "GPUWatch/GPUWatchMessage.h"
#include "GPUWatch/GPUWatchReport.h"
#include "Platform/cf/Plist.h"
#include "fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// The raw text of field i (0 to 3), as the tool splits the message.
std::string RawField(char const* text, std::size_t size, int index)
{
    // Fuzzer input has no terminator: strnlen stops at the first NUL or at size, whichever comes
    // first, and never reads past the input.
    std::string const whole(text, strnlen(text, size));
    std::size_t start = 0;
    // Needs at least index semicolons, since npos + 1 wraps to 0 and would start again at the
    // first field. For "a;b;c;d" and index 2, start goes 0, 2, 4 and the result is "c".
    for (int i = 0; i < index; ++i)
        start = whole.find(';', start) + 1;
    // With no further semicolon the count becomes huge, and substr cuts it to the end of the text.
    return whole.substr(start, whole.find(';', start) - start);
}

void CheckName(std::string const& name, std::string const& raw)
{
    RB_FUZZ_CHECK(name.size() <= GPUWatching::kFieldLimit, "a field longer than 255 bytes");
    RB_FUZZ_CHECK(raw.compare(0, name.size(), name) == 0, "a field that is not the start of its text");
    // A text within the limit must survive whole. A longer one may lose up to three bytes more
    // than the limit demands, so that a four-byte UTF-8 character is not split: one starting at
    // offset 252 would end at byte 256, so the cut falls at 252, and 252 + 3 is just enough.
    RB_FUZZ_CHECK(raw.size() <= GPUWatching::kFieldLimit ? name == raw : name.size() + 3 >= GPUWatching::kFieldLimit,
                  "a field cut more than one character short");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    char const* const text = reinterpret_cast<char const*>(data);
    GPUWatching::DecodedMessage message;
    long const n = static_cast<long>(size);
    if (GPUWatching::DecodeMessage(text, n, message) != GPUWatching::DecodeResult::Ok)
        return 0;
    RB_FUZZ_CHECK(n >= 1 && n <= GPUWatching::kReceiveLimit, "a message of a size the tool refuses");

    CheckName(message.host, RawField(text, size, 0));
    CheckName(message.product, RawField(text, size, 1));
    CheckName(message.effect, RawField(text, size, 2));
    // The identifier is left out of the storable check below; it is tested through the key built
    // from it.
    CheckName(message.identifier, RawField(text, size, 3));
    for (std::string const* name : {&message.host, &message.product, &message.effect})
        RB_FUZZ_CHECK(cf::IsStorableText(*name), "a name the registry refuses");

    std::string const key = GPUWatching::ReportKey(message.identifier);
    // Comes before the buffer below, which has room for a key of this length and its terminator.
    RB_FUZZ_CHECK(key.size() <= RegistryHelper::kMaxFileKey, "a report key too long");
    RB_FUZZ_CHECK(RegistryHelper::FileName(key.c_str()).size() <= 255, "a report file name too long");
    char again[RegistryHelper::kMaxFileKey + 1] = {};
    RegistryHelper::Normalize(again, sizeof again, key.c_str());
    // Normalising must leave the key as it is, or a report would be written under one name and
    // looked up under another.
    RB_FUZZ_CHECK(key == again, "a report key that normalises to another");

    GPUWatching::GPUWatchMessage render;
    render.host = message.host;
    render.product = message.product;
    render.effect = message.effect;
    render.type = message.type;
    // A fixed arrival keeps the report dependent on the input alone, so a finding can be repeated.
    render.arrival = 533240568;
    cf::PlistDict const values = GPUWatching::ReportValues(render);
    std::string file;
    RB_FUZZ_CHECK(cf::SerializePlist(values, file), "a report that cannot be written");
    cf::PlistDict read;
    RB_FUZZ_CHECK(cf::ParsePlist(file.data(), file.size(), read), "a written report that does not read");
    // Also guards the indexed reads below, up to entry 4.
    RB_FUZZ_CHECK(read.Size() == 5 && values.Size() == 5, "a report without its five values");
    // Entries are compared by position, so their order has to survive the round trip too.
    for (std::size_t i = 0; i < read.Size(); ++i)
        RB_FUZZ_CHECK(read.Entries()[i].name == values.Entries()[i].name && read.Entries()[i].value.IsString(),
                      "a value renamed or retyped");
    RB_FUZZ_CHECK(read.Entries()[4].name == "Shown" && read.Entries()[4].value.String() == "false",
                  "\"Shown\" not last");
    return 0;
}
