// A file in memory, reached by its /proc path, for parsers that read and
// write paths: each input goes through it, so nothing waits for a disk or
// stays behind.
#pragma once

#include "fuzz/FuzzCheck.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

class MemoryFile {
public:
    explicit MemoryFile(char const* name) : m_fd(memfd_create(name, MFD_CLOEXEC))
    {
        RB_FUZZ_CHECK(m_fd >= 0, "no memory file");
        m_path = "/proc/self/fd/" + std::to_string(m_fd);
    }
    char const* Path() const { return m_path.c_str(); }

    void Write(uint8_t const* data, std::size_t size) const
    {
        RB_FUZZ_CHECK(ftruncate(m_fd, 0) == 0, "cannot empty a memory file");
        std::size_t done = 0;
        while (done < size) {
            ssize_t const n = pwrite(m_fd, data + done, size - done, static_cast<off_t>(done));
            RB_FUZZ_CHECK(n > 0, "cannot write a memory file");
            done += static_cast<std::size_t>(n);
        }
    }

    std::string Read() const
    {
        std::string text;
        char chunk[4096];
        for (off_t at = 0;;) {
            ssize_t const n = pread(m_fd, chunk, sizeof chunk, at);
            RB_FUZZ_CHECK(n >= 0, "cannot read a memory file");
            if (n == 0)
                return text;
            text.append(chunk, static_cast<std::size_t>(n));
            at += n;
        }
    }

private:
    int m_fd;
    std::string m_path;
};
