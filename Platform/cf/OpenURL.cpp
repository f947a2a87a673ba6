#include "Platform/cf/OpenURL.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

extern char** environ;

namespace cf {

namespace {

std::mutex g_mutex;
std::string g_program;  // "" for xdg-open
std::vector<pid_t> g_children;

bool StartsWithIgnoringCase(std::string const& text, char const* prefix)
{
    std::size_t i = 0;
    for (; prefix[i]; ++i) {
        if (i >= text.size()) return false;
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// Children that ended are collected at the next open, so none stays a zombie
// for long and the caller never waits for a browser.
void ReapFinished()
{
    g_children.erase(std::remove_if(g_children.begin(), g_children.end(),
                                    [](pid_t pid) {
                                        int status = 0;
                                        return waitpid(pid, &status, WNOHANG) != 0;
                                    }),
                     g_children.end());
}

}  // namespace

bool IsOpenableURL(std::string const& url)
{
    if (!StartsWithIgnoringCase(url, "http://") && !StartsWithIgnoringCase(url, "https://") &&
        !StartsWithIgnoringCase(url, "file:///"))
        return false;
    for (unsigned char c : url) {
        if (c <= 0x20 || c == 0x7F) return false;
    }
    return true;
}

bool IsOpenableWebURL(std::string const& url)
{
    return IsOpenableURL(url) && !StartsWithIgnoringCase(url, "file:");
}

bool OpenURL(std::string const& url)
{
    if (!IsOpenableURL(url)) return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    ReapFinished();
    const std::string program = g_program.empty() ? std::string("xdg-open") : g_program;
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
    g_children.push_back(pid);
    return true;
}

std::string FileURLForPath(std::string const& path)
{
    static char const hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~' || c == '/';
        if (keep) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

void SetURLOpenerProgram(std::string const& program)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_program = program;
}

void WaitForURLOpeners()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    for (pid_t pid : g_children) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    g_children.clear();
}

}  // namespace cf
