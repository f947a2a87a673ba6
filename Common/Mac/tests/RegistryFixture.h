// What the registry tests share: fresh user and machine folders for each test
// and a key unique to the process and the test, property lists written by
// hand and the entries of a folder.
#pragma once

#include "Common/Mac/RegistryHelper.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dirent.h>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

// A property list in the layout of other tools, the entries as given.
inline std::string Plist(std::string const& body, std::string const& encoding = "UTF-8")
{
    return "<?xml version=\"1.0\" encoding=\"" + encoding +
           "\"?>\n"
           "<plist version=\"1.0\">\n<dict>\n" +
           body + "</dict>\n</plist>\n";
}

inline std::string Entry(std::string const& name, std::string const& value)
{
    return "<key>" + name + "</key><string>" + value + "</string>\n";
}

inline std::string Repeat(std::string const& unit, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += unit;
    return out;
}

// The names in the folder, in the folder's order.
inline std::vector<std::string> FolderEntries(std::string const& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, ".."))
                names.push_back(e->d_name);
        closedir(dir);
    }
    return names;
}

// The folders of the lookup and the file of the test's key in them.
class Registry : public RegistryFolders {
protected:
    Registry() : RegistryFolders("registrytest") {}

    std::string UserFolder() const { return m_dir / "home/Library/Preferences"; }
    std::string LocalFolder() const { return m_dir / "system/Library/Preferences"; }
    std::string NetworkFolder() const { return LocalFolder() + "/Network"; }
    std::string File() const { return RegistryHelper::FileName(m_key.c_str()); }
    std::string UserFile() const { return UserFolder() + "/" + File(); }

    void Put(std::string const& folder, std::string const& body)
    {
        testsupport::MakeDirs(folder);
        testsupport::WriteFile(folder + "/" + File(), Plist(body));
    }
};

}  // namespace registrytest
