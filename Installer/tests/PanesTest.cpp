// The installer panes driven through the pane host, against the machine's
// real "/tmp/" record (whatever was there is put back after each test): the
// choices of the full collection and of single effects, earlier records,
// going back, fixed rows, a stale installation type; the record read back
// with our reader and with python's plistlib; and the bundle run by the
// installer stand-in's terminal program with piped input.
#include "EffectSelector/InstalledEffectsReader.h"
#include "Installer/FxPickerNames.h"
#include "Installer/FxPickerSection.h"
#include "Common/Mac/RegistryHelper.h"
#include "Platform/installer/PaneHost.h"

#include "tests/support/Python.h"
#include "tests/support/SavedFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace {

using installer::PaneHost;
using installer::TableCell;

std::string const kRecord = "/tmp/com.varnook.varnookreelbasics.plist";

std::string Str(VKString const& s) { return std::string(s.ConstData(), s.Size()); }

std::vector<std::string> Names(Vector<VKString> const& list)
{
    std::vector<std::string> out;
    for (VKString const& s : list)
        out.push_back(Str(s));
    return out;
}

// The "/tmp/" record is the machine's: keep what was there and put it back.
class Panes : public ::testing::Test {
protected:
    Panes() { unlink(UserRecord().c_str()); }
    ~Panes() override { unlink(UserRecord().c_str()); }

    static std::string UserRecord()
    {
        return std::string(getenv("HOME")) + "/Library/Preferences/" +
               RegistryHelper::FileName(fxpicker::LIBRARY_NAME);
    }

    std::string Type() const
    {
        return Str(RegistryHelper::GetRegistryKeyAtPath(VKString(fxpicker::LIBRARY_NAME),
                                                        VKString(fxpicker::kInstallationType), VKString("/tmp")));
    }
    std::string Installed(char const* name) const
    {
        cf::PlistDict dict;
        if (!RegistryHelper::GetRegistrySubkeyAtPath("/tmp/", RegistryHelper::FileName(fxpicker::LIBRARY_NAME),
                                                     fxpicker::kInstalledEffects, dict))
            return "(none)";
        for (auto const& e : dict.Entries())
            if (e.name == name)
                return e.value.String();
        return "(absent)";
    }
    std::vector<int> States() { return section.list().states(); }

    testsupport::SavedFile m_record{kRecord};
    FxPickerSection section;
    PaneHost host{section.panes()};
};

std::vector<int> AllBut(int index, int value, int others)
{
    std::vector<int> v(10, others);
    if (index >= 0)
        v[index] = value;
    return v;
}

constexpr int kCrispen = 5, kEdgeTrim = 1, kGentleHaze = 6;

TEST_F(Panes, TheFirstPaneListsTheCollectionThenTheTenEffects)
{
    host.Continue();
    ASSERT_EQ(host.PageTitle(), "Choose Installation");
    auto const& items = section.choose().items();
    ASSERT_EQ(items.size(), 11u);
    EXPECT_EQ(items[0], "Varnook Reel Basics (full collection)");
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(items[i + 1], fxpicker::effects[i]);
    EXPECT_EQ(section.choose().selectedIndex(), 0);
}

TEST_F(Panes, FullCollectionSkipsTheListAndInstallsEverything)
{
    // An earlier single-effect pass left "0"s and a "2".
    for (int i = 0; i < 10; ++i)
        RegistryHelper::SetRegistrySubkeyAtPath(fxpicker::LIBRARY_NAME, fxpicker::kInstalledEffects,
                                                fxpicker::effects[i], i == kGentleHaze ? "2" : "0", "/tmp/");
    host.Continue();
    host.Continue();
    EXPECT_TRUE(host.OnSummary()) << host.PageTitle();
    EXPECT_EQ(Type(), " ");
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Installed(fxpicker::effects[i]), i == kGentleHaze ? "2" : "1") << fxpicker::effects[i];

    // Back from the summary skips the list backward too.
    host.Back();
    EXPECT_EQ(host.PageTitle(), "Choose Installation");
    EXPECT_EQ(section.choose().selectedIndex(), 0);
}

