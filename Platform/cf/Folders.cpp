/*
 * Resolves a domain's Preferences folder to a path and creates it on request. FSFindFolder builds
 * the path from HomeFolder or SystemPath, tests it with IsFolder and turns to MakeFolders only
 * when it is missing and creation was asked for. Nothing is cached, so a changed environment
 * variable counts from the next call.
 */
#include "Platform/cf/Folders.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

std::string HomeFolder()
{
    char const* home = std::getenv("HOME");
    if (home && *home)
        return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no limit; 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    // A missing entry also returns 0, with found left null. pw_dir points into buffer, so it is
    // copied into the returned string.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir)
        return found->pw_dir;
    return std::string();
}

std::string SystemPath(std::string const& absolutePath)
{
    char const* env = std::getenv("VARNOOK_SYSTEM_ROOT");
    std::string root = env ? env : "";
    // "/tmp/t/" becomes "/tmp/t", and "/" becomes empty, so the join never doubles the slash.
    while (!root.empty() && root.back() == '/')
        root.pop_back();
    return root + absolutePath;
}

namespace {

bool IsFolder(std::string const& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool MakeFolders(std::string const& path, mode_t mode)
{
    // "/a/b" makes "/a", then "/a/b"; starting at 1 skips the leading slash.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        std::string const part = path.substr(0, slash);
        if (!part.empty() && mkdir(part.c_str(), mode) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            break;
    }
    // EEXIST is also what a plain file gives, so the last word is left to stat.
    return IsFolder(path);
}

OSErr FSFindFolder(short vRefNum, OSType folderType, Boolean createFolder, std::string* foundPath)
{
    if (!foundPath || folderType != kPreferencesFolderType)
        return paramErr;
    std::string path;
    mode_t mode;
    if (vRefNum == kUserDomain) {
        std::string const home = HomeFolder();
        if (home.empty())
            return fnfErr;
        path = home + "/Library/Preferences";
        mode = 0700;
    } else if (vRefNum == kLocalDomain) {
        path = SystemPath("/Library/Preferences");
        mode = 0755;
    } else {
        return paramErr;
    }
    if (!IsFolder(path) && !(createFolder && MakeFolders(path, mode)))
        return fnfErr;
    *foundPath = path;
    return noErr;
}
