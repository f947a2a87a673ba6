// Which sanitizer instruments this build, as GCC and clang each tell it.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define RB_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RB_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define RB_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define RB_THREAD_SANITIZER 1
#endif
#endif
