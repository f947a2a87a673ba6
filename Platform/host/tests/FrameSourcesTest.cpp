// Clips counted from the files of a numbered sequence.
#include "Platform/host/FrameSources.h"
#include "Platform/host/ImageFiles.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// A clip runs from its first file to the first missing one, however long;
// where files follow, the note says where it ends and why. The most frames a
// clip has is lowered here, so that a handful of files stands for a clip as
// long as a clip can be.
TEST(SequenceClip, EndsAtAGapOrAtTheMostFramesAClipHasAndSaysWhy)
{
    testsupport::TempDir dir;
    std::string const pattern = dir / "f%02d.png";
    for (int i : {0, 1, 2, 3, 4, 7})
        testsupport::WriteFile(avxhost::FrameFileName(pattern, i), "");
    std::string const f = dir / "f";
    struct Case {
        int first;
        int most;
        int frames;
        std::string note;
    } const cases[] = {
        {0, avxhost::kMostClipFrames, 5,
         "the clip ends at frame 4: there is no \"" + f + "05.png\", so \"" + f + "07.png\" and the files after it "
         "are left out"},
        {0, 3, 3, "the clip ends at frame 2: a clip has at most 3 frames, so \"" + f + "03.png\" and the files after "
                  "it are left out"},
        {2, 2, 2, "the clip ends at frame 1: a clip has at most 2 frames, so \"" + f + "04.png\" and the files after "
                  "it are left out"},
        // At the most frames and at a gap: the gap is the reason.
        {1, 4, 4, "the clip ends at frame 3: there is no \"" + f + "05.png\", so \"" + f + "07.png\" and the files "
                  "after it are left out"},
        {7, avxhost::kMostClipFrames, 1, ""},
        {5, avxhost::kMostClipFrames, 0, ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE("from " + std::to_string(c.first) + ", at most " + std::to_string(c.most));
        avxhost::SequenceClip const clip = avxhost::CountSequenceClip(pattern, c.first, c.most);
        EXPECT_EQ(clip.frames, c.frames);
        EXPECT_EQ(clip.note, c.note);
    }
    // Only the frame count, an int, bounds a clip.
    EXPECT_EQ(avxhost::kMostClipFrames, INT_MAX);
}

}  // namespace