TEST_F(Panes, ASingleEffectIsFixedAndTheOthersAreTicked)
{
    host.Continue();
    section.choose().select(1 + kCrispen);
    host.Continue();
    ASSERT_EQ(host.PageTitle(), "Choose Products to Try");
    EXPECT_EQ(Type(), "Crispen");
    EXPECT_EQ(States(), AllBut(kCrispen, -1, 1));

    EffectsListPane& list = section.list();
    ASSERT_EQ(list.numberOfRows(), 10);
    TableCell const fixed = list.cell("effect", kCrispen);
    EXPECT_EQ(fixed.kind, TableCell::Switch);
    EXPECT_EQ(fixed.title, "Crispen");
    EXPECT_EQ(fixed.state, -1);
    EXPECT_FALSE(fixed.enabled);
    EXPECT_EQ(list.cell("action", kCrispen).title, "Install");
    EXPECT_FALSE(list.cell("action", kCrispen).dimmed);

    // A fixed row cannot be toggled; another row flips and its action follows.
    list.setObjectValue("effect", kCrispen, 0);
    EXPECT_EQ(list.cell("effect", kCrispen).state, -1);
    list.setObjectValue("effect", kEdgeTrim, 0);
    EXPECT_EQ(list.cell("action", kEdgeTrim).title, "Skip");
    EXPECT_TRUE(list.cell("action", kEdgeTrim).dimmed);
    EXPECT_EQ(list.cell("other", kEdgeTrim).kind, TableCell::None);
    list.setObjectValue("action", kEdgeTrim, 1);  // only the check box column takes values
    EXPECT_EQ(list.cell("effect", kEdgeTrim).state, 0);

    host.Continue();
    EXPECT_TRUE(host.OnSummary());
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Installed(fxpicker::effects[i]), i == kEdgeTrim ? "0" : "1") << fxpicker::effects[i];

    // The record as plistlib reads it, and as the plug-in's reader lists it.
    EXPECT_EQ(testsupport::PlistAsJson(kRecord),
              R"({"Installation type": "Crispen", "Installed effects": {"Color Mender": "1", "Crispen": "1", )"
              R"("Edge Trim": "0", "Face Blocks": "1", "Flash Calm": "1", "Gentle Haze": "1", "Line Booster": "1", )"
              R"("Picture Adjust": "1", "Skin Smooth": "1", "Tone Wash": "1"}})");
    const Vector<VKString> installed = InstalledEffectsReader::GetInstalledEffects(VKString(fxpicker::LIBRARY_NAME));
    EXPECT_EQ(Names(installed), (std::vector<std::string>{"Picture Adjust", "Color Mender", "Line Booster", "Face Blocks",
                                                          "Gentle Haze", "Skin Smooth", "Flash Calm", "Tone Wash",
                                                          "Crispen"}));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(installed.has(VKString(fxpicker::effects[i])), i != kEdgeTrim);
}

TEST_F(Panes, AnEarlierRecordFixesItsEffectsAndKeepsItsTwos)
{
    // In the user's Preferences (this test's HOME), found after "/tmp/".
    ASSERT_TRUE(RegistryHelper::SetRegistrySubkey(fxpicker::LIBRARY_NAME, fxpicker::kInstalledEffects, "Gentle Haze",
                                                  "2", kUserDomain));
    host.Continue();
    section.choose().select(1 + kCrispen);
    host.Continue();
    std::vector<int> expected = AllBut(kCrispen, -1, 1);
    expected[kGentleHaze] = -1;
    EXPECT_EQ(States(), expected);
    host.Continue();
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Installed(fxpicker::effects[i]), i == kGentleHaze ? "2" : "1") << fxpicker::effects[i];
}

