// avxedit: the stand-in editor from the command line.
#include "Platform/host/CommandLine.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    avxhost::EditorOptions options;
    std::string error;
    if (!avxhost::ParseOptions(args, &options, &error)) {
        std::fprintf(stderr, "%s\n%s", error.c_str(), avxhost::Usage(argv[0], RB_DEFAULT_PLUGIN).c_str());
        return 2;
    }
    if (options.action == avxhost::EditorOptions::Action::Help) {
        std::fputs(avxhost::Usage(argv[0], RB_DEFAULT_PLUGIN).c_str(), stdout);
        if (std::fclose(stdout) != 0) {
            std::fprintf(stderr, "cannot write the usage: %s\n", std::strerror(errno));
            return 1;
        }
        return 0;
    }
    if (options.plugin.empty())
        options.plugin = RB_DEFAULT_PLUGIN;
    // Standard output holds the editor's results alone: what the plug-in
    // and the engine print there (their trace) goes to standard error.
    std::fflush(stdout);
    int const resultsFd = dup(STDOUT_FILENO);
    std::FILE* results = resultsFd >= 0 ? fdopen(resultsFd, "w") : nullptr;
    if (!results || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        std::perror("avxedit");
        return 1;
    }
    int status = 1;
    try {
        status = avxhost::RunEditor(options, results, stderr, isatty(STDERR_FILENO) != 0);
    } catch (std::bad_alloc const&) {
        // The frames say their size where they are made; this is anything else.
        std::fputs("avxedit: not enough memory\n", stderr);
    }
    // Results can still be lost when the file is closed.
    if (std::fclose(results) != 0 && status == 0) {
        std::fprintf(stderr, "cannot write the results: %s\n", std::strerror(errno));
        status = 1;
    }
    return status;
}
