// The leak check of the sanitizer build reports leaks of ours, not only stays
// quiet: under every suppression file of the runs, with the default unwinder
// and with the full one (as the panel test runs), small programs leak on
// purpose (a block dropped, a reference never given back) in our own code, in
// a loaded module's constructor, while the engine link loads the engine, and
// through JavaScriptCore (a value never unreferenced, a block dropped by our
// code that a script runs). Each leak is reported, and the same program
// giving everything back is not.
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
// fully unwinding when asked), under the suppression file.
Finished RunProbe(std::string const& program, std::string const& probeCase, std::string const& suppressions,
                  bool fullUnwind)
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
    std::string path = program;
    char* argv[] = {path.data(), nullptr};
    pid_t pid = 0;
    Finished run;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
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

class LeakCheck : public ::testing::TestWithParam<bool> {};

TEST_P(LeakCheck, ReportsEveryLeakOfOursUnderEverySuppressionFile)
{
    const bool fullUnwind = GetParam();
    struct Probe {
        char const* program;
        char const* name;
    };
    const Probe probes[] = {
        {RB_LEAK_PROBE, "block"},          {RB_LEAK_PROBE, "reference"},
        {RB_LEAK_PROBE, "module-block"},   {RB_LEAK_PROBE, "module-reference"},
        {RB_LEAK_PROBE, "engine-block"},   {RB_LEAK_PROBE, "engine-reference"},
        {RB_JSC_PROBE, "jsc-value"},       {RB_JSC_PROBE, "jsc-callback"},
    };
    const std::vector<std::string> files = SuppressionFiles();
    ASSERT_FALSE(files.empty());
    for (std::string const& file : files) {
        for (Probe const& p : probes) {
            SCOPED_TRACE(file + ": " + p.name);
            const Finished leaky = RunProbe(p.program, p.name, file, fullUnwind);
            EXPECT_TRUE(Reported(leaky)) << "exit " << leaky.status << "\n" << leaky.err;
            const Finished clean = RunProbe(p.program, std::string(p.name) + ":clean", file, fullUnwind);
            EXPECT_EQ(clean.status, 0) << clean.err;
            EXPECT_FALSE(Reported(clean)) << clean.err;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Unwinders, LeakCheck, ::testing::Values(false, true),
                         [](::testing::TestParamInfo<bool> const& info) {
                             return info.param ? "FullUnwind" : "DefaultUnwind";
                         });

}  // namespace
