/*
 * Runs a check in a forked child whose HOME is a temporary folder. The parent builds that folder
 * before the fork, collects the check's messages through a pipe until it closes, then reaps the
 * child for its status and deletes the folder.
 */
#include "Platform/host/ScratchSettings.h"

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace avxhost {

namespace {

bool CopyFile(std::string const& from, std::string const& to)
{
    // O_NOFOLLOW refuses a link and O_NONBLOCK keeps a FIFO from blocking the open; the fstat
    // below then admits regular files only.
    int const in = open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st {};
    int const out = fstat(in, &st) == 0 && S_ISREG(st.st_mode)
                        ? open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)
                        : -1;
    bool ok = out >= 0;
    char buffer[65536];
    // End of file leaves `ok` true; a read error or a short write ends the copy with false.
    for (ssize_t n = 0; ok && (n = read(in, buffer, sizeof buffer)) != 0;)
        ok = n > 0 && write(out, buffer, static_cast<std::size_t>(n)) == n;
    close(in);
    if (out >= 0)
        close(out);
    return ok;
}

// The scratch home: Library/Preferences with copies of the user's Varnook
// settings, and the user's Library/Application Support.
bool MakeHome(std::string const& scratch)
{
    char const* home = std::getenv("HOME");
    std::string const library = scratch + "/Library";
    std::string const preferences = library + "/Preferences";
    if (mkdir(library.c_str(), 0700) != 0 || mkdir(preferences.c_str(), 0700) != 0)
        return false;
    // Without a HOME there is nothing to copy or link, and the empty Preferences folder will do.
    if (!home || !*home)
        return true;
    std::string const user = std::string(home) + "/Library";
    if (symlink((user + "/Application Support").c_str(), (library + "/Application Support").c_str()) != 0)
        return false;
    DIR* folder = opendir((user + "/Preferences").c_str());
    if (!folder)
        return true;
    // A file that cannot be copied is the child's to miss, as a file that
    // cannot be read would be.
    while (dirent const* entry = readdir(folder))
        if (std::strncmp(entry->d_name, "com.varnook.", 12) == 0)
            CopyFile(user + "/Preferences/" + entry->d_name, preferences + "/" + entry->d_name);
    closedir(folder);
    return true;
}

// Every entry, links as links: the linked Application Support stays whole.
int RemoveEntry(char const* path, struct stat const*, int, FTW*)
{
    remove(path);
    return 0;
}

// FTW_DEPTH visits a folder after its contents, so that it is empty when removed. FTW_PHYS is
// vital: following the Application Support link would delete the user's own files.
void RemoveTree(std::string const& path) { nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

[[noreturn]] void RunChild(std::string const& scratch, int messages,
                           std::function<int(std::FILE* messages)> const& check)
{
    int const null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0 || dup2(null, STDOUT_FILENO) < 0 || dup2(null, STDERR_FILENO) < 0)
        _exit(1);
    setenv("HOME", scratch.c_str(), 1);
    setenv("VK_UI", "headless", 1);
    std::FILE* stream = fdopen(messages, "w");
    if (!stream)
        _exit(1);
    int status = 1;
    try {
        status = check(stream);
    } catch (...) {
        status = 1;
    }
    // _exit does not flush stdio, so messages still in the buffer would be lost without this.
    std::fflush(stream);
    // Nothing of the parent's (its buffers, its exit handlers) runs twice.
    _exit(status);
}

}  // namespace

ScratchRun RunWithScratchSettings(std::function<int(std::FILE* messages)> const& check)
{
    ScratchRun run;
    char const* tmp = std::getenv("TMPDIR");
    // Not const, since mkdtemp writes the chosen name over the X's in place.
    std::string scratch = std::string(tmp && *tmp ? tmp : "/tmp") + "/avxedit-check-XXXXXX";
    if (!mkdtemp(scratch.data()))
        return run;
    int pipe[2];
    if (!MakeHome(scratch) || pipe2(pipe, O_CLOEXEC) != 0) {
        RemoveTree(scratch);
        return run;
    }
    // fork copies unwritten stdio buffers, so they are emptied first.
    std::fflush(nullptr);
    pid_t const child = fork();
    if (child == 0)
        RunChild(scratch, pipe[1], check);
    // The parent's copy of the write end must go, or the read loop would never see end of file.
    close(pipe[1]);
    if (child > 0) {
        char buffer[4096];
        // Drained before waitpid: a child with more to say than the pipe holds would block in its
        // write while the parent waited for it.
        for (ssize_t n; (n = read(pipe[0], buffer, sizeof buffer)) != 0;) {
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                break;
            run.message.append(buffer, static_cast<std::size_t>(n));
        }
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        // An exit with 3 gives `ran` true and status 3; a child ended by a signal gives `ran`
        // false and status 1, with the messages read so far kept.
        run.ran = WIFEXITED(status);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1;
    }
    close(pipe[0]);
    RemoveTree(scratch);
    return run;
}

}  // namespace avxhost
