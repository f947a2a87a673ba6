// Loadable bundles: a folder <name>.<ext>/Contents/MacOS/<name> whose
// executable is a shared object. A bundle exists when its folder does; the
// executable is loaded on the first symbol lookup (so a bundle that is there
// but cannot be loaded shows as a missing symbol) and unloaded on release.
#pragma once

#include <string>

struct __CFBundle;
typedef __CFBundle* CFBundleRef;

// A bundle for the folder, or null when the path is empty or not a folder.
CFBundleRef CFBundleCreate(std::string const& path);
// The exported function, or null (the executable is missing, does not load,
// or lacks the name).
void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, char const* name);
// <bundle>/Contents/MacOS/<name> when it exists, else "".
std::string CFBundleCopyAuxiliaryExecutablePath(CFBundleRef bundle, char const* name);
// <bundle>/Contents/MacOS/<bundle name without extension>.
std::string CFBundleGetExecutablePath(CFBundleRef bundle);
std::string CFBundleGetPath(CFBundleRef bundle);
// Unloads the executable when it was loaded and frees the handle.
void CFBundleRelease(CFBundleRef bundle);
