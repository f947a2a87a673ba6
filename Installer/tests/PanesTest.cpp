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

#include "tests/support/OtherUser.h"
#include "tests/support/Program.h"
#include "tests/support/Python.h"
#include "tests/support/SavedFile.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <iostream>
#include <string>
#include <vector>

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
    EXPECT_TRUE(section.choose().shouldExitPane(installer::InstallerDirectionForward));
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

// lstat's answer; all zero when there is nothing at path.
struct stat LinkStat(std::string const& path)
{
    struct stat st {};
    lstat(path.c_str(), &st);
    return st;
}

// Runs the installer stand-in's terminal program on the bundle with the
// given input.
testsupport::ProgramRun RunInstaller(std::string const& input)
{
    return testsupport::RunProgram({RB_INSTALLER_HOST, RB_FXPICKER_BUNDLE}, input);
}

// Crispen alone (item 7), Edge Trim unticked (row 2), on to the summary,
// finish.
constexpr char kCrispenWithoutEdgeTrim[] = "c\n7\nc\n2\nc\nc\n";

TEST_F(Panes, TheBundleRunsInTheInstallerStandIn)
{
    testsupport::ProgramRun const run = RunInstaller(kCrispenWithoutEdgeTrim);
    std::string const& output = run.out;
    EXPECT_EQ(run.status, 0) << output;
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

    EXPECT_EQ(RunInstaller("c\nq\n").status, 1);
}

