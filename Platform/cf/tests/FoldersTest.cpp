/*
 * Looks up the Preferences folder of the user and local domains with FSFindFolder and checks the
 * error code, the path handed back and the mode of new folders. HOME and VARNOOK_SYSTEM_ROOT steer
 * the lookups, so folders are created only below a TempDir. Where a test reaches the machine's
 * real folders it passes kDontCreateFolder and takes noErr or fnfErr, whichever fits the machine.
 */
#include "Platform/cf/Folders.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::ScopedEnv;
using testsupport::TempDir;

// The mask drops the file type, so the result compares directly with 0700 or 0755. A path that
// cannot be read gives 0, which matches no mode expected here.
mode_t ModeOf(std::string const& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(Folders, PreferencesOfEachDomain)
{
    TempDir dir;
    // Mask 022 leaves 0755 and 0700 whole; a stricter one inherited from the shell, such as 077,
    // could cut 0755 down to 0700.
    mode_t const oldMask = umask(022);
    ScopedEnv home("HOME", (dir / "home").c_str());
    ScopedEnv root("VARNOOK_SYSTEM_ROOT", (dir / "system").c_str());
    struct Case {
        short domain;
        std::string expected;
        mode_t mode;
    } const cases[] = {
        {kUserDomain, dir / "home/Library/Preferences", 0700},
        {kLocalDomain, dir / "system/Library/Preferences", 0755},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.domain);
        std::string path = "untouched";
        EXPECT_EQ(FSFindFolder(c.domain, kPreferencesFolderType, kDontCreateFolder, &path), fnfErr);
        EXPECT_EQ(path, "untouched");
        ASSERT_EQ(FSFindFolder(c.domain, kPreferencesFolderType, kCreateFolder, &path), noErr);
        EXPECT_EQ(path, c.expected);
        EXPECT_EQ(ModeOf(path), c.mode);
        EXPECT_EQ(ModeOf(path.substr(0, path.rfind('/'))), c.mode);  // Library too
        // Cleared so that the second lookup must fill in the path itself.
        path.clear();
        EXPECT_EQ(FSFindFolder(c.domain, kPreferencesFolderType, kDontCreateFolder, &path), noErr);
        EXPECT_EQ(path, c.expected);
    }
    umask(oldMask);
}

TEST(Folders, ExistingFoldersKeepTheirMode)
{
    TempDir dir;
    ScopedEnv home("HOME", dir.path().c_str());
    testsupport::MakeDirs(dir / "Library/Preferences");
    // 0751 differs from the 0700 that new user folders get, so a mode reset would show.
    chmod((dir / "Library/Preferences").c_str(), 0751);
    std::string path;
    ASSERT_EQ(FSFindFolder(kUserDomain, kPreferencesFolderType, kCreateFolder, &path), noErr);
    EXPECT_EQ(ModeOf(path), 0751u);
}

TEST(Folders, SystemRootVariants)
{
    TempDir dir;
    testsupport::MakeDirs(dir / "Library/Preferences");
    std::string path;
    {
        // The two slashes at the end must not show up in the path, which has a single one before
        // Library.
        ScopedEnv root("VARNOOK_SYSTEM_ROOT", (dir.path() + "//").c_str());
        ASSERT_EQ(FSFindFolder(kLocalDomain, kPreferencesFolderType, kDontCreateFolder, &path), noErr);
        EXPECT_EQ(path, dir / "Library/Preferences");
    }
    // Unset or empty: the machine's own folder, which is only looked at here.
    for (char const* value : {static_cast<char const*>(nullptr), ""}) {
        ScopedEnv root("VARNOOK_SYSTEM_ROOT", value);
        path.clear();
        OSErr const err = FSFindFolder(kLocalDomain, kPreferencesFolderType, kDontCreateFolder, &path);
        if (err == noErr) {
            EXPECT_EQ(path, "/Library/Preferences");
        } else {
            EXPECT_EQ(err, fnfErr);
        }
    }
}

TEST(Folders, HomeFallsBackToThePasswordEntry)
{
    // The entry lies in storage that later password lookups may overwrite, so pw_dir is copied
    // into expected before FSFindFolder runs.
    struct passwd const* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    std::string const expected = std::string(entry->pw_dir) + "/Library/Preferences";
    struct stat st;
    OSErr const want = stat(expected.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? noErr : fnfErr;
    for (char const* value : {static_cast<char const*>(nullptr), ""}) {
        ScopedEnv home("HOME", value);
        std::string path;
        // Never created here: that would write into the real home folder.
        EXPECT_EQ(FSFindFolder(kUserDomain, kPreferencesFolderType, kDontCreateFolder, &path), want);
        if (want == noErr) {
            EXPECT_EQ(path, expected);
        }
    }
}

TEST(Folders, Refusals)
{
    TempDir dir;
    ScopedEnv home("HOME", dir.path().c_str());
    std::string path;
    EXPECT_EQ(FSFindFolder(-32764, kPreferencesFolderType, kCreateFolder, &path), paramErr);
    EXPECT_EQ(FSFindFolder(kUserDomain, 0x61737570 /* 'asup' */, kCreateFolder, &path), paramErr);
    EXPECT_EQ(FSFindFolder(kUserDomain, kPreferencesFolderType, kCreateFolder, nullptr), paramErr);
    // A file where the folder should be.
    testsupport::MakeDirs(dir / "Library");
    testsupport::WriteFile(dir / "Library/Preferences", "x");
    // Even kCreateFolder leaves the file alone and reports fnfErr. The path is still empty because
    // none of the four refusals wrote to it.
    EXPECT_EQ(FSFindFolder(kUserDomain, kPreferencesFolderType, kCreateFolder, &path), fnfErr);
    EXPECT_TRUE(path.empty());
}

}  // namespace
