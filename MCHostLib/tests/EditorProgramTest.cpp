// The editor's command-line program, run as a process on real image files
// with the real plug-in and engine (no GL manager: CPU renders, unless a
// test asks for the manager): its list of effects, renders equal to the
// engine's own, the windows its buttons open, and clear refusals.
#include "MCHostLib/tests/support/EditorProgram.h"
#include "MCHostLib/tests/support/EngineReference.h"
#include "MCHostLib/tests/support/Pictures.h"
#include "MCHostLib/tests/support/PluginFixture.h"
#include "Platform/host/ImageFiles.h"

#include "tests/support/TempDir.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using avxhost::Picture;

using mchosttest::Finished;

std::string Slurp(std::string const& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// avxedit with the arguments, loading the plug-in beside the real engine
// (and the GL manager when the launch says so).
Finished Editor(testsupport::TempDir const& dir, std::vector<std::string> args,
                mchosttest::EditorLaunch const& launch = {})
{
    return mchosttest::RunEditorProgram(RB_AVXEDIT, dir.path(), std::move(args), launch);
}

avxhost::Editor& InProcess()
{
    return *mchosttest::Plugin({mchosttest::EngineKind::Real, mchosttest::GLManagerKind::None}).editor;
}

// What --list --all prints without its "hidden" marks: the registered
// effects' names, a line each, as the plug-in loaded in this process
// registers them.
std::string ListedEffects()
{
    std::string names;
    for (avxhost::ComponentRecord const* effect : InProcess().Effects())
        names += avxhost::Narrow(effect->name) + "\n";
    return names;
}

// avxedit --list --all with its "hidden" marks taken out. Which effects are
// hidden follows the machine's installer record in "/tmp/", which tests of
// the registration write while these run; what --list leaves out is theirs
// to check.
Finished ListAll(testsupport::TempDir const& dir)
{
    Finished run = Editor(dir, {"--list", "--all"});
    std::string const mark = "\thidden\n";
    for (std::size_t at = run.out.find(mark); at != std::string::npos; at = run.out.find(mark, at))
        run.out.replace(at, mark.size(), "\n");
    return run;
}

TEST(EditorProgram, ListsTheRegisteredEffectsAloneOnStandardOutput)
{
    testsupport::TempDir dir;
    Finished const run = ListAll(dir);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, ListedEffects());
    // The plug-in's own trace goes to standard error.
    EXPECT_NE(run.err.find("Loaded library ReelBasicsMac.bundle"), std::string::npos) << run.err;
}

