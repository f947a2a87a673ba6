/*
 * Runs python3 with a script given on its command line and collects its standard output through a
 * pipe. Failures come back as text in place of the output, so a comparison in a test shows them.
 * PlistAsJson is one such script, with the file's path as its argument.
 */
#include "tests/support/Python.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

std::string RunPython(std::string const& script, std::vector<std::string> const& args)
{
    int out[2];
    if (pipe(out) != 0)
        return "pipe failed";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> argvText{"python3", "-c", script};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argvText)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    int const rc = posix_spawnp(&pid, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copy; if ours stayed open, the read loop below would never meet the
    // end of the pipe.
    close(out[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    // Emptied before waitpid, since a child blocked on a full pipe would never exit.
    while (rc == 0 && (n = read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    if (rc != 0)
        return "spawn failed";
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "exit " + std::to_string(WEXITSTATUS(status));
    return text;
}

std::string PlistAsJson(std::string const& path)
{
    // json calls tag only for values it cannot write itself: the bytes 01 ff become {"data":
    // "01ff"}. Any other such type raises, and the caller gets "exit 1".
    static char const kDump[] = R"(
import datetime, json, plistlib, sys
def tag(o):
    if isinstance(o, bytes): return {"data": o.hex()}
    if isinstance(o, datetime.datetime): return {"date": o.isoformat()}
    raise TypeError(type(o))
with open(sys.argv[1], "rb") as f:
    print(json.dumps(plistlib.load(f), sort_keys=True, default=tag), end="")
)";
    return RunPython(kDump, {path});
}

}  // namespace testsupport
