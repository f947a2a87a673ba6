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
#include "Platform/ipp/ippi_room.h"

#include "tests/support/ProcessMemory.h"
#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <png.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

extern char** environ;

namespace {

namespace fx = imagefixtures;

struct Finished {
    int status = -1;
    std::string err;
};

// avxedit with the arguments, its address space limited to `limit` bytes
// when not 0; on the first of the test's processors alone when
// `oneProcessor`, where neither the GL driver nor the image primitives start
// threads of their own.
Finished Editor(testsupport::TempDir const& dir, std::vector<std::string> args, rlim_t limit = 0,
                mchosttest::GLManagerKind manager = mchosttest::GLManagerKind::None, bool oneProcessor = false)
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
        if (oneProcessor) {
            cpu_set_t set;
            if (sched_getaffinity(0, sizeof set, &set) != 0)
                _exit(126);
            int first = 0;
            while (!CPU_ISSET(first, &set))
                ++first;
            CPU_ZERO(&set);
            CPU_SET(first, &set);
            if (sched_setaffinity(0, sizeof set, &set) != 0)
                _exit(126);
        }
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
    if (!memorytest::kAddressSpaceCanBeLimited)
        GTEST_SKIP() << "the sanitizers' shadow memory needs an unlimited address space";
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

// A PNG of grey rows alike, compressed as an encoder compresses them, so
// that a picture of hundreds of megapixels stays a small file.
void WriteGreyPng(std::string const& path, int width, int height)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_user_limits(png, 1 << 20, 1 << 20);
    png_init_io(png, file);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x)
        row[static_cast<std::size_t>(x)] = static_cast<png_byte>((x * 7) & 0xFF);
    for (int y = 0; y < height; ++y)
        png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

