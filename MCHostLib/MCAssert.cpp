/*
 * Prints one failed check, with null texts shown as empty, and returns to the caller.
 */
#include "MCHostLib/MCAssert.h"

#include <cstdio>

void MCAssertFailed(char const* expression, char const* function, char const* file, int line)
{
    std::printf("Assertion failed: \"%s\" in %s (%s,%d)", expression ? expression : "", function ? function : "",
                file ? file : "", line);
    std::fflush(stdout);
}
