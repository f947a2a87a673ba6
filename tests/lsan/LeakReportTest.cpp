// The leak check of the sanitizer build reports leaks of ours, not only stays
// quiet: under every suppression file of the runs, with the default unwinder
// and with the full one (as the panel test runs), small programs leak on
// purpose (a block dropped, a reference never given back) in our own code, in
// a loaded module's constructor, while the engine link loads the engine,
// through JavaScriptCore (a value never unreferenced, a block dropped by our
// code that a script runs), and next to the pause of the check in a web
// view's making (a block dropped while the views' web context is made, or
// hung on a view then destroyed). Each leak is reported, and the same
// program giving everything back is not.
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Finished {
    int status = -1;  // the exit code, or 128 + the signal
    std::string err;
};

// The program with the case, its leak check set as the test run's is (and
// fully unwinding when asked), under the suppression file; started by the
// launcher when one is given (its path, then its arguments).
Finished RunProbe(std::vector<std::string> const& launcher, std::string const& program,
                  std::string const& probeCase, std::string const& suppressions, bool fullUnwind)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("ASAN_OPTIONS=", 0) != 0 && entry.rfind("LSAN_OPTIONS=", 0) != 0 &&
            entry.rfind("RB_LEAK_PROBE=", 0) != 0)
            env.push_back(entry);
    }
    char const* asan = std::getenv("ASAN_OPTIONS");
    env.push_back("ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":detect_leaks=1" +
                  (fullUnwind ? ":fast_unwind_on_malloc=0" : ""));
    env.push_back("LSAN_OPTIONS=suppressions=" + suppressions + ":print_suppressions=0");
    env.push_back("RB_LEAK_PROBE=" + probeCase);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    testsupport::TempDir dir;
    const std::string errPath = dir / "stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> args = launcher;
    args.push_back(program);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    Finished run;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned == 0 && waitpid(pid, &status, 0) == pid)
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.err = testsupport::ReadFile(errPath);
    return run;
}

bool Reported(Finished const& run)
{
    return run.status != 0 && run.err.find("ERROR: LeakSanitizer: detected memory leaks") != std::string::npos;
}

std::vector<std::string> SuppressionFiles()
{
    std::vector<std::string> files;
    std::stringstream list(RB_LSAN_SUPPRESSIONS);
    for (std::string file; std::getline(list, file, ';');) files.push_back(file);
    return files;
}

struct Probe {
    char const* program;
    char const* name;
};

// Each probe's leak reported under every suppression file, and its clean
// form not.
void ExpectEachReported(std::vector<Probe> const& probes, bool fullUnwind,
                        std::vector<std::string> const& launcher = {})
{
    const std::vector<std::string> files = SuppressionFiles();
    ASSERT_FALSE(files.empty());
    for (std::string const& file : files) {
        for (Probe const& p : probes) {
            SCOPED_TRACE(file + ": " + p.name);
            const Finished leaky = RunProbe(launcher, p.program, p.name, file, fullUnwind);
            EXPECT_TRUE(Reported(leaky)) << "exit " << leaky.status << "\n" << leaky.err;
            const Finished clean = RunProbe(launcher, p.program, std::string(p.name) + ":clean", file, fullUnwind);
            EXPECT_EQ(clean.status, 0) << clean.err;
            EXPECT_FALSE(Reported(clean)) << clean.err;
        }
    }
}

// The path of xvfb-run, which gives a program a display of its own; empty
// when it is not installed.
std::string XvfbRun()
{
    char const* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = dir + "/xvfb-run";
        if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::string();
}

class LeakCheck : public ::testing::TestWithParam<bool> {};

TEST_P(LeakCheck, ReportsEveryLeakOfOursUnderEverySuppressionFile)
{
    ExpectEachReported({
                           {RB_LEAK_PROBE, "block"},
                           {RB_LEAK_PROBE, "reference"},
                           {RB_LEAK_PROBE, "module-block"},
                           {RB_LEAK_PROBE, "module-reference"},
                           {RB_LEAK_PROBE, "engine-block"},
                           {RB_LEAK_PROBE, "engine-reference"},
                           {RB_JSC_PROBE, "jsc-value"},
                           {RB_JSC_PROBE, "jsc-callback"},
                       },
                       GetParam());
}

TEST_P(LeakCheck, ReportsALeakOfOursNextToTheWebViewsPause)
{
    const std::string xvfb = XvfbRun();
    if (xvfb.empty()) GTEST_SKIP() << "xvfb-run is not installed: the web view probe needs a display";
    ExpectEachReported({{RB_WEBVIEW_PROBE, "webview-context"}, {RB_WEBVIEW_PROBE, "webview-attached"}}, GetParam(),
                       {xvfb, "-a", "-s", "-screen 0 640x480x24"});
}

INSTANTIATE_TEST_SUITE_P(Unwinders, LeakCheck, ::testing::Values(false, true),
                         [](::testing::TestParamInfo<bool> const& info) {
                             return info.param ? "FullUnwind" : "DefaultUnwind";
                         });

}  // namespace
