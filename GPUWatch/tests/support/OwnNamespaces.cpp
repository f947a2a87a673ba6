#include "GPUWatch/tests/support/OwnNamespaces.h"

#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace watchtest {

namespace {

bool WriteProcFile(char const* path, std::string const& text)
{
    int const fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool const ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

std::string EnterOwnNamespaces(int kinds)
{
    if (unshare(kinds) == 0)
        return std::string();
    std::string const direct = std::strerror(errno);
    // The ids as they are outside: inside they read as the overflow id until
    // they are mapped.
    uid_t const uid = geteuid();
    gid_t const gid = getegid();
    if (unshare(CLONE_NEWUSER | kinds) != 0)
        return "no namespace of our own (" + direct + ") and no user namespace (" + std::strerror(errno) + ")";
    if (!WriteProcFile("/proc/self/setgroups", "deny") ||
        !WriteProcFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
        !WriteProcFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
        return std::string("the user namespace's ids cannot be mapped: ") + std::strerror(errno);
    return std::string();
}

std::string Failed(char const* what) { return std::string(what) + ": " + std::strerror(errno); }

// The folder right below /tmp that holds a path, or empty where the path
// lies elsewhere.
std::string TmpFolderHolding(char const* path)
{
    char resolved[PATH_MAX];
    if (!realpath(path, resolved))
        return std::string();
    std::string const full = resolved;
    std::string const prefix = "/tmp/";
    if (full.compare(0, prefix.size(), prefix) != 0)
        return std::string();
    return full.substr(0, full.find('/', prefix.size()));
}

// The machine's folders that a new /tmp shows through mounts of its own:
// removing them through those paths takes their content, but the folder
// itself is a mount point there. They are removed from the machine's /tmp,
// once empty, as the process ends.
struct KeptFolder {
    int machineTmp;
    std::string name;
};
std::vector<KeptFolder> g_keptFolders;

void RemoveKeptFolders()
{
    for (KeptFolder const& folder : g_keptFolders)
        unlinkat(folder.machineTmp, folder.name.c_str(), AT_REMOVEDIR);
}

void RemoveAtExit(int machineTmp, std::string const& name)
{
    if (g_keptFolders.empty())
        std::atexit(RemoveKeptFolders);
    int const fd = fcntl(machineTmp, F_DUPFD_CLOEXEC, 0);
    if (fd >= 0)
        g_keptFolders.push_back({fd, name});
}

}  // namespace

std::string EnterOwnIpcNamespace() { return EnterOwnNamespaces(CLONE_NEWIPC); }

std::string EnterOwnTmp(std::vector<std::string> const& keep)
{
    std::vector<std::string> folders = keep;
    folders.push_back(testsupport::ProcessRoot());
    // A clone under /tmp keeps its build and source folders in sight: the
    // tests run programs from there.
    for (char const* path : {"/proc/self/exe", "."}) {
        std::string const folder = TmpFolderHolding(path);
        if (!folder.empty())
            folders.push_back(folder);
    }
    std::string const why = EnterOwnNamespaces(CLONE_NEWNS);
    if (!why.empty())
        return why;
    // Nothing mounted from here on reaches the machine's namespace.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return Failed("the mounts cannot be made private");
    // The machine's /tmp as this namespace has it, reached through this
    // once the new one covers it.
    int const machineTmp = open("/tmp", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (machineTmp < 0)
        return Failed("no /tmp");
    std::string result;
    if (mount("tmpfs", "/tmp", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") != 0)
        result = Failed("no /tmp of our own");
    std::string const prefix = "/tmp/";
    for (std::string const& folder : folders) {
        if (!result.empty())
            break;
        if (folder.compare(0, prefix.size(), prefix) != 0)
            continue;  // not covered
        std::string const name = folder.substr(prefix.size());
        std::string const source = "/proc/self/fd/" + std::to_string(machineTmp) + "/" + name;
        testsupport::MakeDirs(folder);
        if (mount(source.c_str(), folder.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
            result = Failed(("cannot keep " + folder).c_str());
        else
            RemoveAtExit(machineTmp, name);
    }
    close(machineTmp);
    return result;
}

}  // namespace watchtest
