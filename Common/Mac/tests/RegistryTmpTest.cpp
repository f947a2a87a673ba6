// The registry's "/tmp/" location, on the machine's real /tmp. Every key is
// unique to the process and its file is removed after each test.
#include "Common/Mac/tests/RegistryFixture.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using registrytest::StatOf;
using testsupport::ReadFile;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteFile;

// Ties each test to one file: m_tmpFile is the path in /tmp that RegistryHelper derives from
// m_key. The base class is built first, so m_key is ready when the path is made from it.
class RegistryTmp : public registrytest::RegistryFolders {
protected:
    RegistryTmp()
        : RegistryFolders("registrytmptest"), m_tmpFile("/tmp/" + RegistryHelper::FileName(m_key.c_str()))
    {
        // Clears whatever an earlier run left at this path. With nothing there unlink just fails,
        // so its result is not checked.
        unlink(m_tmpFile.c_str());
    }
    ~RegistryTmp() override { unlink(m_tmpFile.c_str()); }

    bool PutTmp(char const* name, char const* value) const
    {
        return RegistryHelper::SetRegistryKeyAtPath(m_key.c_str(), name, value, "/tmp");
    }

    std::string m_tmpFile;
};

TEST_F(RegistryTmp, TmpComesFirstExceptForTheServicesOrder)
{
    // The two places hold different values for "both", so the answer shows which one was read.
    // "user only" is missing from the /tmp file, so the search has to go on past a file that
    // exists but lacks the name.
    ASSERT_TRUE(PutTmp("both", "tmp"));
    ASSERT_TRUE(RegistryHelper::SetRegistryKey(m_key.c_str(), "both", "user", kUserDomain));
    ASSERT_TRUE(RegistryHelper::SetRegistryKey(m_key.c_str(), "user only", "u", kUserDomain));
    EXPECT_EQ(Get("both"), VKString("tmp"));
    EXPECT_EQ(Get("user only"), VKString("u"));

    // /tmp is not among these locations, so "user" must win even though the /tmp file has the same
    // name.
    RegistryLocation const services[] = {RegistryLocation::User, RegistryLocation::Local,
                                         RegistryLocation::LocalNetwork};
    char out[32];
    EXPECT_TRUE(RegistryHelper::GetRegistryKeyFrom(services, 3, m_key.c_str(), "both", out, sizeof out));
    EXPECT_STREQ(out, "user");

    for (char const* folder : {"/tmp", "/tmp/"})
        EXPECT_EQ(RegistryHelper::GetRegistryKeyAtPath(m_key.c_str(), "both", folder), VKString("tmp"));

    // Nobody else may change it: the folder is writable by all.
    struct stat const st = StatOf(m_tmpFile);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // The mask keeps the permission, setuid, setgid and sticky bits and drops the file type.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(st.st_uid, geteuid());  // root owns /tmp; anyone else keeps the file
}

TEST_F(RegistryTmp, SubkeysInTmp)
{
    // One call passes the folder with a slash and one without. Both must reach the same file, and
    // the second must keep the first entry, since the map is compared as a whole.
    ASSERT_TRUE(RegistryHelper::SetRegistrySubkeyAtPath(m_key.c_str(), "sub", "a", "1", "/tmp/"));
    ASSERT_TRUE(RegistryHelper::SetRegistrySubkeyAtPath(m_key.c_str(), "sub", "b", "2", "/tmp"));
    EXPECT_EQ(RegistryHelper::GetRegistrySubkeyValues(m_key.c_str(), "sub"),
              (std::map<VKString, VKString>{{"a", "1"}, {"b", "2"}}));
}

