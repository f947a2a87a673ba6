// Writes that the registry refuses so as to lose nothing: where the process
// or the system cannot read or write the file (no file descriptor left, a
// full file system). The file stays as it was and its entries stay in
// effect.
#include "Common/Mac/tests/RegistryFixture.h"

#include "tests/support/OtherUser.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using registrytest::FolderEntries;
using registrytest::Registry;
using testsupport::ReadFile;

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

}  // namespace
