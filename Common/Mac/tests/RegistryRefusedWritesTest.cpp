// Writes that the registry refuses so as to lose nothing: where the process
// or the system cannot read or write the file (no file descriptor left, a
// full file system), and where the written file would be more than the
// reader takes. The file stays as it was and its entries stay in effect.
#include "Common/Mac/tests/RegistryFixture.h"

#include "tests/support/OtherUser.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using registrytest::Entry;
using registrytest::FolderEntries;
using registrytest::Plist;
using registrytest::Registry;
using testsupport::ReadFile;
using testsupport::WriteFile;

constexpr std::size_t kCap = RegistryHelper::kMaxFileSize;

// This user's own ids: RunAs then runs its body in a child process as it is.
testsupport::OtherUser Self() { return {geteuid(), getegid()}; }

TEST_F(Registry, AProcessWithoutFileDescriptorsLeavesTheFileWhereItIs)
{
    ASSERT_TRUE(RegistryHelper::SetRegistryKey(m_key.c_str(), "Forced CPU", "yes", kUserDomain));
    std::string const before = ReadFile(UserFile());
    std::string const key = m_key;
    std::string err;
    int const written = testsupport::RunAs(
        Self(),
        [&key](std::string& text) {
            rlimit limit{};
            if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
                return 2;
            testing::internal::CaptureStderr();
            // Not one more file may be opened.
            rlimit const none{0, limit.rlim_max};
            bool const limited = setrlimit(RLIMIT_NOFILE, &none) == 0;
            bool const done =
                limited && RegistryHelper::SetRegistryKey(key.c_str(), "LastUsedHostName", "Editor", kUserDomain);
            // The capture reads its file back.
            setrlimit(RLIMIT_NOFILE, &limit);
            text = testing::internal::GetCapturedStderr();
            return limited ? done : 2;
        },
        &err);
    EXPECT_EQ(written, 0) << "refused";
    EXPECT_EQ(err, "[Varnook] " + UserFile() + " cannot be read now (" + std::strerror(EMFILE) +
                       "): left as it is, not written\n");
    EXPECT_EQ(ReadFile(UserFile()), before);
    EXPECT_EQ(FolderEntries(UserFolder()), std::vector<std::string>{File()});

    // With room again, the next write keeps every entry.
    EXPECT_TRUE(RegistryHelper::SetRegistryKey(m_key.c_str(), "LastUsedHostName", "Editor", kUserDomain));
    EXPECT_EQ(Get("Forced CPU"), VKString("yes"));
    EXPECT_EQ(Get("LastUsedHostName"), VKString("Editor"));
}

TEST_F(Registry, AFullFileSystemLeavesTheFileWhole)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a file system of the test's own takes root";
    std::string const folder = m_dir / "small";
    testsupport::MakeDirs(folder);
    std::string const key = m_key;
    std::string seen;
    int const written = testsupport::RunAs(
        Self(),
        [&folder, &key](std::string& text) {
            // In a mount namespace of the child's, which goes with it.
            if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0700") != 0) {
                text = std::strerror(errno);
                return 3;
            }
            if (!RegistryHelper::SetRegistryKeyAtPath(key.c_str(), "Forced CPU", "yes", folder.c_str()))
                return 4;
            std::string const file = folder + "/" + RegistryHelper::FileName(key.c_str());
            std::string const before = ReadFile(file);
            int const fd = open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            std::string const page(4096, 'f');
            while (fd >= 0 && write(fd, page.data(), page.size()) > 0) {
            }
            int const full = errno;
            close(fd);
            if (full != ENOSPC)
                return 5;
            bool const done =
                RegistryHelper::SetRegistryKeyAtPath(key.c_str(), "LastUsedHostName", "Editor", folder.c_str());
            std::vector<std::string> names = FolderEntries(folder);
            std::sort(names.begin(), names.end());
            text = ReadFile(file) == before ? "whole:" : "changed:";
            for (std::string const& name : names)
                text += " " + name;
            return done ? 1 : 0;
        },
        &seen);
    if (written == 3)
        GTEST_SKIP() << "no file system of the test's own can be mounted here: " << seen;
    EXPECT_EQ(written, 0) << "refused";
    EXPECT_EQ(seen, "whole: " + File() + " filler");
}

