/*
 * Lists the process's modules by path, then asks each in turn for the name and returns the first
 * that defines it.
 */
#include "Platform/host/LoadedModules.h"

#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>

namespace avxhost {

namespace {

int CollectName(dl_phdr_info* info, std::size_t, void* data)
{
    // The main program is listed with an empty name and is left out.
    if (info->dlpi_name && *info->dlpi_name)
        static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
    return 0;
}

}  // namespace

void* LoadedModuleEntry(char const* name)
{
    std::vector<std::string> modules;
    dl_iterate_phdr(CollectName, &modules);
    for (std::string const& module : modules) {
        void* handle = dlopen(module.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (!handle)
            continue;
        void* const entry = dlsym(handle, name);
        Dl_info where{};
        // dlsym also searches a module's dependencies, so the address must lie in this very
        // module's file.
        bool const own = entry && dladdr(entry, &where) && where.dli_fname && module == where.dli_fname;
        // The module stays loaded: whoever loaded it holds it.
        dlclose(handle);
        if (own)
            return entry;
    }
    return nullptr;
}

}  // namespace avxhost
