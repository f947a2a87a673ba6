// What the registry tests share: fresh user and machine folders for each test
// and a key unique to the process and the test.
#pragma once

#include "Common/Mac/RegistryHelper.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Readable failure messages.
inline void PrintTo(VKString const& text, std::ostream* os) { *os << '"' << text.ConstData() << '"'; }

namespace registrytest {

// lstat's answer; all zero when there is nothing at path.
inline struct stat StatOf(std::string const& path)
{
    struct stat st {};
    lstat(path.c_str(), &st);
    return st;
}

class RegistryFolders : public ::testing::Test {
protected:
    // Keys are "<prefix>.<pid>.<serial>".
    explicit RegistryFolders(char const* keyPrefix)
        : m_home("HOME", (m_dir / "home").c_str()),
          m_system("VARNOOK_SYSTEM_ROOT", (m_dir / "system").c_str()),
          m_key(std::string(keyPrefix) + "." + std::to_string(getpid()) + "." + std::to_string(NextSerial()))
    {
        testsupport::MakeDirs(m_dir / "home");
        testsupport::MakeDirs(m_dir / "system");
    }

    VKString Get(char const* name) const { return RegistryHelper::GetRegistryKey(m_key.c_str(), name); }

    testsupport::TempDir m_dir;
    testsupport::ScopedEnv m_home;
    testsupport::ScopedEnv m_system;
    std::string m_key;

private:
    static int NextSerial()
    {
        static int s_next = 0;
        return s_next++;
    }
};

}  // namespace registrytest
