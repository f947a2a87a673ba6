// The editor program's image inputs, run as a process with the real
// plug-in and engine (no GL manager: CPU renders): frames too large for the
// memory there is, frames of another size than the clip's, and numbered
// sequences with a gap.
#include "MCHostLib/tests/support/Pictures.h"
#include "MCHostLib/tests/support/PluginFixture.h"
#include "Platform/host/ImageFiles.h"
#include "Platform/host/tests/support/ImageFixtures.h"

#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define RB_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define RB_SANITIZED 1
#endif
#endif

extern char** environ;

namespace {

namespace fx = imagefixtures;

struct Finished {
    int status = -1;
    std::string err;
};

// avxedit with the arguments, its address space limited to `limit` bytes
// when not 0.
Finished Editor(testsupport::TempDir const& dir, std::vector<std::string> args, rlim_t limit = 0)
{
    std::string const plugin = mchosttest::PluginFolder({mchosttest::EngineKind::Real, mchosttest::GLManagerKind::None});
    args.insert(args.begin(), {RB_AVXEDIT, "--plugin", plugin});
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string const errPath = dir / "stderr";
    Finished run;
    pid_t const pid = fork();
    if (pid == 0) {
        int const out = open("/dev/null", O_WRONLY);
        int const err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0)
            _exit(126);
        if (limit) {
            rlimit const bound{limit, limit};
            if (setrlimit(RLIMIT_AS, &bound) != 0)
                _exit(126);
        }
        execve(argv[0], argv.data(), environ);
        _exit(127);
    }
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid)
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::ifstream in(errPath);
    std::stringstream text;
    text << in.rdbuf();
    run.err = text.str();
    return run;
}

bool Exists(std::string const& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// Tiny files whose pixels need far more memory than the process may have:
// the decoded samples of a PNG, the picture of an OpenEXR display window
// around one stored pixel. Each is refused with the frame's size.
TEST(EditorInputs, AFrameLargerThanTheMemoryIsRefusedWithItsSize)
{
#ifdef RB_SANITIZED
    GTEST_SKIP() << "the sanitizers' shadow memory needs an unlimited address space";
#endif
    testsupport::TempDir dir;
    ASSERT_TRUE(fx::WriteBytes(dir / "claim.png", fx::Png(30000, 30000, 8, 2, {"\x01\x02\x03"})));
    fx::ExrImage exr;
    exr.display[2] = 29999;
    exr.display[3] = 29999;
    exr.pixels = {1, 1, 1};
    ASSERT_TRUE(fx::WriteBytes(dir / "window.exr", fx::Exr(exr)));
    for (char const* name : {"claim.png", "window.exr"}) {
        SCOPED_TRACE(name);
        Finished const run =
            Editor(dir, {"--effect", "Color Mender", "--input", dir / name, "--output", dir / "out.png"}, rlim_t(1536) << 20);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("not enough memory for a 30000 x 30000 frame"), std::string::npos) << run.err;
        EXPECT_FALSE(Exists(dir / "out.png"));
    }
}

}  // namespace
