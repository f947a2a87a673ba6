/*
 * Reports a failed assertion on standard output and in an alert, then acts on the answer: carry
 * on, break into a debugger or exit. AssertBox does this in that order and gives the alert a
 * preset answer from the environment, if there is one. The Debug answer goes to Debugger, which
 * raises SIGTRAP only while the process is being traced.
 */
#include "Common/VKDebug.h"

#include "Platform/ui/Alert.h"

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// A null pointer is undefined both for "%s" and for std::string's +, and AssertBox uses its texts
// in both.
char const* Text(char const* s) { return s ? s : "(null)"; }

// VK_ASSERT_ACTION=ignore|abort|debug picks the answer when nobody can click.
std::optional<ui::AlertButton> ActionFromEnvironment() {
    char const* action = std::getenv("VK_ASSERT_ACTION");
    if (!action) return std::nullopt;
    if (std::strcmp(action, "ignore") == 0) return ui::AlertButton::Default;
    if (std::strcmp(action, "debug") == 0) return ui::AlertButton::Alternate;
    if (std::strcmp(action, "abort") == 0) return ui::AlertButton::Other;
    return std::nullopt;
}

bool TracerAttached() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The number after the 10-character label is 0 when nothing traces the process. If the
        // file cannot be opened, the loop never runs and the answer is false.
        if (line.compare(0, 10, "TracerPid:") == 0) return std::atol(line.c_str() + 10) != 0;
    }
    return false;
}

}  // namespace

namespace __VKDebug {

void Debugger() {
    // Without a tracer SIGTRAP would end the process; the developer asked to
    // look, not to quit.
    if (TracerAttached()) {
        std::raise(SIGTRAP);
        return;
    }
    std::fputs("Debugger(): no debugger attached, continuing\n", stderr);
}

int AssertBox(char const* condition, char const* function, char const* file, int line,
              char const* format, ...) {
    char message[512];
    std::memset(message, 0, sizeof message);
    if (format) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(message, 511, format, args);
        va_end(args);
    }

    std::printf("Assertion failed: %s; in %s (%s#%d) %s \n", Text(condition), Text(function),
                Text(file), line, message);
    // Flushed before the alert, so the line is already out while the question is open or if the
    // process ends there.
    std::fflush(stdout);

    ui::AlertRequest alert;
    alert.title = "Assertion failed";
    char head[64];
    std::snprintf(head, sizeof head, "#%d\n\n", line);
    alert.message = std::string("Condition: ") + Text(condition) + "\n\nIn " + Text(function) +
                    "\n" + Text(file) + head + message;
    alert.defaultButton = "Ignore";
    alert.alternateButton = "Debug";
    alert.otherButton = "Abort";
    alert.unattendedAnswer = ActionFromEnvironment();

    switch (ui::RunAlert(alert)) {
    case ui::AlertButton::Alternate:
        Debugger();
        break;
    case ui::AlertButton::Other:
        // exit does not return, so control cannot fall into the default case.
        std::exit(1);
    default:
        break;  // Ignore, or an alert that could not be shown
    }
    return 0;
}

}  // namespace __VKDebug
