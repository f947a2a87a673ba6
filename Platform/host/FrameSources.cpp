/*
 * Makes the functions that hand an input its pictures by frame number, and measures a clip by
 * probing a numbered sequence's files on disk. The sources share ownership of their pictures
 * through the lambda's capture. A clip is counted name by name up to the first gap, and a search
 * of the folder then tells whether files follow it.
 */
#include "Platform/host/FrameSources.h"

#include "Platform/host/ImageFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace avxhost {

FrameSource Still(std::shared_ptr<Picture> picture)
{
    return [picture](int, _avx2Field, _avx2FieldMode) { return picture; };
}

FrameSource Sequence(std::vector<std::shared_ptr<Picture>> pictures)
{
    return [pictures](int frame, _avx2Field, _avx2FieldMode) -> std::shared_ptr<Picture> {
        if (frame < 0 || static_cast<std::size_t>(frame) >= pictures.size())
            return nullptr;
        return pictures[static_cast<std::size_t>(frame)];
    };
}

int CountSequenceFiles(std::string const& pattern, int first, int most)
{
    // Worked out in 64 bits, as INT_MAX - first + 1 overflows an int when first is 0. With first =
    // INT_MAX - 1, two files are left to count.
    int const last = static_cast<int>(std::min<std::int64_t>(most, std::int64_t(INT_MAX) - first + 1));
    int count = 0;
    struct stat st {};
    while (count < last && stat(FrameFileName(pattern, first + count).c_str(), &st) == 0)
        ++count;
    return count;
}

SequenceClip CountSequenceClip(std::string const& pattern, int first, int most)
{
    SequenceClip clip;
    clip.frames = CountSequenceFiles(pattern, first, most);
    // Past the last file number no file can follow.
    if (clip.frames == 0 || first > INT_MAX - clip.frames)
        return clip;
    // Clip frames count from 0: ten files from number 100 on end at frame 9, and the next file is
    // number 110.
    std::string const end = "the clip ends at frame " + std::to_string(clip.frames - 1) + ": ";
    std::string const next = FrameFileName(pattern, first + clip.frames);
    struct stat st {};
    if (clip.frames == most && stat(next.c_str(), &st) == 0) {
        clip.note = end + "a clip has at most " + std::to_string(most) + " frames, so \"" + next +
                    "\" and the files after it are left out";
        return clip;
    }
    std::string const later = NextSequenceFile(pattern, first + clip.frames);
    if (!later.empty())
        clip.note = end + "there is no \"" + next + "\", so \"" + later + "\" and the files after it are left out";
    return clip;
}

}  // namespace avxhost
