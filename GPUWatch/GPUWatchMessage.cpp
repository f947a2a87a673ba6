/*
 * Splits a message's bytes at the first four ';' into names, identifier and type text, then cuts,
 * reads and checks them. The fields stay pointers into the caller's buffer until the record is
 * built, so nothing is copied for a message that lacks a separator. The record is handed over
 * whole or not at all, so the caller's own survives a refused message.
 */
#include "GPUWatch/GPUWatchMessage.h"

#include "Common/OpenGLHelpers/GPUWatchProtocol.h"
#include "Platform/cf/Plist.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace GPUWatching {

namespace {

// atoi's reading (blanks, a sign, digits) without its overflow: a number
// beyond int is no type at all rather than whatever it wraps to.
int ReadType(char const* text, std::size_t size)
{
    // The extra byte stays zero, so strtol stops even after 15 digits.
    char digits[kTypeTextLimit + 1] = {};
    std::memcpy(digits, text, size < kTypeTextLimit ? size : kTypeTextLimit);
    long const value = std::strtol(digits, nullptr, 10);
    // 4294967297 gives 0 here, where a plain cast would wrap it to 1.
    return value < INT_MIN || value > INT_MAX ? 0 : static_cast<int>(value);
}

}  // namespace

DecodeResult DecodeMessage(char const* text, long n, DecodedMessage& out)
{
    if (!text || n < 1 || n > kReceiveLimit)
        return DecodeResult::BadSize;
    // The text is read as a C string that ends at n at the latest.
    std::size_t const size = strnlen(text, static_cast<std::size_t>(n));
    char const* const end = text + size;
    char const* fields[5];
    std::size_t lengths[5];
    char const* start = text;
    for (int i = 0; i < 4; ++i) {
        char const* const separator = static_cast<char const*>(std::memchr(start, ';', end - start));
        if (!separator)
            return DecodeResult::MissingSeparator;
        fields[i] = start;
        lengths[i] = static_cast<std::size_t>(separator - start);
        start = separator + 1;
    }
    // The rest is the type text, further ';' included: "2;9" reads as 2.
    fields[4] = start;
    lengths[4] = static_cast<std::size_t>(end - start);

    DecodedMessage message;
    message.host = CutAtCharacter(fields[0], lengths[0], kFieldLimit);
    message.product = CutAtCharacter(fields[1], lengths[1], kFieldLimit);
    message.effect = CutAtCharacter(fields[2], lengths[2], kFieldLimit);
    message.identifier = CutAtCharacter(fields[3], lengths[3], kFieldLimit);
    message.type = ReadType(fields[4], lengths[4]);
    // The identifier is not checked: it goes into the report's key, which ReportKey normalises,
    // not into a value.
    if (!cf::IsStorableText(message.host) || !cf::IsStorableText(message.product) ||
        !cf::IsStorableText(message.effect))
        return DecodeResult::NotText;
    out = std::move(message);
    return DecodeResult::Ok;
}

char const* DescribeDecodeResult(DecodeResult result)
{
    switch (result) {
    case DecodeResult::Ok:
        return "well-formed";
    case DecodeResult::BadSize:
        return "size not between 1 and 1024 bytes";
    case DecodeResult::MissingSeparator:
        return "fewer than four ';'";
    case DecodeResult::NotText:
        return "a name that is not UTF-8 text";
    }
    return "unknown";
}

}  // namespace GPUWatching
