// What the editor's program leaves on a full disk: its output folder is a
// small disk of its own (a tmpfs in a mount namespace of the program's own),
// on which a first run writes its files; then a filler takes all the room
// that is left, and a second run that would write more than a truncated
// file gives back fails there. The disk holds what it held before, byte for
// byte: nothing the first run wrote is lost, nothing part-written is left.
#include "MCHostLib/tests/support/EditorProgram.h"
#include "MCHostLib/tests/support/Pictures.h"
#include "Platform/host/ImageFiles.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <string>
#include <vector>

namespace {

using mchosttest::Finished;

// Run in the program's namespace with $DISK the disk's mount point: the
// first run, the disk copied beside it, the filler, the second run (with
// $SECOND_INPUT copied to $INPUT and VARNOOK_SAVE_PANEL as $SECOND_SAVE,
// where set), the disk copied again without the filler. 97: no disk could
// be mounted; 98: the first run failed.
char const kOnSmallDisk[] = R"(
mount -t tmpfs -o size=512k tmpfs "$DISK" || exit 97
"$0" "$@" > /dev/null 2> "$DISK.first" || exit 98
cp -R "$DISK" "$DISK.before"
cat /dev/zero > "$DISK/filler" 2> /dev/null
[ -z "${SECOND_INPUT:-}" ] || cp "$SECOND_INPUT" "$INPUT"
[ -z "${SECOND_SAVE:-}" ] || export VARNOOK_SAVE_PANEL="$SECOND_SAVE"
"$0" "$@"
status=$?
rm "$DISK/filler"
cp -R "$DISK" "$DISK.after"
exit $status
)";

struct DiskRun {
    Finished second;
    std::map<std::string, std::string> before, after;
    std::string skip;  // why no disk could be had
};

// avxedit run twice with `args` (the variables of kOnSmallDisk set by the
// caller), the disk at <dir>/disk.
DiskRun RunOnAFullDisk(testsupport::TempDir const& dir, std::vector<std::string> const& args)
{
    std::string const disk = dir / "disk";
    testsupport::MakeDirs(disk);
    testsupport::ScopedEnv const diskVariable("DISK", disk.c_str());
    mchosttest::EditorLaunch launch;
    // As root the namespace is the machine's own kind; otherwise a user
    // namespace in which the user is root gives one where the system allows.
    launch.wrapper = {"/usr/bin/unshare", "--mount", "--propagation", "private"};
    if (geteuid() != 0)
        launch.wrapper.push_back("--map-root-user");
    launch.wrapper.insert(launch.wrapper.end(), {"/bin/sh", "-c", kOnSmallDisk});
    DiskRun run;
    run.second = mchosttest::RunEditorProgram(RB_AVXEDIT, dir.path(), args, launch);
    if (run.second.status == -1)
        run.skip = "no /usr/bin/unshare to make a mount namespace with";
    else if (run.second.status == 97 || run.second.err.rfind("unshare:", 0) == 0)
        run.skip = "no tmpfs of the test's own can be mounted here: " + run.second.err;
    if (run.second.status == 98)
        ADD_FAILURE() << "the first run failed: " << testsupport::ReadFile(disk + ".first");
    run.before = testsupport::ReadFolder(disk + ".before");
    run.after = testsupport::ReadFolder(disk + ".after");
    return run;
}

// A frame of noise, which no encoder makes small.
std::shared_ptr<avxhost::Picture> Noise(int width, int height)
{
    auto noise = avxhost::Picture::Make(width, height);
    unsigned state = 12345;
    for (unsigned char& byte : noise->pixels)
        byte = static_cast<unsigned char>((state = state * 1103515245u + 12345u) >> 24);
    return noise;
}

TEST(EditorFullDisk, AFrameThatCannotBeWrittenLeavesTheEarlierRenderAsItWas)
{
    testsupport::TempDir dir;
    std::string error;
    ASSERT_TRUE(avxhost::WritePicture(dir / "flat.png", *mchosttest::Pattern(64, 48, 1), &error)) << error;
    ASSERT_TRUE(avxhost::WritePicture(dir / "noise.png", *Noise(64, 48), &error)) << error;
    testsupport::ScopedEnv const input("INPUT", (dir / "in.png").c_str());
    testsupport::ScopedEnv const second("SECOND_INPUT", (dir / "noise.png").c_str());
    for (char const* name : {"o.png", "o.tif", "o.exr"}) {
        SCOPED_TRACE(name);
        testsupport::WriteFile(dir / "in.png", testsupport::ReadFile(dir / "flat.png"));
        std::string const output = dir / "disk/" + name;
        DiskRun const run =
            RunOnAFullDisk(dir, {"--effect", "Color Mender", "--input", dir / "in.png", "--output", output});
        if (!run.skip.empty())
            GTEST_SKIP() << run.skip;
        EXPECT_EQ(run.second.status, 1) << run.second.err;
        EXPECT_NE(run.second.err.find("cannot write \"" + output + "\": No space left on device\n"),
                  std::string::npos)
            << run.second.err;
        ASSERT_EQ(run.before.size(), 1u);
        EXPECT_FALSE(run.before.at(name).empty());
        EXPECT_EQ(run.after, run.before);
        testsupport::RemoveTree(dir / "disk.before");
        testsupport::RemoveTree(dir / "disk.after");
    }
}

// A preset that cannot be saved whole is not left behind cut (or empty),
// and one saved before stays as it was.
TEST(EditorFullDisk, APresetThatCannotBeSavedLeavesNoFileBehind)
{
    testsupport::TempDir dir;
    std::string error;
    ASSERT_TRUE(avxhost::WritePicture(dir / "in.png", *mchosttest::Pattern(6, 4, 1), &error)) << error;
    testsupport::ScopedEnv const first("VARNOOK_SAVE_PANEL", (dir / "disk/mine").c_str());
    testsupport::ScopedEnv const second("SECOND_SAVE", (dir / "disk/other").c_str());
    DiskRun const run = RunOnAFullDisk(dir, {"--effect", "Color Mender", "--input", dir / "in.png", "--output",
                                             dir / "o.png", "--set", "Correction=75", "--choose",
                                             "Preset=Save preset..."});
    if (!run.skip.empty())
        GTEST_SKIP() << run.skip;
    EXPECT_EQ(run.second.status, 1) << run.second.err;
    EXPECT_NE(run.second.err.find("Couldn't save preset"), std::string::npos) << run.second.err;
    ASSERT_EQ(run.before.size(), 1u);
    EXPECT_NE(run.before.at("mine.fxprbsa").find("EffectName=\"Color Mender\""), std::string::npos);
    EXPECT_EQ(run.after, run.before);
}

}  // namespace