// Under an address-space limit (ulimit -v) the editor renders, or says why
// with exit 1; it is never killed. Where a GL manager is loaded the room the
// GL driver and the image primitives' threads need is kept beside every
// frame the editor takes until the first render has started them, so a
// frame that would cut into it is refused, before its file is decoded when
// its header tells its size; without one, the primitives' loops run on the
// calling thread where their threads have no room. The room follows the
// driver's threads (LP_NUM_THREADS, at most 32) and the processors. The
// user's forced CPU rendering starts the GL all the same: the plug-in asks
// it what the effect can do first. Inside the render, a GL texture or
// program that would cut into the room the GL driver needs to compile and
// draw is refused: the frame is refused for lack of memory, whether the
// frames' own textures or the effect's do not fit; where the room is too
// short for the GL to say what the effect can do, the effect renders on the
// CPU.
TEST(EditorInputs, UnderAnAddressSpaceLimitTheEditorRendersOrSaysWhyAndNeverCrashes)
{
    if (!memorytest::kAddressSpaceCanBeLimited)
        GTEST_SKIP() << "the sanitizers' shadow memory needs an unlimited address space";
    testsupport::TempDir dir;
    std::string error;
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(avxhost::WritePicture(avxhost::FrameFileName(dir / "in%02d.png", i),
                                          *mchosttest::Pattern(4, 4, 3u + i), &error))
            << error;
    WriteGreyPng(dir / "6000.png", 6000, 6000);
    WriteGreyPng(dir / "20000.png", 20000, 20000);
    // A header that states 12000 x 12000 pixels: refused before it is read.
    ASSERT_TRUE(fx::WriteBytes(dir / "claim12000.png", fx::Png(12000, 12000, 8, 0, {"\x01"})));
    testsupport::MakeDirs(dir / "forced/Library/Preferences");
    testsupport::WriteFile(dir / "forced/Library/Preferences/com.varnook.common.plist",
                           "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Forced CPU</key>"
                           "<string>yes</string></dict></plist>");
    using mchosttest::GLManagerKind;
    enum class Ends { Renders, Refused, OutOfMemory, RendersOrSaysWhy };
    constexpr rlim_t kFromRoom = ~rlim_t(0);
    struct Case {
        char const* what;
        GLManagerKind manager;
        char const* input;    // in dir; a sequence renders two frames
        char const* effect;
        char const* threads;  // LP_NUM_THREADS, null for the processors'
        bool forced;
        rlim_t limitKB;       // kFromRoom: the room and `beyondRoomMB`
        rlim_t beyondRoomMB;
        Ends ends;
        bool oneProcessor = false;  // no threads of the driver's or the pool's
    } const cases[] = {
        {"CPU, 4 x 4, 512 MB", GLManagerKind::None, "in%02d.png", "Color Mender", "8", false, 512 * 1024, 0,
         Ends::Renders},
        {"GPU, 4 x 4, one thread, beside the room", GLManagerKind::Present, "in%02d.png", "Color Mender", "1", false,
         kFromRoom, 512, Ends::Renders},
        {"GPU, 4 x 4, one thread, no room beside", GLManagerKind::Present, "in%02d.png", "Color Mender", "1", false,
         kFromRoom, 0, Ends::Refused},
        {"GPU, 4 x 4, more threads than the driver starts", GLManagerKind::Present, "in%02d.png", "Color Mender", "64",
         false, kFromRoom, 512, Ends::Renders},
        {"forced CPU with the GL manager, 4 x 4, no room beside", GLManagerKind::Present, "in%02d.png", "Color Mender",
         "1", true, kFromRoom, 0, Ends::Refused},
        // The room, and less than the two frames' 1.1 GB beside it: refused
        // from the header, though the file holds one row.
        {"GPU, 12000 x 12000, the frames do not fit beside the room", GLManagerKind::Present, "claim12000.png",
         "Gentle Haze", nullptr, false, kFromRoom, 1100, Ends::Refused},
        // The frames take 3 GB of the 3.8 GB: the GL would start without its room.
        {"GPU, 20000 x 20000, Gentle Haze, 4000000 KB", GLManagerKind::Present, "20000.png", "Gentle Haze", nullptr,
         false, 4000000, 0, Ends::RendersOrSaysWhy},
        {"GPU, 6000 x 6000, Crispen, 1950000 KB", GLManagerKind::Present, "6000.png", "Crispen", nullptr, false, 1950000,
         0, Ends::RendersOrSaysWhy},
        {"GPU, 6000 x 6000, Crispen, no driver threads, 700000 KB", GLManagerKind::Present, "6000.png", "Crispen", "0",
         false, 700000, 0, Ends::RendersOrSaysWhy},
        {"GPU, 6000 x 6000, Crispen, no driver threads, 900000 KB", GLManagerKind::Present, "6000.png", "Crispen", "0",
         false, 900000, 0, Ends::RendersOrSaysWhy},
        {"CPU, 6000 x 6000, Crispen, 500000 KB", GLManagerKind::None, "6000.png", "Crispen", nullptr, false, 500000, 0,
         Ends::RendersOrSaysWhy},
        // One processor: the room is the driver's 320 MB; 512 MB beside it
        // hold the two 137 MB frames and the program. Once the GL has
        // started, 80 MB more leave room for the driver's work and for no
        // frame-sized texture, 350 MB more for the source's and the
        // destination's but not for the effect's own.
        {"GPU, 6000 x 6000, Line Booster, one processor, no room for the frames' textures", GLManagerKind::Present,
         "6000.png", "Line Booster", nullptr, false, kFromRoom, 512 + 80, Ends::OutOfMemory, true},
        {"GPU, 6000 x 6000, Skin Smooth, one processor, no room for the effect's textures", GLManagerKind::Present,
         "6000.png", "Skin Smooth", nullptr, false, kFromRoom, 512 + 350, Ends::OutOfMemory, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ScopedEnv threads("LP_NUM_THREADS", c.threads);
        testsupport::ScopedEnv home("HOME", c.forced ? (dir / "forced").c_str() : std::getenv("HOME"));
        std::size_t const room = c.manager == GLManagerKind::None ? 0
                                 : c.oneProcessor ? avxhost::GLDriverRoom(avxhost::GLDriverShape{})
                                                  : avxhost::GLDriverRoom(avxhost::CurrentGLDriverShape()) +
                                                        ipp_standin::PoolThreadsRoom();
        rlim_t const limit = c.limitKB == kFromRoom ? rlim_t(room) + (c.beyondRoomMB << 20) : c.limitKB << 10;
        bool const sequence = std::string(c.input).find('%') != std::string::npos;
        testsupport::TempDir out;
        std::string const output = out / (sequence ? "o%02d.png" : "o.png");
        Finished const run = Editor(dir, {"--effect", c.effect, "--input", dir / c.input, "--output", output}, limit,
                                    c.manager, c.oneProcessor);
        EXPECT_LT(run.status, 128) << run.err;
        bool const rendered = run.status == 0 && Exists(avxhost::FrameFileName(output, 0)) &&
                              (!sequence || Exists(avxhost::FrameFileName(output, 1)));
        bool const saidWhy = run.status == 1 && !Exists(avxhost::FrameFileName(output, 0)) &&
                             (run.err.find("the address-space limit leaves ") != std::string::npos ||
                              run.err.find("not enough memory") != std::string::npos ||
                              run.err.find(": the render failed (") != std::string::npos);
        switch (c.ends) {
        case Ends::Renders: EXPECT_TRUE(rendered) << run.status << ": " << run.err; break;
        case Ends::Refused:
            EXPECT_EQ(run.status, 1) << run.err;
            EXPECT_NE(run.err.find("too little room for the GL driver, which needs " +
                                   std::to_string((avxhost::GLDriverRoom(avxhost::CurrentGLDriverShape()) + (1 << 20) -
                                                   1) >> 20) +
                                   " MB"),
                      std::string::npos)
                << run.err;
            EXPECT_NE(run.err.find(", and the image primitives' " + std::to_string(ipp_standin::PoolWorkers())),
                      std::string::npos)
                << run.err;
            EXPECT_FALSE(Exists(avxhost::FrameFileName(output, 0)));
            break;
        case Ends::OutOfMemory:
            EXPECT_EQ(run.status, 1) << run.err;
            EXPECT_NE(run.err.find("frame 0: not enough memory for a 6000 x 6000 frame"), std::string::npos) << run.err;
            EXPECT_EQ(run.err.find("Effect failed to render"), std::string::npos) << run.err;
            EXPECT_FALSE(Exists(avxhost::FrameFileName(output, 0)));
            break;
        case Ends::RendersOrSaysWhy: EXPECT_TRUE(rendered || saidWhy) << run.status << ": " << run.err; break;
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
