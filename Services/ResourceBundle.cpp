/*
 * Finds resource files below a bundle folder and works out which bundle the running program
 * belongs to. Open checks the folder, and the FindResource calls build a path under
 * Contents/Resources and answer it only when a regular file is there. Main goes from the
 * executable's path through BundleOfExecutable to Open. Failures come back as null, false or an
 * empty string.
 */
#include "Services/ResourceBundle.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace {

bool IsFolder(std::string const& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(std::string const& path)
{
    struct stat st {};
    // stat follows links, so a link to a regular file counts and a dangling one does not.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string LastComponent(std::string const& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

ResourceBundle* ResourceBundle::Open(char const* path)
{
    if (!path || !*path) return nullptr;
    // Trailing slashes go, so "/a/B/" is kept as "/a/B" and ResourcesPath joins cleanly; a lone
    // "/" stays.
    std::string folder(path);
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (!IsFolder(folder)) return nullptr;
    return new ResourceBundle(folder);
}

ResourceBundle* ResourceBundle::Main()
{
    // Worked out once, on the first call; a null result is kept as well.
    static ResourceBundle* const main = []() -> ResourceBundle* {
        char resolved[PATH_MAX] = {};
        if (!realpath("/proc/self/exe", resolved)) return nullptr;
        const std::string bundle = BundleOfExecutable(resolved);
        return bundle.empty() ? nullptr : Open(bundle.c_str());
    }();
    return main;
}

std::string ResourceBundle::FindResource(char const* name, char const* type) const
{
    if (!name || !*name) return std::string();
    std::string file = ResourcesPath() + "/" + name;
    if (type && *type) file += std::string(".") + type;
    return IsRegularFile(file) ? file : std::string();
}

std::string ResourceBundle::FindResource(char const* name, char const* type, char const* subdir) const
{
    if (!subdir || !*subdir) return FindResource(name, type);
    if (!name || !*name) return std::string();
    std::string file = ResourcesPath() + "/" + subdir + "/" + name;
    if (type && *type) file += std::string(".") + type;
    // The existence test alone would accept a file reached through ".." or a link leading out of
    // the resources.
    return IsRegularFile(file) && IsInsideResources(file) ? file : std::string();
}

bool ResourceBundle::IsInsideResources(std::string const& path) const
{
    char resolvedRoot[PATH_MAX] = {};
    char resolvedPath[PATH_MAX] = {};
    // realpath fails for a path that does not exist, so such a path counts as outside.
    if (!realpath(ResourcesPath().c_str(), resolvedRoot) || !realpath(path.c_str(), resolvedPath)) return false;
    // The added slash keeps a sibling such as "Resources2" from matching; the resources folder
    // itself does not match either.
    const std::string root = std::string(resolvedRoot) + "/";
    return std::string(resolvedPath).compare(0, root.size(), root) == 0;
}

std::string ResourceBundle::StripComponents(std::string const& path, int count)
{
    std::string rest = path;
    for (int i = 0; i < count; ++i) {
        while (rest.size() > 1 && rest.back() == '/') rest.pop_back();
        const std::size_t slash = rest.rfind('/');
        if (slash == std::string::npos || rest == "/") return std::string();
        // Keeps the root slash: "/a" less one component is "/", and stripping "/" again gives "".
        rest.erase(slash == 0 ? 1 : slash);
    }
    return rest;
}

// For "/a/B/Contents/MacOS/B" the two folder names match and the answer is "/a/B".
std::string ResourceBundle::BundleOfExecutable(std::string const& executable)
{
    const std::string macos = StripComponents(executable, 1);
    const std::string contents = StripComponents(executable, 2);
    if (macos.empty() || contents.empty() || LastComponent(macos) != "MacOS" || LastComponent(contents) != "Contents")
        return std::string();
    return StripComponents(executable, 3);
}