// The text in UTF-16 (little-endian, after its byte-order mark), for a text
// of ASCII where each '@' stands for count times the CJK character U+4E2D,
// two bytes in UTF-16 and three in UTF-8.
std::string UTF16WithCJK(std::string const& ascii, std::size_t count)
{
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        if (c != '@') {
            out += c;
            out += '\0';
            continue;
        }
        for (std::size_t i = 0; i < count; ++i)
            out += "\x2D\x4E";
    }
    return out;
}

// The writer never writes a file that the reader takes for absent (and that
// the next write would move aside, with every entry): a write that would
// take the file past the reader's cap is refused, said, and the file kept.
TEST_F(Registry, AWriteThatWouldOutgrowTheReaderIsRefusedAndTheFileKept)
{
    testsupport::MakeDirs(UserFolder());
    std::string const forced = Entry("Forced CPU", "yes");
    std::string const empty = Plist(forced + Entry("Note", ""));
    // A long note of the user's, 40 bytes short of the cap.
    std::string const nearTheCap = Plist(forced + Entry("Note", std::string(kCap - 40 - empty.size(), 'n')));
    ASSERT_EQ(nearTheCap.size(), kCap - 40);
    std::string const large(kCap, 'v');
    struct Case {
        char const* what;
        std::string content;
        std::function<bool(char const* key)> write;
    } const cases[] = {
        {"an entry added", nearTheCap,
         [](char const* key) {
             return RegistryHelper::SetRegistryKey(key, "LastUsedHostName", "Avid Media Composer", kUserDomain);
         }},
        {"a subkey entry added", nearTheCap,
         [](char const* key) { return RegistryHelper::SetRegistrySubkey(key, "sub", "n", "v", kUserDomain); }},
        {"UTF-16 that grows in UTF-8", UTF16WithCJK(Plist(forced + Entry("Note", "@"), "UTF-16"), 400000),
         [](char const* key) { return RegistryHelper::SetRegistryKey(key, "a", "1", kUserDomain); }},
        {"a value as large as the cap", Plist(forced),
         [&large](char const* key) { return RegistryHelper::SetRegistryKey(key, "Note", large.c_str(), kUserDomain); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LE(c.content.size(), kCap);
        WriteFile(UserFile(), c.content);
        ASSERT_EQ(Get("Forced CPU"), VKString("yes"));
        testing::internal::CaptureStderr();
        EXPECT_FALSE(c.write(m_key.c_str()));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "[Varnook] " + UserFile() +
                      " would not read back (it would be larger than 1 MiB): left as it is, not written\n");
        // Compared as a whole: a failure would print a megabyte.
        std::string const after = ReadFile(UserFile());
        EXPECT_TRUE(after == c.content) << "kept: " << c.content.size() << " bytes, now " << after.size();
        EXPECT_EQ(FolderEntries(UserFolder()), std::vector<std::string>{File()});
        EXPECT_EQ(Get("Forced CPU"), VKString("yes"));
    }

    // A file of exactly the cap is written and reads; one byte more is not.
    ASSERT_EQ(unlink(UserFile().c_str()), 0);
    cf::PlistDict values;
    values.SetString("Forced CPU", "yes");
    values.SetString("Note", "");
    std::string text;
    ASSERT_TRUE(cf::SerializePlist(values, text));
    std::size_t const room = kCap - text.size();
    values.SetString("Note", std::string(room, 'n'));
    ASSERT_TRUE(RegistryHelper::SetRegistryKeys(m_key.c_str(), values, kUserDomain));
    EXPECT_EQ(registrytest::StatOf(UserFile()).st_size, static_cast<off_t>(kCap));
    EXPECT_EQ(Get("Forced CPU"), VKString("yes"));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(RegistryHelper::SetRegistryKey(m_key.c_str(), "Note", std::string(room + 1, 'n').c_str(), kUserDomain));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(registrytest::StatOf(UserFile()).st_size, static_cast<off_t>(kCap));
}

}  // namespace
