// The user's settings file across a render by the editor's program: every
// render records the editor's name in it ("LastUsedHostName" of the key
// "Common"), which rewrites the file. A file that another tool wrote in
// UTF-16 keeps every setting; one that cannot be read keeps its bytes in the
// Preferences folder. A refused command writes nothing.
#include "MCHostLib/tests/support/EditorProgram.h"
#include "MCHostLib/tests/support/EngineReference.h"
#include "MCHostLib/tests/support/Pictures.h"
#include "Platform/cf/Plist.h"
#include "Platform/host/ImageFiles.h"

#include "tests/support/Python.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

std::string const kSettings = R"(<plist version="1.0"><dict>
<key>Knobs Drag Vertical</key><string>yes</string>
<key>Crop Overscan</key><string>no</string>
<key>LastUsedHostName</key><string>Old Editor</string>
<key>Note</key><string>5 €</string>
<key>Count</key><integer>7</integer>
</dict></plist>
)";

// The settings as other tools write them, in the encodings that Python
// names: for each, the encoding that the file declares, then Python's name
// ("utf-16-le" and "utf-16-be" follow a byte-order mark).
std::vector<std::string> Settings(std::vector<std::pair<std::string, std::string>> const& encodings,
                                  std::string const& folder)
{
    testsupport::WriteFile(folder + "/settings", kSettings);
    std::vector<std::string> args{folder + "/settings"};
    for (auto const& [declared, python] : encodings) {
        args.push_back(folder + "/" + python);
        args.push_back(declared);
        args.push_back(python);
    }
    EXPECT_EQ(testsupport::RunPython("import sys\n"
                                     "settings = open(sys.argv[1], encoding='utf-8').read()\n"
                                     "for path, declared, name in zip(*[iter(sys.argv[2:])] * 3):\n"
                                     "    text = '<?xml version=\"1.0\" encoding=\"%s\"?>\\n%s' % (declared, settings)\n"
                                     "    if name.startswith('utf-16'): text = '\\ufeff' + text\n"
                                     "    open(path, 'wb').write(text.encode(name))\n",
                                     args),
              "");
    std::vector<std::string> files;
    for (auto const& encoding : encodings)
        files.push_back(testsupport::ReadFile(folder + "/" + encoding.second));
    return files;
}

