/*
 * Checks a URL, starts an opener process for it and keeps the child's pid until its end is
 * collected. OpenURL first reaps the children that have ended, then spawns the new one and records
 * it; WaitForURLOpeners blocks until the recorded ones are gone. The program name and the list of
 * children are shared by all threads under one mutex.
 */
#include "Platform/cf/OpenURL.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

extern char** environ;

namespace cf {

namespace {

struct Opener {
    pid_t pid;
    std::string url;
};

// Guards g_program and g_children. ProgramName and ReapFinished do not lock it themselves: their
// callers already hold it, and it is not recursive.
std::mutex g_mutex;
std::string g_program;  // "" for xdg-open
std::vector<Opener> g_children;

// The prefix must be given in lower case, since only the text's letters are folded.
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

// One write, so that messages from several threads do not interleave.
void SayNotOpened(std::string const& url, std::string const& why)
{
    const std::string text = "[Varnook] cannot open " + url + ": " + why + "\n";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

// An opener that ended in failure did not open its address: the user hears
// of it, since nothing else shows. A child that someone else collected
// (ECHILD) says nothing.
void ReportEnded(Opener const& opener, int status, std::string const& program)
{
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        SayNotOpened(opener.url, program + " exited with status " + std::to_string(WEXITSTATUS(status)));
    else if (WIFSIGNALED(status))
        SayNotOpened(opener.url, program + " ended by signal " + std::to_string(WTERMSIG(status)));
}

std::string ProgramName() { return g_program.empty() ? std::string("xdg-open") : g_program; }

// Children that ended are collected at the next open, so none stays a zombie
// for long and the caller never waits for a browser.
void ReapFinished()
{
    g_children.erase(std::remove_if(g_children.begin(), g_children.end(),
                                    [](Opener const& opener) {
                                        int status = 0;
                                        // With WNOHANG, 0 means the child still runs and stays
                                        // listed. Its pid means it ended and was collected here;
                                        // -1 means there is nothing to wait for, so the entry goes
                                        // without a report.
                                        const pid_t ended = waitpid(opener.pid, &status, WNOHANG);
                                        if (ended == opener.pid) ReportEnded(opener, status, ProgramName());
                                        return ended != 0;
                                    }),
                     g_children.end());
}

}  // namespace

bool IsOpenableURL(std::string const& url)
{
    if (!StartsWithIgnoringCase(url, "http://") && !StartsWithIgnoringCase(url, "https://") &&
        !StartsWithIgnoringCase(url, "file:///"))
        return false;
    // Read as unsigned, bytes from 0x80 up pass the test; as signed chars they would be negative
    // and count as controls.
    for (unsigned char c : url) {
        if (c <= 0x20 || c == 0x7F) return false;
    }
    return true;
}

bool IsOpenableWebURL(std::string const& url)
{
    // IsOpenableURL lets three schemes through, so ruling out file leaves http and https.
    return IsOpenableURL(url) && !StartsWithIgnoringCase(url, "file:");
}

bool OpenURL(std::string const& url)
{
    if (!IsOpenableURL(url)) return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    ReapFinished();
    const std::string program = ProgramName();
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    // posix_spawnp returns the error number itself instead of setting errno. Only a started child
    // is recorded, so each listed pid is one to wait for.
    if (const int error = posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ)) {
        SayNotOpened(url, program + ": " + std::strerror(error));
        return false;
    }
    g_children.push_back({pid, url});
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
    // The lock is held through the whole wait, so an OpenURL on another thread blocks until the
    // last opener ends.
    for (Opener const& opener : g_children) {
        int status = 0;
        pid_t ended = 0;
        // A signal can interrupt the wait before the child ends, so EINTR tries again; any other
        // error leaves the loop without a report.
        while ((ended = waitpid(opener.pid, &status, 0)) < 0 && errno == EINTR) {
        }
        if (ended == opener.pid) ReportEnded(opener, status, ProgramName());
    }
    g_children.clear();
}

}  // namespace cf
