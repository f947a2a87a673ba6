// The editor program's image inputs, run as a process with the real
// plug-in and engine (no GL manager, CPU renders, unless a test asks for
// it): frames too large for the memory there is, renders under an
// address-space limit, frames of another size than the clip's, and numbered
// sequences with a gap.
#include "MCHostLib/tests/support/Pictures.h"
#include "MCHostLib/tests/support/PluginFixture.h"
#include "Platform/host/AddressRoom.h"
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
Finished Editor(testsupport::TempDir const& dir, std::vector<std::string> args, rlim_t limit = 0,
                mchosttest::GLManagerKind manager = mchosttest::GLManagerKind::None)
{
    std::string const plugin = mchosttest::PluginFolder({mchosttest::EngineKind::Real, manager});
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
// around one stored pixel, the floats of an OpenEXR output. Each is refused
// with the frame's size.
TEST(EditorInputs, AFrameLargerThanTheMemoryIsRefusedWithItsSize)
{
#ifdef RB_SANITIZED
    GTEST_SKIP() << "the sanitizers' shadow memory needs an unlimited address space";
#endif
    testsupport::TempDir dir;
    ASSERT_TRUE(fx::WriteBytes(dir / "claim.png", fx::Png(30000, 30000, 8, 2, {"\x01\x02\x03"})));
    for (int side : {30000, 8000}) {
        fx::ExrImage exr;
        exr.display[2] = side - 1;
        exr.display[3] = side - 1;
        exr.pixels = {1, 1, 1};
        ASSERT_TRUE(fx::WriteBytes(dir / ("window" + std::to_string(side) + ".exr"), fx::Exr(exr)));
    }
    struct Case {
        char const* input;
        char const* output;
        char const* says;
    };
    // 1.2 GB: two 8000 x 8000 pictures fit beside the program, their floats
    // (1 GB) do not.
    for (Case const& c : {Case{"claim.png", "out.png", "not enough memory for a 30000 x 30000 frame"},
                          Case{"window30000.exr", "out.png", "not enough memory for a 30000 x 30000 frame"},
                          Case{"window8000.exr", "out.exr", "not enough memory for a 8000 x 8000 frame"}}) {
        SCOPED_TRACE(c.input);
        Finished const run = Editor(dir, {"--effect", "Color Mender", "--input", dir / c.input, "--output", dir / c.output},
                                    rlim_t(1200) << 20);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_FALSE(Exists(dir / c.output));
    }
}

// Under an address-space limit (ulimit -v) the editor renders, or refuses
// before anything can start the GL, naming the room left and the room the GL
// driver needs; it is never killed. Room is kept only where a GL manager is
// loaded, and for the threads the driver starts (LP_NUM_THREADS, at most 32).
// The user's forced CPU rendering starts the GL all the same: the plug-in
// asks it what the effect can do first.
TEST(EditorInputs, UnderAnAddressSpaceLimitTheEditorRendersOrSaysWhyAndNeverCrashes)
{
#ifdef RB_SANITIZED
    GTEST_SKIP() << "the sanitizers' shadow memory needs an unlimited address space";
#endif
    testsupport::TempDir dir;
    std::string error;
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(avxhost::WritePicture(avxhost::FrameFileName(dir / "in%02d.png", i),
                                          *mchosttest::Pattern(4, 4, 3u + i), &error))
            << error;
    testsupport::MakeDirs(dir / "forced/Library/Preferences");
    testsupport::WriteFile(dir / "forced/Library/Preferences/com.varnook.common.plist",
                           "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Forced CPU</key>"
                           "<string>yes</string></dict></plist>");
    using mchosttest::GLManagerKind;
    struct Case {
        char const* what;
        GLManagerKind manager;
        char const* threads;  // LP_NUM_THREADS
        bool forced;
        rlim_t beyondRoomMB;  // the limit: the GL driver's room and this much
        bool renders;
    } const cases[] = {
        {"CPU, 512 MB", GLManagerKind::None, "8", false, 512, true},
        {"GPU, one thread, beside the room", GLManagerKind::Present, "1", false, 512, true},
        {"GPU, one thread, no room beside", GLManagerKind::Present, "1", false, 0, false},
        {"GPU, more threads than the driver starts", GLManagerKind::Present, "64", false, 512, true},
        {"forced CPU with the GL manager, no room beside", GLManagerKind::Present, "1", true, 0, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ScopedEnv threads("LP_NUM_THREADS", c.threads);
        testsupport::ScopedEnv home("HOME", c.forced ? (dir / "forced").c_str() : std::getenv("HOME"));
        std::size_t const room =
            c.manager == GLManagerKind::None ? 0 : avxhost::GLDriverRoom(avxhost::CurrentGLDriverShape());
        testsupport::TempDir out;
        Finished const run = Editor(dir, {"--effect", "Color Mender", "--input", dir / "in%02d.png", "--output",
                                          out / "o%02d.png"},
                                    rlim_t(room) + (c.beyondRoomMB << 20), c.manager);
        if (c.renders) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_TRUE(Exists(out / "o00.png") && Exists(out / "o01.png")) << run.err;
        } else {
            EXPECT_EQ(run.status, 1) << run.err;
            EXPECT_NE(run.err.find(", too little room for the GL driver, which needs " +
                                   std::to_string((room + (1 << 20) - 1) >> 20) + " MB (1 thread of its own)\n"),
                      std::string::npos)
                << run.err;
            EXPECT_FALSE(Exists(out / "o00.png"));
        }
    }
}

// Every frame of an input must have the clip's size (frame 0's): a later
// frame of another size stops the render with a message that names it,
// where it was once drawn into a corner of the output or cropped. An
// OpenEXR data window that moves from frame to frame is a frame of the
// display window's size all the same.
TEST(EditorInputs, EveryFrameHasTheClipsSize)
{
    testsupport::TempDir dir;
    std::string error;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(avxhost::WritePicture(avxhost::FrameFileName(dir / "in%02d.png", i),
                                          *mchosttest::Pattern(i == 2 ? 9 : 8, 6, 7u + i), &error))
            << error;
    Finished run = Editor(dir, {"--effect", "Color Mender", "--input", dir / "in%02d.png", "--output", dir / "out%02d.png"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("frame 2"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("in02.png\" is 9 x 6, not the clip's 8 x 6"), std::string::npos) << run.err;
    EXPECT_FALSE(Exists(dir / "out02.png"));

    for (int i = 0; i < 3; ++i) {
        fx::ExrImage exr;
        exr.data[0] = exr.data[2] = i;  // one column that moves right
        exr.data[3] = 3;
        exr.display[2] = 3;
        exr.display[3] = 3;
        exr.pixels.assign(4 * 3, 0.5f);
        ASSERT_TRUE(fx::WriteBytes(avxhost::FrameFileName(dir / "w%d.exr", i), fx::Exr(exr)));
    }
    run = Editor(dir, {"--effect", "Color Mender", "--input", dir / "w%d.exr", "--output", dir / "w%d.png"});
    ASSERT_EQ(run.status, 0) << run.err;
    for (int i = 0; i < 3; ++i) {
        auto out = avxhost::ReadPicture(avxhost::FrameFileName(dir / "w%d.png", i), &error);
        ASSERT_NE(out, nullptr) << error;
        EXPECT_EQ(out->width, 4);
        EXPECT_EQ(out->height, 4);
    }
}

// A gap in a numbered sequence ends the clip: the editor says where and
// which files it leaves out, and refuses, before rendering anything, a
// frame count that would pass the gap (or the end of any sequence input).
TEST(EditorInputs, AGapInASequenceIsNamed)
{
    testsupport::TempDir dir;
    std::string error;
    for (int i : {3, 4, 5, 8, 9})
        ASSERT_TRUE(avxhost::WritePicture(avxhost::FrameFileName(dir / "in%02d.png", i), *mchosttest::Pattern(4, 3, 5u),
                                          &error))
            << error;
    ASSERT_TRUE(avxhost::WritePicture(dir / "m03.png", *mchosttest::Pattern(4, 3, 6u), &error)) << error;
    std::vector<std::string> const render = {"--effect", "Color Mender", "--input", dir / "in%02d.png", "--first", "3",
                                             "--output", dir / "out%02d.png"};
    Finished run = Editor(dir, render);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("the clip ends at frame 2: there is no \"" + dir / "in06.png" + "\", so \"" + dir /
                           "in08.png\" and the files after it are left out"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(Exists(dir / "out05.png"));
    EXPECT_FALSE(Exists(dir / "out08.png"));

    struct Case {
        std::vector<std::string> more;
        char const* says;
    };
    std::vector<Case> const cases = {
        {{"--frames", "5"}, "input 0: no file \"" },
        {{"--input", "1=" + dir / "m%02d.png"}, "input 1: no file \""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.more.back());
        testsupport::TempDir out;
        std::vector<std::string> args = {"--effect", "Color Mender", "--input", dir / "in%02d.png", "--first", "3",
                                         "--output", out / "o%02d.png"};
        args.insert(args.end(), c.more.begin(), c.more.end());
        run = Editor(dir, args);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_FALSE(Exists(out / "o03.png")) << "refused before any frame is rendered";
    }
    run = Editor(dir, {"--effect", "Color Mender", "--input", dir / "in%02d.png", "--first", "3", "--frames", "5",
                       "--output", dir / "o%02d.png"});
    EXPECT_NE(run.err.find("no file \"" + dir / "in06.png\" for frame 3 of the clip's 5 frames"), std::string::npos)
        << run.err;
    run = Editor(dir, {"--effect", "Color Mender", "--input", dir / "in%02d.png", "--first", "3", "--input",
                       "1=" + dir / "m%02d.png", "--output", dir / "o%02d.png"});
    EXPECT_NE(run.err.find("no file \"" + dir / "m04.png\" for frame 1 of the clip's 3 frames"), std::string::npos)
        << run.err;
}

}  // namespace
