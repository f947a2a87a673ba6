// The tool's diagnostics: one line each on standard output, as the system's
// other diagnostics. The engine starts the tool with its output on
// /dev/null; run by hand, it shows them.
#pragma once

namespace GPUWatching {

void Log(char const* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace GPUWatching
