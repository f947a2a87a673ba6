// Checks of the fuzz targets. A failed check prints what broke and aborts,
// so libFuzzer keeps the input as a finding like any crash.
#pragma once

#include <cstdio>
#include <cstdlib>

#define RB_FUZZ_CHECK(condition, what)                                                   \
    do {                                                                                 \
        if (!(condition)) {                                                              \
            std::fprintf(stderr, "%s:%d: %s (%s)\n", __FILE__, __LINE__, what, #condition); \
            std::abort();                                                                \
        }                                                                                \
    } while (0)
