// Files replaced whole or not at all, on real files: the name takes the new
// content only once it is committed, a link keeps pointing where it did,
// and a device is written in place.
#include "Platform/cf/ReplacedFile.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Writes the content through a replaced file, committed.
void Replace(std::string const& target, std::string const& content)
{
    cf::ReplacedFile file;
    std::string error;
    ASSERT_TRUE(file.Open(target, &error)) << error;
    ASSERT_TRUE(file.Write(content, &error)) << error;
    ASSERT_TRUE(file.Commit(&error)) << error;
}

TEST(ReplacedFileTest, TheNameTakesTheContentOnlyOnceCommitted)
{
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "a.png", "earlier");
    {
        cf::ReplacedFile file;
        std::string error;
        ASSERT_TRUE(file.Open(dir / "a.png", &error)) << error;
        EXPECT_NE(file.Path(), dir / "a.png");
        EXPECT_EQ(file.Path().substr(file.Path().size() - 4), ".png") << "writers go by the extension";
        ASSERT_TRUE(file.Write("later", &error)) << error;
        EXPECT_EQ(testsupport::ReadFile(dir / "a.png"), "earlier");
        // Not committed: the earlier content stays and the new file goes.
    }
    EXPECT_EQ(testsupport::ReadFolder(dir.path()), (std::map<std::string, std::string>{{"a.png", "earlier"}}));

    for (char const* name : {"a.png", "new.png"}) {
        SCOPED_TRACE(name);
        ASSERT_NO_FATAL_FAILURE(Replace(dir / name, "later"));
        EXPECT_EQ(testsupport::ReadFile(dir / name), "later");
        struct stat st {};
        ASSERT_EQ(stat((dir / name).c_str(), &st), 0);
        mode_t const mask = umask(0);
        umask(mask);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << "as a file made at the name";
    }
    EXPECT_EQ(testsupport::ReadFolder(dir.path()).size(), 2u);
}

TEST(ReplacedFileTest, ALinkKeepsPointingAtTheFileReplacedAndADeviceIsWrittenInPlace)
{
    testsupport::TempDir dir;
    testsupport::MakeDirs(dir / "there");
    testsupport::WriteFile(dir / "there/p.fxprbsa", "earlier");
    ASSERT_EQ(symlink((dir / "there/p.fxprbsa").c_str(), (dir / "p.fxprbsa").c_str()), 0);
    ASSERT_EQ(symlink("/dev/null", (dir / "null.png").c_str()), 0);
    for (char const* name : {"p.fxprbsa", "null.png"}) {
        SCOPED_TRACE(name);
        ASSERT_NO_FATAL_FAILURE(Replace(dir / name, "later"));
        struct stat st {};
        ASSERT_EQ(lstat((dir / name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
    }
    EXPECT_EQ(testsupport::ReadFile(dir / "there/p.fxprbsa"), "later");
    EXPECT_EQ(testsupport::ReadFolder(dir / "there").size(), 1u);
    EXPECT_EQ(testsupport::ReadFolder(dir.path()).size(), 3u);
}

TEST(ReplacedFileTest, AFileThatCannotBeMadeOrRenamedSaysWhy)
{
    testsupport::TempDir dir;
    testsupport::MakeDirs(dir / "folder.png");
    cf::ReplacedFile absent;
    std::string error;
    EXPECT_FALSE(absent.Open(dir / "no/such/a.png", &error));
    EXPECT_EQ(error, "No such file or directory");
    cf::ReplacedFile folder;
    ASSERT_TRUE(folder.Open(dir / "folder.png", &error)) << error;
    EXPECT_FALSE(folder.Commit(&error));
    EXPECT_EQ(error, "Is a directory");
    EXPECT_EQ(testsupport::ReadFolder(dir.path()).size(), 1u) << "nothing left beside the folder";
}

// Where nothing may be made beside a file that may be written, the file is
// written in place, whole, as it can only be: a memory file reached through
// its /proc name, and (without root, which may make files anywhere) a file
// open to its writer in a folder that is not.
TEST(ReplacedFileTest, AFileWithNoRoomBesideItIsWrittenInPlace)
{
    int const memory = memfd_create("preset", MFD_CLOEXEC);
    ASSERT_GE(memory, 0);
    ASSERT_EQ(write(memory, "a longer earlier content", 24), 24);
    testsupport::TempDir dir;
    testsupport::MakeDirs(dir / "shut");
    testsupport::WriteFile(dir / "shut/p.fxprbsa", "a longer earlier content");
    ASSERT_EQ(chmod((dir / "shut").c_str(), 0555), 0);
    std::vector<std::string> targets = {"/proc/self/fd/" + std::to_string(memory)};
    if (geteuid() != 0)
        targets.push_back(dir / "shut/p.fxprbsa");
    for (std::string const& target : targets) {
        SCOPED_TRACE(target);
        ASSERT_NO_FATAL_FAILURE(Replace(target, "later"));
        EXPECT_EQ(testsupport::ReadFile(target), "later") << "nothing of the earlier content left";
    }
    chmod((dir / "shut").c_str(), 0755);
    close(memory);
}

}  // namespace
