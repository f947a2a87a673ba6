#include "Common/OpenGLHelpers/GPUWatchProtocol.h"

#include "Common/OpenGLHelpers/GPUWatchHelper.h"

#include <cerrno>
#include <cstdlib>

namespace GPUWatching {

key_t ConfiguredQueueKey()
{
    char const* text = std::getenv(kGPUWatchKeyVariable);
    if (!text || !*text)
        return GPUWatchQueueKey;
    if (*text < '0' || *text > '9')
        return 0;
    errno = 0;
    char* end = nullptr;
    unsigned long long const value = std::strtoull(text, &end, 0);
    if (errno != 0 || *end != '\0' || value == 0 || value > 0xFFFFFFFFull)
        return 0;
    return static_cast<key_t>(static_cast<unsigned>(value));
}

std::string CutAtCharacter(char const* text, std::size_t size, std::size_t limit)
{
    if (size <= limit)
        return std::string(text, size);
    std::size_t end = limit;
    // A character is at most four bytes: back over at most three
    // continuation bytes to the start of the one that was cut.
    for (int i = 0; i < 3 && end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80; ++i)
        --end;
    if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0xC0)
        end = limit;  // no character was cut: plain bytes, or not UTF-8 at all
    return std::string(text, end);
}

}  // namespace GPUWatching