TEST_F(RegistryTmp, FilesOthersCanWriteAreIgnored)
{
    // This value is the fallback: reading "user" below means that the /tmp file was passed over.
    ASSERT_TRUE(RegistryHelper::SetRegistryKey(m_key.c_str(), "name", "user", kUserDomain));
    ASSERT_TRUE(PutTmp("name", "tmp"));
    // Write permission for group or others decides: 0664 has the group bit, 0646 the bit for
    // others and 0666 both. 0444 shows that the owner's own write bit is not needed.
    struct Case {
        mode_t mode;
        char const* expected;
    } const cases[] = {
        {0644, "tmp"}, {0600, "tmp"}, {0444, "tmp"}, {0664, "user"}, {0646, "user"}, {0666, "user"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_EQ(chmod(m_tmpFile.c_str(), c.mode), 0);
        EXPECT_EQ(Get("name"), VKString(c.expected));
    }
    // The next write replaces it with a file of safe mode.
    ASSERT_TRUE(PutTmp("other", "x"));
    // The last case left the file at 0666, so this write met a file that had to be ignored.
    EXPECT_EQ(StatOf(m_tmpFile).st_mode & 07777, 0644u);
    EXPECT_EQ(Get("other"), VKString("x"));
    EXPECT_EQ(Get("name"), VKString("user"));  // the old file's entries were not believed
}

TEST_F(RegistryTmp, FileOfAnotherUserIsIgnored)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file to another user";
    struct passwd const* nobody = getpwnam("nobody");
    // getpwnam gives null for an unknown account, so stop before its ids are used.
    ASSERT_NE(nobody, nullptr);
    ASSERT_TRUE(RegistryHelper::SetRegistryKey(m_key.c_str(), "name", "user", kUserDomain));
    ASSERT_TRUE(PutTmp("name", "planted"));
    ASSERT_EQ(chown(m_tmpFile.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    // The mode is still an accepted one, which leaves the owner as the only reason to ignore the
    // file.
    ASSERT_EQ(StatOf(m_tmpFile).st_mode & 07777, 0644u);
    EXPECT_EQ(Get("name"), VKString("user"));
    // Naming the folder directly does not get round the owner check.
    EXPECT_TRUE(RegistryHelper::GetRegistryKeyAtPath(m_key.c_str(), "name", "/tmp/").IsEmpty());

    // Elsewhere ownership does not matter.
    std::string const userFile = m_dir / ("home/Library/Preferences/" + RegistryHelper::FileName(m_key.c_str()));
    ASSERT_EQ(chown(userFile.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    // With the /tmp file gone, the value can only come from the user's file, which now belongs to
    // nobody.
    ASSERT_EQ(unlink(m_tmpFile.c_str()), 0);
    EXPECT_EQ(Get("name"), VKString("user"));
}

TEST_F(RegistryTmp, PlantedLinkIsReplacedNotFollowed)
{
    std::string const victim = m_dir / "victim";
    WriteFile(victim, "precious");
    // 0600 differs from the 0644 given to registry files, so a mode change made through the link
    // would show up below.
    chmod(victim.c_str(), 0600);
    ASSERT_EQ(symlink(victim.c_str(), m_tmpFile.c_str()), 0);

    EXPECT_TRUE(RegistryHelper::GetRegistryKeyAtPath(m_key.c_str(), "name", "/tmp").IsEmpty());
    EXPECT_TRUE(PutTmp("name", "value"));
    EXPECT_EQ(ReadFile(victim), "precious");
    struct stat const vst = StatOf(victim);
    EXPECT_EQ(vst.st_mode & 07777, 0600u);
    EXPECT_EQ(vst.st_uid, geteuid());
    EXPECT_TRUE(S_ISREG(StatOf(m_tmpFile).st_mode));
    EXPECT_EQ(StatOf(m_tmpFile).st_mode & 07777, 0644u);
    EXPECT_EQ(Get("name"), VKString("value"));
}

TEST_F(RegistryTmp, FifoIsAbsent)
{
    // The owner and the mode 0600 would both be accepted on a regular file, so only the file type
    // can rule this one out.
    ASSERT_EQ(mkfifo(m_tmpFile.c_str(), 0600), 0);
    ASSERT_TRUE(RegistryHelper::SetRegistryKey(m_key.c_str(), "name", "user", kUserDomain));
    // A blocking open of the FIFO would hang here until the test's time-out.
    EXPECT_EQ(Get("name"), VKString("user"));
}

TEST_F(RegistryTmp, FullSetWritesEveryPlaceAndAnswersForTheUser)
{
    ASSERT_TRUE(RegistryHelper::FullSetRegistryKey(m_key.c_str(), "name", "all"));
    std::string const file = RegistryHelper::FileName(m_key.c_str());
    cf::PlistValue value;
    EXPECT_TRUE(RegistryHelper::GetRegistryKeyAtPath("/tmp/", file, "name", value));
    EXPECT_EQ(value.String(), "all");
    // value may still hold "all" from the check before, so the returned flag is what proves each
    // read.
    for (short domain : {kLocalDomain, kUserDomain}) {
        SCOPED_TRACE(domain);
        EXPECT_TRUE(RegistryHelper::GetRegistryKeyAtDomain(domain, file, "name", value));
        EXPECT_EQ(value.String(), "all");
    }

    // The user folder cannot be made: false, though the others were written.
    ASSERT_EQ(unlink(m_tmpFile.c_str()), 0);
    TempDir other;
    // A regular file named Library blocks the creation of Library/Preferences under the new HOME.
    WriteFile(other / "Library", "a file, not a folder");
    ScopedEnv home("HOME", other.path().c_str());
    EXPECT_FALSE(RegistryHelper::FullSetRegistryKey(m_key.c_str(), "name2", "x"));
    EXPECT_TRUE(RegistryHelper::GetRegistryKeyAtPath("/tmp", file, "name2", value));
    EXPECT_TRUE(RegistryHelper::GetRegistryKeyAtDomain(kLocalDomain, file, "name2", value));

    EXPECT_FALSE(RegistryHelper::FullSetRegistryKey(m_key.c_str(), "bad", "\x01"));
}

}  // namespace
