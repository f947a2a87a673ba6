/*
 * Finds out whether rendering would overwrite an input, by comparing device and inode numbers
 * instead of names. All existing input files are gathered in a map first, then the output's files
 * are looked up in it.
 */
#include "Platform/host/OutputClash.h"

#include "Platform/host/ImageFiles.h"

#include <sys/stat.h>

#include <map>
#include <utility>

namespace avxhost {

namespace {

using FileId = std::pair<dev_t, ino_t>;

bool IdOf(std::string const& path, FileId* id)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return false;
    *id = {st.st_dev, st.st_ino};
    return true;
}

// The files of a still or of a sequence's frames, each once.
template <class Visit>
void ForEachFile(std::string const& pattern, int first, int frames, Visit visit)
{
    // A still counts once, however many frames are rendered. For a sequence, first 10 and 3 frames
    // visit 10, 11 and 12.
    int const files = IsSequencePattern(pattern) ? frames : 1;
    for (int f = 0; f < files; ++f)
        visit(FrameFileName(pattern, first + f));
}

}  // namespace

OutputClash FindOutputClash(std::vector<InputOption> const& inputs, std::string const& output, int first, int frames)
{
    // Files that do not exist are read by no input.
    std::map<FileId, std::pair<unsigned, std::string>> read;
    for (InputOption const& input : inputs)
        ForEachFile(input.file, first, frames, [&](std::string const& name) {
            FileId id;
            // emplace keeps the first entry, so a file shared by two inputs is reported for the
            // earlier one.
            if (IdOf(name, &id))
                read.emplace(id, std::make_pair(input.index, name));
        });
    OutputClash clash;
    if (read.empty())
        return clash;
    ForEachFile(output, first, frames, [&](std::string const& name) {
        FileId id;
        // Once a clash is found the remaining files are passed over, so the lowest clashing frame
        // is reported.
        if (!clash.output.empty() || !IdOf(name, &id))
            return;
        auto const found = read.find(id);
        if (found != read.end())
            clash = {name, found->second.first, found->second.second};
    });
    return clash;
}

}  // namespace avxhost