TEST(EditorSettings, ARenderKeepsEverySettingOrTheBytesOfTheFile)
{
    if (!mchosttest::EngineHasEffect(0))
        GTEST_SKIP();
    testsupport::TempDir dir;
    std::string error;
    ASSERT_TRUE(avxhost::WritePicture(dir / "in.png", *mchosttest::Pattern(8, 6, 3), &error)) << error;
    std::string const latin1 = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist><dict><key>Note</key><string>caf\xe9"
                               "</string></dict></plist>\n";
    std::vector<std::string> const written =
        Settings({{"UTF-16", "utf-16-le"}, {"UTF-16", "utf-16-be"}, {"ISO-8859-15", "iso-8859-15"}}, dir.path());
    ASSERT_EQ(written.size(), 3u);
    struct Case {
        char const* what;
        std::string content;
        bool readable;
    } const cases[] = {
        {"UTF-16 little endian", written[0], true},
        {"UTF-16 big endian", written[1], true},
        // The kinds of file that cannot be read are the registry's tests'.
        {"declared ISO-8859-15", written[2], false},
        {"a Latin-1 byte in UTF-8", latin1, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir home;
        testsupport::ScopedEnv const homeVariable("HOME", home.path().c_str());
        std::string const folder = home / "Library/Preferences";
        std::string const file = folder + "/com.varnook.common.plist";
        testsupport::MakeDirs(folder);
        testsupport::WriteFile(file, c.content);

        mchosttest::Finished const run = mchosttest::RunEditorProgram(
            RB_AVXEDIT, dir.path(), {"--effect", "Color Mender", "--input", dir / "in.png", "--output", dir / "out.png"});
        ASSERT_EQ(run.status, 0) << run.err;

        std::string const text = testsupport::ReadFile(file);
        cf::PlistDict settings;
        ASSERT_TRUE(cf::ParsePlist(text.data(), text.size(), settings));
        ASSERT_NE(settings.Find("LastUsedHostName"), nullptr);
        EXPECT_EQ(settings.Find("LastUsedHostName")->String(), "Avid Media Composer");
        std::string const aside = file + ".unreadable-1";
        if (c.readable) {
            EXPECT_EQ(testsupport::PlistAsJson(file),
                      R"({"Count": 7, "Crop Overscan": "no", "Knobs Drag Vertical": "yes", )"
                      R"("LastUsedHostName": "Avid Media Composer", "Note": "5 \u20ac"})");
            EXPECT_EQ(run.err.find("[Varnook]"), std::string::npos) << run.err;
        } else {
            EXPECT_EQ(settings.Size(), 1u);
            EXPECT_EQ(testsupport::ReadFile(aside), c.content);
            EXPECT_NE(run.err.find("[Varnook] " + file + " cannot be read ("), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("): moved it aside to " + aside + "\n"), std::string::npos) << run.err;
        }
    }
}

// A command the editor refuses leaves the user's Preferences as they were,
// byte for byte, a settings file that cannot be read included (a write
// would move it aside): its options are checked before the plug-in that
// writes them is loaded in the editor's process, those that need the
// plug-in's definitions in a process of their own.
TEST(EditorSettings, ARefusedCommandLeavesThePreferencesAsTheyWere)
{
    testsupport::TempDir dir;
    std::string error;
    ASSERT_TRUE(avxhost::WritePicture(dir / "in.png", *mchosttest::Pattern(8, 6, 3), &error)) << error;
    ASSERT_TRUE(avxhost::WritePicture(dir / "small.png", *mchosttest::Pattern(4, 3, 3), &error)) << error;
    // Panels take their files from the environment without a display.
    testsupport::ScopedEnv const display("DISPLAY", nullptr);
    testsupport::ScopedEnv const save("VARNOOK_SAVE_PANEL", nullptr);
    testsupport::TempDir scratch;
    testsupport::ScopedEnv const temporary("TMPDIR", scratch.path().c_str());
    std::vector<std::string> const render = {"--effect", "Color Mender", "--input", dir / "in.png", "--output"};
    auto with = [&](std::string const& output, std::vector<std::string> more) {
        std::vector<std::string> args = render;
        args.push_back(output);
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    struct Case {
        std::vector<std::string> args;
        std::string says;
    } const cases[] = {
        {with(dir / "in.png", {}), "an output cannot be one of the inputs"},
        {{"--effect", "Color Mender", "--input", dir / "in.png", "--input", "1=" + dir / "small.png", "--output",
          dir / "out.png"},
         "the inputs need one size"},
        {with(dir / "out.png", {"--choose", "Preset=Save preset..."}),
         "VARNOOK_SAVE_PANEL names the file it takes"},
        {with(dir / "out.png", {"--set", "Preset=4"}), "--set \"Preset\": the list acts only when an item is chosen"},
        {with(dir / "out.png", {"--set", "Correction=75", "--key", "Preset@0=102"}), "--choose \"Preset=ITEM\""},
        {with(dir / "out.png", {"--set", "Info...=1"}), "--set \"Info...\": a button acts only when pressed"},
        {with(dir / "out.png", {"--set", "Nothing=1"}), "has no parameter \"Nothing\""},
        {with(dir / "out.png", {"--choose", "Preset=No Such"}), "has no item \"No Such\""},
        {{"--describe", "No Such Effect"}, "no effect \"No Such Effect\""},
        {with(dir / "out.png", {"--bogus"}), "unknown option \"--bogus\""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.says);
        testsupport::TempDir home;
        testsupport::ScopedEnv const homeVariable("HOME", home.path().c_str());
        std::string const folder = home / "Library/Preferences";
        testsupport::MakeDirs(folder);
        testsupport::WriteFile(folder + "/com.varnook.common.plist",
                               "<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?>\n<plist><dict><key>Note</key>"
                               "<string>caf\xe9</string></dict></plist>\n");
        testsupport::WriteFile(folder + "/com.varnook.Color Mender.plist", kSettings);
        std::map<std::string, std::string> const before = testsupport::ReadFolder(folder);

        mchosttest::Finished const run = mchosttest::RunEditorProgram(RB_AVXEDIT, dir.path(), c.args);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(testsupport::ReadFolder(folder), before);
    }
    EXPECT_TRUE(testsupport::ReadFolder(scratch.path()).empty()) << "the checks' scratch folders are removed";
    EXPECT_FALSE(std::ifstream(dir / "out.png").good());
}

}  // namespace
