// The debug assertion box: reports a broken invariant in the debug builds of
// the shared classes. It prints one line to standard output and asks, through
// the platform alert, whether to ignore the failure, break into the debugger
// or quit. Release builds carry no assertions.
#pragma once

namespace __VKDebug {

// Prints "Assertion failed: <condition>; in <function> (<file>#<line>) <message> "
// and shows the alert. Returns 0 for Ignore and Debug; Abort ends the process
// with exit(1). The extra message is cut to 510 characters.
int AssertBox(char const* condition, char const* function, char const* file, int line,
              char const* format, ...) __attribute__((format(printf, 5, 6)));

// Breaks into the debugger when one is attached (SIGTRAP); otherwise it only
// logs, so a stray Debug answer never kills the process.
void Debugger();

}  // namespace __VKDebug

// An empty extra message goes through "%s" so callers pass no zero-length
// format (that would trip -Wformat); the printed text is the same.
#if defined(VK_DEBUG)
#define VK_ASSERT(cond)                                                                      \
    ((cond) ? (void)0                                                                        \
            : (void)::__VKDebug::AssertBox(#cond, __PRETTY_FUNCTION__, __FILE__, __LINE__, \
                                           "%s", ""))
#define VK_ASSERT_MSG(cond, ...)                                                             \
    ((cond) ? (void)0                                                                        \
            : (void)::__VKDebug::AssertBox(#cond, __PRETTY_FUNCTION__, __FILE__, __LINE__, \
                                           __VA_ARGS__))
#else
// Unevaluated, so variables used only in assertions raise no unused warnings.
#define VK_ASSERT(cond) ((void)sizeof(!(cond)))
#define VK_ASSERT_MSG(cond, ...) ((void)sizeof(!(cond)))
#endif
