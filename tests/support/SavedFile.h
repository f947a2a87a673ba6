// A machine-wide file that a test replaces (the "/tmp/" registry records):
// what was there is kept and put back when the object goes, and the file is
// absent in between until the test writes it.
#pragma once

#include "tests/support/TempDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace testsupport {

class SavedFile {
public:
    explicit SavedFile(std::string path) : m_path(std::move(path))
    {
        struct stat st{};
        m_had = lstat(m_path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
        if (m_had)
            m_content = ReadFile(m_path);
        unlink(m_path.c_str());
    }
    ~SavedFile()
    {
        unlink(m_path.c_str());
        if (m_had)
            WriteFile(m_path, m_content);
    }
    SavedFile(SavedFile const&) = delete;
    SavedFile& operator=(SavedFile const&) = delete;

    std::string const& path() const { return m_path; }

private:
    std::string m_path;
    bool m_had = false;
    std::string m_content;
};

}  // namespace testsupport