TEST_F(Panes, GoingBackSelectsTheRecordedChoiceAndReentryRebuildsTheRows)
{
    host.Continue();
    section.choose().select(1 + kEdgeTrim);
    host.Continue();
    section.list().setObjectValue("effect", kCrispen, 0);
    host.Back();
    ASSERT_EQ(host.PageTitle(), "Choose Installation");
    EXPECT_EQ(section.choose().selectedIndex(), 1 + kEdgeTrim);
    EXPECT_EQ(Installed("Crispen"), "(none)") << "going back writes nothing";

    host.Continue();
    EXPECT_EQ(States(), AllBut(kEdgeTrim, -1, 1)) << "the untick before going back is lost";
    host.Continue();
    host.Back();  // from the summary into the list again
    // Every effect recorded "1" by the forward pass now shows as fixed.
    EXPECT_EQ(States(), AllBut(-1, 0, -1));

    // A forward entry always starts from the full collection.
    host.Back();
    EXPECT_EQ(section.choose().selectedIndex(), 1 + kEdgeTrim);
    host.Back();
    host.Continue();
    EXPECT_EQ(section.choose().selectedIndex(), 0);
}

TEST_F(Panes, AnUnknownInstallationTypeSelectsTheFullCollection)
{
    ASSERT_TRUE(RegistryHelper::SetRegistryKeyAtPath(fxpicker::LIBRARY_NAME, fxpicker::kInstallationType,
                                                     "Renamed Effect", "/tmp"));
    section.choose().willEnterPane(installer::InstallerDirectionBackward);
    EXPECT_EQ(section.choose().selectedIndex(), 0);
    section.choose().willEnterPane(installer::InstallerDirectionUndefined);
    EXPECT_EQ(section.choose().selectedIndex(), 0);
    // The list fixes no row for it.
    section.list().willEnterPane(installer::InstallerDirectionForward);
    EXPECT_EQ(States(), AllBut(-1, 0, 1));
    section.choose().willExitPane(installer::InstallerDirectionForward);
    EXPECT_EQ(Type(), " ");
}

TEST_F(Panes, WithoutAnyRecordTheListShowsTenTickedRows)
{
    // Before it is ever entered, and when no choice was recorded.
    EXPECT_EQ(States(), AllBut(-1, 0, 1));
    EXPECT_EQ(section.list().cell("action", 9).title, "Install");
    section.list().willEnterPane(installer::InstallerDirectionForward);
    EXPECT_EQ(States(), AllBut(-1, 0, 1));
    EXPECT_EQ(section.list().cell("effect", 10).kind, TableCell::None);
    EXPECT_EQ(section.list().cell("effect", -1).kind, TableCell::None);
}

// Runs the installer stand-in's terminal program on the bundle with the
// given input; its exit status and output.
std::pair<int, std::string> RunInstaller(std::string const& input)
{
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "in", input);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, (dir / "in").c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, (dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    char const* argv[] = {RB_INSTALLER_HOST, RB_FXPICKER_BUNDLE, nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, RB_INSTALLER_HOST, &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return {-1, "spawn failed"};
    int status = 0;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, testsupport::ReadFile(dir / "out")};
}

TEST_F(Panes, TheBundleRunsInTheInstallerStandIn)
{
    // Crispen (item 7), untick Edge Trim (row 2), on to the summary, finish.
    auto const [status, output] = RunInstaller("c\n7\nc\n2\nc\nc\n");
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("== Choose Products to Try ==\n 1. [x] Color Mender  Install\n"), std::string::npos)
        << output;
    EXPECT_NE(output.find(" 6. [-] Crispen  Install\n"), std::string::npos) << output;
    EXPECT_NE(output.find(" 2. [ ] Edge Trim  (Skip)\n"), std::string::npos) << output;
    EXPECT_NE(output.find("== Summary ==\nInstallation type: Crispen\nColor Mender: install\nEdge Trim: skip\n"),
              std::string::npos)
        << output;
    EXPECT_EQ(Type(), "Crispen");
    EXPECT_EQ(Installed("Edge Trim"), "0");
    EXPECT_EQ(Installed("Crispen"), "1");

    auto const quit = RunInstaller("c\nq\n");
    EXPECT_EQ(quit.first, 1);
}

}  // namespace
