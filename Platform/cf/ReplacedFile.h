// A file written whole or not at all: the new content goes to a file of its
// own beside the target, which takes the target's name only once it is
// complete and on disk. A write that fails (a full disk, a quota, a file
// size limit) leaves whatever the name held as it was, and no part-written
// file behind.
//
//     cf::ReplacedFile file;
//     if (!file.Open(path, &error) || !Encode(file.Path()) || !file.Commit(&error)) ...
//
// A target that is a link is replaced where the link points. A target that
// exists but is no regular file (a device, a pipe) cannot be replaced: it is
// written in place, as is a file that may be written where no file may be
// made beside it.
#pragma once

#include <string>

namespace cf {

class ReplacedFile {
public:
    ReplacedFile() = default;
    // Removes the new file unless it was committed.
    ~ReplacedFile();
    ReplacedFile(ReplacedFile const&) = delete;
    ReplacedFile& operator=(ReplacedFile const&) = delete;

    // Makes the new, empty file beside `target` (mode 0666 less the umask),
    // its name ending in the target's extension, so that writers that go by
    // the name write the same kind. False with the system's reason.
    bool Open(std::string const& target, std::string* error);
    // Where the content is to be written (the new file, or the target
    // itself where it is written in place).
    std::string const& Path() const { return m_path; }
    // Writes `data` whole into the new file.
    bool Write(std::string const& data, std::string* error);
    // Puts the content on disk and gives it the target's name. False with
    // the system's reason, the new file removed and the target untouched.
    bool Commit(std::string* error);

private:
    bool OpenInPlace(std::string const& target, bool regular, std::string* error);
    void Discard();

    std::string m_target;
    std::string m_path;
    int m_fd = -1;
    bool m_inPlace = false;
    bool m_regular = true;  // a regular file, whose writes fsync confirms
};

}  // namespace cf
