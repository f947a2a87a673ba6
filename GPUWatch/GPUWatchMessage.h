// A message of the GPU watch queue as the tool reads it, and the record of a
// render that has started.
//
// The text is "host;product;effect;identifier;type" (GPUWatchHelper.h). The
// first four fields are kept to 255 bytes each, cut before a character that
// would not fit whole; the type is the number that the type text (at most 15
// bytes) starts with, as atoi reads it. A message is malformed, and dropped,
// when its size is not 1 to 1024 bytes, when it lacks one of the four ';'
// (the text ends at its first NUL), or when a name is not text that the
// registry can store (UTF-8 without control characters): its report could
// never be written.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>

namespace GPUWatching {

constexpr int kReceiveLimit = 1024;
constexpr std::size_t kFieldLimit = 255;
constexpr std::size_t kTypeTextLimit = 15;

// What msgrcv fills: the type word, then the data, with room for one byte
// over the limit, so that a longer message (received cut, with MSG_NOERROR)
// shows as too large instead of passing for a 1024-byte one.
struct ReceiveBuffer {
    long type;
    char data[kReceiveLimit + 1];
};

enum class DecodeResult {
    Ok,
    BadSize,           // n outside 1..1024
    MissingSeparator,  // fewer than four ';'
    NotText,           // host, product or effect cannot be stored
};

struct DecodedMessage {
    std::string host;
    std::string product;
    std::string effect;
    std::string identifier;
    int type = 0;
};

// The message whose text is the first n bytes at text (the type word's eight
// bytes are the text's first eight). Reads nothing unless 1 <= n <= 1024.
DecodeResult DecodeMessage(char const* text, long n, DecodedMessage& out);

char const* DescribeDecodeResult(DecodeResult result);

// A render that has started and not yet ended.
struct GPUWatchMessage {
    std::string host;
    std::string product;
    std::string effect;
    int type = 0;
    time_t arrival = 0;       // wall clock, for the report
    double arrivalTick = 0;   // monotonic seconds, for the age
};

}  // namespace GPUWatching
