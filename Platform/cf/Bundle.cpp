/*
 * Opens a bundle folder and finds functions in its executable through the dynamic loader. Creation
 * checks just that the folder exists; the executable is loaded on the first function lookup, under
 * the bundle's lock, and unloaded on release.
 */
#include "Platform/cf/Bundle.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <mutex>

struct __CFBundle {
    std::string path;
    std::mutex lock;
    void* module = nullptr;
    bool tried = false;
};

namespace {

bool Exists(std::string const& path, bool folder)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && (folder ? S_ISDIR(st.st_mode) : true);
}

std::string BaseName(std::string const& path)
{
    std::size_t const slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::size_t const dot = name.rfind('.');
    // Drops the last extension, so "ReelBasicsMac.bundle" gives "ReelBasicsMac"; a name whose only
    // dot comes first stays whole.
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

}  // namespace

CFBundleRef CFBundleCreate(std::string const& path)
{
    std::string folder = path;
    // A trailing slash would leave BaseName empty and spoil the executable path; the root "/" is
    // kept.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder.empty() || !Exists(folder, true))
        return nullptr;
    CFBundleRef bundle = new __CFBundle;
    bundle->path = folder;
    return bundle;
}

std::string CFBundleGetPath(CFBundleRef bundle) { return bundle ? bundle->path : std::string(); }

std::string CFBundleGetExecutablePath(CFBundleRef bundle)
{
    return bundle ? bundle->path + "/Contents/MacOS/" + BaseName(bundle->path) : std::string();
}

void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, char const* name)
{
    if (!bundle || !name)
        return nullptr;
    std::lock_guard<std::mutex> guard(bundle->lock);
    if (!bundle->tried) {
        // Set before loading, so a failed load is not retried and later lookups return null.
        bundle->tried = true;
        bundle->module = dlopen(CFBundleGetExecutablePath(bundle).c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    return bundle->module ? dlsym(bundle->module, name) : nullptr;
}

std::string CFBundleCopyAuxiliaryExecutablePath(CFBundleRef bundle, char const* name)
{
    if (!bundle || !name || !*name)
        return std::string();
    std::string const path = bundle->path + "/Contents/MacOS/" + name;
    return Exists(path, false) ? path : std::string();
}

void CFBundleRelease(CFBundleRef bundle)
{
    if (!bundle)
        return;
    // Function pointers obtained from this bundle must not be used after this, as their code may
    // be unmapped.
    if (bundle->module)
        dlclose(bundle->module);
    delete bundle;
}
