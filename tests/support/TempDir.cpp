/*
 * Helpers for tests that touch files and the environment. TempDir and ScopedEnv undo in their
 * destructors what their constructors did, while the free functions read, write, create and remove
 * whole files and folders.
 */
#include "tests/support/TempDir.h"

#include <cerrno>
#include <dirent.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <ftw.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

namespace {

std::string TempBase()
{
    char const* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

// Answers 0 even when the removal failed, as any other value would stop the walk and leave the
// rest behind.
int RemoveEntry(char const* path, struct stat const*, int, struct FTW*)
{
    ::remove(path);
    return 0;
}

}  // namespace

TempDir::TempDir()
{
    std::string templ = TempBase() + "/rbtest.XXXXXX";
    // mkdtemp writes the chosen name over the X's in place, so templ holds the real path
    // afterwards.
    if (!mkdtemp(templ.data()))
        throw std::runtime_error(std::string("mkdtemp: ") + std::strerror(errno));
    m_path = templ;
}

TempDir::~TempDir() { RemoveTree(m_path); }

void RemoveTree(std::string const& path)
{
    // FTW_DEPTH visits a folder after its contents, when it is empty and can be removed; FTW_PHYS
    // removes links themselves and does not follow them out of the tree.
    if (!path.empty())
        nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

ScopedEnv::ScopedEnv(char const* name, char const* value) : m_name(name)
{
    char const* old = std::getenv(name);
    m_hadOld = old != nullptr;
    // Copied, because setenv may invalidate the pointer that getenv gave.
    if (old)
        m_old = old;
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (m_hadOld)
        setenv(m_name.c_str(), m_old.c_str(), 1);
    else
        unsetenv(m_name.c_str());
}

// A file that cannot be opened reads as empty text.
std::string ReadFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(std::string const& path, std::string const& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

void MakeDirs(std::string const& path)
{
    // "a/b" creates "a" and then "a/b". Starting at 1 skips a leading slash, which would give an
    // empty name.
    for (std::size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos == path.size() || path[pos] == '/') {
            std::string part = path.substr(0, pos);
            if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
                throw std::runtime_error("cannot create " + part);
        }
    }
}

std::map<std::string, std::string> ReadFolder(std::string const& path)
{
    std::map<std::string, std::string> files;
    DIR* folder = opendir(path.c_str());
    if (!folder)
        return files;
    while (dirent const* entry = readdir(folder)) {
        std::string const name = entry->d_name;
        if (name != "." && name != "..")
            files[name] = ReadFile(path + "/" + name);
    }
    closedir(folder);
    return files;
}

}  // namespace testsupport
