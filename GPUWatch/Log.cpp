/*
 * Prints one prefixed line per call and flushes it, so a later kill cannot lose it.
 */
#include "GPUWatch/Log.h"

#include <cstdarg>
#include <cstdio>

namespace GPUWatching {

void Log(char const* format, ...)
{
    std::fputs("GPUWatch: ", stdout);
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace GPUWatching
