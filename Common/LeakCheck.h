// The AddressSanitizer build's leak check, told to pass over what a library
// allocates for itself and keeps (or loses) for good, for the span of one
// call into it that runs no code of ours. Nothing in other builds.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define RB_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RB_LEAK_CHECK 1
#endif
#endif

#if defined(RB_LEAK_CHECK)
#include <sanitizer/lsan_interface.h>
#endif

// Whether this build checks for leaks at exit.
#if defined(RB_LEAK_CHECK)
constexpr bool kLeaksChecked = true;
#else
constexpr bool kLeaksChecked = false;
#endif

// Allocations of this thread while it lives are no leaks.
class LeakCheckPause {
public:
#if defined(RB_LEAK_CHECK)
    LeakCheckPause() { __lsan_disable(); }
    ~LeakCheckPause() { __lsan_enable(); }
#else
    LeakCheckPause() {}
    ~LeakCheckPause() {}
#endif
    LeakCheckPause(LeakCheckPause const&) = delete;
    LeakCheckPause& operator=(LeakCheckPause const&) = delete;
};