TEST(EditorProgram, DescribesParametersInTheUnitsTheyAreSetIn)
{
    testsupport::TempDir dir;
    Finished const run = Editor(dir, {"--describe", "Color Mender"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Sample\tColorRGB\tdefault "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Correction\tDouble\tdefault "), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\tminimum 0\tmaximum 100\n"), std::string::npos) << run.out;
}

TEST(EditorProgram, RendersASequenceEqualToTheEnginesOwnRender)
{
    if (!mchosttest::EngineHasEffect(0))
        GTEST_SKIP();
    testsupport::TempDir dir;
    std::vector<std::shared_ptr<Picture>> sources;
    std::string error;
    for (int i = 0; i < 3; ++i) {
        sources.push_back(mchosttest::Pattern(13, 9, 20 + i));
        ASSERT_TRUE(avxhost::WritePicture(avxhost::FrameFileName(dir / "in%02d.png", 5 + i), *sources.back(), &error))
            << error;
    }
    Finished const run = Editor(dir, {"--effect", "Color Mender", "--input", dir / "in%02d.png", "--first", "5",
                                 "--output", dir / "out/sub/f%02d.tif", "--set", "Sample=0.8,0.4,0.3", "--set",
                                 "Correction=75", "--set", "Saturation=20", "--set", "Brightness=-10", "--set",
                                 "Film Gamma=30"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.find("frames per second"), std::string::npos) << "no progress line off a terminal";
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        auto output = avxhost::ReadPicture(avxhost::FrameFileName(dir / "out/sub/f%02d.tif", 5 + i), &error);
        ASSERT_NE(output, nullptr) << error;
        auto expected = Picture::Make(13, 9);
        ASSERT_TRUE(mchosttest::EngineRender(0, mchosttest::WarmColorMenderForEngine(), *sources[i], *expected));
        mchosttest::Difference const d = mchosttest::Compare(*output, *expected);
        EXPECT_EQ(d.worst, 0) << mchosttest::Describe(d);
    }
    struct stat st {};
    EXPECT_NE(stat(avxhost::FrameFileName(dir / "out/sub/f%02d.tif", 8).c_str(), &st), 0) << "three frames only";
}

TEST(EditorProgram, RefusesWhatItCannotDoWithAReason)
{
    testsupport::TempDir dir;
    std::string error;
    ASSERT_TRUE(avxhost::WritePicture(dir / "a.png", *mchosttest::Pattern(6, 4, 1), &error)) << error;
    ASSERT_TRUE(avxhost::WritePicture(dir / "b.png", *mchosttest::Pattern(5, 4, 1), &error)) << error;
    std::ofstream(dir / "broken.png") << "not a picture";
    struct Case {
        std::vector<std::string> args;
        int status;
        char const* says;
    };
    std::string const out = dir / "o.png";
    std::vector<Case> const cases = {
        {{"--effect", "No Such", "--input", dir / "a.png", "--output", out}, 2, "no effect \"No Such\"; the plug-in has: Color Mender"},
        {{"--effect", "Color Mender", "--input", dir / "absent.png", "--output", out}, 1, "absent.png"},
        {{"--effect", "Color Mender", "--input", dir / "broken.png", "--output", out}, 1, "broken.png"},
        {{"--effect", "Color Mender", "--input", dir / "absent%02d.png", "--output", dir / "o%02d.png"}, 1, "absent00.png"},
        {{"--effect", "Color Mender", "--input", dir / "a.png", "--output", out, "--set", "Hue=3"}, 2, "no parameter \"Hue\""},
        {{"--effect", "Color Mender", "--input", dir / "a.png", "--output", out, "--set", "Sample=1"}, 2, "takes 3 value(s)"},
        {{"--effect", "Color Mender", "--input", dir / "a.png", "--output", out, "--frames", "2"}, 2, "need a numbered output"},
        {{"--effect", "Color Mender", "--input", dir / "a.png", "--output", dir / "o%s.png"}, 2, "no numbered file name"},
        {{"--effect", "Color Mender", "--input", dir / "a.png", "--output", dir / "o.jpg"}, 2, "PNG, TIFF or OpenEXR"},
        {{"--effect", "Color Mender", "--input", dir / "a.png", "--input", "1=" + dir / "b.png", "--output", out}, 2, "need one size"},
        {{"--effect", "Color Mender", "--input", "2=" + dir / "a.png", "--output", out}, 2, "input 0 is missing"},
        {{"--effect", "Color Mender", "--input", dir / "a.png", "--output", out, "--bogus"}, 2, "unknown option \"--bogus\""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args[3] + " " + c.args.back());
        Finished const run = Editor(dir, c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    struct stat st {};
    EXPECT_NE(stat(out.c_str(), &st), 0) << "no output from a refused render";
    EXPECT_EQ(stat((dir / "o.jpg").c_str(), &st) == 0, false);
}

TEST(EditorProgram, PressesButtonsAndChoosesListItemsBeforeTheRender)
{
    testsupport::TempDir dir;
    std::string error;
    ASSERT_TRUE(avxhost::WritePicture(dir / "a.png", *mchosttest::Pattern(6, 4, 1), &error)) << error;
    std::vector<std::string> const render = {"--effect", "Color Mender", "--input", dir / "a.png", "--output",
                                             dir / "o.png"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> args = render;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    // The save panel's file comes from the environment, and so do the clicks
    // in the options window that Info opens.
    {
        testsupport::ScopedEnv save("VARNOOK_SAVE_PANEL", (dir / "mine").c_str());
        testsupport::ScopedEnv clicks("VARNOOK_WINDOW_CLICKS", "cropButton,okButton");
        Finished const run = Editor(dir, with({"--press", "Info...@2", "--set", "Correction=75", "--choose",
                                               "Preset=Save preset..."}));
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find("[window] Varnook Reel Basics for Mac 3.0\n"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("[click] Varnook Reel Basics for Mac 3.0: okButton\n"), std::string::npos) << run.err;
    }
    std::string const saved = Slurp(dir / "mine.fxprbsa");
    EXPECT_NE(saved.find("EffectName=\"Color Mender\""), std::string::npos) << saved;
    std::string const settings = Slurp(std::string(std::getenv("HOME")) + "/Library/Preferences/com.varnook.common.plist");
    EXPECT_NE(settings.find("<key>Crop Overscan</key>"), std::string::npos) << settings;

    struct Case {
        std::vector<std::string> more;
        int status;
        char const* says;
    };
    for (Case const& c : std::vector<Case>{
             {{"--press", "Nothing"}, 2, "no control \"Nothing\""},
             {{"--choose", "Preset=No Such"}, 2, "the list \"Preset\" has no item \"No Such\""},
         }) {
        Finished const run = Editor(dir, with(c.more));
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
}

// Color Mender's parameters, as a preset file holds them.
const char kColorMenderParameters[] = "<parameter type=\"3\" value=\"16744576\"/><parameter type=\"2\" value=\"0.1\"/>"
                                      "<parameter type=\"2\" value=\"0.5\"/><parameter type=\"2\" value=\"0.5\"/>"
                                      "<parameter type=\"2\" value=\"0.5\"/>";

// avxedit rendering a.png through Color Mender after opening the preset file.
Finished OpenPreset(testsupport::TempDir const& dir, std::string const& content)
{
    std::string error;
    EXPECT_TRUE(avxhost::WritePicture(dir / "a.png", *mchosttest::Pattern(6, 4, 1), &error)) << error;
    testsupport::WriteFile(dir / "p.fxprbsa", content);
    testsupport::ScopedEnv open("VARNOOK_OPEN_PANEL", (dir / "p.fxprbsa").c_str());
    return Editor(dir, {"--effect", "Color Mender", "--input", dir / "a.png", "--output", dir / "o.png", "--choose",
                        "Preset=Open preset..."});
}

// Files that the parser cannot read safely or in good time are refused
// unread: nested deep enough to overflow its stack, or with 80,000
// attributes on an element, each of which it would check against all before
// it. The user's settings count as absent, the editor lists its effects; a
// preset file fails to load with its alert, which fails the run before
// anything is rendered.
TEST(EditorProgram, FilesTheParserCannotReadSafelyAreRefused)
{
    std::string deep, many;
    for (int i = 0; i < 200000; ++i)
        deep += "<a>";
    for (int i = 0; i < 80000; ++i)
        many += " a" + std::to_string(i) + "=\"\"";
    struct Case {
        char const* what;
        std::string settings;
        std::string preset;
    };
    std::string const preset = "<?xml version=\"1.0\"?><Preset Name=\"p\" LibraryName=\"Varnook Reel Basics\" "
                               "EffectName=\"Color Mender\"";
    for (Case const& c : {
             Case{"nested 200,000 deep",
                  "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Forced CPU</key>" + deep,
                  preset + ">" + kColorMenderParameters + deep},
             Case{"80,000 attributes",
                  "<?xml version=\"1.0\"?><plist version=\"1.0\"" + many +
                      "><dict><key>Forced CPU</key><string>1</string></dict></plist>",
                  preset + many + ">" + kColorMenderParameters + "</Preset>"},
         }) {
        testsupport::TempDir dir;
        testsupport::ScopedEnv home("HOME", (dir / "home").c_str());
        testsupport::MakeDirs(dir / "home/Library/Preferences");
        testsupport::WriteFile(dir / "home/Library/Preferences/com.varnook.common.plist", c.settings);
        Finished const run = ListAll(dir);
        ASSERT_EQ(run.status, 0) << c.what << ": " << run.err;
        EXPECT_EQ(run.out, ListedEffects()) << c.what;

        Finished const render = OpenPreset(dir, c.preset);
        ASSERT_EQ(render.status, 1) << c.what << ": " << render.err;
        EXPECT_NE(render.err.find("Couldn't load preset"), std::string::npos) << c.what << ": " << render.err;
        EXPECT_NE(render.err.find("An unexpected error occured. The preset was unable to be loaded."),
                  std::string::npos)
            << c.what << ": " << render.err;
        struct stat st {};
        EXPECT_NE(stat((dir / "o.png").c_str(), &st), 0) << c.what;
    }
}

// A preset written by an older tool, declared ISO-8859-1 with its name in
// Latin-1, opens and renders.
TEST(EditorProgram, APresetDeclaredInLatin1Opens)
{
    testsupport::TempDir dir;
    Finished const render = OpenPreset(dir, std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n") +
                                                "<Preset Name=\"Caf\xE9\" LibraryName=\"Varnook Reel Basics\" "
                                                "EffectName=\"Color Mender\">" +
                                                kColorMenderParameters + "</Preset>");
    ASSERT_EQ(render.status, 0) << render.err;
    struct stat st {};
    EXPECT_EQ(stat((dir / "o.png").c_str(), &st), 0);
}

// Info's window, then its GPU Details: the host the plug-in hands the engine
// reaches the GL manager, so every effect with a GPU path is reported as
// rendering there, followed by the extensions the GPU offers.
TEST(EditorProgram, TheGPUDetailsOfInfoReportTheGPUThroughTheGLManager)
{
    testsupport::TempDir dir;
    std::string error;
    ASSERT_TRUE(avxhost::WritePicture(dir / "a.png", *mchosttest::Pattern(6, 4, 1), &error)) << error;
    testsupport::ScopedEnv clicks("VARNOOK_WINDOW_CLICKS", "gpuDetailsButton,okButton");
    mchosttest::EditorLaunch withManager;
    withManager.folder = {mchosttest::EngineKind::Real, mchosttest::GLManagerKind::Present};
    Finished const run = Editor(dir, {"--effect", "Color Mender", "--input", dir / "a.png", "--output", dir / "o.png",
                                      "--press", "Info...@0"},
                                withManager);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("Assertion failed"), std::string::npos) << run.err;

    // Flash Calm fetches neighbouring frames and renders on the CPU only.
    std::string report = "[window] GPU Information\n[messageBox] Testing Varnook Reel Basics:\n";
    for (unsigned e = 0; e < kEffectCount; ++e) {
        if (!mchosttest::EngineHasEffect(e))
            continue;
        std::string const name = mchosttest::DescribeEngineEffect(e).name;
        report += name + (name == "Flash Calm" ? " doesn`t support OpenGL.\n" : " supports OpenGL.\n");
    }
    report += "=================\nOpenGL extensions:\n";
    EXPECT_NE(run.err.find(report), std::string::npos) << run.err;
    for (char const* line : {"GL_ARB_shader_objects : OK\n", "GL_EXT_framebuffer_object : OK\n",
                             "GL_ARB_texture_float : OK\n", "[click] Varnook Reel Basics for Mac 3.0: okButton\n"})
        EXPECT_NE(run.err.find(line), std::string::npos) << line << " in\n" << run.err;
}

TEST(EditorProgram, APlugInThatCannotBeLoadedIsNamed)
{
    testsupport::TempDir dir;
    std::vector<std::string> args = {RB_AVXEDIT, "--plugin", dir / "Nothing.avx", "--list"};
    std::string const command = "'" + args[0] + "' --plugin '" + args[2] + "' --list 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char text[512] = {};
    std::size_t const n = std::fread(text, 1, sizeof text - 1, pipe);
    int const status = pclose(pipe);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(std::string(text, n).find("cannot load the plug-in \"" + dir / "Nothing.avx" + "\""), std::string::npos)
        << text;
}

// A plug-in named by a path relative to the working folder, as any file the
// editor opens: the bundle, or its executable, from the folder that holds
// it or from inside it. The plug-in finds the engine beside its bundle.
TEST(EditorProgram, APlugInPathRelativeToTheWorkingFolderLoads)
{
    testsupport::TempDir dir;
    std::string const bundle =
        mchosttest::PluginFolder({mchosttest::EngineKind::Real, mchosttest::GLManagerKind::None});
    std::string const folder = bundle.substr(0, bundle.rfind('/'));
    std::string const name = bundle.substr(folder.size() + 1);
    struct Case {
        std::string working, plugin;
    } const cases[] = {
        {folder, name},
        {folder, name + "/"},
        {folder, "./" + name},
        {bundle + "/Contents", "MacOS/ReelBasics"},
        {bundle + "/Contents/MacOS", "ReelBasics"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.working + ": " + c.plugin);
        testsupport::ScopedEnv const working("WORKING", c.working.c_str());
        mchosttest::EditorLaunch launch;
        launch.wrapper = {"/bin/sh", "-c", "cd \"$WORKING\" && exec \"$0\" \"$@\""};
        launch.plugin = c.plugin;
        Finished const run = Editor(dir, {"--describe", "Color Mender"}, launch);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err.find("Couldn't load"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("Assertion failed"), std::string::npos) << run.err;
        EXPECT_NE(run.out.find("Correction\t"), std::string::npos) << run.out;
    }
}

// A name of VARNOOK_WINDOW_CLICKS that no window shown had is a click that
// never happened (a misspelt name): the run says which, after the clicks
// the windows did have, and fails before the render. A name one window
// lacks and another has is no such name.
TEST(EditorProgram, AClickNamedForNoControlFailsTheRun)
{
    testsupport::TempDir dir;
    std::string error;
    ASSERT_TRUE(avxhost::WritePicture(dir / "a.png", *mchosttest::Pattern(6, 4, 1), &error)) << error;
    std::string const window = "Varnook Reel Basics for Mac 3.0";
    testsupport::ScopedEnv const clicks("VARNOOK_WINDOW_CLICKS", "cropButon,okButton,,gpuOkButton");
    Finished const run = Editor(dir, {"--effect", "Color Mender", "--input", dir / "a.png", "--output", dir / "o.png",
                                      "--press", "Info...", "--press", "Info...@1"});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("[click] " + window + ": okButton\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("VARNOOK_WINDOW_CLICKS names \"cropButon\", \"gpuOkButton\": no control of the "
                           "windows \"" + window + "\", \"" + window + "\"\n"),
              std::string::npos)
        << run.err;
    struct stat st {};
    EXPECT_NE(stat((dir / "o.png").c_str(), &st), 0) << "no render";
}

bool Exists(std::string const& path)
{
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

// A render of one small still through Color Mender, with more options.
std::vector<std::string> ColorMender(testsupport::TempDir const& dir, std::string const& output,
                                     std::vector<std::string> const& more)
{
    std::vector<std::string> args = {"--effect", "Color Mender", "--input", dir / "a.png", "--output", output};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

TEST(EditorProgram, TwoChoicesInOneListAreTwoActionsOfTheUser)
{
    if (!mchosttest::EngineHasEffect(0))
        GTEST_SKIP();
    testsupport::TempDir dir;
    std::string error;
    ASSERT_TRUE(avxhost::WritePicture(dir / "a.png", *mchosttest::Pattern(6, 4, 1), &error)) << error;
    testsupport::ScopedEnv save("VARNOOK_SAVE_PANEL", (dir / "sepia").c_str());

    // A preset chosen, then saved: the file holds the preset's values.
    Finished run = Editor(dir, ColorMender(dir, dir / "o.png", {"--choose", "Preset=Sepia", "--choose",
                                                                 "Preset=Save preset..."}));
    ASSERT_EQ(run.status, 0) << run.err;
    std::string const sepia = Slurp(dir / "sepia.fxprbsa");
    ASSERT_NE(sepia, "") << run.err;
    {
        testsupport::ScopedEnv plain("VARNOOK_SAVE_PANEL", (dir / "plain").c_str());
        run = Editor(dir, ColorMender(dir, dir / "p.png", {"--choose", "Preset=Save preset..."}));
        ASSERT_EQ(run.status, 0) << run.err;
    }
    EXPECT_NE(Slurp(dir / "plain.fxprbsa"), sepia) << "the preset's values, not the defaults";

    // Saved first, then a preset chosen: the render has the preset.
    run = Editor(dir, ColorMender(dir, dir / "s.png", {"--choose", "Preset=Save preset...", "--choose",
                                                        "Preset=Sepia"}));
    ASSERT_EQ(run.status, 0) << run.err;
    run = Editor(dir, ColorMender(dir, dir / "only.png", {"--choose", "Preset=Sepia"}));
    ASSERT_EQ(run.status, 0) << run.err;
    auto const both = avxhost::ReadPicture(dir / "s.png", &error);
    auto const only = avxhost::ReadPicture(dir / "only.png", &error);
    auto const plain = avxhost::ReadPicture(dir / "p.png", &error);
    ASSERT_TRUE(both && only && plain) << error;
    EXPECT_EQ(mchosttest::Compare(*both, *only).worst, 0);
    EXPECT_NE(mchosttest::Compare(*only, *plain).worst, 0) << "the preset changes the picture";
}

TEST(EditorProgram, APresetFileThePlugInRefusesFailsTheRun)
{
    testsupport::TempDir dir;
    std::string error;
    ASSERT_TRUE(avxhost::WritePicture(dir / "a.png", *mchosttest::Pattern(6, 4, 1), &error)) << error;
    testsupport::WriteFile(dir / "broken.fxprbsa", "<Preset Name=");
    struct Case {
        char const* variable;
        std::string file;
        char const* item;
        char const* says;
    } const cases[] = {
        {"VARNOOK_OPEN_PANEL", dir / "broken.fxprbsa", "Preset=Open preset...",
         "--choose \"Preset=Open preset...\" failed: Couldn't load preset: An unexpected error occured. The preset "
         "was unable to be loaded.\n"},
        {"VARNOOK_SAVE_PANEL", dir / "missing/mine", "Preset=Save preset...",
         "--choose \"Preset=Save preset...\" failed: Couldn't save preset: An unexpected error occured. Your preset "
         "was unable to be saved.\n"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.item);
        testsupport::ScopedEnv panel(c.variable, c.file.c_str());
        Finished const run = Editor(dir, ColorMender(dir, dir / "o.png", {"--choose", c.item}));
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_FALSE(Exists(dir / "o.png")) << "nothing rendered after a refused action";
    }
    EXPECT_FALSE(Exists(dir / "missing"));
}

TEST(EditorProgram, ResultsLostOnAFullOutputFailTheRun)
{
    testsupport::TempDir dir;
    for (std::vector<std::string> const& args :
         std::vector<std::vector<std::string>>{{"--list"}, {"--describe", "Color Mender"}, {"--help"}}) {
        SCOPED_TRACE(args[0]);
        Finished const run = Editor(dir, args, {{}, "/dev/full", {}, {}});
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find(": No space left on device\n"), std::string::npos) << run.err;
    }
}

TEST(EditorProgram, FrameNumbersStayWithinAnInt)
{
    testsupport::TempDir dir;
    std::string error;
    ASSERT_TRUE(avxhost::WritePicture(dir / "a.png", *mchosttest::Pattern(6, 4, 1), &error)) << error;
    ASSERT_TRUE(avxhost::WritePicture(dir / "in2147483647.png", *mchosttest::Pattern(6, 4, 1), &error)) << error;

    // The last file number there is: a clip of one frame.
    Finished run = Editor(dir, {"--effect", "Color Mender", "--input", dir / "in%d.png", "--first", "2147483647",
                                "--output", dir / "out%d.png"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Exists(dir / "out2147483647.png"));

    struct Case {
        std::vector<std::string> more;
        char const* says;
    };
    for (Case const& c : std::vector<Case>{
             {{"--first", "2147483647", "--frames", "2"}, "--first 2147483647 with --frames 2 numbers frames beyond"},
             {{"--first", "2147483000", "--frames", "649"}, "beyond 2147483647"},
             {{"--press", "Info...@1e10"}, "FRAME a whole number from 0 to 2147483647: \"Info...@1e10\""},
             {{"--press", "Info...@2147483648"}, "FRAME a whole number"},
             {{"--press", "Info...@-1"}, "FRAME a whole number"},
             {{"--choose", "Preset=Sepia@2.5"}, "FRAME a whole number"},
         }) {
        SCOPED_TRACE(c.more[1]);
        run = Editor(dir, ColorMender(dir, dir / "o%d.png", c.more));
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    EXPECT_FALSE(Exists(dir / "o0.png"));
}

TEST(EditorProgram, RefusesBeforeAnyFileIsReadOrMade)
{
    testsupport::TempDir dir;
    testsupport::ScopedEnv noOpen("VARNOOK_OPEN_PANEL", nullptr);
    testsupport::ScopedEnv noSave("VARNOOK_SAVE_PANEL", nullptr);
    // The input does not exist: each refusal comes before it is looked at.
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    std::string const absent = dir / "absent.png";
    auto const mender = [&](std::vector<std::string> const& more) {
        std::vector<std::string> args = {"--effect", "Color Mender", "--input", absent, "--output", dir / "o.png"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    for (Case const& c : std::vector<Case>{
             {{"--effect", "Edge Trim", "--input", absent, "--output", dir / "o.png", "--set", "Crop Style=7"},
              "the list \"Crop Style\" has no item 7; its items are 0 Scale, 1 Overlay, 2 Extend, 3 Transparent\n"},
             {{"--effect", "Edge Trim", "--input", absent, "--output", dir / "o.png", "--key", "Crop Style@1=1.5"},
              "the list \"Crop Style\" has no item 1.5;"},
             {{"--effect", "Color Mender", "--input", absent, "--output", dir / "new/sub/c.jpg"},
              "the output \"" + dir / "new/sub/c.jpg" + "\": the editor writes PNG, TIFF or OpenEXR files"},
             {{"--effect", "Color Mender", "--input", absent, "--output", dir / "new/sub/c%x.png"},
              "is no numbered file name"},
             {{"--effect", "Color Mender", "--input", absent, "--output", dir / "new/o.png", "--choose",
               "Preset=Nothing"},
              "the list \"Preset\" has no item \"Nothing\"; its items are Reset to None, Cool, Indoors, Outdoors, "
              "Sepia, Vibrant, Warm, (None), Open preset..., Save preset...\n"},
             // An action the control cannot take, and a panel no one can answer.
             {mender({"--press", "Correction"}),
              "--press \"Correction\": the control is a slider, not a button\n"},
             {mender({"--press", "Preset@1"}),
              "--press \"Preset\": the control is a list, not a button\n"},
             {mender({"--choose", "Correction=5"}),
              "--choose \"Correction=5\": the control is a slider, not a list\n"},
             {mender({"--choose", "Preset=Save preset..."}),
              "--choose \"Preset=Save preset...\" opens a save panel: without a display, VARNOOK_SAVE_PANEL "
              "names the file it takes\n"},
             {mender({"--choose", "Preset=Sepia", "--choose", "Preset=Open preset..."}),
              "--choose \"Preset=Open preset...\" opens an open panel: without a display, VARNOOK_OPEN_PANEL "
              "names the file it takes\n"},
         }) {
        SCOPED_TRACE(c.args.back());
        if (c.args[1] == "Edge Trim") {
            ASSERT_TRUE(mchosttest::EngineHasEffect(1)) << "the engine lacks Edge Trim";
        }
        Finished const run = Editor(dir, c.args);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("absent.png"), std::string::npos) << run.err;
    }
    // A display that cannot be opened: the toolkit does not start, and its
    // panels would be cancelled as they are without a display.
    for (char const* display : {"bogus", ":65535"}) {
        SCOPED_TRACE(display);
        testsupport::ScopedEnv named("DISPLAY", display);
        testsupport::ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
        testsupport::ScopedEnv toolkit("VK_UI", nullptr);
        Finished const run = Editor(dir, mender({"--choose", "Preset=Save preset..."}));
        EXPECT_NE(run.err.find("The window toolkit did not start"), std::string::npos) << run.err;
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(run.err.find("--choose \"Preset=Save preset...\" opens a save panel: without a display, "
                               "VARNOOK_SAVE_PANEL names the file it takes\n"),
                  std::string::npos)
            << run.err;
    }
    EXPECT_FALSE(Exists(dir / "new"));
    EXPECT_FALSE(Exists(dir / "o.png"));
}

// An output that is one of the inputs, by any name or link that leads to
// it, is refused before anything is read or written: the inputs here are
// no pictures, so that reading them would fail otherwise, and their bytes
// stay as they were.
TEST(EditorProgram, AnOutputThatIsOneOfTheInputsIsRefused)
{
    testsupport::TempDir dir;
    std::string const junk = "not a picture";
    for (char const* name : {"f.exr", "f00.exr", "f01.exr", "f02.exr", "m.png"})
        testsupport::WriteFile(dir / name, junk);
    ASSERT_EQ(symlink((dir / "f.exr").c_str(), (dir / "link.exr").c_str()), 0);
    ASSERT_EQ(link((dir / "f01.exr").c_str(), (dir / "hard.exr").c_str()), 0);
    testsupport::MakeDirs(dir / "sub");
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    std::vector<Case> const cases = {
        {{"--input", dir / "f.exr", "--output", dir / "f.exr"},
         "the output \"" + dir / "f.exr" + "\" is input 0's file \"" + dir / "f.exr" + "\""},
        {{"--input", dir / "f.exr", "--output", dir / "sub/../f.exr"},
         "the output \"" + dir / "sub/../f.exr" + "\" is input 0's file \"" + dir / "f.exr" + "\""},
        {{"--input", dir / "f.exr", "--output", dir / "link.exr"},
         "the output \"" + dir / "link.exr" + "\" is input 0's file \"" + dir / "f.exr" + "\""},
        {{"--input", dir / "f%02d.exr", "--output", dir / "./f%02d.exr"},
         "the output \"" + dir / "./f00.exr" + "\" is input 0's file \"" + dir / "f00.exr" + "\""},
        // A file of the sequence that the clip's one frame does not read.
        {{"--input", dir / "f%02d.exr", "--output", dir / "hard.exr", "--frames", "1"}, ""},
        {{"--input", dir / "m.png", "--input", "1=" + dir / "f%02d.exr", "--first", "1", "--output",
          dir / "f%02d.exr"},
         "the output \"" + dir / "f01.exr" + "\" is input 1's file \"" + dir / "f01.exr" + "\""},
        {{"--input", dir / "f%02d.exr", "--output", dir / "hard.exr", "--first", "1", "--frames", "1"},
         "the output \"" + dir / "hard.exr" + "\" is input 0's file \"" + dir / "f01.exr" + "\""},
    };
    for (Case const& c : cases) {
        std::string joined;
        for (std::string const& a : c.args)
            joined += " " + a;
        SCOPED_TRACE(joined);
        std::vector<std::string> args = {"--effect", "Color Mender"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Finished const run = Editor(dir, args);
        if (c.says.empty()) {
            // Not one of the inputs: the render reads them, and fails there.
            EXPECT_EQ(run.status, 1) << run.err;
            EXPECT_EQ(run.err.find("cannot be one of the inputs"), std::string::npos) << run.err;
        } else {
            EXPECT_EQ(run.status, 2) << run.err;
            EXPECT_NE(run.err.find(c.says + ": an output cannot be one of the inputs\n"), std::string::npos)
                << run.err;
        }
        for (char const* name : {"f.exr", "f00.exr", "f01.exr", "f02.exr", "m.png"})
            EXPECT_EQ(testsupport::ReadFile(dir / name), junk) << name;
    }

    // A picture the render would change.
    std::string error;
    ASSERT_TRUE(avxhost::WritePicture(dir / "v.png", *mchosttest::Pattern(6, 4, 1), &error)) << error;
    std::string const bytes = testsupport::ReadFile(dir / "v.png");
    Finished const run = Editor(dir, {"--effect", "Color Mender", "--input", dir / "v.png", "--output", dir / "./v.png",
                                      "--set", "Correction=75"});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(testsupport::ReadFile(dir / "v.png"), bytes);
}

TEST(EditorProgram, AnOutputThatCannotBeWrittenSaysWhy)
{
    testsupport::TempDir dir;
    std::string error;
    ASSERT_TRUE(avxhost::WritePicture(dir / "a.png", *mchosttest::Pattern(6, 4, 1), &error)) << error;
    testsupport::MakeDirs(dir / "folder.png");
    // A disk that is full, for each kind of file.
    for (char const* name : {"full.png", "full.tif", "full.exr"})
        ASSERT_EQ(symlink("/dev/full", (dir / name).c_str()), 0);
    struct Case {
        std::string output;
        char const* reason;
    } const cases[] = {
        {dir / "folder.png", "Is a directory"},
        {dir / "a.png/below.png", "Not a directory"},
        {dir / "full.png", "No space left on device"},
        {dir / "full.tif", "No space left on device"},
        {dir / "full.exr", "No space left on device"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.output);
        Finished const run = Editor(dir, ColorMender(dir, c.output, {}));
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("cannot write \"" + c.output + "\": " + c.reason + "\n"), std::string::npos)
            << run.err;
    }

    // Files of at most 8 KiB (standard error's file included): a frame of
    // noise is cut, and not left behind.
    auto noise = Picture::Make(128, 128);
    unsigned state = 12345;
    for (unsigned char& byte : noise->pixels)
        byte = static_cast<unsigned char>((state = state * 1103515245u + 12345u) >> 24);
    ASSERT_TRUE(avxhost::WritePicture(dir / "b.png", *noise, &error)) << error;
    mchosttest::EditorLaunch limited;
    limited.wrapper = {"/bin/sh", "-c", "ulimit -f 16 && trap '' XFSZ && exec \"$0\" \"$@\""};
    for (char const* name : {"cut.png", "cut.tif", "cut.exr"}) {
        SCOPED_TRACE(name);
        Finished const run = Editor(
            dir, {"--effect", "Color Mender", "--input", dir / "b.png", "--output", dir / name}, limited);
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("cannot write \"" + dir / name + "\": File too large\n"), std::string::npos)
            << run.err;
        EXPECT_FALSE(Exists(dir / name));
    }
}

TEST(EditorProgram, DescribesEachListWithItsItemsInOrder)
{
    testsupport::TempDir dir;
    Finished run = Editor(dir, {"--describe", "Color Mender"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Preset\tUInt32\tdefault 0\n\t0\tReset to None\n\t1\tCool\n\t2\tIndoors\n\t3\tOutdoors\n"
                           "\t4\tSepia\n\t5\tVibrant\n\t6\tWarm\n\t7\t(None)\n\t101\tOpen preset...\n"
                           "\t102\tSave preset...\n"),
              std::string::npos)
        << run.out;
    ASSERT_TRUE(mchosttest::EngineHasEffect(1)) << "the engine lacks Edge Trim";
    run = Editor(dir, {"--describe", "Edge Trim"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Crop Style\tSInt32\tdefault 0\n\t0\tScale\n\t1\tOverlay\n\t2\tExtend\n\t3\tTransparent\n"),
              std::string::npos)
        << run.out;
}

TEST(EditorProgram, AFrameBeyondTheGPULimitFailsNamingTheLimit)
{
    testsupport::TempDir dir;
    std::string error;
    // Mesa's software renderer makes textures of up to 16384 x 16384.
    ASSERT_TRUE(avxhost::WritePicture(dir / "wide.png", *mchosttest::Pattern(16385, 1, 1), &error)) << error;
    Finished const run =
        Editor(dir, {"--effect", "Color Mender", "--input", dir / "wide.png", "--output", dir / "o.png"},
               {{mchosttest::EngineKind::Real, mchosttest::GLManagerKind::Present}, "", {}, {}});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("[GLDepot] cannot make a 16385 x 1 texture: the GL makes textures of at most 16384 x "
                           "16384 texels\n"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("frame 0: the render failed (0x80000008)"), std::string::npos) << run.err;
    EXPECT_FALSE(Exists(dir / "o.png"));
}

}  // namespace
