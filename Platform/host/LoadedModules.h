// Entry points of the modules the plug-in loaded into the process, found by
// name: the plug-in and the engine load them with RTLD_LOCAL, so that the
// process's own lookup does not reach them.
#pragma once

namespace avxhost {

// The entry point `name` of a loaded module that defines it itself (not one
// that a module it loads offers); null when no module does.
void* LoadedModuleEntry(char const* name);

}  // namespace avxhost
