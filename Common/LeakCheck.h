// The AddressSanitizer build's leak check, told to pass over what a library
// allocates for itself and keeps (or loses) for good, for the span of one
// call into it that runs no code of ours: what our code needs for the call
// is made before it, and what our code does with its result after it. The
// check takes every block allocated meanwhile for reachable, for as long as
// it lives, and so everything that hangs from it. Nothing in other builds.
#pragma once

#include "Common/Sanitizers.h"

#if defined(RB_ADDRESS_SANITIZER)
#define RB_LEAK_CHECK 1
#include <sanitizer/lsan_interface.h>
#else
#define RB_LEAK_CHECK 0
#endif

// Whether this build checks for leaks at exit.
constexpr bool kLeaksChecked = RB_LEAK_CHECK;

// Allocations of this thread while it lives are no leaks.
class LeakCheckPause {
public:
#if RB_LEAK_CHECK
    LeakCheckPause() { __lsan_disable(); }
    ~LeakCheckPause() { __lsan_enable(); }
#else
    LeakCheckPause() {}
    ~LeakCheckPause() {}
#endif
    LeakCheckPause(LeakCheckPause const&) = delete;
    LeakCheckPause& operator=(LeakCheckPause const&) = delete;
};