// The user's Preferences keep the choice once "/tmp/" is emptied: a choice
// that only "/tmp/" took is told, and the installer does not go on.
TEST_F(Panes, AChoiceThatOnlyTmpTookIsToldAndNotCompleted)
{
    testsupport::TempDir home;
    // The Preferences folder cannot be made.
    testsupport::WriteFile(home / "Library", "a file, not a folder");
    testsupport::ScopedEnv const homeVariable("HOME", home.path().c_str());
    // Crispen alone (item 7), then Continue.
    testsupport::ProgramRun const run = RunInstaller("c\n7\nc\n");
    EXPECT_EQ(run.status, 1) << "the input ends before the installation does";
    EXPECT_EQ(run.out.find("== Choose Products to Try =="), std::string::npos) << run.out;
    std::string const record = RegistryHelper::FileName(fxpicker::LIBRARY_NAME);
    EXPECT_NE(run.err.find("[alert] Your choice could not be recorded\nVarnook Reel Basics recorded your choice in "
                           "/tmp/" + record + " only, which is lost when /tmp is emptied: it could not write it to " +
                           home.path() + "/Library/Preferences/" + record +
                           ". Make sure that your Preferences folder can be written, then choose Continue again.\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(Type(), "Crispen") << "in /tmp/ alone";
}

// ---------------------------------------------------------------------------
// Another user of the machine against the record's name in "/tmp/"

using testsupport::kIntruder;
using testsupport::kVictim;

// The user's choice as that user's readers find it: the installed-effects
// reader's list, the first pane's selection and the rows of the list when
// they are entered again, and the summary.
std::string ChoiceSeenBy(std::string const& home)
{
    std::string seen;
    int const result = testsupport::RunAs(
        kVictim,
        [&home](std::string& text) {
            setenv("HOME", home.c_str(), 1);
            for (VKString const& name : InstalledEffectsReader::GetInstalledEffects(VKString(fxpicker::LIBRARY_NAME)))
                text += Str(name) + ",";
            FxPickerSection section;
            section.choose().willEnterPane(installer::InstallerDirectionBackward);
            text += "\nselected " + std::to_string(section.choose().selectedIndex()) + "\nrows";
            section.list().willEnterPane(installer::InstallerDirectionBackward);
            for (int state : section.list().states())
                text += " " + std::to_string(state);
            text += "\n" + section.summary();
            return 0;
        },
        &seen);
    return result == 0 ? seen : "(the user's readers did not run)";
}

std::string const kCrispenWithoutEdgeTrimSeen =
    "Picture Adjust,Color Mender,Line Booster,Face Blocks,Gentle Haze,Skin Smooth,Flash Calm,Tone Wash,Crispen,\n"
    "selected 6\n"
    "rows -1 1 -1 -1 -1 -1 -1 -1 -1 -1\n"
    "Installation type: Crispen\nColor Mender: install\nEdge Trim: skip\nLine Booster: install\n"
    "Flash Calm: install\nFace Blocks: install\nCrispen: install\nGentle Haze: install\nTone Wash: install\n"
    "Skin Smooth: install\nPicture Adjust: install\n";

// The victim's home folder, the user's own; whatever lies at the record's
// name is removed after each test.
class PanesOfAnotherUser : public Panes {
protected:
    void SetUp() override
    {
        if (std::string const why = testsupport::WhyNoOtherUsers(); !why.empty())
            GTEST_SKIP() << why;
        ASSERT_EQ(chmod(m_dir.path().c_str(), 0755), 0);
        if (std::string const why = testsupport::WhyOthersCannotReach(m_home); !why.empty())
            GTEST_SKIP() << why;
        testsupport::MakeDirs(m_home);
        ASSERT_EQ(chown(m_home.c_str(), kVictim.uid, kVictim.gid), 0);
        m_installer = testsupport::AsUserCommand(kVictim, m_home);
        for (char const* program : {RB_INSTALLER_HOST, RB_FXPICKER_BUNDLE})
            m_installer.push_back(testsupport::CopyForOtherUsers(program, m_dir.path()));
    }
    ~PanesOfAnotherUser() override { testsupport::RemoveTree(kRecord); }

    // The installer stand-in run by the user on the bundle, from copies the
    // user can reach.
    testsupport::ProgramRun Install(std::string const& input) const
    {
        return testsupport::RunProgram(m_installer, input);
    }

    testsupport::TempDir m_dir;
    std::string const m_home = m_dir / "victim";
    std::vector<std::string> m_installer;
};

// Whatever another user puts at the record's name, the user's choice is
// recorded where the user's readers find it, and what lies there stays as
// it was.
TEST_F(PanesOfAnotherUser, AnythingAtTheRecordsNameLeavesTheUsersChoiceInEffect)
{
    // Another user's record: the full collection.
    auto genuine = [] {
        cf::PlistDict all;
        for (char const* name : fxpicker::effects)
            all.SetString(name, "1");
        return RegistryHelper::SetRegistryKeyAtPath(fxpicker::LIBRARY_NAME, fxpicker::kInstallationType, " ", "/tmp") &&
               RegistryHelper::SetRegistrySubkeysAtPath(fxpicker::LIBRARY_NAME, fxpicker::kInstalledEffects, all,
                                                        "/tmp");
    };
    struct Plant {
        char const* what;
        std::function<bool()> make;
    } const plants[] = {
        {"a symbolic link", [] { return symlink("/etc/hostname", kRecord.c_str()) == 0; }},
        {"a FIFO", [] { return mkfifo(kRecord.c_str(), 0666) == 0; }},
        {"a folder", [] { return mkdir(kRecord.c_str(), 0777) == 0; }},
        {"a huge file",
         [] {
             int const fd = open(kRecord.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
             bool const made = fd >= 0 && ftruncate(fd, 3 << 20) == 0;
             close(fd);
             return made;
         }},
        {"another user's record", genuine},
    };
    for (Plant const& plant : plants) {
        SCOPED_TRACE(plant.what);
        testsupport::RemoveTree(m_home + "/Library");
        testsupport::RemoveTree(kRecord);
        ASSERT_EQ(testsupport::RunAs(kIntruder, [&plant](std::string&) { return plant.make() ? 0 : 1; }), 0);
        struct stat const planted = LinkStat(kRecord);

        testsupport::ProgramRun const run = Install(kCrispenWithoutEdgeTrim);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(run.err.find("[alert]"), std::string::npos) << run.err;
        EXPECT_EQ(ChoiceSeenBy(m_home), kCrispenWithoutEdgeTrimSeen);

        struct stat const after = LinkStat(kRecord);
        EXPECT_EQ(after.st_ino, planted.st_ino) << "left where it was";
        EXPECT_EQ(after.st_mode, planted.st_mode);
        EXPECT_EQ(after.st_size, planted.st_size);
        EXPECT_EQ(after.st_uid, kIntruder.uid);
    }
}

// Another user who keeps replacing the name with a link and removing it
// (ln -sf, rm) while the user installs: no choice is lost.
TEST_F(PanesOfAnotherUser, ARaceForTheRecordsNameLosesNoChoice)
{
    testsupport::LoopAs const intruder(kIntruder, [] {
        unlink(kRecord.c_str());
        if (symlink("/etc/hostname", kRecord.c_str()) != 0)
            return;
        unlink(kRecord.c_str());
    });
    ASSERT_TRUE(intruder.Started());
    int const installs = 30;
    int lost = 0, taken = 0;
    for (int i = 0; i < installs; ++i) {
        // Effect i % 10 alone, the next one unticked.
        int const chosen = i % 10, unticked = (chosen + 1) % 10;
        // The user's records of the last install go, so that each install
        // starts afresh and races for the name again.
        if (LinkStat(kRecord).st_uid == kVictim.uid)
            unlink(kRecord.c_str());
        unlink((m_home + "/Library/Preferences/" + RegistryHelper::FileName(fxpicker::LIBRARY_NAME)).c_str());
        testsupport::ProgramRun const run = Install("c\n" + std::to_string(chosen + 2) + "\nc\n" + std::to_string(unticked + 1) +
                                         "\nc\nc\n");
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        struct stat const record = LinkStat(kRecord);
        if (!S_ISREG(record.st_mode) || record.st_uid != kVictim.uid)
            ++taken;
        std::string const seen = ChoiceSeenBy(m_home);
        std::string const expected = "\nselected " + std::to_string(chosen + 1) + "\n";
        bool const kept = seen.find(expected) != std::string::npos &&
                          seen.find(std::string(fxpicker::effects[unticked]) + ": skip\n") != std::string::npos &&
                          seen.find(std::string(fxpicker::effects[unticked]) + ",") == std::string::npos;
        lost += kept ? 0 : 1;
    }
    std::cout << "[   NOTE   ] the other user held the record's name at " << taken << " of " << installs
              << " installs\n";
    EXPECT_EQ(lost, 0) << "of " << installs;
}

// A choice that cannot be recorded where the user's readers find it is told
// in an alert, and the installer does not go on as if it were.
TEST_F(PanesOfAnotherUser, AChoiceThatCannotBeRecordedIsToldAndNotCompleted)
{
    std::string const record = "com.varnook.varnookreelbasics.plist";
    struct Case {
        char const* what;
        std::function<void()> arrange;
        std::string alert;
    } const cases[] = {
        {"nowhere to write",
         [this] {
             ASSERT_EQ(testsupport::RunAs(kIntruder, [](std::string&) { return mkdir(kRecord.c_str(), 0777); }), 0);
             // The user's Preferences folder cannot be made.
             testsupport::WriteFile(m_home + "/Library", "a file, not a folder");
             ASSERT_EQ(chown((m_home + "/Library").c_str(), kVictim.uid, kVictim.gid), 0);
         },
         "Varnook Reel Basics could not write your choice to /tmp/" + record + " or to " + m_home +
             "/Library/Preferences/" + record +
             ". Make sure that your Preferences folder can be written, then choose Continue again."},
        {"an earlier record of root's comes first",
         [] {
             ASSERT_TRUE(RegistryHelper::SetRegistryKeyAtPath(fxpicker::LIBRARY_NAME, fxpicker::kInstallationType,
                                                              " ", "/tmp"));
         },
         "Varnook Reel Basics recorded your choice in " + m_home + "/Library/Preferences/" + record +
             ", but the record /tmp/" + record + " is read before it. Remove that file, then choose Continue again."},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::RemoveTree(kRecord);
        testsupport::RemoveTree(m_home + "/Library");
        c.arrange();
        testsupport::ProgramRun const run = Install(kCrispenWithoutEdgeTrim);
        EXPECT_EQ(run.status, 1) << "the input ends before the installation does";
        EXPECT_EQ(run.out.find("== Summary =="), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("== Choose Products to Try =="), std::string::npos) << run.out;
        EXPECT_NE(run.err.find("[alert] Your choice could not be recorded\n" + c.alert + "\n"), std::string::npos)
            << run.err;
    }
}

}  // namespace
