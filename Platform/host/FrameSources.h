// Frame sources for inputs: one picture for every frame, or a list of
// pictures (frame i is the i-th), whatever field is asked for; and the
// length of a clip counted from a sequence's files.
#pragma once

#include "Platform/host/Images.h"

#include <climits>
#include <string>

namespace avxhost {

FrameSource Still(std::shared_ptr<Picture> picture);
// Frames outside the list are missing.
FrameSource Sequence(std::vector<std::shared_ptr<Picture>> pictures);

// The files of a numbered sequence from file `first` on, up to the first
// missing one or `most` files; no file number passes INT_MAX.
int CountSequenceFiles(std::string const& pattern, int first, int most);

// A clip counted from a sequence's files, from file `first` up to the first
// missing one, of at most `most` frames. When files follow where it ends (a
// gap, or the most frames), `note` says where, why and which files it leaves
// out.
struct SequenceClip {
    int frames = 0;
    std::string note;
};
// A clip's frame count is an int.
constexpr int kMostClipFrames = INT_MAX;
SequenceClip CountSequenceClip(std::string const& pattern, int first, int most = kMostClipFrames);

}  // namespace avxhost
