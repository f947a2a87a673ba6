// The hash of a stored shader record: 64-bit FNV-1a of the text. The GL
// manager checks it when it turns a record into GLSL.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr long long ShaderRecordHash(char const* text, std::size_t size)
{
    uint64_t h = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < size; ++i) {
        h ^= static_cast<unsigned char>(text[i]);
        h *= 0x100000001b3ull;
    }
    return static_cast<long long>(h);
}
