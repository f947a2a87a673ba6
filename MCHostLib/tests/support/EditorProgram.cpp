/*
 * Runs the program as a child process and waits for it to end. The command line is assembled from
 * the launch options, both output streams go to files, and those files are read back into the
 * result.
 */
#include "MCHostLib/tests/support/EditorProgram.h"

#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace mchosttest {

Finished RunEditorProgram(std::string const& program, std::string const& scratch, std::vector<std::string> args,
                          EditorLaunch const& launch)
{
    // Both inserts go to the front, so the later one ends up first: wrapper, program, --plugin,
    // path, then the caller's arguments. Under a "sh -c" wrapper the program thus becomes $0.
    args.insert(args.begin(), {program, "--plugin", launch.plugin.empty() ? PluginFolder(launch.folder) : launch.plugin});
    args.insert(args.begin(), launch.wrapper.begin(), launch.wrapper.end());
    std::vector<char*> argv;
    // The pointers borrow the strings in args, which must not change from here until the spawn.
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string const out = launch.standardOutput.empty() ? scratch + "/stdout" : launch.standardOutput;
    std::string const err = scratch + "/stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Finished run;
    pid_t pid = 0;
    // posix_spawn does not search PATH, so argv[0] must be a path. If the spawn fails, status
    // stays -1.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        // A child ended by signal 11, for example, gives 139.
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    if (launch.standardOutput.empty())
        run.out = testsupport::ReadFile(out);
    run.err = testsupport::ReadFile(err);
    return run;
}

}  // namespace mchosttest
