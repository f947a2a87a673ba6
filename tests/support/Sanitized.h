// RB_SANITIZED is defined where AddressSanitizer or ThreadSanitizer is built
// in: their shadow memory needs an unlimited address space, so tests that
// set an address-space limit skip there.
#pragma once

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define RB_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define RB_SANITIZED 1
#endif
#endif
