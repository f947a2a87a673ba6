// Temporary folders for tests, removed with everything in them.
#pragma once

#include <map>
#include <string>

namespace testsupport {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(TempDir const&) = delete;
    TempDir& operator=(TempDir const&) = delete;

    std::string const& path() const { return m_path; }
    // path() joined with a relative name.
    std::string operator/(std::string const& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(char const* name, char const* value);
    ~ScopedEnv();
    ScopedEnv(ScopedEnv const&) = delete;
    ScopedEnv& operator=(ScopedEnv const&) = delete;

private:
    std::string m_name;
    std::string m_old;
    bool m_hadOld;
};

void RemoveTree(std::string const& path);
std::string ReadFile(std::string const& path);
void WriteFile(std::string const& path, std::string const& content);
void MakeDirs(std::string const& path);
// The entries of a folder (not those below its folders) with their bytes.
std::map<std::string, std::string> ReadFolder(std::string const& path);

// The folder that the test main made for this process: HOME is <root>/home,
// VARNOOK_SYSTEM_ROOT is <root>/system and XDG_RUNTIME_DIR is <root>/run.
std::string const& ProcessRoot();

}  // namespace testsupport
